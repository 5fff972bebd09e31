#pragma once
// Fixtures of the shape-definition tests: an edge counter of their own that walks a
// DefineShape body bit by bit (it shares nothing with the product's readers, so the two
// can check each other), a walker of the tag stream that finds every DefineShape body of
// a movie body, shape bodies of every version with styles of every kind, and parsing
// helpers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/SwfParser.h"
#include "tests/support/swfwriter/ShapeWriter.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace ShapeDefsTest {

// ---- The independent edge counter ----

// Bits most significant first, bytes little-endian; running out of data throws Short.
class RawBits {
public:
    struct Short {};

    explicit RawBits(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint32_t Bits(int n) {
        uint32_t value = 0;
        for (int i = 0; i < n; ++i) {
            if (bit_ >= bytes_.size() * 8) throw Short{};
            const uint8_t byte = bytes_[bit_ / 8];
            value = value << 1 | ((byte >> (7 - bit_ % 8)) & 1u);
            ++bit_;
        }
        return value;
    }
    int32_t Signed(int n) {
        const uint32_t value = Bits(n);
        if (n == 0 || n == 32) return static_cast<int32_t>(value);
        const uint32_t sign = 1u << (n - 1);
        return static_cast<int32_t>((value ^ sign) - sign);
    }
    void Align() { bit_ = (bit_ + 7) / 8 * 8; }
    uint32_t Byte() {
        Align();
        return Bits(8);
    }
    uint32_t Word() {
        const uint32_t low = Byte();
        return low | Byte() << 8;
    }
    void SkipBytes(size_t n) {
        for (size_t i = 0; i < n; ++i) Byte();
    }
    size_t BytePosition() const { return (bit_ + 7) / 8; }

private:
    std::span<const uint8_t> bytes_;
    size_t bit_ = 0;
};

// Walks one DefineShape body as the SWF file format describes it.
class RawShapeWalk {
public:
    RawShapeWalk(std::span<const uint8_t> body, int version) : in_(body), version_(version) {}

    // The number of edge records before the end record; nullopt when the body is cut short
    // or names an unknown fill type. bytesUsed is where the records ended.
    std::optional<uint32_t> CountEdges(size_t* bytesUsed = nullptr) {
        try {
            in_.Word();  // id
            Rect();
            if (version_ >= 4) {
                Rect();
                in_.Byte();  // reserved bits and three flags
            }
            if (!StyleArrays()) return std::nullopt;
            in_.Align();
            uint32_t fillBits = in_.Bits(4);
            uint32_t lineBits = in_.Bits(4);
            uint32_t edges = 0;
            for (;;) {
                if (in_.Bits(1) == 1) {
                    const bool straight = in_.Bits(1) == 1;
                    const int n = static_cast<int>(in_.Bits(4)) + 2;
                    if (!straight) {
                        in_.Bits(4 * n);
                    } else if (in_.Bits(1) == 1) {
                        in_.Bits(2 * n);
                    } else {
                        in_.Bits(1);
                        in_.Bits(n);
                    }
                    ++edges;
                    continue;
                }
                // NewStyles, LineStyle, FillStyle1, FillStyle0, MoveTo.
                const uint32_t flags = in_.Bits(5);
                if (flags == 0) break;
                if (flags & 1) in_.Bits(2 * static_cast<int>(in_.Bits(5)));
                if (flags & 2) in_.Bits(static_cast<int>(fillBits));
                if (flags & 4) in_.Bits(static_cast<int>(fillBits));
                if (flags & 8) in_.Bits(static_cast<int>(lineBits));
                if (flags & 16) {
                    if (!StyleArrays()) return std::nullopt;
                    in_.Align();
                    fillBits = in_.Bits(4);
                    lineBits = in_.Bits(4);
                }
            }
            if (bytesUsed) *bytesUsed = in_.BytePosition();
            return edges;
        } catch (const RawBits::Short&) {
            return std::nullopt;
        }
    }

private:
    void Rect() {
        in_.Align();
        in_.Bits(4 * static_cast<int>(in_.Bits(5)));
        in_.Align();
    }
    void Matrix() {
        in_.Align();
        if (in_.Bits(1)) in_.Bits(2 * static_cast<int>(in_.Bits(5)));
        if (in_.Bits(1)) in_.Bits(2 * static_cast<int>(in_.Bits(5)));
        in_.Bits(2 * static_cast<int>(in_.Bits(5)));
        in_.Align();
    }
    size_t ColorBytes(bool alpha) const { return alpha ? 4 : 3; }
    uint32_t Count() {
        uint32_t count = in_.Byte();
        if (count == 0xFF && version_ >= 2) count = in_.Word();
        return count;
    }
    bool Fill() {
        const uint32_t type = in_.Byte();
        if (type == 0x00) {
            in_.SkipBytes(ColorBytes(version_ >= 3));
        } else if (type == 0x10 || type == 0x12 || type == 0x13) {
            Matrix();
            in_.Bits(4);  // spread, interpolation
            const uint32_t stops = in_.Bits(4);
            for (uint32_t i = 0; i < stops; ++i) in_.SkipBytes(1 + ColorBytes(version_ >= 3));
            if (type == 0x13) in_.SkipBytes(2);
        } else if (type >= 0x40 && type <= 0x43) {
            in_.SkipBytes(2);
            Matrix();
        } else {
            return false;
        }
        return true;
    }
    bool Line() {
        in_.SkipBytes(2);  // width
        if (version_ < 4) {
            in_.SkipBytes(ColorBytes(version_ >= 3));
            return true;
        }
        in_.Align();
        in_.Bits(2);
        const uint32_t join = in_.Bits(2);
        const uint32_t hasFill = in_.Bits(1);
        in_.Bits(11);
        if (join == 2) in_.SkipBytes(2);
        if (hasFill) return Fill();
        in_.SkipBytes(4);
        return true;
    }
    bool StyleArrays() {
        for (uint32_t i = 0, n = Count(); i < n; ++i) {
            if (!Fill()) return false;
        }
        for (uint32_t i = 0, n = Count(); i < n; ++i) {
            if (!Line()) return false;
        }
        return true;
    }

