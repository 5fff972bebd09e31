#pragma once
// Recorded lists of graphics operations, run in order by
// Graphics::ExecuteCommandBuffer. Recording never touches the device; each
// command runs on GL while the GL device is started (gfx/gl/CommandBufferGl.cpp)
// and on the software device otherwise (gfx/CommandBuffer.cpp), where the
// commands it cannot carry out (mesh draws) do nothing.

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/GfxTypes.h"
#include "gfx/Material.h"
#include "gfx/RenderTexture.h"
#include "gfx/Texture.h"

namespace Gfx {

class Mesh;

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
    // Callers use type 2, the camera target.
    static RenderTargetIdentifier FromBuiltin(int32_t type);
    static RenderTargetIdentifier FromTemporary(int32_t id);
    // Field by field; the copy shares the owner.
    RenderTargetIdentifier Copy() const { return *this; }

    // The texture this names at the time of the call (null for none): kind 1
    // its texture; kind 2 the temporary registered under the id, else the
    // texture of the global property of that id; kind 0 type 1 the active
    // render texture, type 2 the camera target texture. When owner is given it
    // receives a shared reference, or stays empty when the texture has no
    // shared owner. Defined with the render targets (gfx/gl/RenderTargets.cpp).
    Texture* Resolve(std::shared_ptr<Texture>* owner = nullptr) const;
    // True for kind 0 type 2 while no camera target texture is set and for
    // kind 0 type 1 while no render texture is active. Defined with the
    // render targets (gfx/gl/RenderTargets.cpp).
    bool IsScreen() const;
};

// Earlier names of the temporary pool, kept for their callers: each forwards
// to RenderTexture::GetTemporary / ReleaseTemporary and the pool counters.
class CommandBuffer {
public:
    // One recorded operation. Execute gets the ids of the temporaries that the
    // running execution acquired and has not released yet.
    class Command {
    public:
        virtual ~Command() = default;
        virtual void Execute(std::vector<int32_t>& acquiredTemporaries) const = 0;
        // The memory the command holds (fixed figures per command kind).
        virtual uint32_t SizeInBytes() const = 0;
    };

    explicit CommandBuffer(std::string name = {});
    ~CommandBuffer();
    CommandBuffer(const CommandBuffer&) = delete;
    CommandBuffer& operator=(const CommandBuffer&) = delete;

    const std::string& GetName() const noexcept { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    size_t GetCommandCount() const noexcept { return commands_.size(); }
    // The recorded command at index (null outside the list).
    const Command* GetCommand(size_t index) const noexcept
    {
        return index < commands_.size() ? commands_[index].get() : nullptr;
    }
    // Sum of the commands' SizeInBytes.
    uint64_t SizeInBytes() const noexcept;

    // Destroys every recorded command, first to last; keeps the name.
    void Clear();

    // Appends a command; the buffer takes ownership (null is ignored).
    void AddCommand(std::unique_ptr<Command> command);

    // With the built-in copy, all passes, scale (1, 1), offset (0, 0).
    void Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination);
    // Flags: clear depth adds depth and stencil (6), clear colour the colour (1); stencil 0.
    void ClearRenderTarget(bool clearDepth, bool clearColor, const Color& color, float depth = 1.0f);
    // Flags 1 colour, 2 depth, 4 stencil, taken as they are.
    void ClearRenderTarget(uint32_t flags, const Color& color, float depth, int32_t stencil);
    void CopyTexture(const RenderTargetIdentifier& source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX,
                     int32_t sourceY, int32_t width, int32_t height, const RenderTargetIdentifier& destination,
                     int32_t destinationElement, int32_t destinationMip, int32_t destinationX,
                     int32_t destinationY);
    // Element 0, mip 0 on both sides.
    void CopyTexture(const RenderTargetIdentifier& source, int32_t sourceX, int32_t sourceY, int32_t width,
                     int32_t height, const RenderTargetIdentifier& destination, int32_t destinationX,
                     int32_t destinationY);
    // A missing mesh or material records nothing (logged). Pass -1 draws every
    // pass. A block with entries is copied into the command; an empty or
    // missing block is not.
    void DrawMesh(std::shared_ptr<Mesh> mesh, const Matrix4x4& matrix, std::shared_ptr<Material> material,
                  int32_t submesh = 0, int32_t pass = -1, const MaterialPropertyBlock* properties = nullptr);
    // A missing material records nothing (logged). The block as for DrawMesh.
    void DrawProcedural(const Matrix4x4& matrix, std::shared_ptr<Material> material, int32_t pass,
                        MeshTopology topology, int32_t vertexCount, int32_t instanceCount = 1,
                        const MaterialPropertyBlock* properties = nullptr);
    // Registers a temporary render texture under id for the rest of the
    // execution (or until ReleaseTemporaryRT); a negative width or height -n
    // is the reference size divided by n. Reuses larger free textures.
    void GetTemporaryRT(int32_t id, const RenderTextureDescriptor& descriptor,
                        FilterMode filter = FilterMode::Point);
    void ReleaseTemporaryRT(int32_t id);
    void SetGlobalFloat(int32_t propertyId, float value);
    void SetGlobalVector(int32_t propertyId, const Vector4& value);
    void SetGlobalTexture(int32_t propertyId, const RenderTargetIdentifier& texture);
    // One colour target, no depth.
    void SetRenderTarget(const RenderTargetIdentifier& target);
    // One colour target whose mip level and cube face are replaced by these.
    void SetRenderTarget(const RenderTargetIdentifier& target, int32_t mipLevel, int32_t cubeFace);
    void SetRenderTarget(const RenderTargetIdentifier& color, const RenderTargetIdentifier& depth);
    void SetRenderTarget(const std::vector<RenderTargetIdentifier>& colors, const RenderTargetIdentifier& depth);
    void SetViewProjectionMatrices(const Matrix4x4& view, const Matrix4x4& projection);
    // Pixels, origin bottom-left.
    void SetViewport(const Rect& rect);

