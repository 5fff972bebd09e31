#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gfx/gl/GlFunctions.h"
#include "gfx/gl/GlStateCache.h"
#include "tests/gfx/gl/GlCallRecorder.h"
#include "tests/support/gl/GlTestContext.h"

namespace {

using namespace Gfx::OpenGl;
using Calls = std::vector<std::string>;

template <typename... A>
std::string StateCall(const char* name, A... args)
{
    return GlTest::FormatCall(name, args...);
}

using GlTest::ReadInt;

class GlStateCacheTest : public GlTest::GlContextTest {
protected:
    void SetUp() override
    {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        GlStateCache::Get().SetViewport(GlRect{0, 0, 64, 48});
        GL::InvalidateState();
    }
    void TearDown() override
    {
        if (GlTest::EnsureContext()) {
            // Leave GL as the next test expects: nothing bound, default state.
            GlStateCache& cache = GlStateCache::Get();
            cache.UseProgram(0);
            cache.SetScissor(false, GlRect{});
            GL::InvalidateState();
        }
        GlContextTest::TearDown();
    }
    GlStateCache& cache = GlStateCache::Get();
};

TEST_F(GlStateCacheTest, InvalidationReestablishesTheLayersDefaultsInOrder)
{
    cache.SetViewport(GlRect{10.7f, 2.2f, 30.9f, 20.1f});
    GlTest::GlCallRecorder recorder;
    GL::InvalidateState();
    const Calls expected = {
        StateCall("glBindSampler", 0u, 0u), StateCall("glFrontFace", GLenum{GL_CW}), StateCall("glDisable", GLenum{GL_SCISSOR_TEST}),
        StateCall("glBindVertexArray", 0u),  StateCall("glViewport", 10, 2, 30, 20), StateCall("glDisable", GLenum{GL_SCISSOR_TEST}),
    };
    EXPECT_EQ(recorder.Take(), expected);
    EXPECT_FALSE(cache.IsValid());
    EXPECT_EQ(cache.GetActiveTextureUnit(), -1);
    EXPECT_EQ(cache.GetVertexArray(), 0);
    EXPECT_EQ(cache.GetDefaultAttributeMask(), 0u);
    EXPECT_EQ(cache.GetTargetStamp(), 0u);
}

TEST_F(GlStateCacheTest, InvalidationRebindsTheRenderTargetThroughTheRegisteredRefresh)
{
    static int refreshes;
    static uint64_t stampSeen;
    refreshes = 0;
    cache.SetTargetStamp(77);
    GL::SetRenderTargetRefresh([] {
        ++refreshes;
        stampSeen = GlStateCache::Get().GetTargetStamp();
    });
    GL::InvalidateState();
    GL::SetRenderTargetRefresh(nullptr);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(stampSeen, 0u);
}

// One render-state group set to a first and a second value.
struct RenderStateCase {
    const char* name;
    void (*first)(GlStateCache&);
    void (*second)(GlStateCache&);
    Calls firstCalls;   // sent for the first value while the cache is invalid
    Calls secondCalls;  // sent for the change once the cache is valid
};

std::vector<RenderStateCase> RenderStateCases()
{
    GlStencilFace front{GL_EQUAL, 3, 255, GL_KEEP, GL_KEEP, GL_INCR};
    GlStencilFace back{GL_ALWAYS, 3, 255, GL_KEEP, GL_KEEP, GL_KEEP};
    static GlStencilFace s_front, s_back;
    s_front = front;
    s_back = back;
    return {
        {"cull",
         [](GlStateCache& c) { c.SetCull(true, GL_BACK); },
         [](GlStateCache& c) { c.SetCull(true, GL_FRONT); },
         {StateCall("glEnable", GLenum{GL_CULL_FACE}), StateCall("glCullFace", GLenum{GL_BACK})},
         {StateCall("glCullFace", GLenum{GL_FRONT})}},
        {"cull off",
         [](GlStateCache& c) { c.SetCull(true, GL_BACK); },
         [](GlStateCache& c) { c.SetCull(false, GL_BACK); },
         {StateCall("glEnable", GLenum{GL_CULL_FACE}), StateCall("glCullFace", GLenum{GL_BACK})},
         {StateCall("glDisable", GLenum{GL_CULL_FACE})}},
        {"depth",
         [](GlStateCache& c) { c.SetDepth(true, GL_LEQUAL, true); },
         [](GlStateCache& c) { c.SetDepth(true, GL_LEQUAL, false); },
         {StateCall("glEnable", GLenum{GL_DEPTH_TEST}), StateCall("glDepthFunc", GLenum{GL_LEQUAL}), StateCall("glDepthMask", GLboolean{1})},
         {StateCall("glDepthMask", GLboolean{0})}},
        {"depth off keeps its comparison unsent",
         [](GlStateCache& c) { c.SetDepth(false, GL_LESS, false); },
         [](GlStateCache& c) { c.SetDepth(false, GL_GREATER, false); },
         {StateCall("glDisable", GLenum{GL_DEPTH_TEST}), StateCall("glDepthMask", GLboolean{0})},
         {}},
        {"colour mask",
         [](GlStateCache& c) { c.SetColorMask(15); },
         [](GlStateCache& c) { c.SetColorMask(8 | 1); },
         {StateCall("glColorMask", GLboolean{1}, GLboolean{1}, GLboolean{1}, GLboolean{1})},
         {StateCall("glColorMask", GLboolean{1}, GLboolean{0}, GLboolean{0}, GLboolean{1})}},
        {"blend factors",
         [](GlStateCache& c) { c.SetBlend(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, GL_FUNC_ADD); },
         [](GlStateCache& c) { c.SetBlend(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, GL_FUNC_ADD); },
         {StateCall("glEnable", GLenum{GL_BLEND}),
          StateCall("glBlendFuncSeparate", GLenum{GL_ONE}, GLenum{GL_ONE_MINUS_SRC_ALPHA}, GLenum{GL_ONE}, GLenum{GL_ONE_MINUS_SRC_ALPHA}),
          StateCall("glBlendEquationSeparate", GLenum{GL_FUNC_ADD}, GLenum{GL_FUNC_ADD})},
         {StateCall("glBlendFuncSeparate", GLenum{GL_SRC_ALPHA}, GLenum{GL_ONE_MINUS_SRC_ALPHA}, GLenum{GL_ONE}, GLenum{GL_ONE_MINUS_SRC_ALPHA})}},
        {"blend equation",
         [](GlStateCache& c) { c.SetBlend(true, GL_ONE, GL_ONE, GL_ONE, GL_ONE, GL_FUNC_ADD, GL_FUNC_ADD); },
         [](GlStateCache& c) { c.SetBlend(true, GL_ONE, GL_ONE, GL_ONE, GL_ONE, GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_ADD); },
         {StateCall("glEnable", GLenum{GL_BLEND}), StateCall("glBlendFuncSeparate", GLenum{GL_ONE}, GLenum{GL_ONE}, GLenum{GL_ONE}, GLenum{GL_ONE}),
          StateCall("glBlendEquationSeparate", GLenum{GL_FUNC_ADD}, GLenum{GL_FUNC_ADD})},
         {StateCall("glBlendEquationSeparate", GLenum{GL_FUNC_REVERSE_SUBTRACT}, GLenum{GL_FUNC_ADD})}},
        {"blend off",
         [](GlStateCache& c) { c.SetBlend(false, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO, GL_FUNC_ADD, GL_FUNC_ADD); },
         [](GlStateCache& c) { c.SetBlend(true, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO, GL_MAX, GL_FUNC_ADD); },
         {StateCall("glDisable", GLenum{GL_BLEND})},
         // Factors and equations were never sent while off, so both go now.
         {StateCall("glEnable", GLenum{GL_BLEND}), StateCall("glBlendFuncSeparate", GLenum{GL_ONE}, GLenum{GL_ZERO}, GLenum{GL_ONE}, GLenum{GL_ZERO}),
          StateCall("glBlendEquationSeparate", GLenum{GL_MAX}, GLenum{GL_FUNC_ADD})}},
        {"stencil operations",
         [](GlStateCache& c) { c.SetStencil(true, s_front, s_back, 255); },
         [](GlStateCache& c) {
             GlStencilFace f = s_front;
             f.pass = GL_DECR;
             c.SetStencil(true, f, s_back, 255);
         },
         {StateCall("glEnable", GLenum{GL_STENCIL_TEST}), StateCall("glStencilFuncSeparate", GLenum{GL_FRONT}, GLenum{GL_EQUAL}, 3, 255u),
          StateCall("glStencilFuncSeparate", GLenum{GL_BACK}, GLenum{GL_ALWAYS}, 3, 255u), StateCall("glStencilMask", 255u),
          StateCall("glStencilOpSeparate", GLenum{GL_FRONT}, GLenum{GL_KEEP}, GLenum{GL_KEEP}, GLenum{GL_INCR}),
          StateCall("glStencilOpSeparate", GLenum{GL_BACK}, GLenum{GL_KEEP}, GLenum{GL_KEEP}, GLenum{GL_KEEP})},
         {StateCall("glStencilOpSeparate", GLenum{GL_FRONT}, GLenum{GL_KEEP}, GLenum{GL_KEEP}, GLenum{GL_DECR}),
          StateCall("glStencilOpSeparate", GLenum{GL_BACK}, GLenum{GL_KEEP}, GLenum{GL_KEEP}, GLenum{GL_KEEP})}},
        {"stencil reference and write mask",
         [](GlStateCache& c) { c.SetStencil(true, s_front, s_back, 255); },
         [](GlStateCache& c) {
             GlStencilFace b = s_back;
             b.reference = 4;
             c.SetStencil(true, s_front, b, 15);
         },
         {StateCall("glEnable", GLenum{GL_STENCIL_TEST}), StateCall("glStencilFuncSeparate", GLenum{GL_FRONT}, GLenum{GL_EQUAL}, 3, 255u),
          StateCall("glStencilFuncSeparate", GLenum{GL_BACK}, GLenum{GL_ALWAYS}, 3, 255u), StateCall("glStencilMask", 255u),
          StateCall("glStencilOpSeparate", GLenum{GL_FRONT}, GLenum{GL_KEEP}, GLenum{GL_KEEP}, GLenum{GL_INCR}),
          StateCall("glStencilOpSeparate", GLenum{GL_BACK}, GLenum{GL_KEEP}, GLenum{GL_KEEP}, GLenum{GL_KEEP})},
         {StateCall("glStencilFuncSeparate", GLenum{GL_FRONT}, GLenum{GL_EQUAL}, 3, 255u),
          StateCall("glStencilFuncSeparate", GLenum{GL_BACK}, GLenum{GL_ALWAYS}, 4, 255u), StateCall("glStencilMask", 15u)}},
    };
}

TEST_F(GlStateCacheTest, RenderStateIsSentWhileInvalidSkippedWhenEqualAndSentWhenChanged)
{
    for (const RenderStateCase& c : RenderStateCases()) {
        SCOPED_TRACE(c.name);
        GL::InvalidateState();
        GlTest::GlCallRecorder recorder;
        c.first(cache);
        EXPECT_EQ(recorder.Take(), c.firstCalls) << "first setting while invalid";
        c.first(cache);
        EXPECT_EQ(recorder.Take(), c.firstCalls) << "an invalid cache trusts no record";
        cache.MarkValid();
        c.first(cache);
        EXPECT_EQ(recorder.Take(), Calls{}) << "equal setting on a valid cache";
        c.second(cache);
        EXPECT_EQ(recorder.Take(), c.secondCalls) << "changed setting";
        c.second(cache);
        EXPECT_EQ(recorder.Take(), Calls{}) << "changed setting repeated";
        GL::InvalidateState();
        recorder.Take();
        c.first(cache);
        EXPECT_EQ(recorder.Take(), c.firstCalls) << "after invalidation";
    }
}

TEST_F(GlStateCacheTest, AClearedRecordIsNotTrustedEvenWhenItEqualsTheRequest)
{
    // Blend factors were never sent since the invalidation; GL_ZERO equals the
    // cleared record, but GL still holds its own (ONE, ZERO) defaults or worse.
    glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE);
    GL::InvalidateState();
    cache.SetBlend(false, 0, 0, 0, 0, 0, 0);
    cache.MarkValid();
    cache.SetBlend(true, GL_ZERO, GL_ZERO, GL_ZERO, GL_ZERO, GL_FUNC_ADD, GL_FUNC_ADD);
    EXPECT_EQ(ReadInt(GL_BLEND_SRC_RGB), GL_ZERO);
    EXPECT_EQ(ReadInt(GL_BLEND_DST_ALPHA), GL_ZERO);
    cache.SetBlend(false, 0, 0, 0, 0, 0, 0);
}

