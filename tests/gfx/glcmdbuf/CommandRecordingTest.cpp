// Recording: what each recording call appends, what it keeps, what it costs.
// Nothing here needs a device.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gfx/CommandBuffer.h"
#include "gfx/Material.h"
#include "gfx/Shader.h"

using namespace Gfx;

namespace {

// A command that notes when it runs and when it is destroyed.
class NoteCommand final : public CommandBuffer::Command {
public:
    NoteCommand(std::vector<std::string>& notes, std::string name) : notes_(notes), name_(std::move(name)) {}
    ~NoteCommand() override { notes_.push_back("destroy " + name_); }
    void Execute(std::vector<int32_t>& acquired) const override
    {
        notes_.push_back("run " + name_ + " holding " + std::to_string(acquired.size()));
        acquired.push_back(static_cast<int32_t>(notes_.size()));
    }
    uint32_t SizeInBytes() const override { return 8; }

private:
    std::vector<std::string>& notes_;
    std::string name_;
};

std::string CaptureLog(const std::function<void()>& action)
{
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

std::shared_ptr<Material> AnyMaterial() { return std::make_shared<Material>(Shader::Find(kBlitCopyShaderName)); }

TEST(CommandRecording, CommandsRunInRecordingOrderSharingOneAcquiredListAndDieFirstToLast)
{
    std::vector<std::string> notes;
    {
        CommandBuffer buffer("cb");
        buffer.AddCommand(std::make_unique<NoteCommand>(notes, "a"));
        buffer.AddCommand(nullptr);  // ignored
        buffer.AddCommand(std::make_unique<NoteCommand>(notes, "b"));
        buffer.AddCommand(std::make_unique<NoteCommand>(notes, "c"));
        EXPECT_EQ(buffer.GetCommandCount(), 3u);
        EXPECT_TRUE(notes.empty());
        buffer.ExecuteCommands();
        // Each execution starts with an empty list.
        buffer.ExecuteCommands();
        buffer.Clear();
        EXPECT_EQ(buffer.GetName(), "cb");
        EXPECT_EQ(buffer.GetCommandCount(), 0u);
        buffer.AddCommand(std::make_unique<NoteCommand>(notes, "d"));
    }
    const std::vector<std::string> expected = {
        "run a holding 0", "run b holding 1", "run c holding 2", "run a holding 0", "run b holding 1",
        "run c holding 2", "destroy a",       "destroy b",       "destroy c",       "destroy d",
    };
    EXPECT_EQ(notes, expected);
}

TEST(CommandRecording, EachCommandReportsItsFixedSize)
{
    MaterialPropertyBlock two;
    two.SetFloat(1, 1.0f);
    two.SetVector(2, {1, 2, 3, 4});
    auto target = std::make_shared<RenderTexture>(4, 4, 0);
    const auto t = RenderTargetIdentifier(target);

    struct Case {
        const char* what;
        std::function<void(CommandBuffer&)> record;
        uint32_t size;
    };
    const std::vector<Case> cases = {
        {"blit", [&](CommandBuffer& b) { b.Blit(t, t); }, 144},
        {"clear", [&](CommandBuffer& b) { b.ClearRenderTarget(true, true, {}, 1.0f); }, 40},
        {"copy", [&](CommandBuffer& b) { b.CopyTexture(t, 0, 0, 1, 1, t, 0, 0); }, 152},
        {"procedural", [&](CommandBuffer& b) { b.DrawProcedural({}, AnyMaterial(), 0, MeshTopology::Quads, 4); },
         200},
        {"procedural with two properties",
         [&](CommandBuffer& b) { b.DrawProcedural({}, AnyMaterial(), 0, MeshTopology::Quads, 4, 1, &two); },
         200 + 2 * 208},
        {"get temporary", [&](CommandBuffer& b) { b.GetTemporaryRT(5, RenderTextureDescriptor(8, 8)); }, 64},
        {"matrices", [&](CommandBuffer& b) { b.SetViewProjectionMatrices({}, {}); }, 144},
        {"release temporary", [&](CommandBuffer& b) { b.ReleaseTemporaryRT(5); }, 16},
        {"global texture", [&](CommandBuffer& b) { b.SetGlobalTexture(3, t); }, 64},
        {"global float", [&](CommandBuffer& b) { b.SetGlobalFloat(3, 1.0f); }, 224},
        {"global vector", [&](CommandBuffer& b) { b.SetGlobalVector(3, {}); }, 224},
        {"one target", [&](CommandBuffer& b) { b.SetRenderTarget(t); }, 104 + 48},
        {"three targets", [&](CommandBuffer& b) { b.SetRenderTarget({t, t, t}, t); }, 248},
        {"viewport", [&](CommandBuffer& b) { b.SetViewport({0, 0, 2, 2}); }, 24},
    };
    uint64_t total = 0;
    CommandBuffer all;
    for (const auto& c : cases) {
        CommandBuffer one;
        c.record(one);
        ASSERT_EQ(one.GetCommandCount(), 1u) << c.what;
        EXPECT_EQ(one.GetCommand(0)->SizeInBytes(), c.size) << c.what;
        c.record(all);
        total += c.size;
    }
    EXPECT_EQ(all.SizeInBytes(), total);
    EXPECT_EQ(all.GetCommand(all.GetCommandCount()), nullptr);
}

TEST(CommandRecording, ClearFlagsFollowTheTwoForms)
{
    struct Case {
        bool depth, color;
        uint32_t flags;
    };
    for (const Case& c : {Case{false, false, 0}, Case{false, true, 1}, Case{true, false, 6}, Case{true, true, 7}}) {
        CommandBuffer buffer;
        buffer.ClearRenderTarget(c.depth, c.color, {0.5f, 0.25f, 0, 1}, 0.75f);
        const auto* clear = dynamic_cast<const ClearCommand*>(buffer.GetCommand(0));
        ASSERT_NE(clear, nullptr);
        EXPECT_EQ(clear->flags, c.flags) << c.depth << c.color;
        EXPECT_EQ(clear->stencil, 0);
        EXPECT_EQ(clear->depth, 0.75f);
        EXPECT_EQ(clear->color, (Color{0.5f, 0.25f, 0, 1}));
    }
    CommandBuffer buffer;
    buffer.ClearRenderTarget(4u, {}, 0.5f, 9);
    const auto* clear = dynamic_cast<const ClearCommand*>(buffer.GetCommand(0));
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->flags, 4u);
    EXPECT_EQ(clear->stencil, 9);
}

TEST(CommandRecording, DrawsWithoutMaterialRecordNothingAndLogTheError)
{
    CommandBuffer buffer;
    const std::string procedural =
        CaptureLog([&] { buffer.DrawProcedural({}, nullptr, 0, MeshTopology::Triangles, 3); });
    EXPECT_NE(procedural.find("CommandBuffer.DrawProcedural: material must not be null."), std::string::npos);
    const std::string mesh = CaptureLog([&] { buffer.DrawMesh(nullptr, {}, AnyMaterial()); });
    EXPECT_NE(mesh.find("CommandBuffer.DrawMesh: mesh and material must not be null."), std::string::npos);
    EXPECT_EQ(buffer.GetCommandCount(), 0u);
}

TEST(CommandRecording, OnlyABlockWithPropertiesIsCopiedIntoADraw)
{
    const auto material = AnyMaterial();
    MaterialPropertyBlock empty;
    MaterialPropertyBlock block;
    block.SetFloat(11, 2.5f);
    const auto version = block.GetVersion();

    CommandBuffer buffer;
    buffer.DrawProcedural({}, material, -1, MeshTopology::Triangles, 3, 1, &empty);
    buffer.DrawProcedural({}, material, -1, MeshTopology::Triangles, 3, 1, nullptr);
    buffer.DrawProcedural(Matrix4x4::Translation(1, 2, 3), material, 1, MeshTopology::Lines, 6, 2, &block);
    block.SetFloat(11, 9.0f);  // later changes do not reach the recorded copy

    for (size_t i = 0; i < 2; ++i) {
        const auto* draw = dynamic_cast<const DrawProceduralCommand*>(buffer.GetCommand(i));
        ASSERT_NE(draw, nullptr);
        EXPECT_FALSE(draw->hasProperties);
        EXPECT_TRUE(draw->properties.IsEmpty());
    }
    const auto* draw = dynamic_cast<const DrawProceduralCommand*>(buffer.GetCommand(2));
    ASSERT_NE(draw, nullptr);
    EXPECT_TRUE(draw->hasProperties);
    ASSERT_NE(draw->properties.Find(11), nullptr);
    EXPECT_EQ(draw->properties.Find(11)->vector.x, 2.5f);
    EXPECT_EQ(draw->properties.GetVersion(), version);
    EXPECT_EQ(draw->matrix, Matrix4x4::Translation(1, 2, 3));
    EXPECT_EQ(draw->material, material);
    EXPECT_EQ(draw->pass, 1);
    EXPECT_EQ(draw->topology, MeshTopology::Lines);
    EXPECT_EQ(draw->vertexCount, 6);
    EXPECT_EQ(draw->instanceCount, 2);
}

TEST(CommandRecording, RenderTargetFormsSetTheOverrideAndDepthFlags)
{
    auto a = std::make_shared<RenderTexture>(4, 4, 0);
    auto b = std::make_shared<RenderTexture>(4, 4, 24);
    CommandBuffer buffer;
    buffer.SetRenderTarget(RenderTargetIdentifier(a, 2, 3));
    buffer.SetRenderTarget(RenderTargetIdentifier(a), 1, 4);
    buffer.SetRenderTarget(a, b);
    buffer.SetRenderTarget({a, b}, b);

    struct Expect {
        size_t colors;
        bool hasDepth, override_;
        int32_t mip, face;
    };
    const Expect expected[] = {{1, false, false, 0, -1}, {1, false, true, 1, 4}, {1, true, false, 0, -1},
                               {2, true, false, 0, -1}};
    for (size_t i = 0; i < 4; ++i) {
        const auto* set = dynamic_cast<const SetRenderTargetCommand*>(buffer.GetCommand(i));
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->colors.size(), expected[i].colors) << i;
        EXPECT_EQ(set->hasDepth, expected[i].hasDepth) << i;
        EXPECT_EQ(set->overrideMipFace, expected[i].override_) << i;
        EXPECT_EQ(set->mipLevel, expected[i].mip) << i;
        EXPECT_EQ(set->cubeFace, expected[i].face) << i;
    }
    const auto* first = dynamic_cast<const SetRenderTargetCommand*>(buffer.GetCommand(0));
    EXPECT_EQ(first->colors[0].mipLevel, 2);
    EXPECT_EQ(first->colors[0].cubeFace, 3);
    const auto* last = dynamic_cast<const SetRenderTargetCommand*>(buffer.GetCommand(3));
    EXPECT_EQ(last->colors[1].texture, b.get());
    EXPECT_EQ(last->depth.texture, b.get());
}

