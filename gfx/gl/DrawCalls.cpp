#include "gfx/gl/DrawCalls.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "gfx/GraphicsBuffer.h"
#include "gfx/Mesh.h"
#include "gfx/gl/GlFunctions.h"
#include "gfx/gl/GlStateCache.h"
#include "gfx/gl/RenderTargets.h"
#include "host/log/Log.h"

namespace Gfx::OpenGl {

namespace {

uint64_t g_draws = 0;
uint64_t g_passes = 0;
uint64_t g_blits = 0;
// Framebuffer of the last counted draw; -1 makes the next draw a new pass.
int64_t g_passMarker = -1;

GLuint g_proceduralVertexArray = 0;
GLuint g_quadIndexBuffer = 0;
uint64_t g_quadIndexCapacity = 0;

constexpr uint32_t kColorLocationBit = 1u << 3;
// The shared index buffer holds six 32-bit indices per quad: past this many
// quads a bogus vertex count would ask for gigabytes.
constexpr uint64_t kMaxProceduralQuads = uint64_t{1} << 20;

GLenum ProceduralMode(MeshTopology topology) noexcept
{
    switch (topology) {
        case MeshTopology::Lines: return GL_LINES;
        case MeshTopology::LineStrip: return GL_LINE_STRIP;
        case MeshTopology::Points: return GL_POINTS;
        default: return GL_TRIANGLES;
    }
}

// Six indices per quad; the buffer only grows.
void EnsureQuadIndices(uint64_t quadCount)
{
    if (g_quadIndexBuffer == 0) glGenBuffers(1, &g_quadIndexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g_quadIndexBuffer);
    const uint64_t needed = quadCount * 6;
    if (g_quadIndexCapacity >= needed) return;
    std::vector<uint32_t> indices(static_cast<size_t>(needed));
    for (uint64_t q = 0; q < quadCount; ++q) {
        const uint32_t base = static_cast<uint32_t>(4 * q);
        uint32_t* out = indices.data() + 6 * q;
        out[0] = base;
        out[1] = base + 1;
        out[2] = base + 2;
        out[3] = base;
        out[4] = base + 2;
        out[5] = base + 3;
    }
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(needed * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    g_quadIndexCapacity = needed;
}

}  // namespace

void CountDraw() noexcept
{
    ++g_draws;
    const int64_t framebuffer = RenderTargetSet::Get().framebuffer;
    if (framebuffer != g_passMarker) {
        ++g_passes;
        g_passMarker = framebuffer;
    }
}

uint64_t GetQuadIndexCapacity() noexcept { return g_quadIndexCapacity; }
uint64_t GetDrawCount() noexcept { return g_draws; }
uint64_t GetPassCount() noexcept { return g_passes; }
uint64_t GetBlitCount() noexcept { return g_blits; }

void CountBlit() noexcept
{
    ++g_blits;
    g_passMarker = -1;
}

void BindProceduralVertexArray()
{
    if (g_proceduralVertexArray == 0) glGenVertexArrays(1, &g_proceduralVertexArray);
    GlStateCache& cache = GlStateCache::Get();
    cache.BindVertexArrayCached(g_proceduralVertexArray);
    if ((cache.GetDefaultAttributeMask() & kColorLocationBit) == 0) cache.SetDefaultVertexAttribute(3);
}

namespace Graphics {

void DrawProceduralNow(MeshTopology topology, int32_t vertexCount, int32_t instanceCount)
{
    if (vertexCount <= 0 || instanceCount <= 0) return;
    EnsureRenderTargetBound();
    CountDraw();
    BindProceduralVertexArray();
    if (topology == MeshTopology::Quads) {
        uint64_t quads = static_cast<uint64_t>(vertexCount) / 4;
        if (quads > kMaxProceduralQuads) {
            LogWarning("Procedural quad draw of %d vertices clipped to %d quads.", vertexCount,
                       static_cast<int32_t>(kMaxProceduralQuads));
            quads = kMaxProceduralQuads;
        }
        if (quads > 0) {
            EnsureQuadIndices(quads);
            glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_INT, nullptr,
                                    instanceCount);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        }
    } else if (instanceCount < 2) {
        glDrawArrays(ProceduralMode(topology), 0, vertexCount);
    } else {
        glDrawArraysInstanced(ProceduralMode(topology), 0, vertexCount, instanceCount);
    }
    MarkRenderTargetsDrawn();
}

void DrawProceduralIndexedNow(GraphicsBuffer& indices, MeshTopology topology, int32_t indexCount,
                              int32_t instanceCount)
{
    if (indexCount <= 0 || instanceCount <= 0) return;
    EnsureRenderTargetBound();
    BindProceduralVertexArray();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices.GetBufferName());
    CountDraw();
    glDrawElementsInstanced(ProceduralMode(topology), indexCount, GL_UNSIGNED_INT, nullptr, instanceCount);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    MarkRenderTargetsDrawn();
}

}  // namespace Graphics

