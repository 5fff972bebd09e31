#pragma once
// A stage with a root clip, a context of one SWF version and its interpreter; action text
// is assembled and run as the root's frame actions, and trace lines are collected.

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "base/gc/GcRoot.h"
#include "base/text/Utf.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "tests/support/swfwriter/ActionAssembler.h"

namespace Avm1ActionsTest {

class ActionMachine {
public:
    explicit ActionMachine(int32_t swfVersion) {
        diagnostics->verbosity = 2;
        diagnostics->traceLimitPerFrame = 100000;
        diagnostics->traceSink = [this](const std::u16string& line) { traces.push_back(Utf16ToUtf8(line)); };
        stage = GcRoot<Stage>(GcNew<Stage>());
        root = GcNew<MovieClip>(nullptr, nullptr);
        stage->PlaceChildAtDepth(root, 0);
        context = GcRoot<Avm1Context>(GcNew<Avm1Context>(swfVersion, root, diagnostics));
        context->stage = stage.Get();
        Avm1Builtins::InstallAll(context.Get());
        interpreter = GcRoot<Avm1Interpreter>(GcNew<Avm1Interpreter>(context.Get(), diagnostics));
    }

    // Runs the text as a block of `clip` (the root when null); returns the lines it traced.
    std::vector<std::string> Run(std::string_view text, DisplayObject* clip = nullptr) {
        return RunBytes(TestSwf::ActionAssembler::Assemble(text), clip);
    }
    std::vector<std::string> RunBytes(std::vector<uint8_t> bytes, DisplayObject* clip = nullptr) {
        traces.clear();
        SwfByteBlock block = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
        interpreter->ExecuteOnLargeStack(block, clip ? clip : root, nullptr);
        return traces;
    }

    // True when a reported issue contains the text.
    bool Reported(std::string_view text) const {
        const std::vector<std::string>& lines = diagnostics->IssueLines();
        return std::any_of(lines.begin(), lines.end(),
                           [text](const std::string& line) { return line.find(text) != std::string::npos; });
    }
    size_t IssueCount() const { return diagnostics->IssueLines().size(); }

    std::shared_ptr<SwfDiagnostics> diagnostics = std::make_shared<SwfDiagnostics>();
    GcRoot<Stage> stage;
    MovieClip* root = nullptr;
    GcRoot<Avm1Context> context;
    GcRoot<Avm1Interpreter> interpreter;
    std::vector<std::string> traces;
};

// One row of a table: the movie's version, the action text and the lines it must trace.
struct TraceCase {
    int32_t version;
    const char* text;
    std::vector<std::string> expected;
};

// Rows of one version share a machine: every block starts on a clean stack.
inline void RunTraceCases(const std::vector<TraceCase>& cases) {
    std::map<int32_t, std::unique_ptr<ActionMachine>> machines;
    for (const TraceCase& row : cases) {
        SCOPED_TRACE(std::string("SWF ") + std::to_string(row.version) + ":\n" + row.text);
        std::unique_ptr<ActionMachine>& machine = machines[row.version];
        if (!machine) machine = std::make_unique<ActionMachine>(row.version);
        EXPECT_EQ(machine->Run(row.text), row.expected);
    }
}

}  // namespace Avm1ActionsTest
