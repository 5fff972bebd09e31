#pragma once
// SWF fixtures for tests: tag streams (main timeline and sprite bodies) and whole
// files in the plain, zlib and LZMA forms. Every convenience writes the well-formed
// record; malformed fixtures come from the explicit overrides (tag lengths that lie,
// forced long headers, raw bytes, file-level length fields, truncation, trailing junk).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/swfwriter/BitWriter.h"

namespace TestSwf {

namespace TagCode {
inline constexpr uint16_t End = 0;
inline constexpr uint16_t ShowFrame = 1;
inline constexpr uint16_t DefineShape = 2;
inline constexpr uint16_t PlaceObject = 4;
inline constexpr uint16_t RemoveObject = 5;
inline constexpr uint16_t DefineBits = 6;
inline constexpr uint16_t DefineButton = 7;
inline constexpr uint16_t JpegTables = 8;
inline constexpr uint16_t SetBackgroundColor = 9;
inline constexpr uint16_t DefineFont = 10;
inline constexpr uint16_t DefineText = 11;
inline constexpr uint16_t DoAction = 12;
inline constexpr uint16_t DefineSound = 14;
inline constexpr uint16_t StartSound = 15;
inline constexpr uint16_t SoundStreamHead = 18;
inline constexpr uint16_t SoundStreamBlock = 19;
inline constexpr uint16_t DefineBitsLossless = 20;
inline constexpr uint16_t DefineBitsJpeg2 = 21;
inline constexpr uint16_t DefineShape2 = 22;
inline constexpr uint16_t Protect = 24;
inline constexpr uint16_t PlaceObject2 = 26;
inline constexpr uint16_t RemoveObject2 = 28;
inline constexpr uint16_t DefineShape3 = 32;
inline constexpr uint16_t DefineText2 = 33;
inline constexpr uint16_t DefineButton2 = 34;
inline constexpr uint16_t DefineBitsJpeg3 = 35;
inline constexpr uint16_t DefineBitsLossless2 = 36;
inline constexpr uint16_t DefineEditText = 37;
inline constexpr uint16_t DefineSprite = 39;
inline constexpr uint16_t FrameLabel = 43;
inline constexpr uint16_t SoundStreamHead2 = 45;
inline constexpr uint16_t DefineMorphShape = 46;
inline constexpr uint16_t DefineFont2 = 48;
inline constexpr uint16_t ExportAssets = 56;
inline constexpr uint16_t ImportAssets = 57;
inline constexpr uint16_t EnableDebugger = 58;
inline constexpr uint16_t DoInitAction = 59;
inline constexpr uint16_t DefineVideoStream = 60;
inline constexpr uint16_t VideoFrame = 61;
inline constexpr uint16_t ScriptLimits = 65;
inline constexpr uint16_t SetTabIndex = 66;
inline constexpr uint16_t FileAttributes = 69;
inline constexpr uint16_t PlaceObject3 = 70;
inline constexpr uint16_t ImportAssets2 = 71;
inline constexpr uint16_t DoAbcDefine = 72;
inline constexpr uint16_t DefineFont3 = 75;
inline constexpr uint16_t SymbolClass = 76;
inline constexpr uint16_t Metadata = 77;
inline constexpr uint16_t DefineScalingGrid = 78;
inline constexpr uint16_t DoAbc = 82;
inline constexpr uint16_t DefineShape4 = 83;
inline constexpr uint16_t SceneAndFrameLabelData = 86;
inline constexpr uint16_t DefineBinaryData = 87;
inline constexpr uint16_t PlaceObject4 = 94;
}  // namespace TagCode

// FileAttributes flag bits.
namespace FileAttributeFlags {
inline constexpr uint32_t UseNetwork = 0x01;
inline constexpr uint32_t ActionScript3 = 0x08;
inline constexpr uint32_t HasMetadata = 0x10;
inline constexpr uint32_t UseGpu = 0x20;
inline constexpr uint32_t UseDirectBlit = 0x40;
}  // namespace FileAttributeFlags

struct TagOptions {
    // Write the 6-byte header even when the body would fit the short form.
    bool forceLong = false;
    // Length written into the header instead of the body size (the body is still
    // written whole). A value of 63 or more forces the long form.
    std::optional<uint32_t> declaredLength{};
};

struct Rgba {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;
};

// (id, name) pair of SymbolClass and ExportAssets.
struct Symbol {
    uint16_t id = 0;
    std::string name{};
};

// PlaceObject2 fields; a field that is not engaged is left out with its flag clear.
struct Place {
    uint16_t depth = 1;
    bool move = false;
    std::optional<uint16_t> characterId{};
    std::optional<Matrix> matrix{};
    std::optional<ColorTransform> colorTransform{};
    std::optional<uint16_t> ratio{};
    std::optional<std::string> name{};
    std::optional<uint16_t> clipDepth{};
};

// A sequence of tag records. Nothing is added implicitly: a stream without End()
// has no End tag, which is how unterminated sprite bodies are made.
class TagStream {
public:
    // Record header alone: short form (code << 6 | length) when the length is below 63
    // and the long form is not forced, else 0x3F marker then a uint32 length.
    static std::vector<uint8_t> TagHeader(uint16_t code, uint32_t length, bool forceLong = false);

