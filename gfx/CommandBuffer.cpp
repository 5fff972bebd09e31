#include "gfx/CommandBuffer.h"

#include <array>

#include "gfx/Graphics.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/Texture.h"
#include "host/log/Log.h"

namespace Gfx {

RenderTargetIdentifier::RenderTargetIdentifier(std::shared_ptr<Texture> shared, int32_t mip, int32_t face,
                                               int32_t slice)
    : mipLevel(mip), cubeFace(face), depthSlice(slice)
{
    if (!shared) return;
    kind = 1;
    type = -2;
    texture = shared.get();
    owner = std::move(shared);
}

RenderTargetIdentifier RenderTargetIdentifier::FromRawTexture(Texture* raw)
{
    RenderTargetIdentifier id;
    if (raw == nullptr) return id;
    id.kind = 1;
    id.type = -2;
    id.texture = raw;
    id.owner = raw->weak_from_this().lock();
    return id;
}

RenderTargetIdentifier RenderTargetIdentifier::FromBuiltin(int32_t type)
{
    RenderTargetIdentifier id;
    id.type = type;
    return id;
}

RenderTargetIdentifier RenderTargetIdentifier::FromTemporary(int32_t temporaryId)
{
    RenderTargetIdentifier id;
    id.kind = 2;
    id.type = -4;
    id.id = temporaryId;
    return id;
}

namespace {

// A texture for an identifier: kind 1 its texture, the built-in "active
// render texture" the active target; the camera target and temporaries are
// not kept by this layer yet and resolve to nothing.
Texture* Resolve(const RenderTargetIdentifier& id)
{
    if (id.kind == 1) return id.texture;
    if (id.kind == 0 && id.type == 1) return RenderTexture::GetActive();
    return nullptr;
}

bool IsScreen(const RenderTargetIdentifier& id) { return id.kind == 0 && id.type == 2; }

}  // namespace

class CommandBuffer::Command {
public:
    virtual ~Command() = default;
    virtual void Execute() const = 0;
};

namespace {

class BlitCommand final : public CommandBuffer::Command {
public:
    BlitCommand(RenderTargetIdentifier s, RenderTargetIdentifier d) : source_(std::move(s)), destination_(std::move(d)) {}
    void Execute() const override
    {
        Texture* source = Resolve(source_);
        if (IsScreen(destination_)) {
            Graphics::Blit(source, nullptr);
            return;
        }
        auto* destination = dynamic_cast<RenderTexture*>(Resolve(destination_));
        if (destination == nullptr) {
            LogError("CommandBuffer.Blit: the destination does not exist.");
            return;
        }
        Graphics::Blit(source, destination);
    }

private:
    RenderTargetIdentifier source_, destination_;
};

class ClearCommand final : public CommandBuffer::Command {
public:
    ClearCommand(uint32_t flags, Color color, float depth) : flags_(flags), color_(color), depth_(depth) {}
    void Execute() const override { GL::Clear(flags_, color_, depth_, 0); }

private:
    uint32_t flags_;
    Color color_;
    float depth_;
};

class CopyTextureCommand final : public CommandBuffer::Command {
public:
    CopyTextureCommand(RenderTargetIdentifier s, RenderTargetIdentifier d, std::array<int32_t, 10> args)
        : source_(std::move(s)), destination_(std::move(d)), a_(args)
    {
    }
    void Execute() const override
    {
        Texture* source = Resolve(source_);
        Texture* destination = Resolve(destination_);
        if (source == nullptr || destination == nullptr) {
            LogError("CommandBuffer.CopyTexture: source or destination does not exist.");
            return;
        }
        Graphics::CopyTexture(source, a_[0], a_[1], a_[2], a_[3], a_[4], a_[5], destination, a_[6], a_[7], a_[8], a_[9]);
    }

private:
    RenderTargetIdentifier source_, destination_;
    // element, mip, x, y, width, height of the source; element, mip, x, y of the destination.
    std::array<int32_t, 10> a_;
};

class SetRenderTargetCommand final : public CommandBuffer::Command {
public:
    explicit SetRenderTargetCommand(RenderTargetIdentifier t) : target_(std::move(t)) {}
    void Execute() const override
    {
        if (IsScreen(target_)) {
            RenderTexture::SetActive(nullptr);
            return;
        }
        auto* target = dynamic_cast<RenderTexture*>(Resolve(target_));
        if (target == nullptr) {
            LogError("CommandBuffer.SetRenderTarget: the target is not a render texture.");
            return;
        }
        RenderTexture::SetActive(target);
    }

private:
    RenderTargetIdentifier target_;
};

class ViewportCommand final : public CommandBuffer::Command {
public:
    explicit ViewportCommand(Rect r) : rect_(r) {}
    void Execute() const override { Graphics::SetViewport(rect_); }

private:
    Rect rect_;
};

class MatricesCommand final : public CommandBuffer::Command {
public:
    MatricesCommand(const Matrix4x4& view, const Matrix4x4& projection) : view_(view), projection_(projection) {}
    void Execute() const override
    {
        GL::LoadViewMatrix(view_);
        GL::LoadProjectionMatrix(projection_);
    }

private:
    Matrix4x4 view_, projection_;
};

class DrawProceduralCommand final : public CommandBuffer::Command {
public:
    DrawProceduralCommand(const Matrix4x4& matrix, std::shared_ptr<Material> material, int32_t pass,
                          const MaterialPropertyBlock* block)
        : matrix_(matrix), material_(std::move(material)), pass_(pass)
    {
        if (block != nullptr && !block->IsEmpty()) {
            block_ = *block;
            hasBlock_ = true;
        }
    }
    void Execute() const override
    {
        // The programs draw over the viewport of the active target; the
        // software device does not rasterise the procedural vertices, and the
        // surface blit program draws nothing there (see SoftwareDevice.cpp).
        DrawRegion region;
        if (!ActiveDrawRegion(region)) return;
        const int32_t first = pass_ < 0 ? 0 : pass_;
        const int32_t last = pass_ < 0 ? material_->GetPassCount() - 1 : pass_;
        bool drawn = false;
        for (int32_t p = first; p <= last; ++p)
            drawn |= Device().DrawPass(*material_, p, hasBlock_ ? &block_ : nullptr, 0, region);
        if (drawn) RenderTexture::GetActive()->MarkDrawn();
    }

private:
    Matrix4x4 matrix_;
    std::shared_ptr<Material> material_;
    int32_t pass_;
    bool hasBlock_ = false;
    MaterialPropertyBlock block_;
};

}  // namespace

CommandBuffer::CommandBuffer(std::string name) : name_(std::move(name)) {}

CommandBuffer::~CommandBuffer() { Clear(); }

void CommandBuffer::Clear()
{
    // First to last, as recorded.
    for (auto& command : commands_) command.reset();
    commands_.clear();
}

void CommandBuffer::AddCommand(std::unique_ptr<Command> command) { commands_.push_back(std::move(command)); }

void CommandBuffer::Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination)
{
    AddCommand(std::make_unique<BlitCommand>(source, destination));
}

