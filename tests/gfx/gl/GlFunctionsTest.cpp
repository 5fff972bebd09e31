#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/gl/GlFunctions.h"
#include "tests/support/gl/GlTestContext.h"

namespace {

using namespace Gfx::OpenGl;

// Saves every entry point and puts it back, so a test may load fake addresses.
class EntryPointSnapshot {
public:
    EntryPointSnapshot()
    {
        size_t i = 0;
#define VORBELIN_SAVE(type, fn) saved_[i++] = reinterpret_cast<void*>(fn);
        VORBELIN_GL_ENTRY_POINTS(VORBELIN_SAVE)
#undef VORBELIN_SAVE
    }
    ~EntryPointSnapshot()
    {
        size_t i = 0;
#define VORBELIN_RESTORE(type, fn) fn = reinterpret_cast<type>(saved_[i++]);
        VORBELIN_GL_ENTRY_POINTS(VORBELIN_RESTORE)
#undef VORBELIN_RESTORE
    }

private:
    std::array<void*, GL::EntryPointCount> saved_{};
};

void FakeEntry() {}

std::vector<std::string> g_asked;
std::string g_unknown;

void* FakeResolver(const char* name)
{
    g_asked.emplace_back(name);
    if (g_unknown == name) return nullptr;
    return reinterpret_cast<void*>(&FakeEntry);
}

TEST(GlEntryPoints, LoadOrderStartsAndEndsAsListedAndNamesAreDistinct)
{
    EXPECT_STREQ(GL::EntryPointName(0), "glActiveTexture");
    EXPECT_STREQ(GL::EntryPointName(9), "glBindVertexArray");
    EXPECT_STREQ(GL::EntryPointName(60), "glBeginQuery");
    EXPECT_STREQ(GL::EntryPointName(123), "glViewport");
    EXPECT_EQ(GL::EntryPointName(124), nullptr);
    EXPECT_EQ(GL::EntryPointName(-1), nullptr);
    for (int i = 0; i < GL::EntryPointCount; ++i)
        for (int j = i + 1; j < GL::EntryPointCount; ++j)
            EXPECT_STRNE(GL::EntryPointName(i), GL::EntryPointName(j));
}

TEST(GlEntryPoints, LoaderStopsAtTheFirstUnknownNameAndReportsIt)
{
    struct Case {
        const char* unknown;
        int32_t expectedAsked;
    };
    const Case cases[] = {{"glViewport", 124}, {"glActiveTexture", 1}, {"glGetError", 75}, {"", 124}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unknown);
        EntryPointSnapshot snapshot;
        glActiveTexture = nullptr;
        glViewport = nullptr;
        g_asked.clear();
        g_unknown = c.unknown;
        const char* missing = GL::LoadEntryPoints(&FakeResolver);
        ASSERT_EQ(static_cast<int32_t>(g_asked.size()), c.expectedAsked);
        for (int32_t i = 0; i < c.expectedAsked; ++i) EXPECT_EQ(g_asked[static_cast<size_t>(i)], GL::EntryPointName(i));
        if (c.unknown[0] == '\0') {
            EXPECT_EQ(missing, nullptr);
            EXPECT_EQ(reinterpret_cast<void*>(glViewport), reinterpret_cast<void*>(&FakeEntry));
        } else {
            ASSERT_NE(missing, nullptr);
            EXPECT_STREQ(missing, c.unknown);
            // The unknown entry point and the ones after it were not loaded.
            EXPECT_EQ(glViewport, nullptr);
        }
        if (std::strcmp(c.unknown, "glViewport") == 0) {
            EXPECT_EQ(reinterpret_cast<void*>(glVertexAttribPointer), reinterpret_cast<void*>(&FakeEntry));
        }
    }
}

TEST(GlEntryPoints, ANullResolverReportsTheFirstEntryPointMissing)
{
    EntryPointSnapshot snapshot;
    EXPECT_STREQ(GL::LoadEntryPoints(nullptr), "glActiveTexture");
}

TEST(GlEntryPoints, ShaderSourcesStartWithTheCoreProfileVersionLine)
{
    EXPECT_STREQ(GL::GlslVersionLine, "#version 330 core\n");
}

class GlEntryPointsOnContext : public GlTest::GlContextTest {};

TEST_F(GlEntryPointsOnContext, EveryEntryPointLoadsFromARealContext)
{
    EXPECT_EQ(GL::LoadEntryPoints(&GlTest::ResolveEntryPoint), nullptr);
#define VORBELIN_CHECK(type, fn) EXPECT_NE(fn, nullptr) << #fn;
    VORBELIN_GL_ENTRY_POINTS(VORBELIN_CHECK)
#undef VORBELIN_CHECK
    GLint major = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    EXPECT_GE(major, 3);
}

}  // namespace
