#pragma once
// Display-list records of a frame: every PlaceObject form, RemoveObject, RemoveObject2 and
// SetTabIndex become one SwfPlaceCommand, replayed by the movie clip when it enters the
// frame. PlaceObject2 and later may carry clip actions (the AVM1 onClipEvent handlers).
// Records are read-only once the movie is parsed.
//
// The readers are static operations over the tag's reader window; the tag dispatch calls
// them with the parse's version, script flavour and diagnostics (SwfPlaceContext) and
// appends the result to the current frame.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "swf/SwfBitReader.h"
#include "swf/SwfByteBlock.h"
#include "swf/SwfGeometry.h"
#include "swf/display/SwfFilter.h"

class SwfDiagnostics;

// CLIPEVENTFLAGS read as a little-endian integer: 16 bits up to SWF version 5, 32 after.
struct SwfClipEventFlags {
    static constexpr uint32_t Load = 1u << 0;
    static constexpr uint32_t EnterFrame = 1u << 1;
    static constexpr uint32_t Unload = 1u << 2;
    static constexpr uint32_t MouseMove = 1u << 3;
    static constexpr uint32_t MouseDown = 1u << 4;
    static constexpr uint32_t MouseUp = 1u << 5;
    static constexpr uint32_t KeyDown = 1u << 6;
    static constexpr uint32_t KeyUp = 1u << 7;
    static constexpr uint32_t Data = 1u << 8;
    static constexpr uint32_t Initialize = 1u << 9;
    static constexpr uint32_t Press = 1u << 10;
    static constexpr uint32_t Release = 1u << 11;
    static constexpr uint32_t ReleaseOutside = 1u << 12;
    static constexpr uint32_t RollOver = 1u << 13;
    static constexpr uint32_t RollOut = 1u << 14;
    static constexpr uint32_t DragOver = 1u << 15;
    static constexpr uint32_t DragOut = 1u << 16;
    static constexpr uint32_t KeyPress = 1u << 17;
    static constexpr uint32_t Construct = 1u << 18;
};

// One onClipEvent handler of a placement.
struct SwfClipActionRecord {
    // The record's flags as read.
    uint32_t eventFlags = 0;
    // eventFlags AND the placement's AllEventFlags.
    uint32_t activeFlags = 0;
    // Only for keyPress handlers.
    uint8_t keyCode = 0;
    // Null when the record holds no action bytes.
    SwfByteBlock actions;
};

using SwfClipActionList = std::vector<std::shared_ptr<SwfClipActionRecord>>;

struct SwfPlaceCommand {
    enum Kind : uint8_t {
        KindOther = 0,  // remove and tab-index commands
        KindPlaceObject = 1,
        KindPlaceObject2 = 2,
        KindPlaceObject3 = 3,
        KindPlaceObject4 = 4,
    };

    // The parts most commands never have. Created only when a member gets a value other
    // than its default (PlaceObject4 data excepted), so most commands carry none.
    struct Extension {
        std::u16string placeName;
        std::u16string placeClassName;
        SwfClipActionList clipActions;
        SwfFilterList filters;
        // The bytes after the PlaceObject4 fields; set (possibly empty) for every PlaceObject4.
        SwfByteBlock placeObject4Data;
        uint32_t allEventFlags = 0;
        uint32_t tabIndex = 0;
        std::array<uint8_t, 4> opaqueBackground{};  // R, G, B, A as read
    };

    int32_t depth = 0;
    uint32_t clipDepth = 0;
    uint16_t characterId = 0;
    uint16_t ratio = 0;
    uint8_t kind = KindOther;
    uint8_t blendMode = 0;