namespace GL {

void Clear(uint32_t flags, const Color& color, float depth, int32_t stencil)
{
    EnsureRenderTargetBound();
    flags &= ClearColor | ClearDepth | ClearStencil;
    if (flags == 0) return;
    GlStateCache& cache = GlStateCache::Get();

    // The scissor keeps the clear inside the viewport.
    const GlRect& viewport = cache.GetViewport();
    glEnable(GL_SCISSOR_TEST);
    glScissor(static_cast<GLint>(std::floor(viewport.x)), static_cast<GLint>(std::floor(viewport.y)),
              static_cast<GLsizei>(std::max(0.0f, std::floor(viewport.width))),
              static_cast<GLsizei>(std::max(0.0f, std::floor(viewport.height))));

    if ((flags & ClearColor) != 0) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        cache.RecordColorMask(0xF);
        const RenderTargetSet& set = RenderTargetSet::Get();
        const int32_t buffers = set.screen ? 1 : std::max<int32_t>(1, static_cast<int32_t>(set.colors.size()));
        const GLfloat value[4] = {color.r, color.g, color.b, color.a};
        for (int32_t i = 0; i < buffers; ++i) glClearBufferfv(GL_COLOR, i, value);
    }
    if ((flags & ClearDepth) != 0) {
        glDepthMask(GL_TRUE);
        cache.RecordDepthWrite(true);
    }
    if ((flags & ClearStencil) != 0) {
        glStencilMask(255);
        cache.RecordStencilWriteMask(255);
    }
    const bool clearDepth = (flags & ClearDepth) != 0, clearStencil = (flags & ClearStencil) != 0;
    if (clearDepth && clearStencil) {
        glClearBufferfi(GL_DEPTH_STENCIL, 0, depth, stencil);
    } else if (clearDepth) {
        glClearBufferfv(GL_DEPTH, 0, &depth);
    } else if (clearStencil) {
        const GLint value = stencil;
        glClearBufferiv(GL_STENCIL, 0, &value);
    }

    cache.ApplyScissorState();
    MarkRenderTargetsDrawn();
}

}  // namespace GL

}  // namespace Gfx::OpenGl

namespace Gfx {

void Mesh::DrawSubmesh(int32_t submesh, int32_t instanceCount)
{
    if (!BindForDraw()) return;
    const std::optional<SubmeshDrawRange> range = GetSubmeshDrawRange(submesh);
    if (!range || range->indexCount == 0) return;
    OpenGl::EnsureRenderTargetBound();
    OpenGl::CountDraw();
    const GLsizei count = static_cast<GLsizei>(std::min<uint64_t>(range->indexCount, std::numeric_limits<GLsizei>::max()));
    const void* offset = reinterpret_cast<const void*>(static_cast<uintptr_t>(range->byteOffset));
    if (instanceCount < 2)
        OpenGl::glDrawElements(range->mode, count, range->indexType, offset);
    else
        OpenGl::glDrawElementsInstanced(range->mode, count, range->indexType, offset, instanceCount);
    OpenGl::MarkRenderTargetsDrawn();
}

}  // namespace Gfx