    // Runs every command in recording order, then returns the temporaries
    // still held to the pool (Graphics::ExecuteCommandBuffer).
    void ExecuteCommands() const;

private:
    std::string name_;
    std::vector<std::unique_ptr<Command>> commands_;
};

// The twelve commands. Fields are public so that tools and tests can read
// what was recorded; Execute is where the device work happens.

class BlitCommand final : public CommandBuffer::Command {
public:
    RenderTargetIdentifier source;
    RenderTargetIdentifier destination;
    std::shared_ptr<Material> material;  // none: the built-in copy
    int32_t pass = -1;
    float scaleX = 1, scaleY = 1;
    float offsetX = 0, offsetY = 0;

    void Execute(std::vector<int32_t>& acquired) const override;
    uint32_t SizeInBytes() const override { return 144; }

private:
    void ExecuteGl(std::vector<int32_t>& acquired) const;
};

class ClearCommand final : public CommandBuffer::Command {
public:
    uint32_t flags = 0;  // 1 colour, 2 depth, 4 stencil
    Color color;
    float depth = 1.0f;
    int32_t stencil = 0;

    void Execute(std::vector<int32_t>& acquired) const override;
    uint32_t SizeInBytes() const override { return 40; }

private:
    void ExecuteGl(std::vector<int32_t>& acquired) const;
};

class CopyTextureCommand final : public CommandBuffer::Command {
public:
    RenderTargetIdentifier source;
    RenderTargetIdentifier destination;
    int32_t sourceElement = 0, sourceMip = 0;
    int32_t destinationElement = 0, destinationMip = 0;
    int32_t sourceX = 0, sourceY = 0, width = 0, height = 0;
    int32_t destinationX = 0, destinationY = 0;

    void Execute(std::vector<int32_t>& acquired) const override;
    uint32_t SizeInBytes() const override { return 152; }

private:
    void ExecuteGl(std::vector<int32_t>& acquired) const;
};

class DrawMeshCommand final : public CommandBuffer::Command {
public:
    std::shared_ptr<Mesh> mesh;
    Matrix4x4 matrix;
    std::shared_ptr<Material> material;
    int32_t submesh = 0;
    int32_t pass = -1;  // -1: every pass
    bool hasProperties = false;
    MaterialPropertyBlock properties;

    void Execute(std::vector<int32_t>& acquired) const override;
    uint32_t SizeInBytes() const override;

private:
    void ExecuteGl(std::vector<int32_t>& acquired) const;
};

class DrawProceduralCommand final : public CommandBuffer::Command {
public:
    Matrix4x4 matrix;
    std::shared_ptr<Material> material;
    int32_t pass = -1;
    MeshTopology topology = MeshTopology::Triangles;
    int32_t vertexCount = 0;
    int32_t instanceCount = 1;
    bool hasProperties = false;
    MaterialPropertyBlock properties;

    void Execute(std::vector<int32_t>& acquired) const override;
    uint32_t SizeInBytes() const override;

private:
    void ExecuteGl(std::vector<int32_t>& acquired) const;
};

class GetTemporaryCommand final : public CommandBuffer::Command {
public:
    int32_t id = 0;
    RenderTextureDescriptor descriptor;
    FilterMode filterMode = FilterMode::Point;
    bool allowLarger = true;

    void Execute(std::vector<int32_t>& acquired) const override;
    uint32_t SizeInBytes() const override { return 64; }
};

class MatricesCommand final : public CommandBuffer::Command {
public:
    bool hasView = false;
    bool hasProjection = false;
    Matrix4x4 view;
    Matrix4x4 projection;

    void Execute(std::vector<int32_t>& acquired) const override;
    uint32_t SizeInBytes() const override { return 144; }

private:
    void ExecuteGl(std::vector<int32_t>& acquired) const;
};

class ReleaseTemporaryCommand final : public CommandBuffer::Command {
public:
    int32_t id = 0;

    void Execute(std::vector<int32_t>& acquired) const override;
    uint32_t SizeInBytes() const override { return 16; }
};

class SetGlobalTextureCommand final : public CommandBuffer::Command {
public:
    int32_t propertyId = 0;
    RenderTargetIdentifier texture;

    void Execute(std::vector<int32_t>& acquired) const override;
    uint32_t SizeInBytes() const override { return 64; }
};

class SetGlobalValueCommand final : public CommandBuffer::Command {
public:
    int32_t propertyId = 0;
    MaterialPropertyValue value;

    void Execute(std::vector<int32_t>& acquired) const override;
    uint32_t SizeInBytes() const override;
};

class SetRenderTargetCommand final : public CommandBuffer::Command {
public:
    std::vector<RenderTargetIdentifier> colors;
    RenderTargetIdentifier depth;
    bool hasDepth = false;
    bool overrideMipFace = false;
    int32_t mipLevel = 0;
    int32_t cubeFace = -1;

    void Execute(std::vector<int32_t>& acquired) const override;
    uint32_t SizeInBytes() const override { return 104 + 48 * static_cast<uint32_t>(colors.size()); }

private:
    void ExecuteGl(std::vector<int32_t>& acquired) const;
};

class ViewportCommand final : public CommandBuffer::Command {
public:
    Rect rect;

    void Execute(std::vector<int32_t>& acquired) const override;
    uint32_t SizeInBytes() const override { return 24; }

private:
    void ExecuteGl(std::vector<int32_t>& acquired) const;
};

}  // namespace Gfx
