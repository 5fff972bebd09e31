#include "gfx/CommandBuffer.h"

#include <algorithm>
#include <cstdint>

#include "gfx/Graphics.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/Texture.h"
#include "gfx/MaterialPropertyBlock.h"
#include "gfx/gl/GlGraphics.h"
#include "gfx/gl/RenderTargets.h"
#include "host/log/Log.h"

namespace Gfx {

// ---- Identifiers -----------------------------------------------------------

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

// ---- Commands: software path, and the parts both devices share ----------------

namespace {

bool GlStarted() { return OpenGl::GraphicsDeviceInfo::Get().IsStarted(); }

// The size a negative temporary width or height divides: the camera target's
// when one is set, else the current target's; each at least 1.
void ReferenceSize(int32_t& width, int32_t& height)
{
    width = height = 1;
    if (GlStarted()) {
        if (Texture* camera = OpenGl::GetCameraTargetTexture()) {
            width = camera->GetWidth();
            height = camera->GetHeight();
        } else {
            width = OpenGl::GetRenderTargetWidth();
            height = OpenGl::GetRenderTargetHeight();
        }
    } else if (RenderTexture* active = RenderTexture::GetActive()) {
        width = active->GetWidth();
        height = active->GetHeight();
    }
    width = std::max(width, 1);
    height = std::max(height, 1);
}

// -n means the reference divided by n (at least 1); other values stay.
int32_t ScaledSize(int32_t requested, int32_t reference)
{
    if (requested >= 0) return requested;
    const int64_t divisor = -static_cast<int64_t>(requested);  // no overflow for INT32_MIN
    return static_cast<int32_t>(std::max<int64_t>(reference / divisor, 1));
}

// Drops the global texture property `id` when it names the temporary `id`.
void RemoveGlobalTemporary(int32_t id)
{
    MaterialPropertyBlock& globals = GetGlobalProperties();
    const MaterialPropertyValue* value = globals.Find(id);
    if (value != nullptr && value->kind == MaterialPropertyKind::Texture && value->byTemporaryId &&
        value->temporaryId == id)
        globals.Remove(id);
}

void ReleaseTemporaryId(int32_t id)
{
    if (auto texture = OpenGl::TakeTemporaryRenderTarget(id)) RenderTexture::ReleaseTemporary(texture);
    RemoveGlobalTemporary(id);
}

int32_t ArrayCount(size_t size) { return static_cast<int32_t>(std::min<size_t>(size, 0x7fffffff)); }

}  // namespace

void BlitCommand::Execute(std::vector<int32_t>& acquired) const
{
    if (GlStarted()) return ExecuteGl(acquired);
    Texture* from = source.Resolve();
    RenderTexture* to = nullptr;
    if (!destination.IsScreen()) {
        to = dynamic_cast<RenderTexture*>(destination.Resolve());
        if (to == nullptr) {
            LogError("CommandBuffer.Blit: the destination does not exist.");
            return;
        }
    }
    if (material) Graphics::BlitWithMaterial(from, to, *material, pass);
    else Graphics::Blit(from, to);
}

void ClearCommand::Execute(std::vector<int32_t>& acquired) const
{
    if (GlStarted()) return ExecuteGl(acquired);
    GL::Clear(flags, color, depth, stencil);
}

void CopyTextureCommand::Execute(std::vector<int32_t>& acquired) const
{
    if (GlStarted()) return ExecuteGl(acquired);
    Texture* from = source.Resolve();
    Texture* to = destination.Resolve();
    if (from == nullptr || to == nullptr) {
        LogError("CommandBuffer.CopyTexture: source or destination does not exist.");
        return;
    }
    Graphics::CopyTexture(from, sourceElement, sourceMip, sourceX, sourceY, width, height, to, destinationElement,
                          destinationMip, destinationX, destinationY);
}

uint32_t DrawMeshCommand::SizeInBytes() const { return 192 + 208 * static_cast<uint32_t>(properties.GetCount()); }

void DrawMeshCommand::Execute(std::vector<int32_t>& acquired) const
{
    // The software device does not rasterise meshes.
    if (GlStarted()) ExecuteGl(acquired);
}

uint32_t DrawProceduralCommand::SizeInBytes() const
{
    return 200 + 208 * static_cast<uint32_t>(properties.GetCount());
}

void DrawProceduralCommand::Execute(std::vector<int32_t>& acquired) const
{
    if (GlStarted()) return ExecuteGl(acquired);
    if (!material) return;
    // The programs draw over the viewport of the active target; the software
    // device does not rasterise the procedural vertices, and the surface blit
    // program draws nothing there (see SoftwareDevice.cpp).
    DrawRegion region;
    if (!ActiveDrawRegion(region)) return;
    const int32_t first = pass < 0 ? 0 : pass;
    const int32_t last = pass < 0 ? material->GetPassCount() - 1 : pass;
    bool drawn = false;
    for (int32_t p = first; p <= last; ++p)
        drawn |= Device().DrawPass(*material, p, hasProperties ? &properties : nullptr, 0, region);
    if (drawn) RenderTexture::GetActive()->MarkDrawn();
}

void GetTemporaryCommand::Execute(std::vector<int32_t>& acquired) const
{
    RenderTextureDescriptor wanted = descriptor;
    int32_t referenceWidth = 1, referenceHeight = 1;
    ReferenceSize(referenceWidth, referenceHeight);
    wanted.width = ScaledSize(wanted.width, referenceWidth);
    wanted.height = ScaledSize(wanted.height, referenceHeight);
    if (auto previous = OpenGl::TakeTemporaryRenderTarget(id)) RenderTexture::ReleaseTemporary(previous);
    auto texture = RenderTexture::GetTemporary(wanted, allowLarger);
    texture->SetFilterMode(filterMode);
    texture->SetWrapMode(WrapMode::Clamp);
    OpenGl::RegisterTemporaryRenderTarget(id, texture);
    GetGlobalProperties().SetTemporaryTexture(id, id);
    acquired.push_back(id);
}

void MatricesCommand::Execute(std::vector<int32_t>& acquired) const
{
    if (GlStarted()) return ExecuteGl(acquired);
    if (hasView) GL::LoadViewMatrix(view);
    if (hasProjection) GL::LoadProjectionMatrix(projection);
}

void ReleaseTemporaryCommand::Execute(std::vector<int32_t>& acquired) const
{
    ReleaseTemporaryId(id);
    acquired.erase(std::remove(acquired.begin(), acquired.end(), id), acquired.end());
}

void SetGlobalTextureCommand::Execute(std::vector<int32_t>&) const
{
    MaterialPropertyBlock& globals = GetGlobalProperties();
    if (texture.kind == 2 && OpenGl::FindTemporaryRenderTarget(texture.id)) {
        globals.SetTemporaryTexture(propertyId, texture.id);
        return;
    }
    std::shared_ptr<Texture> owner;
    Texture* resolved = texture.Resolve(&owner);
    if (owner && owner.get() == resolved) globals.SetTexture(propertyId, std::move(owner));
    else globals.SetTexture(propertyId, resolved);
}

uint32_t SetGlobalValueCommand::SizeInBytes() const
{
    const uint64_t size = 224 + 4 * static_cast<uint64_t>(value.floats.size()) +
                          16 * static_cast<uint64_t>(value.vectors.size()) +
                          64 * static_cast<uint64_t>(value.matrices.size());
    return static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
}

void SetGlobalValueCommand::Execute(std::vector<int32_t>&) const
{
    MaterialPropertyBlock& globals = GetGlobalProperties();
    switch (value.kind) {
    case MaterialPropertyKind::Float: globals.SetFloat(propertyId, value.vector.x); break;
    case MaterialPropertyKind::Vector: globals.SetVector(propertyId, value.vector); break;
    case MaterialPropertyKind::Matrix: globals.SetMatrix(propertyId, value.matrix); break;
    case MaterialPropertyKind::Buffer: globals.SetBuffer(propertyId, value.buffer); break;
    case MaterialPropertyKind::FloatArray:
        globals.SetFloatArray(propertyId, value.floats.data(), ArrayCount(value.floats.size()));
        break;
    case MaterialPropertyKind::VectorArray:
        globals.SetVectorArray(propertyId, value.vectors.data(), ArrayCount(value.vectors.size()));
        break;
    case MaterialPropertyKind::MatrixArray:
        globals.SetMatrixArray(propertyId, value.matrices.data(), ArrayCount(value.matrices.size()));
        break;
    default: break;
    }
}

void SetRenderTargetCommand::Execute(std::vector<int32_t>& acquired) const
{
    if (GlStarted()) return ExecuteGl(acquired);
    // The software device draws into one render texture at a time: the
    // first colour target; depth targets are not kept.
    if (colors.empty()) return;
    if (colors.size() == 1 && colors[0].IsScreen()) {
        RenderTexture::SetActive(nullptr);
        return;
    }
    auto* target = dynamic_cast<RenderTexture*>(colors[0].Resolve());
    if (target == nullptr) {
        if (colors[0].kind != 0) LogError("CommandBuffer.SetRenderTarget: the target does not exist.");
        return;
    }
    RenderTexture::SetActive(target);
}

void ViewportCommand::Execute(std::vector<int32_t>& acquired) const
{
    if (GlStarted()) return ExecuteGl(acquired);
    Graphics::SetViewport(rect);
}

// ---- Recording -----------------------------------------------------------------

namespace {

template <class T>
std::unique_ptr<T> Make()
{
    return std::make_unique<T>();
}

}  // namespace

CommandBuffer::CommandBuffer(std::string name) : name_(std::move(name)) {}

CommandBuffer::~CommandBuffer() { Clear(); }

void CommandBuffer::Clear()
{
    // First to last, as recorded.
    for (auto& command : commands_) command.reset();
    commands_.clear();
}

uint64_t CommandBuffer::SizeInBytes() const noexcept
{
    uint64_t total = 0;
    for (const auto& command : commands_) total += command->SizeInBytes();
    return total;
}

void CommandBuffer::AddCommand(std::unique_ptr<Command> command)
{
    if (command) commands_.push_back(std::move(command));
}

void CommandBuffer::Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination)
{
    auto c = Make<BlitCommand>();
    c->source = source;
    c->destination = destination;
    AddCommand(std::move(c));
}