TEST(CommandRecording, TemporaryAndGlobalCommandsKeepWhatTheyWereGiven)
{
    CommandBuffer buffer;
    RenderTextureDescriptor descriptor(-2, 64, RenderTextureFormat::RGBA16F, 24);
    buffer.GetTemporaryRT(7, descriptor, FilterMode::Bilinear);
    buffer.SetGlobalFloat(9, 2.5f);
    buffer.SetGlobalVector(10, {1, 2, 3, 4});
    buffer.SetGlobalTexture(11, RenderTargetIdentifier::FromTemporary(7));
    buffer.ReleaseTemporaryRT(7);

    const auto* get = dynamic_cast<const GetTemporaryCommand*>(buffer.GetCommand(0));
    ASSERT_NE(get, nullptr);
    EXPECT_EQ(get->id, 7);
    EXPECT_TRUE(get->allowLarger);
    EXPECT_EQ(get->filterMode, FilterMode::Bilinear);
    EXPECT_EQ(get->descriptor, descriptor);
    const auto* f = dynamic_cast<const SetGlobalValueCommand*>(buffer.GetCommand(1));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->propertyId, 9);
    EXPECT_EQ(f->value.kind, MaterialPropertyKind::Float);
    EXPECT_EQ(f->value.vector, (Vector4{2.5f, 0, 0, 0}));
    const auto* v = dynamic_cast<const SetGlobalValueCommand*>(buffer.GetCommand(2));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->value.kind, MaterialPropertyKind::Vector);
    EXPECT_EQ(v->value.vector, (Vector4{1, 2, 3, 4}));
    const auto* tex = dynamic_cast<const SetGlobalTextureCommand*>(buffer.GetCommand(3));
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->propertyId, 11);
    EXPECT_EQ(tex->texture.kind, 2);
    EXPECT_EQ(tex->texture.id, 7);
    const auto* release = dynamic_cast<const ReleaseTemporaryCommand*>(buffer.GetCommand(4));
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(release->id, 7);
}

