#include <gtest/gtest.h>

#include <string>

#include "gfx/Matrix4x4.h"
#include "gfx/gl/GlStateCache.h"

namespace {

using namespace Gfx::OpenGl;

constexpr const char* kUnmatchedPop = "GL.PopMatrix without a matching GL.PushMatrix.";

// Pops until the stack is empty, so each test starts from a known stack.
void EmptyStack()
{
    while (GL::MatrixStackDepth() > 0) GL::PopMatrix();
    GL::LoadViewMatrix(Matrix4x4::Identity());
    GL::LoadProjectionMatrix(Matrix4x4::Identity());
}

TEST(GlMatrixStack, PopRestoresTheStateSavedByTheMatchingPush)
{
    EmptyStack();
    const Matrix4x4 view = Matrix4x4::Translation(1, 2, 3);
    const Matrix4x4 projectionA = Matrix4x4::Scale(2, 2, 1);
    const Matrix4x4 projectionB = Matrix4x4::Scale(0.5f, -1, 1);
    GL::LoadViewMatrix(view);
    GL::LoadProjectionMatrix(projectionA);
    GL::PushMatrix();
    GL::LoadProjectionMatrix(projectionB);
    GL::PushMatrix();
    GL::LoadViewMatrix(Matrix4x4::Identity());
    EXPECT_EQ(GL::MatrixStackDepth(), 2u);
    EXPECT_EQ(GL::GetMatrixState().projection, projectionB);

    GL::PopMatrix();
    EXPECT_EQ(GL::GetMatrixState().view, view);
    EXPECT_EQ(GL::GetMatrixState().projection, projectionB);
    GL::PopMatrix();
    EXPECT_EQ(GL::GetMatrixState().view, view);
    EXPECT_EQ(GL::GetMatrixState().projection, projectionA);
    EXPECT_EQ(GL::MatrixStackDepth(), 0u);
}

TEST(GlMatrixStack, AnUnmatchedPopWarnsAndLeavesTheMatricesAlone)
{
    EmptyStack();
    const Matrix4x4 projection = Matrix4x4::Translation(0, 0, -5);
    GL::PushMatrix();
    GL::LoadProjectionMatrix(projection);
    testing::internal::CaptureStderr();
    GL::PopMatrix();
    std::string matched = testing::internal::GetCapturedStderr();
    EXPECT_EQ(matched.find(kUnmatchedPop), std::string::npos);
    EXPECT_TRUE(GL::GetMatrixState().projection.IsIdentity());

    GL::LoadProjectionMatrix(projection);
    testing::internal::CaptureStderr();
    GL::PopMatrix();
    std::string unmatched = testing::internal::GetCapturedStderr();
    EXPECT_NE(unmatched.find(kUnmatchedPop), std::string::npos) << unmatched;
    EXPECT_EQ(GL::GetMatrixState().projection, projection);
    EXPECT_EQ(GL::MatrixStackDepth(), 0u);
}

TEST(GlMatrixStack, MatricesStartAsIdentityAndHoldOneHundredTwentyEightBytes)
{
    MatrixState state;
    EXPECT_TRUE(state.view.IsIdentity());
    EXPECT_TRUE(state.projection.IsIdentity());
    EXPECT_EQ(sizeof(MatrixState), 128u);
}

}  // namespace