// What GL must hold after a sequence of settings; unset while unknown.
struct ExpectedState {
    std::optional<bool> cull, depthTest, depthWrite, blend, stencil;
    std::optional<GLenum> cullFace, depthFunc;
    std::optional<uint32_t> colorMask, stencilWriteMask;
    std::optional<std::array<GLenum, 6>> blendState;
    std::optional<std::array<GLint, 6>> stencilFuncs;
    std::optional<std::array<GLenum, 6>> stencilOps;
};

void CheckAgainstGl(const ExpectedState& e, int step)
{
    SCOPED_TRACE("step " + std::to_string(step));
    if (e.cull) {
        EXPECT_EQ(ReadInt(GL_CULL_FACE) != 0, *e.cull);
    }
    if (e.cullFace) {
        EXPECT_EQ(static_cast<GLenum>(ReadInt(GL_CULL_FACE_MODE)), *e.cullFace);
    }
    if (e.depthTest) {
        EXPECT_EQ(ReadInt(GL_DEPTH_TEST) != 0, *e.depthTest);
    }
    if (e.depthFunc) {
        EXPECT_EQ(static_cast<GLenum>(ReadInt(GL_DEPTH_FUNC)), *e.depthFunc);
    }
    if (e.depthWrite) {
        EXPECT_EQ(ReadInt(GL_DEPTH_WRITEMASK) != 0, *e.depthWrite);
    }
    if (e.colorMask) {
        std::array<GLint, 4> mask{};
        glGetIntegerv(GL_COLOR_WRITEMASK, mask.data());
        uint32_t bits = (mask[0] ? 8u : 0u) | (mask[1] ? 4u : 0u) | (mask[2] ? 2u : 0u) | (mask[3] ? 1u : 0u);
        EXPECT_EQ(bits, *e.colorMask);
    }
    if (e.blend) {
        EXPECT_EQ(ReadInt(GL_BLEND) != 0, *e.blend);
    }
    if (e.blendState) {
        std::array<GLenum, 6> actual{};
        const GLenum names[] = {GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA, GL_BLEND_DST_ALPHA,
                                GL_BLEND_EQUATION_RGB, GL_BLEND_EQUATION_ALPHA};
        for (size_t i = 0; i < 6; ++i) actual[i] = static_cast<GLenum>(ReadInt(names[i]));
        EXPECT_EQ(actual, *e.blendState);
    }
    if (e.stencil) {
        EXPECT_EQ(ReadInt(GL_STENCIL_TEST) != 0, *e.stencil);
    }
    if (e.stencilFuncs) {
        std::array<GLint, 6> actual{ReadInt(GL_STENCIL_FUNC),      ReadInt(GL_STENCIL_REF),      ReadInt(GL_STENCIL_VALUE_MASK),
                                    ReadInt(GL_STENCIL_BACK_FUNC), ReadInt(GL_STENCIL_BACK_REF), ReadInt(GL_STENCIL_BACK_VALUE_MASK)};
        EXPECT_EQ(actual, *e.stencilFuncs);
    }
    if (e.stencilWriteMask) {
        EXPECT_EQ(static_cast<uint32_t>(ReadInt(GL_STENCIL_WRITEMASK)), *e.stencilWriteMask);
        EXPECT_EQ(static_cast<uint32_t>(ReadInt(GL_STENCIL_BACK_WRITEMASK)), *e.stencilWriteMask);
    }
    if (e.stencilOps) {
        const GLenum names[] = {GL_STENCIL_FAIL,      GL_STENCIL_PASS_DEPTH_FAIL,      GL_STENCIL_PASS_DEPTH_PASS,
                                GL_STENCIL_BACK_FAIL, GL_STENCIL_BACK_PASS_DEPTH_FAIL, GL_STENCIL_BACK_PASS_DEPTH_PASS};
        std::array<GLenum, 6> actual{};
        for (size_t i = 0; i < 6; ++i) actual[i] = static_cast<GLenum>(ReadInt(names[i]));
        EXPECT_EQ(actual, *e.stencilOps);
    }
}

