// A movie of any bytes gets its AS3 machine set up: the version rule, frame one's ABC,
// the document class and frame one's events run without a crash, every later frame's ABC
// loads once, and the hooks answer from whatever the movie holds.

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
#include "swf/SwfHeader.h"
#include "swf/SwfMovie.h"

namespace {

// Stands in for the byte-code reader: a block's first byte picks what it defines.
void ReadBlock(Avm2Runtime& machine, const Avm2Runtime::RegisteredAbc& block) {
    const uint8_t first = block.bytes->front();
    machine.QueueScriptInitializer([&machine, first] {
        Avm2Class* base = machine.FindClass(first & 1 ? u"flash.display::MovieClip" : u"Object");
        Avm2Class* defined = Avm2Class::New(first & 2 ? u"Main" : u"Other", base);
        if (first & 4)
            defined->constructor = [](Avm2Object*, std::span<const Avm2Value>) {
                throw Avm2Exception(Avm2Value::FromString(u"thrown"), "thrown");
            };
        machine.DefineClass(defined);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::shared_ptr<SwfMovie> movie = ParseFuzzMovie(data, size);
    if (!movie || !movie->header) return 0;

    auto diagnostics = std::make_shared<SwfDiagnostics>();
    diagnostics->verbosity = 0;
    Avm2Runtime::abcReader = ReadBlock;
    {
        GcRoot<Core::SwfRuntime> runtime(
            GcNew<Core::SwfRuntime>(diagnostics, std::make_shared<Avm2ExecutionOptions>()));
        runtime->playerVersion = size > 0 && (data[0] & 1) ? 11 : 32;
        runtime->Load(movie);
        if (!runtime->avm2) runtime->SetupAvm2();
        Avm2Runtime& machine = *runtime->avm2;

        const bool mochi = Core::SwfRuntime::AbcBlocksContainBoth(*movie, "mochicrypt", "parse_vsn");
        const bool lowered = machine.playerMajorVersion == 11 && machine.playerMinorVersion == 9;
        if (lowered != (mochi && runtime->playerVersion >= 12)) std::abort();

        size_t blocks = 0;
        for (const auto& block : movie->abcBlocks) blocks += block && block->abcBytes && !block->abcBytes->empty();
        runtime->OnRootFrameReached(movie->header->frameCount + 2);
        runtime->OnRootFrameReached(1);
        // Blocks of frames past the last one never load; none loads twice.
        if (machine.registeredAbc.size() > blocks) std::abort();

        for (const SwfSymbolClassEntry& entry : movie->symbolClasses) {
            const uint16_t id = machine.hooks.findSymbolId(entry.className);
            if (!entry.className.empty() && id == 0 && entry.id != 0) {
                // An earlier entry of the same name may carry id 0.
                bool earlierZero = false;
                for (const SwfSymbolClassEntry& other : movie->symbolClasses) {
                    if (&other == &entry) break;
                    earlierZero = earlierZero || (other.className == entry.className && other.id == 0);
                }
                if (!earlierZero) std::abort();
            }
        }
        const uint64_t stamp = machine.hooks.getLibraryStamp();
        if (machine.hooks.getLibraryStamp() != stamp) std::abort();

        const auto rebuilt = machine.hooks.getRootMovieBytes();
        if (!rebuilt || rebuilt->size() < 8) std::abort();
        runtime->WantsAvm2ContextMenuEvent(runtime->rootClip);
        runtime->Shutdown();
    }
    Avm2Runtime::abcReader = nullptr;
    GcHeap::Instance().Collect(false);
    return 0;
}
