#pragma once
// Recorded lists of graphics operations, run in order by
// Graphics::ExecuteCommandBuffer.

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/GfxTypes.h"
#include "gfx/Material.h"
#include "gfx/Texture.h"

namespace Gfx {

// Names a render target or texture; a copy shares the texture.
struct RenderTargetIdentifier {
    int32_t kind = 0;  // 0 built-in target, 1 texture, 2 temporary by id
    int32_t type = 0;  // kind 0: 1 the active render texture, 2 the camera target; -2 texture; -4 temporary
    Texture* texture = nullptr;
    std::shared_ptr<Texture> owner;
    int32_t id = 0;
    int32_t mipLevel = 0;
    int32_t cubeFace = -1;
    int32_t depthSlice = 0;

    RenderTargetIdentifier() = default;
    // A null texture gives a built-in identifier of type 0.
    RenderTargetIdentifier(std::shared_ptr<Texture> texture, int32_t mipLevel = 0, int32_t cubeFace = -1,
                           int32_t depthSlice = 0);
    // Lets a shared RenderTexture or Texture2D name itself directly.
    template <class T>
        requires std::derived_from<T, Texture> && (!std::same_as<T, Texture>)
    RenderTargetIdentifier(std::shared_ptr<T> texture, int32_t mipLevel = 0, int32_t cubeFace = -1,
                           int32_t depthSlice = 0)
        : RenderTargetIdentifier(std::shared_ptr<Texture>(std::move(texture)), mipLevel, cubeFace, depthSlice)
    {
    }
    // Takes the owner from the texture's own shared ownership when it has one.
    static RenderTargetIdentifier FromRawTexture(Texture* texture);
    static RenderTargetIdentifier FromBuiltin(int32_t type);
    // Temporaries are not kept by this layer yet: such an identifier
    // resolves to nothing.
    static RenderTargetIdentifier FromTemporary(int32_t id);
};

class CommandBuffer {
public:
    class Command;

    explicit CommandBuffer(std::string name = {});
    ~CommandBuffer();
    CommandBuffer(const CommandBuffer&) = delete;
    CommandBuffer& operator=(const CommandBuffer&) = delete;

    const std::string& GetName() const noexcept { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    size_t GetCommandCount() const noexcept { return commands_.size(); }

    // Destroys every recorded command; keeps the name.
    void Clear();

    void Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination);
    // Flags: clear depth adds depth and stencil, clear colour the colour.
    void ClearRenderTarget(bool clearDepth, bool clearColor, const Color& color, float depth = 1.0f);
    void CopyTexture(const RenderTargetIdentifier& source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX,
                     int32_t sourceY, int32_t width, int32_t height, const RenderTargetIdentifier& destination,
                     int32_t destinationElement, int32_t destinationMip, int32_t destinationX,
                     int32_t destinationY);
    // Element 0, mip 0 on both sides.
    void CopyTexture(const RenderTargetIdentifier& source, int32_t sourceX, int32_t sourceY, int32_t width,
                     int32_t height, const RenderTargetIdentifier& destination, int32_t destinationX,
                     int32_t destinationY);
    void SetRenderTarget(const RenderTargetIdentifier& target);
    void SetViewport(const Rect& rect);
    void SetViewProjectionMatrices(const Matrix4x4& view, const Matrix4x4& projection);
    // A missing material records nothing (logged). A block with entries is
    // copied into the command.
    void DrawProcedural(const Matrix4x4& matrix, std::shared_ptr<Material> material, int32_t pass,
                        MeshTopology topology, int32_t vertexCount, int32_t instanceCount = 1,
                        const MaterialPropertyBlock* properties = nullptr);

    // Runs every command in recording order (Graphics::ExecuteCommandBuffer).
    void ExecuteCommands() const;

private:
    void AddCommand(std::unique_ptr<Command> command);

    std::string name_;
    std::vector<std::unique_ptr<Command>> commands_;
};

}  // namespace Gfx
