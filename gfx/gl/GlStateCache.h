#pragma once
// The GL state the layer sent last, so that unchanged settings cost no GL call,
// and the view / projection matrices with their stack.
//
// Render-state groups (blend, depth, cull, colour mask, stencil) are compared
// only while the cache is valid; the program, texture units, vertex array,
// default attributes and uniform-buffer bindings are compared at all times.
// Every record also knows whether it reflects GL at all: after
// GL::InvalidateState a record holds its cleared value but is unknown, so the
// next setting goes to GL even when it equals the cleared value.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/Matrix4x4.h"
#include "gfx/gl/GlFunctions.h"

namespace Gfx::OpenGl {

struct GlRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const GlRect&) const = default;
};

struct GlStencilFace {
    GLenum func = 0;
    int32_t reference = 0;
    uint32_t readMask = 0;
    GLenum fail = 0;
    GLenum depthFail = 0;
    GLenum pass = 0;
    bool operator==(const GlStencilFace&) const = default;
};

class GlStateCache {
public:
    static constexpr int32_t TextureUnitCount = 64;
    static constexpr int32_t UniformBufferBindingCount = 16;

    static GlStateCache& Get() noexcept;

    // ---- render state (compared only while valid) ----
    bool IsValid() const noexcept { return valid_; }
    // Called at the end of a pass's render state: from now on equal settings are skipped.
    void MarkValid() noexcept { valid_ = true; }

    void SetCull(bool enabled, GLenum face);
    // Depth test on/off with its comparison (sent only when on); the write mask always.
    void SetDepth(bool testEnabled, GLenum func, bool writeEnabled);
    // Low four bits: red 8, green 4, blue 2, alpha 1.
    void SetColorMask(uint32_t mask);
    // Factors and equations are sent (each as a group) only when enabled.
    void SetBlend(bool enabled, GLenum sourceColor, GLenum destinationColor, GLenum sourceAlpha,
                  GLenum destinationAlpha, GLenum colorOperation, GLenum alphaOperation);
    // Functions, write mask and operations are sent (each as a group) only when enabled.
    void SetStencil(bool enabled, const GlStencilFace& front, const GlStencilFace& back, uint32_t writeMask);

    // ---- bindings (compared at all times) ----
    void UseProgram(GLuint program);
    GLuint GetProgram() const noexcept { return program_; }
    // The next UseProgram goes to GL (after code that called glUseProgram itself).
    void ForgetProgram() noexcept { programKnown_ = false; }

    // -1 while unknown.
    int32_t GetActiveTextureUnit() const noexcept { return activeUnit_; }
    void SetActiveTextureUnit(int32_t unit);
    // Binds name to target on unit; units outside 0-63 are bound but not recorded.
    void BindTexture(int32_t unit, GLenum target, GLuint name);
    void BindTextureForUpload(GLenum target, GLuint name);
    GLuint GetTextureUnitName(int32_t unit) const noexcept;
    // GL may hand a deleted texture's name out again, so any deletion forgets all units.
    void ForgetTextureUnits() noexcept;

    void BindVertexArrayCached(GLuint name);
    // -1 while unknown.
    int64_t GetVertexArray() const noexcept { return vertexArray_; }
    // Call before deleting the vertex array name.
    void ForgetVertexArray(GLuint name) noexcept;
    void MaterialiseBufferNames(int32_t count, const GLuint* names);
    void MaterialiseVertexArrayNames(int32_t count, const GLuint* names);

    // Record a write mask that was sent to GL directly (clears set them fully on).
    void RecordColorMask(uint32_t mask) noexcept { colorMask_ = mask & 15u, colorMaskKnown_ = true; }
    void RecordDepthWrite(bool enabled) noexcept { depth_.write = enabled, depth_.writeKnown = true; }
    void RecordStencilWriteMask(uint32_t mask) noexcept { stencil_.writeMask = mask, stencil_.writeMaskKnown = true; }

    // Sets the constant value of an attribute location a mesh does not supply
    // (white for location 3, the colour; (0, 0, 0, 1) otherwise), once until
    // the next invalidation. Locations 32 and above are ignored.
    void SetDefaultVertexAttribute(int32_t location);
    uint32_t GetDefaultAttributeMask() const noexcept { return defaultAttributes_; }