    RawBits in_;
    int version_;
};

// ---- The tag stream ----

struct RawShapeTag {
    int version = 0;
    uint16_t id = 0;
    size_t bodyOffset = 0;  // in the movie body
    std::vector<uint8_t> body;
};

// Every DefineShape tag of a movie body (after the stage RECT, rate and count), those
// inside sprite bodies included, in file order.
inline std::vector<RawShapeTag> FindShapeTags(std::span<const uint8_t> movieBody) {
    std::vector<RawShapeTag> found;
    RawBits header(movieBody);
    header.Align();
    header.Bits(4 * static_cast<int>(header.Bits(5)));
    const size_t tagsStart = header.BytePosition() + 4;

    struct Walk {
        std::span<const uint8_t> all;
        std::vector<RawShapeTag>& out;
        void Run(size_t at, size_t end) {
            while (at + 2 <= end) {
                const uint32_t head = all[at] | all[at + 1] << 8;
                at += 2;
                const uint32_t code = head >> 6;
                size_t length = head & 63;
                if (length == 63) {
                    if (at + 4 > end) return;
                    length = all[at] | all[at + 1] << 8 | all[at + 2] << 16 | static_cast<size_t>(all[at + 3]) << 24;
                    at += 4;
                }
                if (code == 0) return;
                length = std::min(length, end - at);
                const int version = code == 2 ? 1 : code == 22 ? 2 : code == 32 ? 3 : code == 83 ? 4 : 0;
                if (version != 0 && length >= 2) {
                    RawShapeTag tag;
                    tag.version = version;
                    tag.id = static_cast<uint16_t>(all[at] | all[at + 1] << 8);
                    tag.bodyOffset = at;
                    tag.body.assign(all.begin() + static_cast<ptrdiff_t>(at),
                                    all.begin() + static_cast<ptrdiff_t>(at + length));
                    out.push_back(std::move(tag));
                }
                if (code == 39 && length >= 4) Run(at + 4, at + length);
                at += length;
            }
        }
    };
    if (tagsStart <= movieBody.size()) Walk{movieBody, found}.Run(tagsStart, movieBody.size());
    return found;
}

// ---- Shape bodies ----

inline uint16_t ShapeTagCode(int version) {
    using namespace TestSwf;
    return version == 1   ? TagCode::DefineShape
           : version == 2 ? TagCode::DefineShape2
           : version == 3 ? TagCode::DefineShape3
                          : TagCode::DefineShape4;
}

inline std::string ShapeTagName(int version) {
    return version == 1 ? "DefineShape" : "DefineShape" + std::to_string(version);
}

// A shape body of the given version with `edges` edge records (straight in all three
// forms and curved), solid, gradient and bitmap fills, line styles (with a miter join and
// a filled line in version 4) and, from version 2 on, a NewStyles group halfway. seed
// varies the geometry.
inline std::vector<uint8_t> ShapeBody(int version, uint16_t id, int edges, uint32_t seed = 1) {
    using namespace TestSwf;
    ShapeWriter w(version);
    w.Header(id, {-2000, 2000, -2000, 2000}, {-1900, 1900, -1900, 1900}, version == 4);
    Gradient gradient{.spread = 1, .interpolation = 0, .stops = {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 128}}}};
    std::vector<FillStyle> fills{FillStyle::Solid({10, 20, 30, 255}),
                                 FillStyle::GradientFill(0x10, Matrix::Scale(0.5, 0.5, 100, -100), gradient),
                                 FillStyle::Bitmap(0x41, 7, Matrix::Translate(-40, 40))};
    if (version == 4) fills.push_back(FillStyle::GradientFill(0x13, Matrix::Translate(5, 5), gradient));
    std::vector<LineStyle> lines{LineStyle{.width = 40, .color = {1, 2, 3, 255}}};
    if (version == 4) {
        lines.push_back(LineStyle{.width = 60, .joinStyle = 2, .miterLimit = 512});
        lines.push_back(LineStyle{.width = 20, .fill = FillStyle::Solid({9, 9, 9, 200})});
    }
    w.FillStyles(fills).LineStyles(lines).BeginRecords(3, 2);
    w.Change({.moveTo = std::pair{static_cast<int32_t>(seed % 97), -static_cast<int32_t>(seed % 31)},
              .fill0 = 1,
              .fill1 = 2,
              .line = 1});
    uint32_t state = seed * 2654435761u + 1;
    for (int i = 0; i < edges; ++i) {
        state = state * 1103515245u + 12345u;
        const int32_t a = static_cast<int32_t>(state >> 16 & 0x3FF) - 512;
        const int32_t b = static_cast<int32_t>(state >> 6 & 0x1FF) - 256;
        switch (i % 4) {
            case 0:
                w.StraightEdge(a, 0);
                break;
            case 1:
                w.StraightEdge(0, b);
                break;
            case 2:
                w.StraightEdge(a, b | 1);
                break;
            default:
                w.CurvedEdge(b, a, a | 1, b);
                break;
        }
        if (version >= 2 && i == edges / 2) {
            w.Change({.fill1 = 3,
                      .newStyles = NewStyles{.fills = {FillStyle::Solid({200, 100, 50, 255})},
                                             .lines = {LineStyle{.width = 10}}}});
        }
    }
    w.End();
    return w.Take();
}

