#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "gfx/Material.h"
#include "gfx/Shader.h"
#include "gfx/gl/GlNamePools.h"
#include "gfx/gl/GlStateCache.h"
#include "gfx/gl/ShaderProgram.h"
#include "gfx/gl/ShaderVariants.h"
#include "tests/gfx/gl/GlCallRecorder.h"
#include "tests/gfx/glshader/GlShaderFixture.h"

namespace {

using namespace Gfx;
using namespace Gfx::OpenGl;
using namespace GlShaderTest;

// Red, green or blue depending on which keyword define the stage received.
const char* kKeywordFragment =
    "layout(location = 0) out highp vec4 SV_Target0;\n"
    "void main()\n"
    "{\n"
    "#if defined(TINT_RED) && defined(SHADER_API_GLCORE) && VORBELIN_BUFFER_WIDTH == 2048\n"
    "    SV_Target0 = vec4(1.0, 0.0, 0.0, 1.0);\n"
    "#elif defined(TINT_GREEN) && defined(VORBELIN_FRAGMENT) && !defined(VORBELIN_VERTEX)\n"
    "    SV_Target0 = vec4(0.0, 1.0, 0.0, 1.0);\n"
    "#else\n"
    "    SV_Target0 = vec4(0.0, 0.0, 1.0, 1.0);\n"
    "#endif\n"
    "}\n";

class ShaderBuild : public GlShaderTestBase {
protected:
    ShaderDefinition& KeywordDefinition(const std::string& name)
    {
        ShaderDefinition& definition = Define(name, kFullScreenVertex, kKeywordFragment);
        definition.passes[0].keywordSets.push_back({{"_", "TINT_RED", "TINT_GREEN"}, false});
        return definition;
    }
};

TEST_F(ShaderBuild, ChosenKeywordsBecomeDefinesOfTheProgram)
{
    ShaderDefinition& definition = KeywordDefinition("Test/Keywords");
    const auto shader = ShaderOf(definition);
    struct Case {
        std::vector<std::string> keywords;
        Color32 expected;
    };
    const Case cases[] = {
        {{}, {0, 0, 255, 255}},
        {{"TINT_RED"}, {255, 0, 0, 255}},
        {{"TINT_GREEN"}, {0, 255, 0, 255}},
        {{"TINT_GREEN", "TINT_RED"}, {255, 0, 0, 255}},  // set order, not list order
        {{"UNLISTED"}, {0, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keywords));
        Material material(shader);
        for (const std::string& keyword : c.keywords) material.EnableKeyword(keyword);
        Clear({9, 9, 9, 9});
        ASSERT_TRUE(Draw(material));
        EXPECT_EQ(Pixel(3, 3), c.expected) << Text(Pixel(3, 3));
    }
    // Three distinct choices, three programs.
    EXPECT_EQ(FindPassVariants(&definition.passes[0])->programs.size(), 3u);
}

TEST_F(ShaderBuild, ASetWithoutPlaceholderDefinesItsFirstKeywordWhenNoneIsEnabled)
{
    ShaderDefinition& definition = Define("Test/NoPlaceholder", kFullScreenVertex, kKeywordFragment);
    definition.passes[0].keywordSets.push_back({{"TINT_GREEN", "TINT_RED"}, false});
    const auto shader = ShaderOf(definition);
    // Both choices share key 0, so they must share defines whichever is built first.
    for (const char* keyword : {"", "TINT_GREEN"}) {
        SCOPED_TRACE(keyword);
        Material material(shader);
        if (*keyword != 0) material.EnableKeyword(keyword);
        Clear({});
        ASSERT_TRUE(Draw(material));
        EXPECT_EQ(Pixel(2, 2), (Color32{0, 255, 0, 255})) << Text(Pixel(2, 2));
    }
    EXPECT_EQ(FindPassVariants(&definition.passes[0])->programs.size(), 1u);
}

TEST_F(ShaderBuild, EnsurePassVariantBuildsOnceAndCachesTheResult)
{
    ShaderDefinition& definition = KeywordDefinition("Test/Ensure");
    const auto shader = ShaderOf(definition);
    const uint64_t builds = GetShaderBuildCount();
    EXPECT_TRUE(shader->EnsurePassVariant(0, {"TINT_GREEN"}));
    EXPECT_EQ(GetShaderBuildCount(), builds + 1);
    EXPECT_TRUE(shader->EnsurePassVariant(0, {"TINT_GREEN", "OTHER"}));  // same key
    EXPECT_EQ(GetShaderBuildCount(), builds + 1);
    EXPECT_TRUE(shader->EnsurePassVariant(0, {}));
    EXPECT_EQ(GetShaderBuildCount(), builds + 2);
    EXPECT_FALSE(shader->EnsurePassVariant(1, {}));
    EXPECT_FALSE(shader->EnsurePassVariant(-1, {}));
    EXPECT_EQ(GetShaderBuildCount(), builds + 2);

    const PassVariants* variants = FindPassVariants(&definition.passes[0]);
    ASSERT_NE(variants, nullptr);
    const ShaderProgram* green = variants->FindProgram(definition.passes[0].ComputeVariantKey({"TINT_GREEN"}));
    ASSERT_NE(green, nullptr);
    EXPECT_NE(green->program, 0u);

    // A material drawing the same choice uses the program built ahead.
    Material material(shader);
    material.EnableKeyword("TINT_GREEN");
    Clear({});
    ASSERT_TRUE(Draw(material));
    EXPECT_EQ(GetShaderBuildCount(), builds + 2);
    EXPECT_EQ(Pixel(1, 1), (Color32{0, 255, 0, 255}));
}

TEST_F(ShaderBuild, AFailedVariantIsReportedOnceAndNeverRebuilt)
{
    ShaderDefinition& definition =
        Define("Test/BrokenVertex", "void main() { gl_Position = undefinedThing; }\n", kKeywordFragment);
    definition.passes[0].name = "Main";
    definition.passes[0].keywordSets.push_back({{"_", "TINT_RED"}, false});
    const auto shader = ShaderOf(definition);
    const uint64_t builds = GetShaderBuildCount();
    std::string error;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(shader->EnsurePassVariant(0, {"TINT_RED", "IGNORED"}, &error));
    Material material(shader);
    material.EnableKeyword("TINT_RED");
    EXPECT_FALSE(material.SetPass(0, nullptr, Matrix4x4::Identity()));
    EXPECT_FALSE(shader->EnsurePassVariant(0, {"TINT_RED"}));
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(GetShaderBuildCount(), builds + 1);
    EXPECT_EQ(error.rfind("Shader Test/BrokenVertex pass Main [ TINT_RED ] failed: vertex: ", 0), 0u) << error;
    EXPECT_EQ(error.find("link: "), std::string::npos);
    size_t lines = 0;
    for (size_t at = logged.find("Shader Test/BrokenVertex pass"); at != std::string::npos;
         at = logged.find("Shader Test/BrokenVertex pass", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << logged;
}

TEST_F(ShaderBuild, ALinkFailureGivesTheLinkLog)
{
    ShaderDefinition& definition =
        Define("Test/Unlinked", kFullScreenVertex,
               "highp vec4 Missing();\nlayout(location = 0) out highp vec4 SV_Target0;\nvoid main() { SV_Target0 = Missing(); }\n");
    std::string error;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ShaderOf(definition)->EnsurePassVariant(0, {}, &error));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(error.rfind("Shader Test/Unlinked pass  [ ] failed: link: ", 0), 0u) << error;
}

TEST_F(ShaderBuild, APassWithoutGlslRefusesToDrawWithOneLogLine)
{
    ShaderDefinition& definition = Define("Test/NoGlsl", "", "");
    const auto shader = ShaderOf(definition);
    Material material(shader);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(material.SetPass(0, nullptr, Matrix4x4::Identity()));
    EXPECT_FALSE(material.SetPass(0, nullptr, Matrix4x4::Identity()));
    const std::string logged = testing::internal::GetCapturedStderr();
    const std::string line = "Shader Test/NoGlsl pass  [ ] failed: ";
    const size_t first = logged.find(line);
    EXPECT_NE(first, std::string::npos) << logged;
    EXPECT_EQ(logged.find(line, first + 1), std::string::npos) << logged;
    ReleaseShaderPrograms(shader->GetDefinition());
}

TEST_F(ShaderBuild, ReleaseShaderProgramsDeletesEveryProgramOfEveryPass)
{
    ShaderDefinition& definition = KeywordDefinition("Test/Release");
    definition.passes.push_back(definition.passes[0]);
    const auto shader = ShaderOf(definition);
    std::vector<GLuint> names;
    for (int pass = 0; pass < 2; ++pass)
        for (const std::vector<std::string>& keywords : {std::vector<std::string>{}, std::vector<std::string>{"TINT_RED"}}) {
            ASSERT_TRUE(shader->EnsurePassVariant(pass, keywords));
            names.push_back(FindPassVariants(&definition.passes[static_cast<size_t>(pass)])
                                ->FindProgram(definition.passes[0].ComputeVariantKey(keywords))
                                ->program);
        }
    GlStateCache::Get().UseProgram(names.back());
    const size_t tableSize = GetPassVariantTableSize();
    std::vector<std::string> calls;
    {
        GlTest::GlCallRecorder recorder;
        ReleaseShaderPrograms(&definition);
        calls = recorder.Take();
    }
    for (GLuint name : names)
        EXPECT_NE(std::find(calls.begin(), calls.end(), "glDeleteProgram(" + std::to_string(name) + ")"), calls.end())
            << name;
    EXPECT_EQ(FindPassVariants(&definition.passes[0]), nullptr);
    EXPECT_EQ(FindPassVariants(&definition.passes[1]), nullptr);
    EXPECT_EQ(GetPassVariantTableSize(), tableSize - 2);
    {
        // The cache forgot the deleted current program, so binding its name goes to GL again.
        GlTest::GlCallRecorder recorder;
        GlStateCache::Get().UseProgram(0);
        EXPECT_EQ(recorder.Take(), std::vector<std::string>{"glUseProgram(0)"});
    }
    // The next use builds again.
    const uint64_t builds = GetShaderBuildCount();
    EXPECT_TRUE(shader->EnsurePassVariant(0, {}));
    EXPECT_EQ(GetShaderBuildCount(), builds + 1);
}

class ShaderListRecording : public GlShaderTestBase {
protected:
    void SetUp() override
    {
        GlShaderTestBase::SetUp();
        if (IsSkipped()) return;
        char pattern[] = "/tmp/glshader-record-XXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = pattern;
    }
    void TearDown() override
    {
        ShaderList::Get().Reset();
        if (!path_.empty()) std::remove(path_.c_str());
        GlShaderTestBase::TearDown();
    }
    std::string Read() const
    {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string path_;
};

TEST_F(ShaderListRecording, SetPassRecordsNewVariantsButNotOnesListedAtStart)
{
    ShaderDefinition& definition = Define("Test/Listed", kFullScreenVertex, kKeywordFragment);
    definition.passes[0].keywordSets.push_back({{"_", "TINT_RED", "TINT_GREEN"}, false});
    {
        std::ofstream out(path_, std::ios::binary);
        out << "Test/Listed\t0\tTINT_GREEN\n";
    }
    ShaderList::Get().Load(path_);
    const auto shader = ShaderOf(definition);
    for (const char* keyword : {"TINT_GREEN", "TINT_RED", "NONE"}) {
        Material material(shader);
        material.EnableKeyword(keyword);
        ASSERT_TRUE(material.SetPass(0, nullptr, Matrix4x4::Identity())) << keyword;
        ASSERT_TRUE(material.SetPass(0, nullptr, Matrix4x4::Identity())) << keyword;
    }
    // EnsurePassVariant builds without recording.
    EXPECT_TRUE(shader->EnsurePassVariant(0, {"TINT_RED", "X"}));
    EXPECT_EQ(Read(), "Test/Listed\t0\tTINT_GREEN\nTest/Listed\t0\tTINT_RED\nTest/Listed\t0\t\n");
}

TEST_F(ShaderListRecording, WarmUpBuildsListedVariantsOfBuiltinPrograms)
{
    {
        std::ofstream out(path_, std::ios::binary);
        out << "Hidden/BlitCopy\t0\t\nNo/Such/Shader\t0\t\nHidden/BlitCopy\t5\t\n";
    }
    ShaderList list;
    list.Load(path_);
    ASSERT_EQ(list.GetEntries().size(), 3u);
    const ShaderDefinition* blit = Shader::Find("Hidden/BlitCopy")->GetDefinition();
    ReleaseShaderPrograms(blit);
    list.WarmUp(0.0);  // a zero budget still processes one entry
    EXPECT_EQ(list.GetPosition(), 1u);
    // The first call also filled the name pools.
    EXPECT_GT(BufferNamePoolSize(), 0u);
    EXPECT_GT(VertexArrayNamePoolSize(), 0u);
    const PassVariants* variants = FindPassVariants(&blit->passes[0]);
    ASSERT_NE(variants, nullptr);
    const ShaderProgram* program = variants->FindProgram(0);
    ASSERT_NE(program, nullptr);
    EXPECT_NE(program->program, 0u);
    list.WarmUp(1000.0);
    EXPECT_EQ(list.GetPosition(), 3u);
    list.WarmUp(1000.0);
    EXPECT_EQ(list.GetPosition(), 3u);
}

}  // namespace
