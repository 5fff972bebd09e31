#pragma once
// AS3 movies made by the writer, with DoABC blocks whose bytes the tests choose, and a
// runtime set up around them. The byte-code reader is not built: the fixture's reader
// stands in for it and records every block the machine is given.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "avm2/Avm2Class.h"
#include "avm2/Avm2Object.h"
#include "avm2/Avm2Runtime.h"
#include "display/movieclip/MovieClip.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "tests/player/runtime/RuntimeFixtures.h"

namespace Avm2SetupTest {

struct Abc {
    int32_t frame = 0;
    std::string name;
    std::string content;
    bool lazy = false;
};

inline std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// `frames` frames; frame 0 defines a shape (id 1) and the SymbolClass entries; each DoABC
// block sits in its frame, in the order given.
inline std::shared_ptr<SwfMovie> As3Movie(int32_t frames, const std::vector<Abc>& blocks,
                                          const std::vector<TestSwf::Symbol>& symbols = {}, uint8_t version = 10) {
    TestSwf::SwfBuilder builder;
    builder.Version(version).FrameSizePixels(550, 400).FrameRate(24);
    TestSwf::TagStream& tags = builder.Tags();
    tags.FileAttributes(TestSwf::FileAttributeFlags::ActionScript3);
    tags.DefineShape(1, {0, 200, 0, 200}, {255, 0, 0, 255});
    for (int32_t frame = 0; frame < frames; ++frame) {
        for (const Abc& block : blocks) {
            if (block.frame != frame) continue;
            std::vector<uint8_t> body = {uint8_t(block.lazy ? 1 : 0), 0, 0, 0};
            body.insert(body.end(), block.name.begin(), block.name.end());
            body.push_back(0);
            body.insert(body.end(), block.content.begin(), block.content.end());
            tags.Add(TestSwf::TagCode::DoAbc, body);
        }
        if (frame == 0 && !symbols.empty()) tags.SymbolClass(symbols);
        tags.ShowFrame();
    }
    tags.End();
    return RuntimeTest::Parse(builder);
}

class Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        diagnostics->verbosity = 2;  // information issues are recorded too
        Avm2Runtime::abcReader = [this](Avm2Runtime& machine, const Avm2Runtime::RegisteredAbc& block) {
            reads.push_back(Narrow(block.name));
            if (onRead) onRead(machine, block);
        };
    }
    void TearDown() override { Avm2Runtime::abcReader = nullptr; }

    // Loads the movie and sets the machine up (once: the loader may already have).
    void Start(std::shared_ptr<SwfMovie> movie) {
        runtime->Load(std::move(movie));
        if (!runtime->avm2) runtime->SetupAvm2();
        machine = runtime->avm2.get();
    }

    int32_t Issues(SwfDiagnostics::Category category, const std::string& message) const {
        return diagnostics->IssueCount(category, message);
    }

    std::shared_ptr<SwfDiagnostics> diagnostics = std::make_shared<SwfDiagnostics>();
    GcRoot<Core::SwfRuntime> runtime = RuntimeTest::NewRuntime(diagnostics);
    Avm2Runtime* machine = nullptr;
    std::vector<std::string> reads;
    std::function<void(Avm2Runtime&, const Avm2Runtime::RegisteredAbc&)> onRead;
};

}  // namespace Avm2SetupTest
