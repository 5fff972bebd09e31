#include "tests/support/swfwriter/SwfBuilder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "tests/support/swfwriter/Compress.h"

namespace TestSwf {

namespace {

// Short-form lengths stop at 62: 63 in the low six bits announces the long form.
constexpr uint32_t kLongFormMarker = 0x3F;

void Append(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::span<const uint8_t> AsBytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// One straight edge along an axis; the field width is at least 2 because the record
// stores width - 2 in four bits.
void WriteAxisEdge(BitWriter& w, bool vertical, int32_t delta) {
    int bits = std::max(2, BitWriter::SignedBits(delta));
    if (bits - 2 > 15) throw std::logic_error("DefineShape: edge of " + std::to_string(delta) + " twips is too long");
    w.WriteUB(1, 1);  // edge record
    w.WriteUB(1, 1);  // straight
    w.WriteUB(static_cast<uint32_t>(bits - 2), 4);
    w.WriteUB(0, 1);  // not a general line
    w.WriteBit(vertical);
    w.WriteSB(delta, bits);
}

void WriteSymbols(BitWriter& w, const std::vector<Symbol>& symbols) {
    w.WriteU16(static_cast<uint16_t>(symbols.size()));
    for (const Symbol& s : symbols) {
        w.WriteU16(s.id);
        w.WriteString(s.name);
    }
}

}  // namespace

std::vector<uint8_t> TagStream::TagHeader(uint16_t code, uint32_t length, bool forceLong) {
    if (code > 0x3FF) throw std::logic_error("tag code " + std::to_string(code) + " does not fit 10 bits");
    std::vector<uint8_t> out;
    bool longForm = forceLong || length >= kLongFormMarker;
    uint16_t head = static_cast<uint16_t>(code << 6 | (longForm ? kLongFormMarker : length));
    out.push_back(static_cast<uint8_t>(head));
    out.push_back(static_cast<uint8_t>(head >> 8));
    if (longForm) AppendU32(out, length);
    return out;
}

TagStream& TagStream::Add(uint16_t code, std::span<const uint8_t> body, const TagOptions& options) {
    uint32_t length = options.declaredLength.value_or(static_cast<uint32_t>(body.size()));
    Append(bytes_, TagHeader(code, length, options.forceLong));
    Append(bytes_, body);
    return *this;
}

TagStream& TagStream::AddRaw(std::span<const uint8_t> bytes) {
    Append(bytes_, bytes);
    return *this;
}

TagStream& TagStream::ShowFrame() {
    ++showFrames_;
    return Add(TagCode::ShowFrame);
}

TagStream& TagStream::SetBackgroundColor(uint8_t r, uint8_t g, uint8_t b) {
    BitWriter w;
    w.WriteRgb(r, g, b);
    return Add(TagCode::SetBackgroundColor, w.Bytes());
}

TagStream& TagStream::FileAttributes(uint32_t flags) {
    BitWriter w;
    w.WriteU32(flags);
    return Add(TagCode::FileAttributes, w.Bytes());
}

TagStream& TagStream::FrameLabel(std::string_view name, bool anchor) {
    BitWriter w;
    w.WriteString(name);
    if (anchor) w.WriteU8(1);
    return Add(TagCode::FrameLabel, w.Bytes());
}

TagStream& TagStream::DefineSprite(uint16_t id, const TagStream& body, std::optional<uint16_t> frameCount) {
    BitWriter w;
    w.WriteU16(id);
    w.WriteU16(frameCount.value_or(static_cast<uint16_t>(body.ShowFrameCount())));
    w.WriteBytes(body.Bytes());
    return Add(TagCode::DefineSprite, w.Bytes());
}

TagStream& TagStream::DefineBinaryData(uint16_t id, std::span<const uint8_t> data) {
    BitWriter w;
    w.WriteU16(id);
    w.WriteU32(0);  // reserved
    w.WriteBytes(data);
    return Add(TagCode::DefineBinaryData, w.Bytes());
}

TagStream& TagStream::SymbolClass(const std::vector<Symbol>& symbols) {
    BitWriter w;
    WriteSymbols(w, symbols);
    return Add(TagCode::SymbolClass, w.Bytes());
}

TagStream& TagStream::ExportAssets(const std::vector<Symbol>& symbols) {
    BitWriter w;
    WriteSymbols(w, symbols);
    return Add(TagCode::ExportAssets, w.Bytes());
}

TagStream& TagStream::DefineShape(uint16_t id, const Rect& bounds, Rgba fill, int shapeVersion) {
    static constexpr uint16_t kCodes[] = {TagCode::DefineShape, TagCode::DefineShape2, TagCode::DefineShape3};
    if (shapeVersion < 1 || shapeVersion > 3) throw std::logic_error("DefineShape: shape version must be 1..3");
    BitWriter w;
    w.WriteU16(id);
    w.WriteRect(bounds);
    w.WriteU8(1);     // fill style count
    w.WriteU8(0x00);  // solid
    if (shapeVersion >= 3) {
        w.WriteRgba(fill.r, fill.g, fill.b, fill.a);
    } else {
        w.WriteRgb(fill.r, fill.g, fill.b);
    }
    w.WriteU8(0);     // line style count
    w.WriteUB(1, 4);  // fill index bits
    w.WriteUB(0, 4);  // line index bits

    // Style change: FillStyle1 and MoveTo set, nothing else.
    w.WriteUB(0, 1);
    w.WriteUB(0b00101, 5);
    int moveBits = std::max(BitWriter::SignedBits(bounds.xMin), BitWriter::SignedBits(bounds.yMin));
    w.WriteUB(static_cast<uint32_t>(moveBits), 5);
    w.WriteSB(bounds.xMin, moveBits);
    w.WriteSB(bounds.yMin, moveBits);
    w.WriteUB(1, 1);  // FillStyle1 = 1

    int32_t width = bounds.xMax - bounds.xMin;
    int32_t height = bounds.yMax - bounds.yMin;
    WriteAxisEdge(w, false, width);
    WriteAxisEdge(w, true, height);
    WriteAxisEdge(w, false, -width);
    WriteAxisEdge(w, true, -height);
    w.WriteUB(0, 6);  // end of shape
    w.Align();
    return Add(kCodes[shapeVersion - 1], w.Bytes());
}

TagStream& TagStream::DoAction(std::span<const uint8_t> actions) { return Add(TagCode::DoAction, actions); }

TagStream& TagStream::DoInitAction(uint16_t spriteId, std::span<const uint8_t> actions) {
    BitWriter w;
    w.WriteU16(spriteId);
    w.WriteBytes(actions);
    return Add(TagCode::DoInitAction, w.Bytes());
}

TagStream& TagStream::PlaceObject2(const Place& p) {
    BitWriter w;
    uint8_t flags = 0;
    if (p.clipDepth) flags |= 0x40;
    if (p.name) flags |= 0x20;
    if (p.ratio) flags |= 0x10;
    if (p.colorTransform) flags |= 0x08;
    if (p.matrix) flags |= 0x04;
    if (p.characterId) flags |= 0x02;
    if (p.move) flags |= 0x01;
    w.WriteU8(flags);
    w.WriteU16(p.depth);
    if (p.characterId) w.WriteU16(*p.characterId);
    if (p.matrix) w.WriteMatrix(*p.matrix);
    if (p.colorTransform) w.WriteColorTransformWithAlpha(*p.colorTransform);
    if (p.ratio) w.WriteU16(*p.ratio);
    if (p.name) w.WriteString(*p.name);
    if (p.clipDepth) w.WriteU16(*p.clipDepth);
    return Add(TagCode::PlaceObject2, w.Bytes());
}

TagStream& TagStream::RemoveObject2(uint16_t depth) {
    BitWriter w;
    w.WriteU16(depth);
    return Add(TagCode::RemoveObject2, w.Bytes());
}

SwfBuilder& SwfBuilder::Version(uint8_t version) {
    version_ = version;
    return *this;
}

SwfBuilder& SwfBuilder::FrameSize(const Rect& twips) {
    frameSize_ = twips;
    return *this;
}

SwfBuilder& SwfBuilder::FrameSizePixels(int32_t width, int32_t height) {
    frameSize_ = Rect{0, width * 20, 0, height * 20};
    return *this;
}

SwfBuilder& SwfBuilder::FrameRate(double fps) {
    frameRate_ = static_cast<uint16_t>(std::lround(fps * 256.0));
    return *this;
}

SwfBuilder& SwfBuilder::FrameRateRaw(uint16_t fixed8) {
    frameRate_ = fixed8;
    return *this;
}

SwfBuilder& SwfBuilder::FrameCount(uint16_t count) {
    frameCount_ = count;
    return *this;
}

std::vector<uint8_t> SwfBuilder::Body() const {
    BitWriter w;
    w.WriteRect(frameSize_);
    w.WriteU16(frameRate_);
    w.WriteU16(frameCount_.value_or(static_cast<uint16_t>(tags_.ShowFrameCount())));
    w.WriteBytes(tags_.Bytes());
    return w.Take();
}

std::vector<uint8_t> SwfBuilder::Build(const OutputOptions& options) const { return Wrap(Body(), version_, options); }

std::vector<uint8_t> SwfBuilder::Wrap(std::span<const uint8_t> body, uint8_t version, const OutputOptions& options) {
    std::string_view signature = options.compression == Compression::Zlib   ? "CWS"
                                 : options.compression == Compression::Lzma ? "ZWS"
                                                                            : "FWS";
    if (options.signature) signature = std::string_view(options.signature->data(), 3);

    std::vector<uint8_t> out;
    Append(out, AsBytes(signature));
    out.push_back(version);
    AppendU32(out, options.declaredLength.value_or(static_cast<uint32_t>(body.size() + 8)));

    switch (options.compression) {
        case Compression::None:
            Append(out, body);
            break;
        case Compression::Zlib:
            Append(out, ZlibCompress(body, options.zlibLevel));
            break;
        case Compression::Lzma: {
            LzmaStream lzma = LzmaCompressRaw(body, options.lzmaEndMarker);
            AppendU32(out, options.lzmaCompressedLength.value_or(static_cast<uint32_t>(lzma.stream.size())));
            Append(out, lzma.properties);
            Append(out, lzma.stream);
            break;
        }
    }
    if (options.truncateTo && *options.truncateTo < out.size()) out.resize(*options.truncateTo);
    Append(out, options.trailing);
    return out;
}

}  // namespace TestSwf
