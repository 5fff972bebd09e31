// Any bytes run as an AVM1 action block (the first byte picks the SWF version): the run loop
// bounds every read, ends or skips bad records, and the script time limit (0 seconds here,
// so at most about 2000 actions per update) and the recursion limit end loops and frame
// calls that call themselves. CloneSprite gets a duplicate hook, so clips come and go.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcRoot.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/SwfTimeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    {
        const int32_t version = 4 + data[0] % 7;
        auto block = std::make_shared<const std::vector<uint8_t>>(data + 1, data + size);
        // The block is also every frame of the root's timeline, for Call and the gotos.
        auto timeline = std::make_shared<SwfTimeline>();
        for (int i = 0; i < 3; ++i) {
            timeline->CurrentFrame().AddAction(block);
            timeline->ShowFrame();
        }
        timeline->AddLabel(u"a", 1);
        auto diagnostics = std::make_shared<SwfDiagnostics>();
        diagnostics->verbosity = 0;
        diagnostics->traceSink = [](const std::u16string&) {};
        GcRoot<Stage> stage(GcNew<Stage>());
        MovieClip* root = GcNew<MovieClip>(nullptr, timeline);
        stage->PlaceChildAtDepth(root, 0);
        auto* child = GcNew<MovieClip>(nullptr, timeline);
        child->SetName(u"c");
        root->PlaceChildAtDepth(child, 1);
        GcRoot<Avm1Context> context(GcNew<Avm1Context>(version, root, diagnostics));
        context->stage = stage.Get();
        context->scriptTimeoutSeconds = 0;
        context->maxRecursionDepth = 4;
        // duplicateMovieClip places an empty clip at the script depth, as the runtime would.
        context->duplicateMovieClip = [](DisplayObject* source, const std::u16string& name, int32_t depth,
                                         Avm1Object*) -> DisplayObject* {
            DisplayObjectContainer* parent = source->GetParent();
            if (!parent) return nullptr;
            auto* copy = GcNew<MovieClip>(nullptr, nullptr);
            copy->SetName(name);
            parent->PlaceChildAtDepth(copy, depth + DisplayObject::ScriptDepthOffset);
            return copy;
        };
        GcRoot<Avm1Interpreter> interpreter(GcNew<Avm1Interpreter>(context.Get(), diagnostics));
        interpreter->ExecuteOnLargeStack(block, root, nullptr);
        interpreter->StartMovieFrame();
        interpreter->ExecuteOnLargeStack(block, child, nullptr);
        if (interpreter->UpdateDepth() != 0) __builtin_trap();
        context->Shutdown();
    }
    GcHeap::Instance().Collect(false);
    return 0;
}