TEST(CommandRecording, IdentifierFormsFillTheirFields)
{
    auto texture = std::make_shared<RenderTexture>(2, 2, 0);
    struct Case {
        const char* what;
        RenderTargetIdentifier id;
        int32_t kind, type, identifier, mip, face, slice;
        Texture* texture;
    };
    const Case cases[] = {
        {"shared", RenderTargetIdentifier(texture, 1, 2, 3), 1, -2, 0, 1, 2, 3, texture.get()},
        {"null shared", RenderTargetIdentifier(std::shared_ptr<Texture>()), 0, 0, 0, 0, -1, 0, nullptr},
        {"raw", RenderTargetIdentifier::FromRawTexture(texture.get()), 1, -2, 0, 0, -1, 0, texture.get()},
        {"null raw", RenderTargetIdentifier::FromRawTexture(nullptr), 0, 0, 0, 0, -1, 0, nullptr},
        {"temporary", RenderTargetIdentifier::FromTemporary(42), 2, -4, 42, 0, -1, 0, nullptr},
        {"camera", RenderTargetIdentifier::FromBuiltin(2), 0, 2, 0, 0, -1, 0, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.id.kind, c.kind) << c.what;
        EXPECT_EQ(c.id.type, c.type) << c.what;
        EXPECT_EQ(c.id.id, c.identifier) << c.what;
        EXPECT_EQ(c.id.mipLevel, c.mip) << c.what;
        EXPECT_EQ(c.id.cubeFace, c.face) << c.what;
        EXPECT_EQ(c.id.depthSlice, c.slice) << c.what;
        EXPECT_EQ(c.id.texture, c.texture) << c.what;
    }
    // The raw form borrows the texture's own shared ownership; a copy shares it.
    const auto raw = RenderTargetIdentifier::FromRawTexture(texture.get());
    EXPECT_EQ(raw.owner, texture);
    const long before = texture.use_count();
    const auto copy = raw.Copy();
    EXPECT_EQ(texture.use_count(), before + 1);
    EXPECT_EQ(copy.owner, texture);
    EXPECT_EQ(copy.texture, texture.get());
}