void CommandBuffer::ClearRenderTarget(bool clearDepth, bool clearColor, const Color& color, float depth)
{
    AddCommand(std::make_unique<ClearCommand>((clearColor ? 1u : 0u) | (clearDepth ? 6u : 0u), color, depth));
}

void CommandBuffer::CopyTexture(const RenderTargetIdentifier& source, int32_t sourceElement, int32_t sourceMip,
                                int32_t sourceX, int32_t sourceY, int32_t width, int32_t height,
                                const RenderTargetIdentifier& destination, int32_t destinationElement,
                                int32_t destinationMip, int32_t destinationX, int32_t destinationY)
{
    AddCommand(std::make_unique<CopyTextureCommand>(
        source, destination,
        std::array<int32_t, 10>{sourceElement, sourceMip, sourceX, sourceY, width, height, destinationElement,
                                destinationMip, destinationX, destinationY}));
}

void CommandBuffer::CopyTexture(const RenderTargetIdentifier& source, int32_t sourceX, int32_t sourceY,
                                int32_t width, int32_t height, const RenderTargetIdentifier& destination,
                                int32_t destinationX, int32_t destinationY)
{
    CopyTexture(source, 0, 0, sourceX, sourceY, width, height, destination, 0, 0, destinationX, destinationY);
}

void CommandBuffer::SetRenderTarget(const RenderTargetIdentifier& target)
{
    AddCommand(std::make_unique<SetRenderTargetCommand>(target));
}

void CommandBuffer::SetViewport(const Rect& rect) { AddCommand(std::make_unique<ViewportCommand>(rect)); }

void CommandBuffer::SetViewProjectionMatrices(const Matrix4x4& view, const Matrix4x4& projection)
{
    AddCommand(std::make_unique<MatricesCommand>(view, projection));
}

void CommandBuffer::DrawProcedural(const Matrix4x4& matrix, std::shared_ptr<Material> material, int32_t pass,
                                   MeshTopology, int32_t, int32_t, const MaterialPropertyBlock* properties)
{
    if (!material) {
        LogError("CommandBuffer.DrawProcedural: material must not be null.");
        return;
    }
    AddCommand(std::make_unique<DrawProceduralCommand>(matrix, std::move(material), pass, properties));
}

void CommandBuffer::ExecuteCommands() const
{
    for (const auto& command : commands_) command->Execute();
}

}  // namespace Gfx
