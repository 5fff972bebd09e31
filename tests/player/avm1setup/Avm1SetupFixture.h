#pragma once
// AVM1 movies made by the writer and a runtime loaded from their bytes, with the AVM1
// machine that the loader sets up.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/objects/Avm1Object.h"
#include "base/gc/GcString.h"
#include "display/movieclip/MovieClip.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "tests/player/runtime/RuntimeFixtures.h"

namespace Avm1SetupTest {

struct MovieOptions {
    uint8_t version = 8;
    uint32_t fileAttributes = 0;
    // Max recursion depth and time limit of a ScriptLimits tag; none without.
    std::optional<std::pair<uint16_t, uint16_t>> scriptLimits{};
    TestSwf::OutputOptions output{};
};

// Frame 0 places a sprite (id 10, two frames, holding a square) named "sprite" at depth 1.
inline std::vector<uint8_t> Avm1MovieBytes(const MovieOptions& options = {}) {
    TestSwf::SwfBuilder builder;
    builder.Version(options.version).FrameSizePixels(550, 400).FrameRate(24);
    TestSwf::TagStream& tags = builder.Tags();
    if (options.fileAttributes) tags.FileAttributes(options.fileAttributes);
    if (options.scriptLimits) {
        const auto [depth, seconds] = *options.scriptLimits;
        const std::vector<uint8_t> body = {uint8_t(depth & 0xFF), uint8_t(depth >> 8), uint8_t(seconds & 0xFF),
                                           uint8_t(seconds >> 8)};
        tags.Add(65, body);
    }
    tags.DefineShape(1, {0, 200, 0, 200}, {255, 0, 0, 255});
    TestSwf::TagStream spriteBody;
    spriteBody.PlaceObject2(TestSwf::Place{.depth = 1, .characterId = 1, .name = "square"});
    spriteBody.ShowFrame().ShowFrame().End();
    tags.DefineSprite(10, spriteBody);
    tags.PlaceObject2(TestSwf::Place{.depth = 1, .characterId = 10, .name = "sprite"});
    tags.ShowFrame();
    tags.End();
    return builder.Build(options.output);
}

inline std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// The string value of an own member, or nothing when it is missing or not a string.
inline std::optional<std::u16string> StringMember(Avm1Object* object, const std::u16string& name) {
    Avm1Value value;
    if (!object || !object->TryGetOwnMember(name, value) || !value.IsString()) return std::nullopt;
    return value.AsString();
}

class Fixture : public ::testing::Test {
protected:
    // Loads the bytes into the runtime; the loader sets up the AVM1 machine.
    void Start(const std::vector<uint8_t>& bytes, bool withInput = false) {
        runtime->Load(bytes, Core::SwfQuality::High, false, withInput);
        ASSERT_NE(runtime->avm1, nullptr);
        context = runtime->avm1->GetContext();
        ASSERT_NE(context, nullptr);
    }
    void Start(const MovieOptions& options = {}) { Start(Avm1MovieBytes(options)); }

    // The placed sprite; the first update places the root's first frame.
    MovieClip* Sprite() {
        if (!runtime->rootClip->GetChildAtDepth(1)) runtime->Update(1.0f / 24);
        DisplayObject* child = runtime->rootClip->GetChildAtDepth(1);
        return child ? child->AsMovieClip() : nullptr;
    }

    std::shared_ptr<SwfDiagnostics> diagnostics = std::make_shared<SwfDiagnostics>();
    GcRoot<Core::SwfRuntime> runtime = RuntimeTest::NewRuntime(diagnostics);
    Avm1Context* context = nullptr;
};

}  // namespace Avm1SetupTest
