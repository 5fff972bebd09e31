#pragma once
// Uniform values of a bound program: plain uniforms set from resolved
// material properties, the fifteen built-ins (ShaderProgram::SetBuiltinUniforms)
// and uniform blocks (ShaderProgram::UploadUniformBlocks). Every uniform keeps
// the value sent last, so binding the same pass again sends only what changed.
// Main thread only.

#include <cstdint>

#include "gfx/GfxTypes.h"
#include "gfx/MaterialPropertyBlock.h"
#include "gfx/gl/ShaderProgram.h"

namespace Gfx::OpenGl {

// Sets a reflected plain uniform (a float / int / bool scalar or vector, a 3x3
// or 4x4 matrix, or arrays of those) from a resolved value, which may be null.
// A value of the wrong kind falls back: zeros, (1, 1, 0, 0) for a "_ST"
// uniform, identity for matrices. Samplers and other types send nothing.
void SetUniformFromProperty(UniformInfo& uniform, const MaterialPropertyValue* value);

// glUniform4f unless the uniform's cache already holds exactly this vec4.
void SetUniformVector4(UniformInfo& uniform, const Vector4& value);

// Near and far planes read back from a projection matrix (column-major):
// perspective when element [2][3] is not 0, else orthographic. Defaults are
// near 0, far 1 when the matrix does not tell them.
struct ProjectionPlanes {
    float nearPlane = 0;
    float farPlane = 1;
    float inverseFar = 1;  // 0 when far is 0
    bool orthographic = false;
};
ProjectionPlanes GetProjectionPlanes(const Matrix4x4& projection) noexcept;

}  // namespace Gfx::OpenGl
