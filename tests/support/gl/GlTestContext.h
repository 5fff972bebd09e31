#pragma once
// A hidden OpenGL 3.3 core context for graphics-layer tests: one offscreen SDL
// window per test program, made on first use and kept until exit. Tests derive
// from GlContextTest, which skips cleanly when no context can be made and
// checks after each test that GL reports no error.

#include <gtest/gtest.h>

#include <string>

namespace GlTest {

// True when the context exists and is current, with the entry points loaded.
bool EnsureContext();
// Why EnsureContext failed (empty when it succeeded).
const std::string& ContextError();
// The SDL resolver, for tests of the loader itself.
void* ResolveEntryPoint(const char* name);
// glGetError through the loaded entry point.
unsigned ReadGlError();

class GlContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!EnsureContext()) GTEST_SKIP() << "no OpenGL 3.3 core context: " << ContextError();
        DrainErrors();
    }
    void TearDown() override
    {
        if (!EnsureContext()) return;
        EXPECT_EQ(ReadGlError(), 0u) << "GL error left behind by the test";
    }
    static void DrainErrors()
    {
        for (int i = 0; i < 16 && ReadGlError() != 0; ++i) {
        }
    }
};

}  // namespace GlTest