void CommandBuffer::ClearRenderTarget(bool clearDepth, bool clearColor, const Color& color, float depth)
{
    ClearRenderTarget((clearColor ? 1u : 0u) | (clearDepth ? 6u : 0u), color, depth, 0);
}

void CommandBuffer::ClearRenderTarget(uint32_t flags, const Color& color, float depth, int32_t stencil)
{
    auto c = Make<ClearCommand>();
    c->flags = flags;
    c->color = color;
    c->depth = depth;
    c->stencil = stencil;
    AddCommand(std::move(c));
}

void CommandBuffer::CopyTexture(const RenderTargetIdentifier& source, int32_t sourceElement, int32_t sourceMip,
                                int32_t sourceX, int32_t sourceY, int32_t width, int32_t height,
                                const RenderTargetIdentifier& destination, int32_t destinationElement,
                                int32_t destinationMip, int32_t destinationX, int32_t destinationY)
{
    auto c = Make<CopyTextureCommand>();
    c->source = source;
    c->destination = destination;
    c->sourceElement = sourceElement;
    c->sourceMip = sourceMip;
    c->destinationElement = destinationElement;
    c->destinationMip = destinationMip;
    c->sourceX = sourceX;
    c->sourceY = sourceY;
    c->width = width;
    c->height = height;
    c->destinationX = destinationX;
    c->destinationY = destinationY;
    AddCommand(std::move(c));
}

