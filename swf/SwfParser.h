#pragma once
// Turns the bytes of a SWF file into a movie: the file header and the decompression of
// the body, then the tag loop and the dispatch of each tag.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/core/HashSet.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/SwfBitReader.h"
#include "swf/SwfByteBlock.h"
#include "swf/SwfCharacter.h"
#include "swf/SwfHeader.h"
#include "swf/SwfMovie.h"
#include "swf/SwfTimeline.h"

class SwfParser {
public:
    // The whole file -> header and decompressed body. Throws SwfReadException for a bad
    // signature, a file too short for its form, an unreadable zlib payload, LZMA faults and
    // a body too short for the frame size, rate and count.
    static SwfHeaderResult ReadHeader(std::span<const uint8_t> bytes);

    // "SWF v10 Zlib 550x400px @24fps, 1 frame(s), 12345 bytes"
    static std::string DescribeHeader(const SwfHeader& header);

    // Fills frameBounds, frameRate, frameRateExact and frameCount from the start of body.
    static void ReadHeaderFields(SwfHeader& header, const SwfByteBlock& body);

    // The 'Z' form: body bytes decoded from the LZMA stream at offset 17. Sized by the
    // header's length field when it is believed, else by growing guesses.
    static std::vector<uint8_t> DecompressLzmaBody(std::span<const uint8_t> bytes, const SwfHeader& header);

    // ---- The tag stream (one parser per parse; not shared between threads) ----

    // An empty diagnostics reference gets a fresh SwfDiagnostics.
    explicit SwfParser(std::shared_ptr<SwfDiagnostics> diagnostics = nullptr);

    // The whole file -> the movie. Header, decompression and movie-header faults throw
    // SwfReadException; a failing tag is reported and the parse goes on.
    std::shared_ptr<SwfMovie> Parse(std::span<const uint8_t> input);

    // ReadTags, then marks a nested timeline (depth > 0) incomplete when its stream had
    // no End tag, also when an exception leaves the loop.
    void ReadTimeline(SwfBitReader& reader, SwfTimeline& timeline, int32_t depth);
    // The tag loop of the main timeline and of every sprite body. Contains every failure
    // of the standard exception types per tag; endSeen is set at an End tag.
    void ReadTags(SwfBitReader& reader, SwfTimeline& timeline, int32_t depth, bool& endSeen);
    // One tag: reader is the tag body's window. Code 0 never arrives here.
    void DispatchTag(int32_t code, SwfBitReader& reader, SwfTimeline& timeline, int32_t depth);
    // The tag handler while a block-capture scan records: only action blocks matter.
    void ScanTag(int32_t code, SwfBitReader& reader);

    // Lenient UTF-8 in ActionScript 3 movies, else decoded by SWF version.
    std::u16string ReadName(SwfBitReader& reader) const;
    // A window over the rest of the tag when reader runs on the movie's own body; false
    // otherwise (the caller then copies).
    bool TryShareBody(const SwfBitReader& reader, SwfBodySlice& slice) const;
    // Whether DoAction tags are dropped: the override when engaged, else in AS3 movies.
    bool SkipsDoAction() const;

    // Logs the tags that took most time and resets the process-wide totals.
    static void ReportTagTiming();
    // One UnsupportedTag warning per unhandled tag code, in order of first appearance.
    void ReportSkippedTags();

    std::shared_ptr<SwfDiagnostics> diagnostics;
    std::shared_ptr<SwfMovie> movie;
    int32_t version = 0;
    // Ids declared by ImportAssets/ImportAssets2 during this parse.
    HashSet<uint16_t> importedIds;
    // Engaged only by the lazy sprite parse, to skip DoAction exactly as at definition.
    std::optional<bool> skipDoActionOverride;
    // True while Parse reads the main tag stream: shape edge counts are deferred.
    bool deferShapeCounting = false;

private:
    void CountSkipped(int32_t code);
};
