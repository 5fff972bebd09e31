#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gfx/FrameClock.h"
#include "gfx/MaterialPropertyBlock.h"
#include "gfx/Shader.h"
#include "gfx/gl/GlStateCache.h"
#include "gfx/gl/RenderTargets.h"
#include "gfx/gl/ShaderProgram.h"
#include "gfx/gl/Uniforms.h"
#include "tests/gfx/gl/GlCallRecorder.h"
#include "tests/gfx/glprops/GlDrawHelpers.h"
#include "tests/support/gl/GlTestContext.h"

namespace {

using namespace Gfx::OpenGl;
using Gfx::FrameClock;
using Gfx::MaterialPropertyBlock;
using Gfx::MaterialPropertyKind;
using Gfx::MaterialPropertyValue;
using Gfx::PropertyTables;
using Gfx::Vector4;
using GlPropsTest::BuildProgram;
using GlPropsTest::FloatTarget;

int32_t Id(const char* name)
{
    return Gfx::Shader::PropertyToID(name);
}

Matrix4x4 NumberedMatrix(float start)
{
    Matrix4x4 m;
    for (int i = 0; i < 16; ++i) m.m[static_cast<size_t>(i)] = start + static_cast<float>(i);
    return m;
}

std::vector<float> Floats(const Matrix4x4& m)
{
    return std::vector<float>(m.m.begin(), m.m.end());
}

size_t CountCalls(const std::vector<std::string>& calls, const char* prefix)
{
    return static_cast<size_t>(
        std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

using GetUniformfv = void (*)(GLuint, GLint, GLfloat*);
using GetUniformiv = void (*)(GLuint, GLint, GLint*);

class UniformValues : public GlTest::GlContextTest {
protected:
    void SetUp() override
    {
        GlTest::GlContextTest::SetUp();
        if (IsSkipped()) return;
        getFloats_ = reinterpret_cast<GetUniformfv>(GlTest::ResolveEntryPoint("glGetUniformfv"));
        getInts_ = reinterpret_cast<GetUniformiv>(GlTest::ResolveEntryPoint("glGetUniformiv"));
        ASSERT_NE(getFloats_, nullptr);
        ASSERT_NE(getInts_, nullptr);
    }

    // count floats read element by element from "name" or "name[i]".
    std::vector<float> ReadFloats(const ShaderProgram& program, const std::string& name, int32_t perElement, int32_t elements)
    {
        std::vector<float> all;
        for (int32_t i = 0; i < elements; ++i) {
            const std::string element = elements > 1 ? name + "[" + std::to_string(i) + "]" : name;
            const GLint location = glGetUniformLocation(program.program, element.c_str());
            EXPECT_GE(location, 0) << element;
            float values[16] = {};
            getFloats_(program.program, location, values);
            all.insert(all.end(), values, values + perElement);
        }
        return all;
    }

    std::vector<int32_t> ReadInts(const ShaderProgram& program, const std::string& name, int32_t elements)
    {
        std::vector<int32_t> all;
        for (int32_t i = 0; i < elements; ++i) {
            const std::string element = elements > 1 ? name + "[" + std::to_string(i) + "]" : name;
            GLint value = -99;
            getInts_(program.program, glGetUniformLocation(program.program, element.c_str()), &value);
            all.push_back(value);
        }
        return all;
    }

    static UniformInfo& Uniform(ShaderProgram& program, const char* name)
    {
        const int32_t id = Id(name);
        for (UniformInfo& info : program.uniforms)
            if (info.propertyId == id) return info;
        ADD_FAILURE() << "no uniform " << name;
        static UniformInfo none;
        return none;
    }

    GetUniformfv getFloats_ = nullptr;
    GetUniformiv getInts_ = nullptr;
};

const char* kPlainUniforms =
    "uniform float uF; uniform vec2 uV2; uniform vec3 uV3; uniform vec4 uV4; uniform vec4 _MainTex_ST;\n"
    "uniform float uArr[3]; uniform vec2 uArr2[3];\n"
    "uniform int uI; uniform bool uB; uniform int uIArr[3];\n"
    "uniform mat3 uM3; uniform mat4 uM4; uniform mat4 uM4Arr[2];\n"
    "out vec4 o;\n"
    "void main() {\n"
    "  vec4 s = vec4(uF, uV2, 0.0) + vec4(uV3, 0.0) + uV4 + _MainTex_ST + vec4(uArr[0] + uArr[1] + uArr[2]);\n"
    "  s += vec4(uArr2[0], uArr2[1]) + vec4(uArr2[2], 0.0, 0.0) + vec4(float(uI + uIArr[0] + uIArr[1] + uIArr[2]));\n"
    "  s += vec4(uB ? 1.0 : 0.0) + vec4(uM3[0], 0.0) + vec4(uM3[1], 0.0) + vec4(uM3[2], 0.0);\n"
    "  s += uM4[0] + uM4[1] + uM4[2] + uM4[3] + uM4Arr[0] * uM4Arr[1] * vec4(1.0);\n"
    "  o = s;\n"
    "}\n";

TEST_F(UniformValues, FloatUniformsTakeComponentsArraysAndDefaultsFromTheValue)
{
    auto program = BuildProgram(kPlainUniforms);
    GlStateCache::Get().UseProgram(program->program);
    const int32_t property = Id("glprops_float_case");

    struct Case {
        const char* uniform;
        int32_t components, elements;
        std::function<void(MaterialPropertyBlock&)> set;  // null: no value at all
        std::vector<float> expected;
    };
    const float manyFloats[] = {1, 2, 3, 4};
    const Vector4 twoVectors[] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    const std::vector<Case> cases = {
        {"uF", 1, 1, [&](auto& b) { b.SetFloat(property, 2.5f); }, {2.5f}},
        {"uF", 1, 1, [&](auto& b) { b.SetVector(property, {3, 4, 5, 6}); }, {3}},
        {"uV2", 2, 1, [&](auto& b) { b.SetVector(property, {1, 2, 3, 4}); }, {1, 2}},
        {"uV3", 3, 1, [&](auto& b) { b.SetFloat(property, 7); }, {7, 0, 0}},
        {"uV4", 4, 1, [&](auto& b) { b.SetVector(property, {1, 2, 3, 4}); }, {1, 2, 3, 4}},
        {"uV4", 4, 1, [&](auto& b) { b.SetMatrix(property, NumberedMatrix(1)); }, {0, 0, 0, 0}},
        {"uV4", 4, 1, nullptr, {0, 0, 0, 0}},
        {"_MainTex_ST", 4, 1, nullptr, {1, 1, 0, 0}},
        {"_MainTex_ST", 4, 1, [&](auto& b) { b.SetTemporaryTexture(property, 3); }, {1, 1, 0, 0}},
        {"_MainTex_ST", 4, 1, [&](auto& b) { b.SetVector(property, {2, 3, 4, 5}); }, {2, 3, 4, 5}},
        // An array value on a single uniform goes through the array path.
        {"uV2", 2, 1, [&](auto& b) { b.SetFloatArray(property, manyFloats, 2); }, {1, 0}},
        {"uV3", 3, 1, [&](auto& b) { b.SetVectorArray(property, twoVectors, 2); }, {1, 2, 3}},
        {"uArr", 1, 3, [&](auto& b) { b.SetVector(property, {5, 6, 7, 8}); }, {5, 0, 0}},
        {"uArr", 1, 3, [&](auto& b) { b.SetFloatArray(property, manyFloats, 4); }, {1, 2, 3}},
        {"uArr", 1, 3, [&](auto& b) { b.SetFloatArray(property, manyFloats + 3, 1); }, {4, 0, 0}},
        {"uArr", 1, 3, [&](auto& b) { b.SetMatrix(property, NumberedMatrix(1)); }, {0, 0, 0}},
        {"uArr2", 2, 3, [&](auto& b) { b.SetVectorArray(property, twoVectors, 2); }, {1, 2, 5, 6, 0, 0}},
        {"uArr2", 2, 3, [&](auto& b) { b.SetFloatArray(property, manyFloats, 2); }, {1, 0, 2, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.uniform << " -> " << testing::PrintToString(c.expected));
        MaterialPropertyBlock block;
        if (c.set) c.set(block);
        SetUniformFromProperty(Uniform(*program, c.uniform), block.Find(property));
        EXPECT_EQ(ReadFloats(*program, c.uniform, c.components, c.elements), c.expected);
    }
    program->Release();
}

TEST_F(UniformValues, IntegerAndMatrixUniformsTruncateOrFallBackToIdentity)
{
    auto program = BuildProgram(kPlainUniforms);
    GlStateCache::Get().UseProgram(program->program);
    const int32_t property = Id("glprops_int_case");
    const float halves[] = {1.5f, 2.5f, -3.5f, 4.5f};

    struct IntCase {
        const char* uniform;
        int32_t elements;
        std::function<void(MaterialPropertyBlock&)> set;
        std::vector<int32_t> expected;
    };
    const std::vector<IntCase> ints = {
        {"uI", 1, [&](auto& b) { b.SetFloat(property, 3.9f); }, {3}},
        {"uI", 1, [&](auto& b) { b.SetVector(property, {-2.7f, 9, 9, 9}); }, {-2}},
        {"uI", 1, [&](auto& b) { b.SetFloat(property, NAN); }, {0}},
        {"uI", 1, [&](auto& b) { b.SetFloat(property, 1e20f); }, {2147483647}},
        {"uI", 1, nullptr, {0}},
        {"uB", 1, [&](auto& b) { b.SetFloat(property, 1); }, {1}},
        {"uB", 1, [&](auto& b) { b.SetFloat(property, 0); }, {0}},
        {"uIArr", 3, [&](auto& b) { b.SetFloatArray(property, halves, 4); }, {1, 2, -3}},
        {"uIArr", 3, [&](auto& b) { b.SetVector(property, {4, 5, 6, 7}); }, {4, 0, 0}},
        {"uIArr", 3, nullptr, {0, 0, 0}},
    };
    for (const IntCase& c : ints) {
        SCOPED_TRACE(testing::Message() << c.uniform << " -> " << testing::PrintToString(c.expected));
        MaterialPropertyBlock block;
        if (c.set) c.set(block);
        SetUniformFromProperty(Uniform(*program, c.uniform), block.Find(property));
        EXPECT_EQ(ReadInts(*program, c.uniform, c.elements), c.expected);
    }

    const std::vector<float> identity3 = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const std::vector<float> identity4 = Floats(Matrix4x4::Identity());
    struct MatrixCase {
        const char* uniform;
        int32_t size, elements;
        std::function<void(MaterialPropertyBlock&)> set;
        std::vector<float> expected;
    };
    const Matrix4x4 pair[] = {NumberedMatrix(100), NumberedMatrix(200)};
    std::vector<float> pairThenIdentity = Floats(pair[1]);
    pairThenIdentity.insert(pairThenIdentity.end(), identity4.begin(), identity4.end());
    const std::vector<MatrixCase> matrices = {
        {"uM3", 9, 1, [&](auto& b) { b.SetMatrix(property, NumberedMatrix(1)); }, {1, 2, 3, 5, 6, 7, 9, 10, 11}},
        {"uM3", 9, 1, [&](auto& b) { b.SetFloat(property, 5); }, identity3},
        {"uM4", 16, 1, [&](auto& b) { b.SetMatrix(property, NumberedMatrix(1)); }, Floats(NumberedMatrix(1))},
        {"uM4", 16, 1, [&](auto& b) { b.SetMatrixArray(property, pair, 2); }, Floats(pair[0])},
        {"uM4", 16, 1, [&](auto& b) { b.SetMatrixArray(property, pair, 0); }, identity4},
        {"uM4", 16, 1, nullptr, identity4},
        {"uM4Arr", 16, 2, [&](auto& b) { b.SetMatrixArray(property, pair + 1, 1); }, pairThenIdentity},
    };
    for (const MatrixCase& c : matrices) {
        SCOPED_TRACE(testing::Message() << c.uniform << " -> " << testing::PrintToString(c.expected));
        MaterialPropertyBlock block;
        if (c.set) c.set(block);
        SetUniformFromProperty(Uniform(*program, c.uniform), block.Find(property));
        EXPECT_EQ(ReadFloats(*program, c.uniform, c.size, c.elements), c.expected);
    }
    program->Release();
}

TEST_F(UniformValues, UnchangedValuesSendNothingButArraysAlwaysGoUp)
{
    auto program = BuildProgram(kPlainUniforms);
    GlStateCache::Get().UseProgram(program->program);
    MaterialPropertyBlock block;
    const int32_t property = Id("glprops_cache_case");
    const float floats[] = {1, 2, 3};

    struct Case {
        const char* uniform;
        std::function<void()> set;
        const char* call;
        bool cached;
    };
    const std::vector<Case> cases = {
        {"uV4", [&] { block.SetVector(property, {1, 2, 3, 4}); }, "glUniform4f(", true},
        {"uV3", [&] { block.SetVector(property, {1, 2, 3, 4}); }, "glUniform3f(", true},
        {"uF", [&] { block.SetFloat(property, 1); }, "glUniform1f(", true},
        {"uI", [&] { block.SetFloat(property, 1); }, "glUniform1i(", true},
        {"uM3", [&] { block.SetMatrix(property, NumberedMatrix(0)); }, "glUniformMatrix3fv(", true},
        {"uM4", [&] { block.SetMatrix(property, NumberedMatrix(0)); }, "glUniformMatrix4fv(", true},
        {"uArr", [&] { block.SetFloatArray(property, floats, 3); }, "glUniform1fv(", false},
        {"uIArr", [&] { block.SetFloatArray(property, floats, 3); }, "glUniform1iv(", false},
        {"uM4Arr", [&] { block.SetMatrix(property, NumberedMatrix(0)); }, "glUniformMatrix4fv(", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uniform);
        UniformInfo& uniform = Uniform(*program, c.uniform);
        c.set();
        GlTest::GlCallRecorder recorder;
        SetUniformFromProperty(uniform, block.Find(property));
        auto calls = recorder.Take();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].rfind(c.call, 0), 0u) << calls[0];
        SetUniformFromProperty(uniform, block.Find(property));
        EXPECT_EQ(recorder.Take().size(), c.cached ? 0u : 1u);
        if (!c.cached) continue;
        // Another value, then the first one again: both go to GL.
        block.SetMatrix(property, NumberedMatrix(50));
        block.SetVector(property, {9, 9, 9, 9});
        SetUniformFromProperty(uniform, block.Find(property));
        c.set();
        SetUniformFromProperty(uniform, block.Find(property));
        EXPECT_EQ(recorder.Take().size(), 2u);
    }

    // A plain vec4 setter shares the cache with property values.
    UniformInfo& v4 = Uniform(*program, "uV4");
    GlTest::GlCallRecorder recorder;
    SetUniformVector4(v4, {1, 2, 3, 4});
    EXPECT_TRUE(recorder.Take().empty());
    SetUniformVector4(v4, {1, 2, 3, 5});
    EXPECT_EQ(recorder.Take().size(), 1u);
    program->Release();
}

TEST_F(UniformValues, SamplersAndUnknownLocationsSendNothing)
{
    auto program = BuildProgram("uniform sampler2D uTex; out vec4 o; void main() { o = texture(uTex, vec2(0.5)); }\n");
    GlStateCache::Get().UseProgram(program->program);
    MaterialPropertyBlock block;
    block.SetFloat(1, 3);
    UniformInfo lost;
    lost.glType = GL_FLOAT_VEC4;
    GlTest::GlCallRecorder recorder;
    for (UniformInfo& info : program->uniforms) SetUniformFromProperty(info, block.Find(1));
    SetUniformFromProperty(lost, block.Find(1));
    EXPECT_TRUE(recorder.Take().empty());
    program->Release();
}

// ---- built-in uniforms ----

const char* kBuiltinPicker =
    "uniform int uPick; uniform int uColumn;\n"
    "out vec4 o;\n"
    "void main() {\n"
    "  if (uPick == 0) o = dodad_ObjectToWorld[uColumn];\n"
    "  else if (uPick == 1) o = dodad_WorldToObject[uColumn];\n"
    "  else if (uPick == 2) o = dodad_MatrixV[uColumn];\n"
    "  else if (uPick == 3) o = dodad_MatrixInvV[uColumn];\n"
    "  else if (uPick == 4) o = glstate_matrix_projection[uColumn];\n"
    "  else if (uPick == 5) o = dodad_MatrixVP[uColumn];\n"
    "  else if (uPick == 6) o = _ScreenParams;\n"
    "  else if (uPick == 7) o = _ProjectionParams;\n"
    "  else if (uPick == 8) o = _ZBufferParams;\n"
    "  else if (uPick == 9) o = dodad_OrthoParams;\n"
    "  else if (uPick == 10) o = _Time;\n"
    "  else if (uPick == 11) o = _SinTime;\n"
    "  else if (uPick == 12) o = _CosTime;\n"
    "  else if (uPick == 13) o = dodad_DeltaTime;\n"
    "  else o = vec4(_WorldSpaceCameraPos, 1.0);\n"
    "}\n";

class BuiltinUniforms : public UniformValues {
protected:
    void SetUp() override
    {
        UniformValues::SetUp();
        if (IsSkipped()) return;
        savedClock_ = FrameClock::Get();
        GL::PushMatrix();
        program_ = BuildProgram(kBuiltinPicker);
        for (int32_t i = 0; i < BuiltinUniformCount; ++i)
            ASSERT_GE(program_->builtinLocation[static_cast<size_t>(i)], 0) << BuiltinUniformNames[static_cast<size_t>(i)];
    }
    void TearDown() override
    {
        if (program_) {
            program_->Release();
            GL::PopMatrix();
            FrameClock::Get() = savedClock_;
        }
        UniformValues::TearDown();
    }

    // Draws with the picked built-in (and matrix column) and reads the pixel.
    std::vector<float> Draw(int32_t pick, int32_t column = 0)
    {
        FloatTarget target(1, 1);
        GlPropsTest::EmptyVertexArray vertexArray;
        GlStateCache::Get().UseProgram(program_->program);
        glUniform1i(glGetUniformLocation(program_->program, "uPick"), pick);
        glUniform1i(glGetUniformLocation(program_->program, "uColumn"), column);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        return target.Read(0, 0);
    }

    std::vector<float> DrawMatrix(int32_t pick)
    {
        std::vector<float> all;
        for (int32_t c = 0; c < 4; ++c) {
            const std::vector<float> column = Draw(pick, c);
            all.insert(all.end(), column.begin(), column.end());
        }
        return all;
    }

    static void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance = 1e-5f)
    {
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR(actual[i], expected[i], tolerance * std::max(1.0f, std::fabs(expected[i]))) << "element " << i;
    }

    // Orthographic projection in the GL convention.
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
    {
        Matrix4x4 m;
        m.m = {2 / (right - left), 0, 0, 0, 0, 2 / (top - bottom), 0, 0, 0, 0, -2 / (zFar - zNear), 0,
               -(right + left) / (right - left), -(top + bottom) / (top - bottom), -(zFar + zNear) / (zFar - zNear), 1};
        return m;
    }

    static Matrix4x4 Perspective(float f, float aspect, float zNear, float zFar)
    {
        Matrix4x4 m;
        m.m = {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (zFar + zNear) / (zNear - zFar), -1,
               0, 0, 2 * zFar * zNear / (zNear - zFar), 0};
        return m;
    }

    std::unique_ptr<ShaderProgram> program_;
    FrameClock savedClock_;
};

TEST_F(BuiltinUniforms, MatricesAndCameraPositionFollowTheDrawAndTheMatrixState)
{
    // M scales by (2, 4, 8) then moves by (1, 2, 3); V moves the world by (-3, -4, -5).
    Matrix4x4 model;
    model.m = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1};
    const Matrix4x4 view = Matrix4x4::Translation(-3, -4, -5);
    const Matrix4x4 projection = Ortho(-2, 2, -1, 1, -1, 100);
    GL::LoadViewMatrix(view);
    GL::LoadProjectionMatrix(projection);
    program_->SetBuiltinUniforms(model);

