// GL name pools: 256 names per refill, handed out in generation order, each
// already an object; warming fills only an empty pool.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/gl/GlNamePools.h"
#include "gfx/gl/GlStateCache.h"
#include "tests/gfx/gl/GlCallRecorder.h"
#include "tests/support/gl/GlTestContext.h"

namespace {

using namespace Gfx::OpenGl;

size_t CountNamePrefix(const std::vector<std::string>& calls, const std::string& prefix)
{
    size_t n = 0;
    for (const auto& c : calls)
        if (c.rfind(prefix, 0) == 0) ++n;
    return n;
}

// Catches the names a glGen* call returns, so the hand-out order can be compared.
template <auto* Slot>
struct GenerationSpy {
    using Fn = std::remove_pointer_t<decltype(Slot)>;
    static inline Fn real = nullptr;
    static inline std::vector<GLuint> generated;
    static void Call(GLsizei n, GLuint* names)
    {
        real(n, names);
        generated.insert(generated.end(), names, names + n);
    }
    GenerationSpy()
    {
        generated.clear();
        real = *Slot;
        *Slot = &Call;
    }
    ~GenerationSpy() { *Slot = real; }
};

struct PoolCase {
    const char* what;
    const char* generator;
    GLuint (*acquire)();
    size_t (*size)() noexcept;
    const char* existsQuery;  // glIsBuffer, glIsTexture, glIsVertexArray
};

class NamePools : public GlTest::GlContextTest {};

template <auto* Slot>
void CheckPool(const PoolCase& c)
{
    SCOPED_TRACE(c.what);
    using IsFn = GLboolean (*)(GLuint);
    auto exists = reinterpret_cast<IsFn>(GlTest::ResolveEntryPoint(c.existsQuery));
    ASSERT_NE(exists, nullptr);
    while (c.size() > 0) c.acquire();  // start from an empty pool

    GenerationSpy<Slot> spy;
    GlTest::GlCallRecorder recorder;
    std::vector<GLuint> taken;
    for (int i = 0; i < NamePoolRefill; ++i) taken.push_back(c.acquire());
    auto calls = recorder.Take();
    EXPECT_EQ(CountNamePrefix(calls, c.generator), 1u);
    EXPECT_EQ(CountNamePrefix(calls, std::string(c.generator) + "(256, "), 1u);
    EXPECT_EQ(c.size(), 0u);
    EXPECT_EQ(taken, spy.generated);
    for (GLuint name : taken) {
        EXPECT_NE(name, 0u);
        EXPECT_TRUE(exists(name)) << name;
    }

    const GLuint next = c.acquire();
    calls = recorder.Take();
    EXPECT_EQ(CountNamePrefix(calls, std::string(c.generator) + "(256, "), 1u);
    ASSERT_EQ(spy.generated.size(), 512u);
    EXPECT_EQ(next, spy.generated[256]);
    EXPECT_EQ(c.size(), 255u);
}

TEST_F(NamePools, EachPoolGeneratesTwoHundredFiftySixNamesAtATimeAndHandsThemOutInOrder)
{
    CheckPool<&glGenBuffers>({"buffers", "glGenBuffers", &AcquireBufferName, &BufferNamePoolSize, "glIsBuffer"});
    CheckPool<&glGenTextures>(
        {"textures", "glGenTextures", &AcquireTextureName, &TextureNamePoolSize, "glIsTexture"});
    CheckPool<&glGenVertexArrays>({"vertex arrays", "glGenVertexArrays", &AcquireVertexArrayName,
                                   &VertexArrayNamePoolSize, "glIsVertexArray"});
}

TEST_F(NamePools, NewTexturesAreBoundThroughTheCacheOnUnitZero)
{
    while (TextureNamePoolSize() > 0) AcquireTextureName();
    GenerationSpy<&glGenTextures> spy;
    const GLuint first = AcquireTextureName();
    ASSERT_EQ(spy.generated.size(), 256u);
    EXPECT_EQ(first, spy.generated.front());
    // The last name bound is what the cache records and what GL has on unit 0.
    EXPECT_EQ(GlStateCache::Get().GetTextureUnitName(0), spy.generated.back());
    EXPECT_EQ(GlStateCache::Get().GetActiveTextureUnit(), 0);
    EXPECT_EQ(GlTest::ReadInt(GL_TEXTURE_BINDING_2D), static_cast<GLint>(spy.generated.back()));
}

TEST_F(NamePools, MakingVertexArraysKeepsTheVertexArrayTheCacheHasBound)
{
    GlStateCache& cache = GlStateCache::Get();
    const GLuint mine = AcquireVertexArrayName();
    cache.BindVertexArrayCached(mine);
    while (VertexArrayNamePoolSize() > 0) AcquireVertexArrayName();
    WarmVertexArrayPool();
    EXPECT_EQ(VertexArrayNamePoolSize(), 256u);
    EXPECT_EQ(GlTest::ReadInt(GL_VERTEX_ARRAY_BINDING), static_cast<GLint>(mine));
    EXPECT_EQ(cache.GetVertexArray(), static_cast<int64_t>(mine));
    cache.BindVertexArrayCached(0);
    glDeleteVertexArrays(1, &mine);
}

TEST_F(NamePools, WarmingFillsOnlyAnEmptyPool)
{
    while (BufferNamePoolSize() > 0) AcquireBufferName();
    GlTest::GlCallRecorder recorder;
    WarmBufferNamePool();
    EXPECT_EQ(BufferNamePoolSize(), 256u);
    AcquireBufferName();
    WarmBufferNamePool();
    WarmVertexArrayPool();
    WarmVertexArrayPool();
    auto calls = recorder.Take();
    EXPECT_EQ(CountNamePrefix(calls, "glGenBuffers"), 1u);
    EXPECT_LE(CountNamePrefix(calls, "glGenVertexArrays"), 1u);
    EXPECT_EQ(BufferNamePoolSize(), 255u);
    EXPECT_GT(VertexArrayNamePoolSize(), 0u);
    // Materialising binds each new buffer once and leaves GL_ARRAY_BUFFER at 0.
    EXPECT_EQ(CountNamePrefix(calls, "glBindBuffer(" + std::to_string(GL_ARRAY_BUFFER) + ", "), 257u);
    EXPECT_EQ(GlTest::ReadInt(GL_ARRAY_BUFFER_BINDING), 0);
}

}  // namespace