void CommandBuffer::CopyTexture(const RenderTargetIdentifier& source, int32_t sourceX, int32_t sourceY,
                                int32_t width, int32_t height, const RenderTargetIdentifier& destination,
                                int32_t destinationX, int32_t destinationY)
{
    CopyTexture(source, 0, 0, sourceX, sourceY, width, height, destination, 0, 0, destinationX, destinationY);
}

void CommandBuffer::DrawMesh(std::shared_ptr<Mesh> mesh, const Matrix4x4& matrix, std::shared_ptr<Material> material,
                             int32_t submesh, int32_t pass, const MaterialPropertyBlock* properties)
{
    if (!mesh || !material) {
        LogError("CommandBuffer.DrawMesh: mesh and material must not be null.");
        return;
    }
    auto c = Make<DrawMeshCommand>();
    c->mesh = std::move(mesh);
    c->matrix = matrix;
    c->material = std::move(material);
    c->submesh = submesh;
    c->pass = pass;
    if (properties != nullptr && !properties->IsEmpty()) {
        c->properties = *properties;
        c->hasProperties = true;
    }
    AddCommand(std::move(c));
}

void CommandBuffer::DrawProcedural(const Matrix4x4& matrix, std::shared_ptr<Material> material, int32_t pass,
                                   MeshTopology topology, int32_t vertexCount, int32_t instanceCount,
                                   const MaterialPropertyBlock* properties)
{
    if (!material) {
        LogError("CommandBuffer.DrawProcedural: material must not be null.");
        return;
    }
    auto c = Make<DrawProceduralCommand>();
    c->matrix = matrix;
    c->material = std::move(material);
    c->pass = pass;
    c->topology = topology;
    c->vertexCount = vertexCount;
    c->instanceCount = instanceCount;
    if (properties != nullptr && !properties->IsEmpty()) {
        c->properties = *properties;
        c->hasProperties = true;
    }
    AddCommand(std::move(c));
}