    ExpectNear(DrawMatrix(0), Floats(model));
    ExpectNear(DrawMatrix(1), {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -0.5f, -0.5f, -0.375f, 1});
    ExpectNear(DrawMatrix(2), Floats(view));
    ExpectNear(DrawMatrix(3), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1});
    ExpectNear(DrawMatrix(4), Floats(projection));
    // P x V: P's first three columns, then P applied to (-3, -4, -5, 1).
    ExpectNear(DrawMatrix(5), {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2.0f / 101, 0, -1.5f, -4, (10.0f - 99.0f) / 101, 1});
    ExpectNear(Draw(14), {3, 4, 5, 1});

    // A singular model matrix inverts to zeros.
    program_->SetBuiltinUniforms(Matrix4x4::Scale(0, 1, 1));
    ExpectNear(DrawMatrix(1), std::vector<float>(16, 0.0f));
}

TEST_F(BuiltinUniforms, ProjectionParametersReadNearAndFarBackFromTheProjection)
{
    struct Case {
        const char* name;
        Matrix4x4 projection;
        std::vector<float> projectionParams, zBufferParams, orthoParams;
    };
    const Case cases[] = {
        {"orthographic near -1 far 100", Ortho(-2, 2, -1, 1, -1, 100), {1, -1, 100, 0.01f}, {101, -100, 1.01f, -1},
         {2, 1, 0, 1}},
        {"perspective near 0.5 far 50", Perspective(2, 2, 0.5f, 50), {1, 0.5f, 50, 0.02f}, {-99, 100, -1.98f, 2},
         {1, 0.5f, 0, 0}},
        // Near 0 leaves the depth parameters zero; far 0 its reciprocal.
        {"orthographic near 0 far 10", Ortho(-1, 1, -1, 1, 0, 10), {1, 0, 10, 0.1f}, {0, 0, 0, 0}, {1, 1, 0, 1}},
        {"orthographic without depth", Matrix4x4::Scale(1, 1, 0), {1, 0, 1, 1}, {0, 0, 0, 0}, {1, 1, 0, 1}},
        {"zero matrix", Matrix4x4{{}}, {1, 0, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GL::LoadProjectionMatrix(c.projection);
        program_->SetBuiltinUniforms(Matrix4x4::Identity());
        ExpectNear(Draw(7), c.projectionParams);
        ExpectNear(Draw(8), c.zBufferParams);
        ExpectNear(Draw(9), c.orthoParams);
    }
}

TEST_F(BuiltinUniforms, TimeScreenAndDeltaComeFromTheFrameClockAndTheTarget)
{
    Graphics::SetScreenSize(64, 32);
    ASSERT_EQ(GetRenderTargetWidth(), 64);
    FrameClock::Get().time = 2.0f;
    FrameClock::Get().deltaTime = 0.25f;
    program_->SetBuiltinUniforms(Matrix4x4::Identity());
    ExpectNear(Draw(6), {64, 32, 1 + 1 / 64.0f, 1 + 1 / 32.0f});
    ExpectNear(Draw(10), {0.1f, 2, 4, 6});
    ExpectNear(Draw(11), {std::sin(0.25f), std::sin(0.5f), std::sin(1.0f), std::sin(2.0f)});
    ExpectNear(Draw(12), {std::cos(0.25f), std::cos(0.5f), std::cos(1.0f), std::cos(2.0f)});
    ExpectNear(Draw(13), {0.25f, 4, 0.25f, 4});

    FrameClock::Get().deltaTime = 0.0f;
    program_->SetBuiltinUniforms(Matrix4x4::Identity());
    ExpectNear(Draw(13), {0, 0, 0, 0});
}

TEST_F(BuiltinUniforms, UnchangedBuiltinsSendNothingAndChangesSendOnlyTheirOwn)
{
    GL::LoadViewMatrix(Matrix4x4::Translation(1, 2, 3));
    GL::LoadProjectionMatrix(Ortho(-1, 1, -1, 1, 0, 10));
    FrameClock::Get().time = 1.0f;
    FrameClock::Get().deltaTime = 0.5f;
    GlStateCache::Get().UseProgram(program_->program);
    GlTest::GlCallRecorder recorder;
    program_->SetBuiltinUniforms(Matrix4x4::Identity());
    auto calls = recorder.Take();
    EXPECT_EQ(CountCalls(calls, "glUniformMatrix4fv("), 6u);
    EXPECT_EQ(CountCalls(calls, "glUniform4f("), 8u);
    EXPECT_EQ(CountCalls(calls, "glUniform3f("), 1u);
    EXPECT_EQ(calls.size(), 15u);

    program_->SetBuiltinUniforms(Matrix4x4::Identity());
    EXPECT_TRUE(recorder.Take().empty());

    FrameClock::Get().time = 1.5f;
    program_->SetBuiltinUniforms(Matrix4x4::Identity());
    calls = recorder.Take();
    EXPECT_EQ(calls.size(), 3u);  // _Time, _SinTime, _CosTime
    EXPECT_EQ(CountCalls(calls, "glUniform4f("), 3u);

    program_->SetBuiltinUniforms(Matrix4x4::Translation(0, 0, 1));
    EXPECT_EQ(CountCalls(recorder.Take(), "glUniformMatrix4fv("), 2u);  // M and its inverse

    program_->SetBuiltinVector(6, {1, 2, 3, 4});
    program_->SetBuiltinVector(6, {1, 2, 3, 4});
    program_->SetBuiltinVector(-1, {1, 2, 3, 4});
    program_->SetBuiltinVector(BuiltinUniformCount, {1, 2, 3, 4});
    EXPECT_EQ(recorder.Take().size(), 1u);
    ExpectNear(Draw(6), {1, 2, 3, 4});
}

// ---- uniform blocks ----

const char* kBlockProgram =
    "layout(std140) uniform GlPropsBlock { vec4 glpTint; mat4 glpWarp; float glpScalars[3]; vec4 glpList[2];\n"
    "  int glpCount; vec2 glpPair; };\n"
    "uniform int uPick;\n"
    "out vec4 o;\n"
    "void main() {\n"
    "  if (uPick == 0) o = glpTint;\n"
    "  else if (uPick <= 4) o = glpWarp[uPick - 1];\n"
    "  else if (uPick == 5) o = vec4(glpScalars[0], glpScalars[1], glpScalars[2], float(glpCount));\n"
    "  else if (uPick == 6) o = glpList[0];\n"
    "  else if (uPick == 7) o = glpList[1];\n"
    "  else o = vec4(glpPair, 0.0, 0.0);\n"
    "}\n";

class UniformBlocks : public UniformValues {
protected:
    void TearDown() override
    {
        Gfx::GetGlobalProperties().Remove(Id("glpCount"));
        UniformValues::TearDown();
    }

    static std::vector<float> Draw(ShaderProgram& program, int32_t pick)
    {
        FloatTarget target(1, 1);
        GlPropsTest::EmptyVertexArray vertexArray;
        GlStateCache::Get().UseProgram(program.program);
        glUniform1i(glGetUniformLocation(program.program, "uPick"), pick);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        return target.Read(0, 0);
    }
};

TEST_F(UniformBlocks, MembersAreFilledFromTheTablesAndReachTheShader)
{
    auto program = BuildProgram(kBlockProgram);
    ASSERT_EQ(program->blocks.size(), 1u);
    MaterialPropertyBlock draw, material, defaults;
    draw.SetVector(Id("glpTint"), {0.1f, 0.2f, 0.3f, 0.4f});
    material.SetVector(Id("glpTint"), {9, 9, 9, 9});  // hidden by the draw's block
    material.SetMatrix(Id("glpWarp"), NumberedMatrix(1));
    const float scalars[] = {5, 6};
    defaults.SetFloatArray(Id("glpScalars"), scalars, 2);
    const Vector4 list[] = {{1, 2, 3, 4}};
    draw.SetVectorArray(Id("glpList"), list, 1);
    draw.SetVector(Id("glpPair"), {7, 8, 9, 10});
    Gfx::GetGlobalProperties().SetFloat(Id("glpCount"), 3.7f);
    program->UploadUniformBlocks(PropertyTables{&draw, &material, &defaults});

    EXPECT_EQ(Draw(*program, 0), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
    const Matrix4x4 warp = NumberedMatrix(1);
    for (int c = 0; c < 4; ++c) {
        const std::vector<float> expected(warp.m.begin() + 4 * c, warp.m.begin() + 4 * c + 4);
        EXPECT_EQ(Draw(*program, 1 + c), expected) << "column " << c;
    }
    EXPECT_EQ(Draw(*program, 5), (std::vector<float>{5, 6, 0, 3}));
    EXPECT_EQ(Draw(*program, 6), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(Draw(*program, 7), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(Draw(*program, 8), (std::vector<float>{7, 8, 0, 0}));

    // A property that disappears leaves its member zero on the next upload.
    draw.Remove(Id("glpTint"));
    material.Remove(Id("glpTint"));
    program->UploadUniformBlocks([&](int32_t id) { return Gfx::ResolveMaterialProperty({&draw, &material, &defaults}, id); });
    EXPECT_EQ(Draw(*program, 0), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(Draw(*program, 6), (std::vector<float>{1, 2, 3, 4}));
    program->Release();
}

TEST_F(UniformBlocks, BlocksAreUploadedAndBoundOnlyWhenSomethingChanged)
{
    auto first = BuildProgram(kBlockProgram);
    auto second = BuildProgram(kBlockProgram);
    ASSERT_EQ(first->blocks.size(), 1u);
    MaterialPropertyBlock draw;
    draw.SetVector(Id("glpTint"), {1, 1, 1, 1});
    const PropertyTables tables{&draw, nullptr, nullptr};
    const std::string ubo = std::to_string(GL_UNIFORM_BUFFER);
    const std::string buffer = std::to_string(first->blocks[0].buffer);
    const std::string point = std::to_string(first->blocks[0].binding);

    GlTest::GlCallRecorder recorder;
    first->UploadUniformBlocks(tables);
    auto calls = recorder.Take();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], "glBindBuffer(" + ubo + ", " + buffer + ")");
    EXPECT_EQ(calls[1].rfind("glBufferData(" + ubo + ", " + std::to_string(first->blocks[0].data.size()) + ", p, ", 0), 0u);
    EXPECT_EQ(calls[2], "glBindBufferBase(" + ubo + ", " + point + ", " + buffer + ")");
    EXPECT_EQ(calls[3], "glBindBuffer(" + ubo + ", 0)");

    first->UploadUniformBlocks(tables);
    EXPECT_TRUE(recorder.Take().empty());

    draw.SetVector(Id("glpTint"), {1, 1, 1, 0.5f});
    first->UploadUniformBlocks(tables);
    calls = recorder.Take();
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_EQ(CountCalls(calls, "glBindBufferBase("), 0u);

    // Another program's block took the binding point: only the binding is redone.
    second->UploadUniformBlocks(tables);
    recorder.Take();
    first->UploadUniformBlocks(tables);
    calls = recorder.Take();
    EXPECT_EQ(calls, (std::vector<std::string>{"glBindBufferBase(" + ubo + ", " + point + ", " + buffer + ")",
                                                "glBindBuffer(" + ubo + ", 0)"}));
    first->Release();
    second->Release();
}

TEST_F(UniformBlocks, WritesThatWouldCrossTheBlockEndAreSkipped)
{
    ShaderProgram program;
    for (size_t size : {20u, 28u}) {
        UniformBlock block;
        glGenBuffers(1, &block.buffer);
        block.binding = static_cast<int32_t>(program.blocks.size()) + 8;
        block.data.assign(size, 0xEE);
        program.blocks.push_back(std::move(block));
    }
    auto member = [](int32_t block, int32_t offset, GLenum type, const char* name, int32_t arraySize = 1,
                     int32_t arrayStride = 0) {
        UniformBlockMember m;
        m.blockIndex = block;
        m.offset = offset;
        m.glType = type;
        m.propertyId = Id(name);
        m.arraySize = arraySize;
        m.arrayStride = arrayStride;
        m.matrixStride = 16;
        return m;
    };
    program.blockMembers = {
        member(0, 4, GL_FLOAT_VEC4, "glpFits"),
        member(0, 8, GL_FLOAT_VEC4, "glpCrosses"),
        member(0, -4, GL_FLOAT, "glpCrosses"),
        member(1, 0, GL_FLOAT_MAT4, "glpMatrix"),
        member(1, 24, GL_INT, "glpInt"),
        member(1, 16, GL_FLOAT_VEC2, "glpArray", 3, 4),  // element i at 16 + 16 i: only the first fits
        member(7, 0, GL_FLOAT_VEC4, "glpFits"),
        member(-1, 0, GL_FLOAT_VEC4, "glpFits"),
    };
    MaterialPropertyBlock values;
    values.SetVector(Id("glpFits"), {1, 2, 3, 4});
    values.SetVector(Id("glpCrosses"), {5, 6, 7, 8});
    values.SetMatrix(Id("glpMatrix"), NumberedMatrix(10));
    values.SetFloat(Id("glpInt"), -6.5f);
    const Vector4 array[] = {{20, 21, 22, 23}, {30, 31, 32, 33}};
    values.SetVectorArray(Id("glpArray"), array, 2);
    program.UploadUniformBlocks(PropertyTables{&values, nullptr, nullptr});

    std::vector<uint8_t> expected0(20, 0);
    const float fits[4] = {1, 2, 3, 4};
    std::memcpy(expected0.data() + 4, fits, 16);
    EXPECT_EQ(program.blocks[0].uploaded, expected0);

    std::vector<uint8_t> expected1(28, 0);
    std::memcpy(expected1.data(), NumberedMatrix(10).m.data(), 16);  // the first column only
    const float arrayFirst[2] = {20, 21};
    std::memcpy(expected1.data() + 16, arrayFirst, 8);
    const int32_t truncated = -6;
    std::memcpy(expected1.data() + 24, &truncated, 4);
    EXPECT_EQ(program.blocks[1].uploaded, expected1);
    program.Release();
}

}  // namespace

namespace {

TEST_F(UniformBlocks, BindingPointsBeyondTheCacheAreBoundOnEveryUpload)
{
    GLint points = 0;
    glGetIntegerv(GL_MAX_UNIFORM_BUFFER_BINDINGS, &points);
    if (points <= 20) GTEST_SKIP() << "only " << points << " uniform buffer binding points";
    ShaderProgram program;
    UniformBlock block;
    glGenBuffers(1, &block.buffer);
    block.binding = 20;
    block.data.assign(16, 0);
    program.blocks.push_back(std::move(block));
    program.UploadUniformBlocks(PropertyTables{});
    GlTest::GlCallRecorder recorder;
    program.UploadUniformBlocks(PropertyTables{});
    const std::string ubo = std::to_string(GL_UNIFORM_BUFFER);
    EXPECT_EQ(recorder.Take(),
              (std::vector<std::string>{"glBindBufferBase(" + ubo + ", 20, " + std::to_string(program.blocks[0].buffer) + ")",
                                        "glBindBuffer(" + ubo + ", 0)"}));
    program.Release();
}

}  // namespace
