#pragma once
// The parsed movie: what the SWF reader hands to the rest of the player. SwfParser::Parse
// builds it; afterwards it is shared and read-only. The only later writes are the lazy
// decodes inside characters (under each character's mutex) and identityDigest, which the
// main thread computes on first request.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/core/Dictionary.h"
#include "swf/SwfByteBlock.h"
#include "swf/SwfCharacter.h"
#include "swf/SwfHeader.h"
#include "swf/SwfTimeline.h"
#include "swf/font/SwfFontNameIndex.h"

struct SwfSoundStreamHeader;

// DoAbc / DoAbcDefine.
struct SwfAbcBlock {
    std::u16string abcName;  // empty for DoAbcDefine
    bool lazyInitialize = false;
    SwfByteBlock abcBytes;
    int32_t frameIndex = 0;
};

struct SwfImportedAsset {
    uint16_t assetId = 0;
    std::u16string assetName;
};

// ImportAssets / ImportAssets2.
struct SwfImportBlock {
    std::u16string url;
    bool isImportAssets2 = false;
    // How many init-action blocks the movie held when the tag was read.
    int32_t initActionCount = 0;
    std::vector<std::shared_ptr<SwfImportedAsset>> assets;
};

struct SwfSymbolClassEntry {
    int32_t frameIndex = 0;
    uint16_t id = 0;
    std::u16string className;
};

// Incremented for every non-empty SymbolClass entry read, by any parse on any thread; the
// runtime compares it with a value it remembered before repeating some per-frame work.
inline std::atomic<int64_t> SymbolClassGeneration{0};

class SwfMovie {
public:
    SwfMovie();

    SwfByteBlock body;  // every byte after the 8-byte file header, decompressed
    std::shared_ptr<const SwfHeader> header;
    Dictionary<uint16_t, std::shared_ptr<SwfCharacter>> characters;
    // Main-timeline frame index at which an id was first defined.
    Dictionary<uint16_t, int32_t> characterFrames;
    std::shared_ptr<SwfTimeline> mainTimeline;
    std::array<uint8_t, 4> backgroundColor{0xFF, 0xFF, 0xFF, 0xFF};  // R, G, B, A
    bool hasBackgroundColor = false;
    SwfByteBlock jpegTables;
    Dictionary<std::u16string, uint16_t> exportIds;
    Dictionary<std::u16string, int32_t> exportFrames;
    Dictionary<uint16_t, std::u16string> exportNames;
    Dictionary<std::u16string, uint16_t> exportIdsFolded;
    Dictionary<std::u16string, uint16_t> classIds;
    Dictionary<uint16_t, std::u16string> classNames;
    std::optional<std::u16string> documentClass;
    std::vector<std::shared_ptr<SwfAbcBlock>> abcBlocks;
    std::vector<SwfSymbolClassEntry> symbolClasses;
    Dictionary<uint16_t, std::vector<SwfByteBlock>> initActionsBySprite;
    std::vector<std::shared_ptr<SwfInitActionBlock>> initActions;
    std::vector<std::shared_ptr<SwfImportBlock>> imports;
    Dictionary<uint16_t, std::u16string> characterNames;
    // (lower-cased font name, bold, italic) -> font id; the first font registered keeps a key.
    SwfFontNameIndex fontNameIndex;
    bool isActionScript3 = false;
    bool useNetwork = false;
    bool useDirectBlit = false;
    bool useGpu = false;
    std::optional<std::u16string> metadata;
    std::shared_ptr<SwfSoundStreamHeader> mainSoundStreamHead;
    uint32_t maxRecursionDepth = 256;
    uint32_t scriptTimeoutSeconds = 15;
    bool isProtected = false;
    std::optional<std::u16string> protectPasswordHash;
    std::optional<std::u16string> debuggerPasswordHash;
    SwfByteBlock telemetryPasswordHash;
    SwfByteBlock debugId;
    std::vector<SwfByteBlock> embeddedMovies;
    std::vector<SwfByteBlock> embeddedBlobs;
    // Tag code -> count of unhandled tags, in order of first appearance.
    Dictionary<int32_t, int32_t> skippedTagCounts;
    std::vector<uint8_t> identityDigest;

    struct Identity {
        std::vector<uint8_t> digest;
        uint32_t length = 0;
    };

    // Registers a character under its id, replacing an earlier definition; id 0 is
    // dropped except for video.
    void AddCharacter(const std::shared_ptr<SwfCharacter>& character);
    // Empty when the id has no character.
    std::shared_ptr<SwfCharacter> GetCharacter(uint16_t id) const;
    // Exact name first, then the first export in insertion order whose name matches
    // ignoring ASCII case. A name that matches but whose id has no character gives false
    // with id set; no match gives false, id 0.
    bool FindExportedCharacter(const std::u16string& exportName, uint16_t& id,
                               std::shared_ptr<SwfCharacter>& character) const;
    // Fast fingerprint of body (0 when there is none), for file names of learned data.
    uint64_t ContentHash() const;
    // SHA-256 of the movie as an uncompressed file, and that file's length; the same
    // whatever compression the file came in. Computed once, main thread only.
    Identity ComputeIdentity();
};
