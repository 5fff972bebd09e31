// Reads one display-list tag body. Input byte 0 picks the tag code, byte 1 the SWF version
// (low 6 bits), the script flavour (bit 6) and whether warnings have a sink (bit 7); the
// rest is the body. The window ends where the buffer ends, so a read past it is a sanitizer
// fault. Besides the sanitizers, it checks that only SwfReadException escapes and that the
// record holds what the reader promises.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/SwfBitReader.h"
#include "swf/SwfTags.h"
#include "swf/display/SwfPlaceCommand.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

constexpr int32_t kCodes[] = {
    SwfTags::PlaceObject,  SwfTags::PlaceObject2,  SwfTags::PlaceObject3, SwfTags::PlaceObject4,
    SwfTags::RemoveObject, SwfTags::RemoveObject2, SwfTags::SetTabIndex,
};

void CheckCommand(const SwfPlaceCommand& command, int32_t code, const SwfBitReader& reader) {
    if (code == SwfTags::PlaceObject4) {
        Check(command.extension && command.extension->placeObject4Data);
        Check(reader.Remaining() == 0);
    }
    if (command.colorTransform) Check(!(*command.colorTransform == SwfColorTransform{}));
    if (!command.extension) return;
    for (const auto& record : command.extension->clipActions) {
        Check(record != nullptr);
        Check((record->activeFlags & ~record->eventFlags) == 0);
        Check((record->activeFlags & ~command.extension->allEventFlags) == 0);
        Check(!record->actions || !record->actions->empty());
    }
    for (const auto& filter : command.extension->filters) {
        Check(filter != nullptr && filter->filterId <= SwfFilter::LastFileId);
        Check(filter->matrix.size() <= static_cast<size_t>(SwfFilter::MaxKernelValues));
        Check(filter->gradientStops.size() <= 255);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int32_t code = kCodes[data[0] % std::size(kCodes)];
    SwfPlaceContext context;
    context.version = data[1] & 0x3F;
    context.isActionScript3 = (data[1] & 0x40) != 0;
    SwfDiagnostics diagnostics;
    diagnostics.verbosity = 0;
    if ((data[1] & 0x80) == 0) context.diagnostics = &diagnostics;

    // The two selector bytes stay in the buffer before the window.
    auto buffer = std::make_shared<std::vector<uint8_t>>(data, data + size);
    SwfBitReader reader(SwfByteBlock(buffer), 2, static_cast<int64_t>(size) - 2);

    try {
        auto command = SwfPlaceReader::ReadDisplayListTag(code, reader, context);
        Check(command != nullptr);
        CheckCommand(*command, code, reader);
    } catch (const SwfReadException&) {
        // malformed input: the expected failure
    }
    Check(reader.Position() >= reader.WindowStart() && reader.Position() <= reader.WindowEnd());
    return 0;
}