    // Binding points 0-15 are cached; others are bound directly.
    void BindUniformBuffer(int32_t binding, GLuint buffer);
    // Call when deleting the buffer: GL unbinds it, so the bindings holding it read 0.
    void ForgetUniformBuffer(GLuint buffer) noexcept;
    // True when binding point 0-15 is known to hold buffer.
    bool HoldsUniformBuffer(int32_t binding, GLuint buffer) const noexcept
    {
        return binding >= 0 && binding < UniformBufferBindingCount && (uniformBuffersKnown_ & (1u << binding)) != 0 &&
               uniformBuffers_[static_cast<size_t>(binding)] == buffer;
    }

    // ---- viewport and scissor (floats in pixels, floored when sent) ----
    void SetViewport(const GlRect& rect);
    // Records without sending (the rectangle GL already has).
    void RecordViewport(const GlRect& rect) noexcept
    {
        viewport_ = rect;
        viewportRecorded_ = true;
    }
    bool HasViewportRecord() const noexcept { return viewportRecorded_; }
    const GlRect& GetViewport() const noexcept { return viewport_; }
    void SetScissor(bool enabled, const GlRect& rect);
    bool IsScissorEnabled() const noexcept { return scissorEnabled_; }
    const GlRect& GetScissorRect() const noexcept { return scissor_; }
    void ApplyViewport();
    void ApplyScissorState();

    // Activation count seen when the current target set was bound.
    uint64_t GetTargetStamp() const noexcept { return targetStamp_; }
    void SetTargetStamp(uint64_t stamp) noexcept { targetStamp_ = stamp; }

    // Forgets every record and re-establishes the layer's defaults in GL.
    void Invalidate();

private:
    struct BlendRecord {
        bool enabled = false;
        std::array<GLenum, 4> factors{};
        std::array<GLenum, 2> equations{};
        bool enabledKnown = false, factorsKnown = false, equationsKnown = false;
    };
    struct DepthRecord {
        bool test = false;
        GLenum func = 0;
        bool write = false;
        bool testKnown = false, funcKnown = false, writeKnown = false;
    };
    struct CullRecord {
        bool enabled = false;
        GLenum face = 0;
        bool enabledKnown = false, faceKnown = false;
    };
    struct StencilRecord {
        bool enabled = false;
        GlStencilFace front, back;
        uint32_t writeMask = 0;
        bool enabledKnown = false, funcsKnown = false, writeMaskKnown = false, opsKnown = false;
    };
    struct TextureUnit {
        GLuint name = 0;
        GLenum target = 0;  // 0: unknown, so the next bind goes to GL
    };

    bool Changed(bool known) const noexcept { return !valid_ || !known; }
    void SetCapability(GLenum capability, bool enabled, bool& record, bool& known);

    bool valid_ = false;
    BlendRecord blend_;
    DepthRecord depth_;
    CullRecord cull_;
    uint32_t colorMask_ = 0;
    bool colorMaskKnown_ = false;
    StencilRecord stencil_;
    GLuint program_ = 0;
    bool programKnown_ = false;
    int32_t activeUnit_ = -1;
    std::array<TextureUnit, TextureUnitCount> units_{};
    int64_t vertexArray_ = 0;
    uint32_t defaultAttributes_ = 0;
    std::array<GLuint, UniformBufferBindingCount> uniformBuffers_{};
    uint32_t uniformBuffersKnown_ = 0;  // bit per binding point
    bool scissorEnabled_ = false;
    GlRect scissor_;
    GlRect viewport_;
    bool viewportRecorded_ = false;
    uint64_t targetStamp_ = 0;
};

// View matrix V and projection matrix P, column-major.
struct MatrixState {
    Matrix4x4 view;
    Matrix4x4 projection;
    bool operator==(const MatrixState&) const = default;
};

namespace GL {

void InvalidateState();
// Registered by the render-target code: re-binds the current target set
// after the cache was invalidated. Null (the default) does nothing.
void SetRenderTargetRefresh(void (*refresh)());

void PushMatrix();
// An unmatched pop logs a warning and leaves the matrices unchanged.
void PopMatrix();
void LoadViewMatrix(const Matrix4x4& view);
void LoadProjectionMatrix(const Matrix4x4& projection);
const MatrixState& GetMatrixState() noexcept;
size_t MatrixStackDepth() noexcept;

}  // namespace GL

}  // namespace Gfx::OpenGl
