// Loading the shader list and building its variants a budget at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <unistd.h>

#include "gfx/Shader.h"
#include "gfx/gl/GlGraphics.h"
#include "gfx/gl/GlNamePools.h"
#include "gfx/gl/ShaderVariants.h"
#include "gfx/gl/ShaderWarmup.h"
#include "tests/support/gl/GlTestContext.h"

namespace {

using Gfx::OpenGl::ShaderList;
using Gfx::OpenGl::ShaderWarmup;

class ListFile {
public:
    explicit ListFile(const std::string& content)
        : path_(::testing::TempDir() + "warmup-" + std::to_string(::getpid()) + "-" + std::to_string(next_++) + ".txt")
    {
        std::ofstream out(path_, std::ios::binary);
        out << content;
    }
    ~ListFile() { std::remove(path_.c_str()); }
    const std::string& Path() const { return path_; }

private:
    static inline int next_ = 0;
    std::string path_;
};

TEST(ShaderWarmupList, LoadsWellFormedLinesAndSkipsMalformedAndRepeatedOnes)
{
    const ListFile file(
        "A/Shader\t0\tKW_ONE KW_TWO\n"
        "no tab at all\n"
        "B/Shader\t\n"                 // the first tab is the last character
        "C/Shader\t3\n"                // no second tab
        "\n"
        "A/Shader\t0\tKW_ONE KW_TWO\n"  // repeated
        "D/Shader\t-2\t\r\n"           // CR LF, no keywords
        "E/Shader\t1\t  spaced  out ");  // no final newline
    ASSERT_TRUE(ShaderWarmup::LoadList(file.Path()));
    const auto& entries = ShaderList::Get().GetEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].shaderName, "A/Shader");
    EXPECT_EQ(entries[0].passIndex, 0);
    EXPECT_EQ(entries[0].keywords, (std::vector<std::string>{"KW_ONE", "KW_TWO"}));
    EXPECT_EQ(entries[1].shaderName, "D/Shader");
    EXPECT_EQ(entries[1].passIndex, -2);
    EXPECT_TRUE(entries[1].keywords.empty());
    EXPECT_EQ(entries[2].keywords, (std::vector<std::string>{"spaced", "out"}));
    EXPECT_EQ(ShaderWarmup::PendingCount(), 3u);
    EXPECT_EQ(ShaderList::Get().GetPath(), file.Path());
}

TEST(ShaderWarmupList, AMissingFileReplacesAnEarlierListWithAnEmptyOne)
{
    const ListFile file("A/Shader\t0\t\n");
    ASSERT_TRUE(ShaderWarmup::LoadList(file.Path()));
    ASSERT_EQ(ShaderWarmup::PendingCount(), 1u);
    const std::string missing = ::testing::TempDir() + "no-such-dir-for-warmup/list.txt";
    EXPECT_FALSE(ShaderWarmup::LoadList(missing));
    EXPECT_TRUE(ShaderList::Get().GetEntries().empty());
    EXPECT_EQ(ShaderWarmup::PendingCount(), 0u);
    // New variants are still appended there (when it can be made).
    EXPECT_EQ(ShaderList::Get().GetPath(), missing);
}

TEST(ShaderWarmupList, ReadingIsBoundedAndDropsTheLineCutByTheLimit)
{
    // A device that never ends and never breaks a line.
    EXPECT_TRUE(ShaderWarmup::LoadList("/dev/zero"));
    EXPECT_TRUE(ShaderList::Get().GetEntries().empty());

    // A good line, then one that runs past the limit.
    std::string content = "Kept/Shader\t0\tA\n";
    content += "Cut/Shader\t0\t";
    content.append(ShaderList::kMaxFileBytes, 'K');
    content += "\n";
    const ListFile file(content);
    ASSERT_TRUE(ShaderWarmup::LoadList(file.Path()));
    ASSERT_EQ(ShaderList::Get().GetEntries().size(), 1u);
    EXPECT_EQ(ShaderList::Get().GetEntries()[0].shaderName, "Kept/Shader");
}

TEST(ShaderWarmupList, KeepsAtMostTheLineLimitOfDistinctEntries)
{
    std::string content;
    for (size_t i = 0; i < ShaderList::kMaxLines + 10; ++i) content += "S" + std::to_string(i) + "\t0\t\n";
    const ListFile file(content);
    ASSERT_TRUE(ShaderWarmup::LoadList(file.Path()));
    EXPECT_EQ(ShaderList::Get().GetEntries().size(), ShaderList::kMaxLines);
    EXPECT_EQ(ShaderList::Get().GetEntries().back().shaderName, "S" + std::to_string(ShaderList::kMaxLines - 1));
}

class ShaderWarmupRun : public GlTest::GlContextTest {
protected:
    void SetUp() override
    {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        if (!Gfx::OpenGl::GraphicsDeviceInfo::Get().IsStarted()) Gfx::OpenGl::Graphics::Initialize();
    }
};

bool HasProgram(const Gfx::ShaderDefinition* definition, size_t pass)
{
    const Gfx::OpenGl::PassVariants* variants = Gfx::OpenGl::FindPassVariants(&definition->passes[pass]);
    const Gfx::OpenGl::ShaderProgram* program = variants != nullptr ? variants->FindProgram(0) : nullptr;
    return program != nullptr && program->program != 0;
}

TEST_F(ShaderWarmupRun, NoBudgetBuildsNothingButPreparesAndLaterCallsBuildTheQueue)
{
    const ListFile file("Hidden/BlitCopy\t0\t\nNo/Such/Shader\t0\t\nHidden/BlitCopy\t7\t\n");
    ASSERT_TRUE(ShaderWarmup::LoadList(file.Path()));
    const auto shader = Gfx::Shader::Find("Hidden/BlitCopy");
    ASSERT_NE(shader, nullptr);
    const Gfx::ShaderDefinition* blit = shader->GetDefinition();
    Gfx::OpenGl::ReleaseShaderPrograms(blit);

    for (double budget : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        ShaderWarmup::Run(budget);
        EXPECT_EQ(ShaderWarmup::PendingCount(), 3u) << budget;
    }
    EXPECT_FALSE(HasProgram(blit, 0));
    // The first call filled the name pools even without a budget.
    EXPECT_GT(Gfx::OpenGl::BufferNamePoolSize(), 0u);
    EXPECT_GT(Gfx::OpenGl::VertexArrayNamePoolSize(), 0u);

    ShaderWarmup::Run(10000.0);
    EXPECT_EQ(ShaderWarmup::PendingCount(), 0u);
    EXPECT_TRUE(HasProgram(blit, 0));
    ShaderWarmup::Run(4.0);  // an exhausted queue is a no-op
    EXPECT_EQ(ShaderWarmup::PendingCount(), 0u);
}

TEST_F(ShaderWarmupRun, APositiveBudgetAlwaysBuildsAtLeastOneVariant)
{
    const ListFile file("No/Such/A\t0\t\nNo/Such/B\t0\t\n");
    ASSERT_TRUE(ShaderWarmup::LoadList(file.Path()));
    ShaderWarmup::Run(1e-9);
    EXPECT_EQ(ShaderWarmup::PendingCount(), 1u);
}

}  // namespace