void CommandBuffer::GetTemporaryRT(int32_t id, const RenderTextureDescriptor& descriptor, FilterMode filter)
{
    auto c = Make<GetTemporaryCommand>();
    c->id = id;
    c->descriptor = descriptor;
    c->filterMode = filter;
    c->allowLarger = true;
    AddCommand(std::move(c));
}

void CommandBuffer::ReleaseTemporaryRT(int32_t id)
{
    auto c = Make<ReleaseTemporaryCommand>();
    c->id = id;
    AddCommand(std::move(c));
}

void CommandBuffer::SetGlobalFloat(int32_t propertyId, float value)
{
    auto c = Make<SetGlobalValueCommand>();
    c->propertyId = propertyId;
    c->value.kind = MaterialPropertyKind::Float;
    c->value.vector = {value, 0, 0, 0};
    AddCommand(std::move(c));
}

void CommandBuffer::SetGlobalVector(int32_t propertyId, const Vector4& value)
{
    auto c = Make<SetGlobalValueCommand>();
    c->propertyId = propertyId;
    c->value.kind = MaterialPropertyKind::Vector;
    c->value.vector = value;
    AddCommand(std::move(c));
}

void CommandBuffer::SetGlobalTexture(int32_t propertyId, const RenderTargetIdentifier& texture)
{
    auto c = Make<SetGlobalTextureCommand>();
    c->propertyId = propertyId;
    c->texture = texture;
    AddCommand(std::move(c));
}

void CommandBuffer::SetRenderTarget(const RenderTargetIdentifier& target)
{
    auto c = Make<SetRenderTargetCommand>();
    c->colors.push_back(target);
    AddCommand(std::move(c));
}

void CommandBuffer::SetRenderTarget(const RenderTargetIdentifier& target, int32_t mipLevel, int32_t cubeFace)
{
    auto c = Make<SetRenderTargetCommand>();
    c->colors.push_back(target);
    c->overrideMipFace = true;
    c->mipLevel = mipLevel;
    c->cubeFace = cubeFace;
    AddCommand(std::move(c));
}

void CommandBuffer::SetRenderTarget(const RenderTargetIdentifier& color, const RenderTargetIdentifier& depth)
{
    auto c = Make<SetRenderTargetCommand>();
    c->colors.push_back(color);
    c->depth = depth;
    c->hasDepth = true;
    AddCommand(std::move(c));
}

void CommandBuffer::SetRenderTarget(const std::vector<RenderTargetIdentifier>& colors,
                                    const RenderTargetIdentifier& depth)
{
    auto c = Make<SetRenderTargetCommand>();
    c->colors = colors;
    c->depth = depth;
    c->hasDepth = true;
    AddCommand(std::move(c));
}

void CommandBuffer::SetViewProjectionMatrices(const Matrix4x4& view, const Matrix4x4& projection)
{
    auto c = Make<MatricesCommand>();
    c->hasView = true;
    c->hasProjection = true;
    c->view = view;
    c->projection = projection;
    AddCommand(std::move(c));
}

void CommandBuffer::SetViewport(const Rect& rect)
{
    auto c = Make<ViewportCommand>();
    c->rect = rect;
    AddCommand(std::move(c));
}

// ---- Execution -------------------------------------------------------------------

void CommandBuffer::ExecuteCommands() const
{
    std::vector<int32_t> acquired;
    for (const auto& command : commands_) command->Execute(acquired);
    // A temporary never outlives the execution that acquired it.
    for (int32_t id : acquired) ReleaseTemporaryId(id);
}

}  // namespace Gfx
