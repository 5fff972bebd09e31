#pragma once
// An AVM1 machine with the runtime services of Key, Mouse and Sound: a stage with a root
// clip, an input manager on that stage and, when a movie is given, a sound service for
// it. Action text runs as the root's frame actions; trace lines are collected.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio/SwfAudioManager.h"
#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/builtins/Avm1RuntimeBuiltins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "base/gc/GcRoot.h"
#include "base/text/Utf.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "input/SwfInputManager.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/SwfMovie.h"
#include "swf/SwfParser.h"
#include "tests/support/swfwriter/ActionAssembler.h"
#include "tests/support/swfwriter/MediaWriter.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace Avm1KeySoundTest {

using Lines = std::vector<std::string>;

struct MachineOptions {
    int32_t swfVersion = 8;
    int32_t playerVersion = 32;
    bool withInput = true;
    // Parsed into the sound service's movie; empty: no sound service.
    std::vector<uint8_t> movieBytes{};
};

class KeySoundMachine {
public:
    explicit KeySoundMachine(const MachineOptions& options = {}) {
        diagnostics->verbosity = 0;
        diagnostics->traceLimitPerFrame = 100000;
        diagnostics->traceSink = [this](const std::u16string& line) { traces.push_back(Utf16ToUtf8(line)); };
        stage = GcRoot<Stage>(GcNew<Stage>());
        root = GcNew<MovieClip>(nullptr, nullptr);
        stage->PlaceChildAtDepth(root, 0);
        context = GcRoot<Avm1Context>(GcNew<Avm1Context>(options.swfVersion, root, diagnostics));
        context->stage = stage.Get();
        context->playerVersion = options.playerVersion;
        if (options.withInput) input = GcRoot<SwfInputManager>(GcNew<SwfInputManager>(stage.Get()));
        if (!options.movieBytes.empty()) {
            SwfParser parser(diagnostics);
            movie = parser.Parse(options.movieBytes);
            audio = GcRoot<SwfAudioManager>(GcNew<SwfAudioManager>(movie, diagnostics));
        }
        auto accessor = std::make_shared<SwfMovieAccessor>();
        accessor->movie = movie;
        Avm1RuntimeBuiltins::SetRuntimeServices(context.Get(), {input.Get(), audio.Get(), accessor});
        Avm1Builtins::InstallAll(context.Get());
        interpreter = GcRoot<Avm1Interpreter>(GcNew<Avm1Interpreter>(context.Get(), diagnostics));
    }

    ~KeySoundMachine() {
        context->Shutdown();
        if (audio) audio->Dispose();
        if (input) input->Dispose();
    }

    KeySoundMachine(const KeySoundMachine&) = delete;
    KeySoundMachine& operator=(const KeySoundMachine&) = delete;

    // Runs the text as a block of `clip` (the root when null); the lines it traced.
    std::vector<std::string> Run(std::string_view text, DisplayObject* clip = nullptr) {
        traces.clear();
        SwfByteBlock block = std::make_shared<const std::vector<uint8_t>>(TestSwf::ActionAssembler::Assemble(text));
        interpreter->ExecuteOnLargeStack(block, clip ? clip : root, nullptr);
        return traces;
    }

    // Queued callbacks run, as the runtime's drain does each frame.
    std::vector<std::string> Drain() {
        traces.clear();
        context->DrainAsyncCallbacks();
        return traces;
    }

    bool Reported(std::string_view text) const {
        for (const std::string& line : diagnostics->IssueLines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    std::shared_ptr<SwfDiagnostics> diagnostics = std::make_shared<SwfDiagnostics>();
    GcRoot<Stage> stage;
    MovieClip* root = nullptr;
    GcRoot<Avm1Context> context;
    GcRoot<SwfInputManager> input;
    std::shared_ptr<SwfMovie> movie;
    GcRoot<SwfAudioManager> audio;
    GcRoot<Avm1Interpreter> interpreter;
    std::vector<std::string> traces;
};

}  // namespace Avm1KeySoundTest