    TagStream& Add(uint16_t code, std::span<const uint8_t> body = {}, const TagOptions& options = {});
    // Bytes appended as they are: cut record headers, junk between tags.
    TagStream& AddRaw(std::span<const uint8_t> bytes);

    TagStream& End() { return Add(TagCode::End); }
    TagStream& ShowFrame();
    TagStream& SetBackgroundColor(uint8_t r, uint8_t g, uint8_t b);
    TagStream& FileAttributes(uint32_t flags);
    // anchor adds the named-anchor byte (1).
    TagStream& FrameLabel(std::string_view name, bool anchor = false);
    // The body's bytes follow the id and frame count as they are, End tag or not.
    // Without a frame count, the body's ShowFrame tags are counted.
    TagStream& DefineSprite(uint16_t id, const TagStream& body, std::optional<uint16_t> frameCount = {});
    TagStream& DefineBinaryData(uint16_t id, std::span<const uint8_t> data);
    TagStream& SymbolClass(const std::vector<Symbol>& symbols);
    TagStream& ExportAssets(const std::vector<Symbol>& symbols);
    // A shape of one solid-filled rectangle over bounds: a move to (xMin, yMin), then
    // four straight edges clockwise (right, down, left, up) with the fill as FillStyle1
    // and no line style. shapeVersion 1..3 picks DefineShape,
    // DefineShape2 or DefineShape3 (the last writes the colour with alpha).
    TagStream& DefineShape(uint16_t id, const Rect& bounds, Rgba fill, int shapeVersion = 1);
    // Raw action bytes; the caller includes the closing 0 action when it wants one.
    TagStream& DoAction(std::span<const uint8_t> actions);
    TagStream& DoInitAction(uint16_t spriteId, std::span<const uint8_t> actions);
    TagStream& PlaceObject2(const Place& place);
    TagStream& RemoveObject2(uint16_t depth);

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    int ShowFrameCount() const { return showFrames_; }

private:
    std::vector<uint8_t> bytes_;
    int showFrames_ = 0;
};

enum class Compression { None, Zlib, Lzma };

struct OutputOptions {
    Compression compression = Compression::None;
    // Written in place of "FWS"/"CWS"/"ZWS"; the body still follows the chosen form.
    std::optional<std::array<char, 3>> signature{};
    // File length field in place of 8 + body size.
    std::optional<uint32_t> declaredLength{};
    // 'Z' only: compressed length field in place of the stream size.
    std::optional<uint32_t> lzmaCompressedLength{};
    // 'Z' only: end the LZMA stream with the end-of-payload marker.
    bool lzmaEndMarker = true;
    int zlibLevel = 6;
    // The finished file is cut to this many bytes (when shorter than the file).
    std::optional<size_t> truncateTo{};
    // Appended after everything else (and after truncation).
    std::vector<uint8_t> trailing{};
};

class SwfBuilder {
public:
    SwfBuilder& Version(uint8_t version);
    // Stage rectangle in twips.
    SwfBuilder& FrameSize(const Rect& twips);
    SwfBuilder& FrameSizePixels(int32_t width, int32_t height);
    // Rounded to 8.8 fixed point.
    SwfBuilder& FrameRate(double fps);
    // The 8.8 value as stored: fraction in the low byte, integer part in the high byte.
    SwfBuilder& FrameRateRaw(uint16_t fixed8);
    // Without this, the frame count is the number of top-level ShowFrame tags.
    SwfBuilder& FrameCount(uint16_t count);

    TagStream& Tags() { return tags_; }
    const TagStream& Tags() const { return tags_; }

    uint8_t GetVersion() const { return version_; }
    // The uncompressed body: stage RECT, frame rate, frame count, tag stream.
    std::vector<uint8_t> Body() const;
    std::vector<uint8_t> Build(const OutputOptions& options = {}) const;

    // A file around any body bytes (including ones too short to hold a movie header).
    static std::vector<uint8_t> Wrap(std::span<const uint8_t> body, uint8_t version, const OutputOptions& options = {});

private:
    uint8_t version_ = 10;
    Rect frameSize_{0, 550 * 20, 0, 400 * 20};
    uint16_t frameRate_ = 24 << 8;
    std::optional<uint16_t> frameCount_{};
    TagStream tags_;
};

}  // namespace TestSwf
