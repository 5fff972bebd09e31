// A movie of any bytes starts its document class: whatever its SymbolClass table names
// (found, missing, unfit or throwing), construction reports and returns, never throws.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "avm2/Avm2Class.h"
#include "avm2/Avm2ExecutionOptions.h"
#include "avm2/Avm2Object.h"
#include "avm2/Avm2Runtime.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcRoot.h"
#include "display/movieclip/MovieClip.h"
#include "fuzz/support/FuzzMovie.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/runtime/SwfRuntime.h"
#include "swf/SwfMovie.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::shared_ptr<SwfMovie> movie = ParseFuzzMovie(data, size);
    if (!movie) return 0;

    auto diagnostics = std::make_shared<SwfDiagnostics>();
    diagnostics->verbosity = 0;
    {
        GcRoot<Core::SwfRuntime> runtime(
            GcNew<Core::SwfRuntime>(diagnostics, std::make_shared<Avm2ExecutionOptions>()));
        runtime->avm2 = std::make_unique<Avm2Runtime>();
        Avm2Runtime& avm2 = *runtime->avm2;
        Avm2Class* object = Avm2Class::New(u"Object");
        avm2.DefineClass(object);
        Avm2Class* sprite = Avm2Class::New(u"flash.display::Sprite", object);
        avm2.DefineClass(sprite);
        // The names a fuzzed table is likely to hold, each fit, unfit or throwing.
        avm2.DefineClass(Avm2Class::New(u"A", sprite));
        avm2.DefineClass(Avm2Class::New(u"B", object));
        Avm2Class* thrower = Avm2Class::New(u"C", sprite);
        thrower->constructor = [](Avm2Object*, std::span<const Avm2Value>) {
            throw Avm2Exception(Avm2Value::FromString(u"thrown"), "thrown");
        };
        avm2.DefineClass(thrower);
        runtime->Load(movie);
        runtime->ConstructRootDocumentClass();
        if (runtime->documentObject && !runtime->rootMovie->documentClass) std::abort();
        if (runtime->rootClip && !runtime->ConstructNestedDocumentClass(movie, runtime->rootClip)) {
            const auto name = Core::SwfRuntime::GetDocumentClassName(*movie);
            if (!name || *name != u"C") std::abort();  // only C throws
        }
        runtime->Shutdown();
    }
    GcHeap::Instance().Collect(false);
    return 0;
}
