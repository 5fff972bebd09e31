#pragma once
// The movie's index of embedded fonts by name, boldness and italics, which text fields
// consult to find an embedded font. Names are held lower-cased and cut at their first NUL;
// the first font registered under a key keeps it.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/core/DefaultHash.h"
#include "base/core/Dictionary.h"

struct SwfFontNameKey {
    std::u16string name;  // lower-cased by SwfCaseMapping, no NUL
    bool bold = false;
    bool italic = false;

    bool operator==(const SwfFontNameKey&) const = default;

    // The key a font name registers or is looked up under: cut at the first NUL, then
    // lower-cased. An empty name result means the name cannot be registered.
    static SwfFontNameKey Make(std::u16string_view name, bool bold, bool italic);
};

struct SwfFontNameKeyHash {
    uint64_t operator()(const SwfFontNameKey& key) const noexcept {
        return HashUtf16(key.name) ^ (static_cast<uint64_t>(key.bold) << 1 | static_cast<uint64_t>(key.italic));
    }
};

using SwfFontNameIndex = Dictionary<SwfFontNameKey, uint16_t, SwfFontNameKeyHash>;
