// Every corpus movie loads into a runtime and plays 300 frames headless. The test prints
// the display-object kinds each movie created and fails on any placement failure.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "avm2/Avm2ExecutionOptions.h"
#include "base/core/Exception.h"
#include "base/gc/GcRoot.h"
#include "display/button/ButtonObject.h"
#include "display/stage/Stage.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/runtime/SwfRuntime.h"
#include "player/services/SwfMovieContext.h"
#include "swf/SwfCharacter.h"
#include "tests/support/corpus/Corpus.h"

namespace {

constexpr int32_t FramesToPlay = 300;

// Objects seen on the display list, by kind.
struct KindCensus {
    std::unordered_set<const DisplayObject*> seen;
    std::map<std::string, int32_t> byKind;

    void Walk(DisplayObject* object) {
        if (!object) return;
        if (seen.insert(object).second) ++byKind[object->TypeName()];
        if (ButtonObject* button = object->AsButton()) {
            for (DisplayObjectContainer* state : button->states) Walk(state);
        }
        if (DisplayObjectContainer* container = object->AsContainer()) {
            for (DisplayObject* child : container->Children()) Walk(child);
        }
    }
    std::string Describe() const {
        std::string text;
        for (const auto& [kind, count] : byKind) text += (text.empty() ? "" : ", ") + kind + " " + std::to_string(count);
        return text.empty() ? "nothing" : text;
    }
};

// Messages of a placement that built nothing.
bool IsPlacementFailure(const std::string& line) {
    return line.find("PlaceObject references character") != std::string::npos ||
           line.find("which cannot be placed.") != std::string::npos ||
           line.find("; nothing is placed.") != std::string::npos ||
           line.find("could not be instantiated") != std::string::npos;
}

// The kind of the character a "Character N is a ..." or "Button layer character N ..."
// line is about; empty for other lines.
std::string KindOfReportedCharacter(Core::SwfRuntime& runtime, const std::string& line) {
    for (const std::string prefix : {"Character ", "Button layer character "}) {
        const size_t at = line.find(prefix);
        if (at == std::string::npos) continue;
        const unsigned long id = std::strtoul(line.c_str() + at + prefix.size(), nullptr, 10);
        SwfMovieContext* holder = nullptr;
        uint16_t resolvedId = 0;
        std::shared_ptr<SwfCharacter> character;
        if (id > 0xFFFF || !runtime.ResolveCharacter(nullptr, static_cast<uint16_t>(id), holder, resolvedId, character))
            return "";
        return Core::SwfRuntime::CharacterKindName(*character);
    }
    return "";
}

// What a placement failure says about the player: nothing when the movie itself places a
// kind that has no display object (a font, a sound, binary data), a fault otherwise (edit
// text included, now that it becomes a text field).
enum class Verdict { ContentsOwn, Fault };

Verdict Judge(Core::SwfRuntime& runtime, const std::string& line) {
    const std::string kind = KindOfReportedCharacter(runtime, line);
    if (kind == "SwfFontCharacter" || kind == "SwfSoundCharacter" || kind == "SwfBinaryDataCharacter")
        return Verdict::ContentsOwn;
    return Verdict::Fault;
}

TEST(CorpusPlayback, EveryMoviePlaysThreeHundredFramesWithoutPlacementFailures) {
    const std::vector<std::filesystem::path> movies = TestCorpus::Movies();
    if (movies.empty()) GTEST_SKIP() << "The movie corpus (../shared/corpus) is absent.";

    for (const std::filesystem::path& path : movies) {
        SCOPED_TRACE(path.filename().string());
        auto diagnostics = std::make_shared<SwfDiagnostics>();
        diagnostics->verbosity = 2;
        diagnostics->traceSink = [](const std::u16string&) {};
        GcRoot<Core::SwfRuntime> runtime(
            GcNew<Core::SwfRuntime>(diagnostics, std::make_shared<Avm2ExecutionOptions>()));
        const std::vector<uint8_t> bytes = TestCorpus::ReadFile(path);

        KindCensus census;
        int32_t framesRun = 0;
        try {
            runtime->Load(bytes, Core::SwfQuality::High, false, false);
            runtime->fixedStep = true;
            const float rate = runtime->stage && runtime->stage->frameRate > 0 ? runtime->stage->frameRate : 24.0f;
            for (int32_t update = 0; update < 2 * FramesToPlay && framesRun < FramesToPlay; ++update) {
                framesRun += runtime->Update(1.0f / rate);
                census.Walk(runtime->stage);
            }
        } catch (const Exception& error) {
            ADD_FAILURE() << error.TypeName() << ": " << error.what();
        }
        EXPECT_EQ(framesRun, FramesToPlay);

        std::string faults;
        std::string notes;
        for (const std::string& line : diagnostics->IssueLines()) {
            if (!IsPlacementFailure(line)) continue;
            switch (Judge(*runtime, line)) {
                case Verdict::Fault: faults += "\n  " + line; break;
                case Verdict::ContentsOwn: notes += "\n  placed by the movie: " + line; break;
            }
        }
        std::printf("%s: %d frames; %s%s\n", path.filename().string().c_str(), framesRun, census.Describe().c_str(),
                    notes.c_str());
        EXPECT_TRUE(faults.empty()) << faults;
        runtime->Shutdown();
    }
}

}  // namespace
