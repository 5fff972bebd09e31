#pragma once
// The character records of a movie: what every character-defining tag is read into and
// registered under its id (SwfMovie::AddCharacter). Consumers tell the kinds apart by
// dynamic type. Records are created in one allocation with their shared count
// (std::make_shared), filled while the tag loop runs, and read-only afterwards except for
// the lazily decoded parts of shapes and sprites, written once under the character's
// own mutex.
//
// Rules every character reader follows:
// - the id is the first field, an aligned uint16;
// - values are little-endian through SwfBitReader; strings are decoded by SWF version
//   unless the reader names SwfParser::ReadName;
// - a reader that changes an existing character uses it only when its dynamic type is the
//   expected class, and otherwise changes nothing;
// - a SwfReadException ends the tag; a record not yet registered is lost, changes made to
//   a registered one stay.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "swf/SwfByteBlock.h"
#include "swf/SwfGeometry.h"

class SwfCharacter {
public:
    explicit SwfCharacter(uint16_t characterId = 0) : id(characterId) {}
    virtual ~SwfCharacter() = default;

    uint16_t id = 0;
    std::optional<std::u16string> exportName;  // ExportAssets
    std::optional<std::u16string> className;   // SymbolClass
    std::optional<std::u16string> name;        // NameCharacter
};

// A zero-copy view into a movie's decompressed body.
struct SwfBodySlice {
    SwfByteBlock buffer;
    int32_t offset = 0;
    int32_t length = 0;

    bool IsEmpty() const noexcept { return length == 0; }
    const uint8_t* Data() const noexcept { return buffer ? buffer->data() + offset : nullptr; }
    // A new block of the slice's bytes; null without a buffer, or when the slice does not
    // lie inside it.
    SwfByteBlock Copy() const {
        if (!buffer || offset < 0 || length < 0 || static_cast<int64_t>(offset) + length > static_cast<int64_t>(buffer->size()))
            return nullptr;
        return std::make_shared<const std::vector<uint8_t>>(buffer->begin() + offset, buffer->begin() + offset + length);
    }
};

// DefineBinaryData: exactly one of dataSlice (over the movie's own body) and data (a copy)
// holds the bytes.
class SwfBinaryDataCharacter : public SwfCharacter {
public:
    using SwfCharacter::SwfCharacter;

    SwfByteBlock data;
    SwfBodySlice dataSlice;

    // The bytes, wherever they are held.
    const uint8_t* Bytes() const noexcept;
    int32_t ByteCount() const noexcept;
};

// ---- Members of the family that the movie-level tags touch ----
// Their readers (shapes, sprites, buttons, video) and the rest of their members come
// with those readers; what is here is what registration and DefineScalingGrid rely on.

// Shapes: DefineShape 1-4, decoded on first use.
#include "swf/shape/SwfShapeCharacter.h"

// Sprites: DefineSprite and its lazily parsed timeline.
#include "swf/sprite/SwfSpriteCharacter.h"

// Buttons: DefineButton, DefineButton2 and the tags that complete them.
#include "swf/button/SwfButtonCharacter.h"

// Video streams: the one kind registered even under id 0.
#include "swf/media/SwfVideoCharacter.h"