// Unknown fill type 0x11 in the initial fill array.
inline std::vector<uint8_t> UnknownFillBody(int version, uint16_t id) {
    using namespace TestSwf;
    ShapeWriter w(version);
    w.Header(id, {0, 100, 0, 100});
    w.Out().WriteU8(1);
    w.Out().WriteU8(0x11);
    return w.Take();
}

// ---- Parsing ----

struct Parsed {
    std::shared_ptr<SwfDiagnostics> diagnostics;
    std::shared_ptr<SwfMovie> movie;
    std::vector<uint8_t> body;  // the movie body the offsets refer to

    std::vector<std::string> Issues(SwfDiagnostics::Category category = SwfDiagnostics::Category::Parser) const {
        const std::string prefix = std::string(SwfDiagnostics::CategoryName(category)) + ": ";
        std::vector<std::string> out;
        for (const std::string& line : diagnostics->IssueLines()) {
            if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
        }
        return out;
    }
    std::shared_ptr<SwfShapeCharacter> Shape(uint16_t id) const {
        return std::dynamic_pointer_cast<SwfShapeCharacter>(movie->GetCharacter(id));
    }
};

inline std::shared_ptr<SwfDiagnostics> RecordingDiagnostics() {
    auto diagnostics = std::make_shared<SwfDiagnostics>();
    diagnostics->verbosity = 2;  // record everything; the log lines are not looked at
    return diagnostics;
}

inline Parsed ParseMovie(const TestSwf::SwfBuilder& builder) {
    Parsed parsed{RecordingDiagnostics(), nullptr, builder.Body()};
    SwfParser parser(parsed.diagnostics);
    testing::internal::CaptureStderr();
    parsed.movie = parser.Parse(builder.Build());
    testing::internal::GetCapturedStderr();
    return parsed;
}

// The same tag stream with every edge count made as each tag is read (no deferral, on
// this thread alone): the reference that the deferred pass must agree with.
inline Parsed ParseMovieCountingAtOnce(const TestSwf::SwfBuilder& builder) {
    Parsed parsed{RecordingDiagnostics(), std::make_shared<SwfMovie>(), builder.Body()};
    SwfParser parser(parsed.diagnostics);
    parsed.movie->body = std::make_shared<const std::vector<uint8_t>>(parsed.body);
    parser.movie = parsed.movie;
    parser.version = builder.GetVersion();
    SwfBitReader reader(parsed.movie->body);
    reader.ReadRect();
    reader.ReadU16();
    reader.ReadU16();
    testing::internal::CaptureStderr();
    parser.ReadTimeline(reader, *parsed.movie->mainTimeline, 0);
    testing::internal::GetCapturedStderr();
    return parsed;
}

}  // namespace ShapeDefsTest