TEST(TemporaryPool, FreeTexturesOfEqualDescriptorsAreReusedAndOthersAreMade)
{
    RenderTexture::DropFreeTemporaries();
    const uint64_t created = RenderTexture::TemporariesCreated();
    const size_t pooled = RenderTexture::GetTemporaryPoolSize();

    RenderTextureDescriptor small(16, 8);
    auto a = RenderTexture::GetTemporary(small);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetWidth(), 16);
    EXPECT_EQ(a->GetHeight(), 8);
    auto b = RenderTexture::GetTemporary(small);  // a is in use
    EXPECT_NE(a, b);
    RenderTexture::ReleaseTemporary(a);
    EXPECT_EQ(RenderTexture::GetFreeTemporaryCount(), 1u);
    auto c = RenderTexture::GetTemporary(small);
    EXPECT_EQ(c, a);
    RenderTextureDescriptor deep(16, 8, RenderTextureFormat::RGBA8, 24);
    auto d = RenderTexture::GetTemporary(deep);
    EXPECT_NE(d, a);
    EXPECT_EQ(d->GetDepthBits(), 24);
    RenderTextureDescriptor tiny(0, -3);  // sizes below 1 become 1
    auto e = RenderTexture::GetTemporary(tiny);
    EXPECT_EQ(e->GetWidth(), 1);
    EXPECT_EQ(e->GetHeight(), 1);
    EXPECT_EQ(RenderTexture::TemporariesCreated(), created + 4);
    EXPECT_EQ(RenderTexture::GetTemporaryPoolSize(), pooled + 4);

    // Releasing something the pool never gave out changes nothing.
    RenderTexture stranger(16, 8, 0);
    RenderTexture::ReleaseTemporary(&stranger);
    RenderTexture::ReleaseTemporary(nullptr);
    EXPECT_EQ(RenderTexture::GetFreeTemporaryCount(), 0u);
    for (auto* t : {&b, &c, &d, &e}) RenderTexture::ReleaseTemporary(*t);
    EXPECT_EQ(RenderTexture::GetFreeTemporaryCount(), 4u);
    RenderTexture::DropFreeTemporaries();
    EXPECT_EQ(RenderTexture::GetTemporaryPoolSize(), pooled);
}

}  // namespace