TEST_F(GlStateCacheTest, GlAlwaysHoldsTheLastRequestedStateThroughChangesBehindTheCache)
{
    std::mt19937 random(20261217u);
    auto pick = [&](std::initializer_list<GLenum> values) {
        return *(values.begin() + std::uniform_int_distribution<size_t>(0, values.size() - 1)(random));
    };
    auto coin = [&] { return (random() & 1u) != 0; };
    const auto factors = {GLenum{GL_ZERO}, GLenum{GL_ONE}, GLenum{GL_SRC_ALPHA}, GLenum{GL_ONE_MINUS_SRC_ALPHA}, GLenum{GL_DST_COLOR}};
    const auto equations = {GLenum{GL_FUNC_ADD}, GLenum{GL_FUNC_SUBTRACT}, GLenum{GL_FUNC_REVERSE_SUBTRACT}, GLenum{GL_MIN}, GLenum{GL_MAX}};
    const auto compares = {GLenum{GL_NEVER}, GLenum{GL_LESS}, GLenum{GL_EQUAL}, GLenum{GL_LEQUAL}, GLenum{GL_ALWAYS}};
    const auto operations = {GLenum{GL_KEEP}, GLenum{GL_ZERO}, GLenum{GL_REPLACE}, GLenum{GL_INCR}, GLenum{GL_INVERT}};

    ExpectedState e;
    for (int step = 0; step < 600; ++step) {
        switch (std::uniform_int_distribution<int>(0, 8)(random)) {
            case 0: {
                bool on = coin();
                GLenum face = pick({GL_FRONT, GL_BACK});
                cache.SetCull(on, face);
                e.cull = on;
                if (on) e.cullFace = face;
                break;
            }
            case 1: {
                bool test = coin(), write = coin();
                GLenum func = pick(compares);
                cache.SetDepth(test, func, write);
                e.depthTest = test;
                e.depthWrite = write;
                if (test) e.depthFunc = func;
                break;
            }
            case 2: {
                uint32_t mask = static_cast<uint32_t>(random() & 15u);
                cache.SetColorMask(mask);
                e.colorMask = mask;
                break;
            }
            case 3: {
                bool on = coin();
                std::array<GLenum, 6> s{pick(factors), pick(factors), pick(factors), pick(factors), pick(equations), pick(equations)};
                cache.SetBlend(on, s[0], s[1], s[2], s[3], s[4], s[5]);
                e.blend = on;
                if (on) e.blendState = s;
                break;
            }
            case 4: {
                bool on = coin();
                GlStencilFace front{pick(compares), static_cast<GLint>(random() & 3u), static_cast<uint32_t>(random() & 255u),
                                    pick(operations), pick(operations), pick(operations)};
                GlStencilFace back{pick(compares), static_cast<GLint>(random() & 3u), static_cast<uint32_t>(random() & 255u),
                                   pick(operations), pick(operations), pick(operations)};
                uint32_t write = static_cast<uint32_t>(random() & 255u);
                cache.SetStencil(on, front, back, write);
                e.stencil = on;
                if (on) {
                    e.stencilFuncs = std::array<GLint, 6>{static_cast<GLint>(front.func), front.reference,
                                                          static_cast<GLint>(front.readMask), static_cast<GLint>(back.func),
                                                          back.reference, static_cast<GLint>(back.readMask)};
                    e.stencilWriteMask = write;
                    e.stencilOps = std::array<GLenum, 6>{front.fail, front.depthFail, front.pass, back.fail, back.depthFail, back.pass};
                }
                break;
            }
            case 5:
            case 6: cache.MarkValid(); break;
            case 7: GL::InvalidateState(); break;
            case 8: {
                // Someone else (the interface painter) changes GL behind the cache,
                // then invalidates as the contract asks. Nothing is known afterwards.
                glEnable(GL_CULL_FACE);
                glCullFace(GL_FRONT_AND_BACK);
                glDisable(GL_DEPTH_TEST);
                glDepthFunc(GL_GEQUAL);
                glDepthMask(GL_TRUE);
                glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
                glEnable(GL_BLEND);
                glBlendFuncSeparate(GL_DST_ALPHA, GL_SRC_COLOR, GL_DST_ALPHA, GL_SRC_COLOR);
                glBlendEquationSeparate(GL_MIN, GL_MAX);
                glEnable(GL_STENCIL_TEST);
                glStencilFuncSeparate(GL_FRONT_AND_BACK, GL_GREATER, 2, 7);
                glStencilMask(3);
                glStencilOpSeparate(GL_FRONT_AND_BACK, GL_DECR, GL_DECR, GL_DECR);
                GL::InvalidateState();
                e = ExpectedState{};
                break;
            }
        }
        CheckAgainstGl(e, step);
        if (HasFailure()) break;
    }
    cache.SetCull(false, GL_BACK);
    cache.SetDepth(false, GL_LESS, true);
    cache.SetColorMask(15);
    cache.SetBlend(false, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO, GL_FUNC_ADD, GL_FUNC_ADD);
    cache.SetStencil(false, {}, {}, 255);
    glStencilMask(255);
}

}  // namespace