    // Flag byte 1 (bit 0 first).
    bool isRemove : 1 = false;
    bool hasCharacter : 1 = false;
    bool isMove : 1 = false;
    bool hasMatrix : 1 = false;
    bool hasColorTransform : 1 = false;
    bool hasRatio : 1 = false;
    bool hasName : 1 = false;
    bool hasClipDepth : 1 = false;
    // Flag byte 2.
    bool hasClipActions : 1 = false;
    bool setsTabIndex : 1 = false;
    bool hasImage : 1 = false;
    bool hasFilterList : 1 = false;
    bool hasBlendMode : 1 = false;
    bool hasCacheAsBitmap : 1 = false;
    bool cacheAsBitmap : 1 = false;
    bool hasVisible : 1 = false;
    // Flag byte 3.
    bool visible : 1 = true;
    bool hasBackgroundColor : 1 = false;
    bool hasClassName : 1 = false;

    SwfMatrix matrix;
    // Null means identity, also when hasColorTransform is set.
    std::unique_ptr<SwfColorTransform> colorTransform;
    // Null means every extension member has its default.
    std::unique_ptr<Extension> extension;
    // The reset form of a fresh placement, built on first request by the display list;
    // the only member written after parsing (main thread, once).
    std::shared_ptr<SwfPlaceCommand> resetCommand;

    Extension& EnsureExtension();
    // The extension, or a shared all-default one when there is none.
    const Extension& ExtensionOrDefault() const;

    // An identity transform (multipliers 1, offsets 0) drops any stored one instead.
    void SetColorTransform(const SwfColorTransform& transform);
    // An empty list with flags 0 creates no extension.
    void SetClipActions(SwfClipActionList&& list, uint32_t allEventFlags);
    // An empty list creates no extension.
    void SetFilters(SwfFilterList&& list);
};

// What the place-object readers need of the parse.
struct SwfPlaceContext {
    // The SWF version: 16-bit clip-event flags up to 5; legacy string decoding below 6.
    int32_t version = 10;
    // Names are lenient UTF-8 in ActionScript 3 movies, else decoded by version.
    bool isActionScript3 = false;
    // Receives the clip-action warnings (category Parser); may be null.
    SwfDiagnostics* diagnostics = nullptr;
};

// The readers of the display-list tags. Each reads from the reader's position (the start
// of the tag body) and throws SwfReadException for a flag byte, depth, fixed field or
// filter list cut off or malformed by the end of the window; a command that throws is not
// to be appended.
class SwfPlaceReader {
public:
    // PlaceObject (4).
    static std::shared_ptr<SwfPlaceCommand> ReadPlaceObject(SwfBitReader& reader);
    // PlaceObject2 (26).
    static std::shared_ptr<SwfPlaceCommand> ReadPlaceObject2(SwfBitReader& reader, const SwfPlaceContext& context);
    // PlaceObject3 (70) with kind 3, PlaceObject4 (94) with kind 4.
    static std::shared_ptr<SwfPlaceCommand> ReadPlaceObject3(SwfBitReader& reader, uint8_t kind,
                                                             const SwfPlaceContext& context);
    // The fields after the depth shared by PlaceObject2 and later; extended for kinds 3 and 4.
    static void ReadPlaceFields(SwfBitReader& reader, SwfPlaceCommand& command, bool extended,
                                const SwfPlaceContext& context);
    // CLIPACTIONS. A missing terminator ends the list quietly, a truncated record with a
    // warning; the records read before either stay.
    static SwfClipActionList ReadClipActions(SwfBitReader& reader, uint32_t& allEventFlags,
                                             const SwfPlaceContext& context);

    // RemoveObject (5), RemoveObject2 (28), SetTabIndex (66).
    static std::shared_ptr<SwfPlaceCommand> ReadRemoveObject(SwfBitReader& reader);
    static std::shared_ptr<SwfPlaceCommand> ReadRemoveObject2(SwfBitReader& reader);
    static std::shared_ptr<SwfPlaceCommand> ReadSetTabIndex(SwfBitReader& reader);

    // Any of the seven codes above; null for any other code.
    static std::shared_ptr<SwfPlaceCommand> ReadDisplayListTag(int32_t code, SwfBitReader& reader,
                                                               const SwfPlaceContext& context);
};
