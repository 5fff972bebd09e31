#pragma once
// Turns the bytes of a SWF file into a movie: the file header and the decompression of
// the body, then the tag loop and the dispatch of each tag.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/core/HashSet.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/SwfBitReader.h"
#include "swf/SwfByteBlock.h"
#include "swf/SwfCharacter.h"
#include "swf/SwfHeader.h"
#include "swf/SwfMovie.h"
#include "swf/SwfTimeline.h"
#include "swf/display/SwfPlaceCommand.h"
#include "swf/media/SwfSoundRecords.h"

class SwfFontCharacter;
struct SwfGlyph;
class SwfMorphShapeCharacter;
struct SwfShapeData;
struct SwfFillStyle;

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
    // of the standard exception types per tag except running out of memory; endSeen is
    // set at an End tag.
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

    // ---- Display-list tags (readers in swf/display/) and sprites (swf/sprite/) ----
    // The place-object readers with this parse's version, name rule and diagnostics.
    SwfPlaceContext PlaceContext() const;
    std::shared_ptr<SwfPlaceCommand> ReadPlaceObject(SwfBitReader& reader);
    std::shared_ptr<SwfPlaceCommand> ReadPlaceObject2(SwfBitReader& reader);
    // Kind 3 for PlaceObject3, 4 for PlaceObject4.
    std::shared_ptr<SwfPlaceCommand> ReadPlaceObject3(SwfBitReader& reader, uint8_t kind);
    void ReadPlaceFields(SwfBitReader& reader, SwfPlaceCommand& command, bool extended);
    SwfClipActionList ReadClipActions(SwfBitReader& reader, uint32_t& allEventFlags);
    SwfFilterList ReadFilterList(SwfBitReader& reader);

    // A DefineSprite at this depth or deeper keeps no frames: bounds the parse's
    // recursion whatever the file nests.
    static constexpr int32_t SpriteNestingLimit = 16;
    // Code 39. Registers the sprite; parses its body now unless the body holds only
    // plain timeline tags, in which case the sprite parses itself on first use.
    void DefineSprite(SwfBitReader& reader, int32_t depth);
    // A sprite body, now: the tag loop at depth + 1, then at least one frame and the
    // frame-count check. During a block-capture scan only the tag loop runs.
    void ParseSpriteBody(SwfBitReader& reader, SwfTimeline& timeline, uint16_t spriteId,
                         int32_t declaredFrameCount, int32_t depth);

    // ---- Shapes (swf/shape/): decoded on first use ----
    // DefineShape 1-4 (shape version 1-4). Registers a shape that decodes its body on
    // first use; its edge count is queued while deferShapeCounting is set, else made now
    // (a body that cannot be counted then throws SwfReadException and is not registered).
    void DefineShape(SwfBitReader& reader, uint32_t shapeVersion, int32_t tagCode);
    // Counts every queued shape body, on helper threads when 64 or more are queued and
    // helper cores are on. A body that cannot be counted gets one warning and its
    // character leaves the dictionary (unless a later definition took the id). Never
    // throws for bad bodies.
    void CountShapeEdges();

    // ---- Media records (swf/media/): stored encoded, never decoded here ----
    // DefineBits (format 0), DefineBitsJPEG2 (1), DefineBitsJPEG3 (2, alpha offset) and
    // DefineBitsJPEG4 (2, alpha offset and deblocking).
    void DefineBitsJpeg(SwfBitReader& reader, int32_t format, bool hasAlphaOffset, bool hasDeblocking);
    // DefineBitsLossless, DefineBitsLossless2 (hasAlpha).
    void DefineBitsLossless(SwfBitReader& reader, bool hasAlpha);
    void DefineSound(SwfBitReader& reader);
    // SoundStreamHead and SoundStreamHead2; the caller decides where the header goes.
    std::shared_ptr<SwfSoundStreamHeader> ReadSoundStreamHead(SwfBitReader& reader);
    // StartSound (a sound id) or StartSound2 (a class name); appended to the current frame.
    void StartSound(SwfBitReader& reader, SwfTimeline& timeline, bool isStartSound2);
    // One SOUNDINFO (also read by DefineButtonSound).
    static std::shared_ptr<SwfSoundInfo> ReadSoundInfo(SwfBitReader& reader);
    void DefineVideoStream(SwfBitReader& reader);
    // Dropped unless a video character holds the stream id.
    void VideoFrame(SwfBitReader& reader);

    // ---- Buttons (swf/button/) and morph shapes (swf/morph/) ----
    void DefineButton(SwfBitReader& reader);
    void DefineButton2(SwfBitReader& reader);
    // BUTTONRECORDs up to the 0 byte or the end of the tag; isButton2 adds the colour
    // transform, filters and blend mode.
    void ReadButtonRecords(SwfBitReader& reader, SwfButtonCharacter& button, bool isButton2);
    // A truncated transform is a Parser warning; the transforms before it stay.
    void DefineButtonCxform(SwfBitReader& reader);
    void DefineButtonSound(SwfBitReader& reader);
    // DefineMorphShape, or DefineMorphShape2 (isMorph2: edge bounds, LINESTYLE2 fields).
    void DefineMorphShape(SwfBitReader& reader, bool isMorph2);
    // MORPHFILLSTYLEARRAY: start styles into start, end styles into end and endFillStyles.
    static void ReadMorphFillStyles(SwfBitReader& reader, SwfMorphShapeCharacter& character, SwfShapeData& start,
                                    SwfShapeData& end);
    // MORPHLINESTYLEARRAY (MORPHLINESTYLE2 with isMorph2), paired the same way.
    static void ReadMorphLineStyles(SwfBitReader& reader, SwfMorphShapeCharacter& character, SwfShapeData& start,
                                    SwfShapeData& end, bool isMorph2);
    // One MORPHFILLSTYLE as its (start, end) pair; the caller decides which tables get it.
    static std::pair<std::shared_ptr<SwfFillStyle>, std::shared_ptr<SwfFillStyle>> ReadMorphFillStyle(
        SwfBitReader& reader);

    // ---- Fonts (swf/font/) and text (swf/text/) ----
    void DefineFont(SwfBitReader& reader);
    // DefineFont2, or DefineFont3 (isFont3: 20480 units per EM, non-zero winding glyphs).
    void DefineFont2(SwfBitReader& reader, bool isFont3);
    // Keeps the CFF data encoded and warns that a device font renders it.
    void DefineFont4(SwfBitReader& reader);
    // DefineFontInfo, DefineFontInfo2 (isFontInfo2: a language byte follows the flags).
    void DefineFontInfo(SwfBitReader& reader, bool isFontInfo2);
    void DefineFontName(SwfBitReader& reader);
    // One glyph outline at the reader's position.
    static std::shared_ptr<SwfGlyph> ReadGlyph(SwfBitReader& reader, bool isFont3);
    // KerningCount and the records that fit; a count of 0 leaves the table as it is.
    static void ReadKerningTable(SwfBitReader& reader, SwfFontCharacter& font, bool wideCodes);
    // Adds the font under (name, lookupBold, lookupItalic) unless the key is taken.
    void RegisterFontName(const SwfFontCharacter& font, std::u16string_view name);
    // DefineText, DefineText2 (isText2: colours carry alpha).
    void DefineText(SwfBitReader& reader, bool isText2);
    void CsmTextSettings(SwfBitReader& reader);
    void DefineEditText(SwfBitReader& reader);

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
    // Shape bodies whose edge count waits for CountShapeEdges.
    std::vector<SwfPendingShape> pendingShapes;
    // True while Parse reads the main tag stream: shape edge counts are deferred.
    bool deferShapeCounting = false;

private:
    void CountSkipped(int32_t code);
};
