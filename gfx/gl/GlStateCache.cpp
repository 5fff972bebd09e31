#include "gfx/gl/GlStateCache.h"

#include <cmath>

#include "host/log/Log.h"

namespace Gfx::OpenGl {

namespace {

// Floors a coordinate into GL's integer range; a size that floors below 0 sends 0.
GLint FloorToInt(float value) noexcept
{
    double floored = std::floor(static_cast<double>(value));
    if (!(floored >= -2147483648.0)) return INT32_MIN;  // also NaN
    if (floored > 2147483647.0) return INT32_MAX;
    return static_cast<GLint>(floored);
}

GLsizei FloorSize(float value) noexcept
{
    GLint floored = FloorToInt(value);
    return floored < 0 ? 0 : floored;
}

void (*g_renderTargetRefresh)() = nullptr;

MatrixState g_matrices;
std::vector<MatrixState> g_matrixStack;

}  // namespace

GlStateCache& GlStateCache::Get() noexcept
{
    static GlStateCache cache;
    return cache;
}

void GlStateCache::SetCapability(GLenum capability, bool enabled, bool& record, bool& known)
{
    if (Changed(known) || record != enabled) {
        if (enabled) glEnable(capability);
        else glDisable(capability);
        record = enabled;
        known = true;
    }
}

void GlStateCache::SetCull(bool enabled, GLenum face)
{
    SetCapability(GL_CULL_FACE, enabled, cull_.enabled, cull_.enabledKnown);
    if (enabled && (Changed(cull_.faceKnown) || cull_.face != face)) {
        glCullFace(face);
        cull_.face = face;
        cull_.faceKnown = true;
    }
}

void GlStateCache::SetDepth(bool testEnabled, GLenum func, bool writeEnabled)
{
    SetCapability(GL_DEPTH_TEST, testEnabled, depth_.test, depth_.testKnown);
    if (testEnabled && (Changed(depth_.funcKnown) || depth_.func != func)) {
        glDepthFunc(func);
        depth_.func = func;
        depth_.funcKnown = true;
    }
    if (Changed(depth_.writeKnown) || depth_.write != writeEnabled) {
        glDepthMask(writeEnabled ? GL_TRUE : GL_FALSE);
        depth_.write = writeEnabled;
        depth_.writeKnown = true;
    }
}

void GlStateCache::SetColorMask(uint32_t mask)
{
    mask &= 15u;
    if (Changed(colorMaskKnown_) || colorMask_ != mask) {
        glColorMask((mask & 8u) ? GL_TRUE : GL_FALSE, (mask & 4u) ? GL_TRUE : GL_FALSE,
                    (mask & 2u) ? GL_TRUE : GL_FALSE, (mask & 1u) ? GL_TRUE : GL_FALSE);
        colorMask_ = mask;
        colorMaskKnown_ = true;
    }
}

void GlStateCache::SetBlend(bool enabled, GLenum sourceColor, GLenum destinationColor, GLenum sourceAlpha,
                            GLenum destinationAlpha, GLenum colorOperation, GLenum alphaOperation)
{
    SetCapability(GL_BLEND, enabled, blend_.enabled, blend_.enabledKnown);
    if (!enabled) return;
    std::array<GLenum, 4> factors{sourceColor, destinationColor, sourceAlpha, destinationAlpha};
    if (Changed(blend_.factorsKnown) || blend_.factors != factors) {
        glBlendFuncSeparate(sourceColor, destinationColor, sourceAlpha, destinationAlpha);
        blend_.factors = factors;
        blend_.factorsKnown = true;
    }
    std::array<GLenum, 2> equations{colorOperation, alphaOperation};
    if (Changed(blend_.equationsKnown) || blend_.equations != equations) {
        glBlendEquationSeparate(colorOperation, alphaOperation);
        blend_.equations = equations;
        blend_.equationsKnown = true;
    }
}

void GlStateCache::SetStencil(bool enabled, const GlStencilFace& front, const GlStencilFace& back, uint32_t writeMask)
{
    SetCapability(GL_STENCIL_TEST, enabled, stencil_.enabled, stencil_.enabledKnown);
    if (!enabled) return;
    bool funcsDiffer = front.func != stencil_.front.func || front.reference != stencil_.front.reference ||
                       front.readMask != stencil_.front.readMask || back.func != stencil_.back.func ||
                       back.reference != stencil_.back.reference || back.readMask != stencil_.back.readMask;
    bool opsDiffer = front.fail != stencil_.front.fail || front.depthFail != stencil_.front.depthFail ||
                     front.pass != stencil_.front.pass || back.fail != stencil_.back.fail ||
                     back.depthFail != stencil_.back.depthFail || back.pass != stencil_.back.pass;
    if (Changed(stencil_.funcsKnown) || funcsDiffer) {
        glStencilFuncSeparate(GL_FRONT, front.func, front.reference, front.readMask);
        glStencilFuncSeparate(GL_BACK, back.func, back.reference, back.readMask);
        stencil_.front.func = front.func;
        stencil_.front.reference = front.reference;
        stencil_.front.readMask = front.readMask;
        stencil_.back.func = back.func;
        stencil_.back.reference = back.reference;
        stencil_.back.readMask = back.readMask;
        stencil_.funcsKnown = true;
    }
    if (Changed(stencil_.writeMaskKnown) || stencil_.writeMask != writeMask) {
        glStencilMask(writeMask);
        stencil_.writeMask = writeMask;
        stencil_.writeMaskKnown = true;
    }
    if (Changed(stencil_.opsKnown) || opsDiffer) {
        glStencilOpSeparate(GL_FRONT, front.fail, front.depthFail, front.pass);
        glStencilOpSeparate(GL_BACK, back.fail, back.depthFail, back.pass);
        stencil_.front.fail = front.fail;
        stencil_.front.depthFail = front.depthFail;
        stencil_.front.pass = front.pass;
        stencil_.back.fail = back.fail;
        stencil_.back.depthFail = back.depthFail;
        stencil_.back.pass = back.pass;
        stencil_.opsKnown = true;
    }
}

void GlStateCache::UseProgram(GLuint program)
{
    if (programKnown_ && program_ == program) return;
    glUseProgram(program);
    program_ = program;
    programKnown_ = true;
}

void GlStateCache::SetActiveTextureUnit(int32_t unit)
{
    if (unit < 0) return;
    if (activeUnit_ == unit) return;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    activeUnit_ = unit;
}

void GlStateCache::BindTexture(int32_t unit, GLenum target, GLuint name)
{
    if (unit < 0) return;
    bool cached = unit < TextureUnitCount;
    if (cached) {
        const TextureUnit& entry = units_[static_cast<size_t>(unit)];
        if (entry.target == target && entry.name == name) return;
    }
    SetActiveTextureUnit(unit);
    glBindTexture(target, name);
    if (cached) units_[static_cast<size_t>(unit)] = TextureUnit{name, target};
}

void GlStateCache::BindTextureForUpload(GLenum target, GLuint name)
{
    // An upload must act on this exact texture, so the bind is not skipped even
    // when the record matches: GL state behind the record may have moved.
    SetActiveTextureUnit(0);
    glBindTexture(target, name);
    units_[0] = TextureUnit{name, target};
}

GLuint GlStateCache::GetTextureUnitName(int32_t unit) const noexcept
{
    if (unit < 0 || unit >= TextureUnitCount) return 0;
    return units_[static_cast<size_t>(unit)].name;
}

void GlStateCache::ForgetTextureUnits() noexcept
{
    units_.fill(TextureUnit{});
}

void GlStateCache::BindVertexArrayCached(GLuint name)
{
    if (vertexArray_ == static_cast<int64_t>(name)) return;
    glBindVertexArray(name);
    vertexArray_ = name;
}

void GlStateCache::ForgetVertexArray(GLuint name) noexcept
{
    if (vertexArray_ == static_cast<int64_t>(name)) vertexArray_ = -1;
}

void GlStateCache::MaterialiseBufferNames(int32_t count, const GLuint* names)
{
    for (int32_t i = 0; i < count; ++i) glBindBuffer(GL_ARRAY_BUFFER, names[i]);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void GlStateCache::MaterialiseVertexArrayNames(int32_t count, const GLuint* names)
{
    for (int32_t i = 0; i < count; ++i) glBindVertexArray(names[i]);
    if (vertexArray_ < 0) vertexArray_ = 0;
    glBindVertexArray(static_cast<GLuint>(vertexArray_));
}

void GlStateCache::SetDefaultVertexAttribute(int32_t location)
{
    if (location < 0 || location >= 32) return;
    uint32_t bit = 1u << location;
    if (defaultAttributes_ & bit) return;
    if (location == 3) glVertexAttrib4f(3, 1, 1, 1, 1);
    else glVertexAttrib4f(static_cast<GLuint>(location), 0, 0, 0, 1);
    defaultAttributes_ |= bit;
}

void GlStateCache::BindUniformBuffer(int32_t binding, GLuint buffer)
{
    if (binding < 0) return;
    if (binding < UniformBufferBindingCount) {
        uint32_t bit = 1u << binding;
        if ((uniformBuffersKnown_ & bit) && uniformBuffers_[static_cast<size_t>(binding)] == buffer) return;
        uniformBuffers_[static_cast<size_t>(binding)] = buffer;
        uniformBuffersKnown_ |= bit;
    }
    glBindBufferBase(GL_UNIFORM_BUFFER, static_cast<GLuint>(binding), buffer);
}

void GlStateCache::ForgetUniformBuffer(GLuint buffer) noexcept
{
    if (buffer == 0) return;
    for (GLuint& bound : uniformBuffers_)
        if (bound == buffer) bound = 0;
}

void GlStateCache::SetViewport(const GlRect& rect)
{
    RecordViewport(rect);
    ApplyViewport();
}

void GlStateCache::SetScissor(bool enabled, const GlRect& rect)
{
    scissorEnabled_ = enabled;
    scissor_ = rect;
    ApplyScissorState();
}

void GlStateCache::ApplyViewport()
{
    glViewport(FloorToInt(viewport_.x), FloorToInt(viewport_.y), FloorSize(viewport_.width), FloorSize(viewport_.height));
}

void GlStateCache::ApplyScissorState()
{
    if (scissorEnabled_) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(FloorToInt(scissor_.x), FloorToInt(scissor_.y), FloorSize(scissor_.width), FloorSize(scissor_.height));
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

void GlStateCache::Invalidate()
{
    valid_ = false;
    blend_ = BlendRecord{};
    depth_ = DepthRecord{};
    cull_ = CullRecord{};
    colorMask_ = 0;
    colorMaskKnown_ = false;
    stencil_ = StencilRecord{};
    program_ = 0;
    programKnown_ = false;
    activeUnit_ = -1;
    units_.fill(TextureUnit{});
    defaultAttributes_ = 0;
    uniformBuffers_.fill(0);
    uniformBuffersKnown_ = 0;

    glBindSampler(0, 0);
    glFrontFace(GL_CW);
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    vertexArray_ = 0;

    targetStamp_ = 0;
    if (g_renderTargetRefresh != nullptr) g_renderTargetRefresh();

    ApplyViewport();
    ApplyScissorState();
}

namespace GL {

void InvalidateState()
{
    GlStateCache::Get().Invalidate();
}

void SetRenderTargetRefresh(void (*refresh)())
{
    g_renderTargetRefresh = refresh;
}

void PushMatrix()
{
    g_matrixStack.push_back(g_matrices);
}

void PopMatrix()
{
    if (g_matrixStack.empty()) {
        LogWarning("GL.PopMatrix without a matching GL.PushMatrix.");
        return;
    }
    g_matrices = g_matrixStack.back();
    g_matrixStack.pop_back();
}

void LoadViewMatrix(const Matrix4x4& view)
{
    g_matrices.view = view;
}

void LoadProjectionMatrix(const Matrix4x4& projection)
{
    g_matrices.projection = projection;
}

const MatrixState& GetMatrixState() noexcept
{
    return g_matrices;
}

size_t MatrixStackDepth() noexcept
{
    return g_matrixStack.size();
}

}  // namespace GL

}  // namespace Gfx::OpenGl
