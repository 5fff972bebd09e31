// Timelines and gotos. The input becomes a small SWF (two sprites and a main timeline of
// place, move, replace and remove commands with matrices, colour transforms, ratios,
// names and clip depths), parsed by the real reader, and a walk of playhead operations on
// a clip of the main timeline: own steps, recursive advances, gotoAndPlay, gotoAndStop,
// next, previous, labels (either case), frames out of range, gotos inside child clips and
// sweeps over every frame range (past the range cache's limit), under AVM1 rules or the
// other rules.
//
// Input: byte 0 the mode (bit 0 AVM1 rules, bit 1 wild, bit 2 PlaceObject3 blend mode and
// visibility, bit 3 SWF 5), byte 1 the host's answers (deferred removal, stacked
// placement, unload replay, instance names), byte 2 the length of the operation list,
// which is the input's tail (two bytes per operation); the timeline reads the bytes
// between. GOTO_FUZZ_TRACE in the environment prints the timelines and every step.
//
// Strict mode builds only timelines for which a goto promises the
// display list that forward play leaves (no placement onto a held depth, no removal of a
// depth in the frame that placed it, character swaps by a move only between shapes, no
// move that names a character onto a free depth), and
// after every operation compares the clip's children (depth, character, matrix, colour
// transform, ratio, name, clip depth, visibility, blend mode) with a fresh clip played
// forward to the same frame; a difference aborts with both lists. Wild mode writes any
// command onto any depth (script depths included), defers AVM1 removals and replays
// unloads, and checks only that nothing crashes.
//
// Sprite 10 places shapes only and sprite 11 shapes and sprite 10: no sprite places
// itself or an ancestor, so instantiation stays bounded.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/gc/GcHeap.h"
#include "display/movieclip/IMovieClipHost.h"
#include "display/movieclip/MovieClip.h"
#include "swf/SwfCharacter.h"
#include "swf/SwfMovie.h"
#include "swf/SwfParser.h"
#include "swf/display/SwfPlaceCommand.h"
#include "swf/sprite/SwfSpriteCharacter.h"
#include "fuzz/support/FuzzInput.h"

namespace {

// ---- input ----

using Input = FuzzInput;

// ---- SWF writing ----

class Bits {
public:
    void Put(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            current_ = uint8_t(current_ << 1 | ((value >> i) & 1));
            if (++used_ == 8) Flush();
        }
    }
    void PutSigned(int32_t value, int count) { Put(uint32_t(value) & ((count == 32) ? ~0u : ((1u << count) - 1)), count); }
    void Align() {
        if (used_ == 0) return;
        current_ = uint8_t(current_ << (8 - used_));
        Flush();
    }
    std::vector<uint8_t>& Bytes() {
        Align();
        return out_;
    }

private:
    void Flush() {
        out_.push_back(current_);
        current_ = 0;
        used_ = 0;
    }
    std::vector<uint8_t> out_;
    uint8_t current_ = 0;
    int used_ = 0;
};

// Bits a signed value needs, sign included.
int SignedBits(int32_t value) {
    int bits = 1;
    while (bits < 31 && (value < -(1 << (bits - 1)) || value >= (1 << (bits - 1)))) ++bits;
    return bits;
}

void PutU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutTag(std::vector<uint8_t>& out, uint16_t code, const std::vector<uint8_t>& body) {
    if (body.size() < 0x3F) {
        PutU16(out, uint32_t(code) << 6 | uint32_t(body.size()));
    } else {
        PutU16(out, uint32_t(code) << 6 | 0x3F);
        PutU16(out, uint32_t(body.size()) & 0xFFFF);
        PutU16(out, uint32_t(body.size()) >> 16);
    }
    out.insert(out.end(), body.begin(), body.end());
}

constexpr uint16_t TagEnd = 0;
constexpr uint16_t TagShowFrame = 1;
constexpr uint16_t TagDoAction = 12;
constexpr uint16_t TagPlaceObject2 = 26;
constexpr uint16_t TagRemoveObject2 = 28;
constexpr uint16_t TagDefineSprite = 39;
constexpr uint16_t TagFrameLabel = 43;
constexpr uint16_t TagPlaceObject3 = 70;

struct Matrix {
    bool hasScale = false;
    int32_t scaleX = 0x10000, scaleY = 0x10000;  // 16.16
    bool hasRotate = false;
    int32_t skew0 = 0, skew1 = 0;
    int32_t tx = 0, ty = 0;
};

struct ColorTransform {
    bool hasMult = false, hasAdd = false;
    int32_t mult[4] = {256, 256, 256, 256};
    int32_t add[4] = {};
};

struct Place {
    uint16_t depth = 0;
    bool move = false;
    bool hasCharacter = false;
    uint16_t character = 0;
    bool hasMatrix = false;
    Matrix matrix;
    bool hasColor = false;
    ColorTransform color;
    bool hasRatio = false;
    uint16_t ratio = 0;
    std::string name;  // empty: none
    bool hasClipDepth = false;
    uint16_t clipDepth = 0;
    // PlaceObject3 extras.
    bool po3 = false;
    bool hasBlend = false;
    uint8_t blend = 0;
    bool hasVisible = false;
    bool visible = true;
};

void PutMatrix(Bits& bits, const Matrix& m) {
    bits.Put(m.hasScale, 1);
    if (m.hasScale) {
        const int n = std::max(SignedBits(m.scaleX), SignedBits(m.scaleY));
        bits.Put(uint32_t(n), 5);
        bits.PutSigned(m.scaleX, n);
        bits.PutSigned(m.scaleY, n);
    }
    bits.Put(m.hasRotate, 1);
    if (m.hasRotate) {
        const int n = std::max(SignedBits(m.skew0), SignedBits(m.skew1));
        bits.Put(uint32_t(n), 5);
        bits.PutSigned(m.skew0, n);
        bits.PutSigned(m.skew1, n);
    }
    const int n = std::max(SignedBits(m.tx), SignedBits(m.ty));
    bits.Put(uint32_t(n), 5);
    bits.PutSigned(m.tx, n);
    bits.PutSigned(m.ty, n);
    bits.Align();
}

void PutColor(Bits& bits, const ColorTransform& c) {
    int n = 1;
    for (int i = 0; i < 4; ++i) {
        if (c.hasMult) n = std::max(n, SignedBits(c.mult[i]));
        if (c.hasAdd) n = std::max(n, SignedBits(c.add[i]));
    }
    bits.Put(c.hasAdd, 1);
    bits.Put(c.hasMult, 1);
    bits.Put(uint32_t(n), 4);
    if (c.hasMult)
        for (int i = 0; i < 4; ++i) bits.PutSigned(c.mult[i], n);
    if (c.hasAdd)
        for (int i = 0; i < 4; ++i) bits.PutSigned(c.add[i], n);
    bits.Align();
}

void PutPlace(std::vector<uint8_t>& tags, const Place& p) {
    std::vector<uint8_t> body;
    body.push_back(uint8_t((p.hasClipDepth ? 0x40 : 0) | (!p.name.empty() ? 0x20 : 0) | (p.hasRatio ? 0x10 : 0) |
                           (p.hasColor ? 0x08 : 0) | (p.hasMatrix ? 0x04 : 0) | (p.hasCharacter ? 0x02 : 0) |
                           (p.move ? 0x01 : 0)));
    if (p.po3) body.push_back(uint8_t((p.hasVisible ? 0x20 : 0) | (p.hasBlend ? 0x02 : 0)));
    PutU16(body, p.depth);
    if (p.hasCharacter) PutU16(body, p.character);
    if (p.hasMatrix) {
        Bits bits;
        PutMatrix(bits, p.matrix);
        body.insert(body.end(), bits.Bytes().begin(), bits.Bytes().end());
    }
    if (p.hasColor) {
        Bits bits;
        PutColor(bits, p.color);
        body.insert(body.end(), bits.Bytes().begin(), bits.Bytes().end());
    }
    if (p.hasRatio) PutU16(body, p.ratio);
    if (!p.name.empty()) {
        body.insert(body.end(), p.name.begin(), p.name.end());
        body.push_back(0);
    }
    if (p.hasClipDepth) PutU16(body, p.clipDepth);
    if (p.po3 && p.hasBlend) body.push_back(p.blend);
    if (p.po3 && p.hasVisible) body.push_back(p.visible ? 1 : 0);
    PutTag(tags, p.po3 ? TagPlaceObject3 : TagPlaceObject2, body);
}

void PutRemove(std::vector<uint8_t>& tags, uint16_t depth) {
    std::vector<uint8_t> body;
    PutU16(body, depth);
    PutTag(tags, TagRemoveObject2, body);
}

void PutShowFrame(std::vector<uint8_t>& tags) { PutTag(tags, TagShowFrame, {}); }

void PutLabel(std::vector<uint8_t>& tags, const std::string& label) {
    std::vector<uint8_t> body(label.begin(), label.end());
    body.push_back(0);
    PutTag(tags, TagFrameLabel, body);
}

void PutDoAction(std::vector<uint8_t>& tags) { PutTag(tags, TagDoAction, {0x00}); }

// ---- characters ----

constexpr uint16_t ShapeA = 1;
constexpr uint16_t ShapeB = 2;
constexpr uint16_t ShapeC = 3;
constexpr uint16_t SpriteX = 10;  // shapes only
constexpr uint16_t SpriteY = 11;  // shapes and SpriteX
constexpr int DepthCount = 8;
constexpr int MaxFrames = 24;
constexpr int MaxOperations = 96;


bool IsShape(uint16_t character) { return character >= ShapeA && character <= ShapeC; }

struct Generator {
    Input& in;
    bool strict;
    bool po3;
    int nameCounter = 0;

    Matrix RandomMatrix() {
        Matrix m;
        m.tx = int32_t(in.U16()) - 0x8000;
        m.ty = int32_t(in.Byte()) * 16;
        const uint8_t shape = in.Byte();
        if (shape & 1) {
            m.hasScale = true;
            m.scaleX = 0x4000 + int32_t(in.U16());
            m.scaleY = (shape & 4) ? -0x10000 : 0x8000 + int32_t(in.Byte()) * 256;
        }
        if (shape & 2) {
            m.hasRotate = true;
            m.skew0 = int32_t(in.Byte()) * 128 - 0x4000;
            m.skew1 = -m.skew0;
        }
        return m;
    }
    ColorTransform RandomColor() {
        ColorTransform c;
        const uint8_t which = in.Byte();
        c.hasMult = (which & 1) != 0;
        c.hasAdd = (which & 2) != 0;
        for (int i = 0; i < 4; ++i) {
            if (c.hasMult) c.mult[i] = int32_t(in.Byte()) + (which & 4 ? -128 : 0);
            if (c.hasAdd) c.add[i] = int32_t(in.Byte()) - 128;
        }
        return c;
    }
    // Property bits of a placement or a move.
    void Properties(Place& p, bool fresh, int depthLimit) {
        const uint8_t flags = in.Byte();
        if (flags & 0x01 || (fresh && !(flags & 0x80))) {
            p.hasMatrix = true;
            p.matrix = RandomMatrix();
        }
        if (flags & 0x02) {
            p.hasColor = true;
            p.color = RandomColor();
        }
        if (flags & 0x04) {
            p.hasRatio = true;
            p.ratio = uint16_t(in.Below(4) * 1000);
        }
        // A move cannot rename or re-clip an object; only the wild timelines try.
        if (fresh || !strict) {
            if (flags & 0x08) p.name = "n" + std::to_string(in.Below(strict ? 1000 : 4) + (strict ? ++nameCounter : 0));
            if (flags & 0x10) {
                p.hasClipDepth = true;
                p.clipDepth = uint16_t(p.depth + 1 + in.Below(uint32_t(std::max(depthLimit - p.depth, 1))));
            }
        }
        if (po3 && (flags & 0x60)) {
            p.po3 = true;
            p.hasBlend = (flags & 0x20) != 0;
            p.blend = uint8_t(in.Below(15));
            p.hasVisible = (flags & 0x40) != 0;
            p.visible = in.Chance(160);
        }
    }
    uint16_t Character(bool shapesOnly, bool spriteXOnly = false) {
        static constexpr uint16_t all[] = {ShapeA, ShapeB, ShapeC, SpriteX, SpriteY};
        if (shapesOnly) return all[in.Below(3)];
        if (spriteXOnly) return all[in.Below(4)];
        return all[in.Below(5)];
    }
};

// A sprite body: a few frames of anything (only the main timeline's children are
// compared), with the characters the nesting rule allows.
std::vector<uint8_t> SpriteBody(Generator& g, bool placesSpriteX, uint16_t& frames) {
    std::vector<uint8_t> tags;
    frames = uint16_t(1 + g.in.Below(4));
    bool held[4] = {};
    for (int f = 0; f < frames; ++f) {
        const int ops = int(g.in.Below(3));
        // Strict timelines raise no placement warning, nested ones included: a goto
        // under AVM1 rules runs a frame's removals before its placements, so a depth
        // placed in a frame is only moved in that frame, never removed or placed again.
        // A move that names a character counts for a rewind as the placement in effect
        // at its depth even where play finds nothing to move, so that a loop back keeps
        // an object there that forward play never had; such moves go to held depths only.
        bool placedHere[4] = {};
        for (int op = 0; op < ops; ++op) {
            const uint8_t kind = g.in.Byte();
            Place p;
            p.depth = uint16_t(1 + kind % 3);
            const bool isMove = (kind & 0xC0) == 0x40;
            if (g.strict && placedHere[p.depth] && !isMove) continue;
            if (kind & 0x80) {
                PutRemove(tags, p.depth);
                held[p.depth] = false;
                continue;
            }
            p.move = isMove;
            p.hasCharacter = !p.move || ((kind & 0x20) && (held[p.depth] || !g.strict));
            if (!p.move && held[p.depth] && g.strict) PutRemove(tags, p.depth);
            if (!p.move) held[p.depth] = placedHere[p.depth] = true;
            if (p.hasCharacter) p.character = placesSpriteX ? g.Character(false, true) : g.Character(true);
            g.Properties(p, !p.move, 4);
            PutPlace(tags, p);
        }
        PutShowFrame(tags);
    }
    PutTag(tags, TagEnd, {});
    return tags;
}

struct Movie {
    std::vector<uint8_t> bytes;
    int frames = 0;
    std::vector<std::string> labels;  // per frame, empty when none
};

Movie BuildMovie(Generator& g, uint8_t version) {
    Input& in = g.in;
    std::vector<uint8_t> tags;
    for (uint16_t sprite : {SpriteX, SpriteY}) {
        uint16_t frames = 0;
        const std::vector<uint8_t> body = SpriteBody(g, sprite == SpriteY, frames);
        std::vector<uint8_t> define;
        PutU16(define, sprite);
        PutU16(define, frames);
        define.insert(define.end(), body.begin(), body.end());
        PutTag(tags, TagDefineSprite, define);
    }

    Movie movie;
    movie.frames = 1 + int(in.Below(MaxFrames));
    movie.labels.resize(size_t(movie.frames));
    uint16_t occupant[DepthCount + 1] = {};  // strict mode: character per depth, 0 when free
    for (int frame = 0; frame < movie.frames; ++frame) {
        const uint8_t frameFlags = in.Byte();
        if (frameFlags & 1) {
            movie.labels[size_t(frame)] = "label" + std::to_string(frame);
            PutLabel(tags, movie.labels[size_t(frame)]);
        }
        if (frameFlags & 2) PutDoAction(tags);
        const int ops = frame == 0 ? 2 + int(in.Below(5)) : int(in.Below(5));
        bool placedHere[DepthCount + 1] = {};
        for (int op = 0; op < ops; ++op) {
            const uint8_t kind = in.Byte();
            if (!g.strict) {
                // Anything at all, on timeline and script depths alike.
                Place p;
                const uint8_t where = in.Byte();
                p.depth = where < 240 ? uint16_t(1 + where % DepthCount) : uint16_t(16384 + where % 4);
                if (kind < 48) {
                    PutRemove(tags, p.depth);
                    continue;
                }
                p.move = (kind & 1) != 0;
                p.hasCharacter = !p.move || (kind & 2);
                if (p.hasCharacter) p.character = (kind & 4) ? uint16_t(in.Byte()) : g.Character(false);
                g.Properties(p, !p.move, DepthCount + 2);
                PutPlace(tags, p);
                continue;
            }
            const int depth = 1 + kind % DepthCount;
            auto place = [&](bool replacing) {
                Place p;
                p.depth = uint16_t(depth);
                p.hasCharacter = true;
                p.character = g.Character(false);
                if (replacing && (in.Byte() & 1) && p.character == occupant[depth])
                    p.character = p.character == ShapeA ? ShapeB : ShapeA;
                g.Properties(p, true, DepthCount);
                PutPlace(tags, p);
                occupant[depth] = p.character;
                placedHere[depth] = true;
            };
            if (!occupant[depth]) {
                // Moves and removals of a free depth do nothing, forward or by goto.
                const uint8_t free = in.Byte();
                if (free < 16) PutRemove(tags, uint16_t(depth));
                else if (free < 32) {
                    Place p;
                    p.depth = uint16_t(depth);
                    p.move = true;
                    g.Properties(p, false, DepthCount);
                    PutPlace(tags, p);
                } else {
                    place(false);
                }
                continue;
            }
            uint32_t action = in.Below(10);
            if (placedHere[depth] && action >= 5) action = 0;
            if (action == 4 && !IsShape(occupant[depth])) action = 0;
            if (action < 4) {
                Place p;
                p.depth = uint16_t(depth);
                p.move = true;
                g.Properties(p, false, DepthCount);
                PutPlace(tags, p);
            } else if (action == 4) {
                Place p;
                p.depth = uint16_t(depth);
                p.move = true;
                p.hasCharacter = true;
                p.character = uint16_t(1 + occupant[depth] % 3);  // another shape
                if (in.Byte() & 1) g.Properties(p, false, DepthCount);
                PutPlace(tags, p);
                occupant[depth] = p.character;
            } else if (action < 7) {
                PutRemove(tags, uint16_t(depth));
                occupant[depth] = 0;
                place(true);
            } else {
                PutRemove(tags, uint16_t(depth));
                occupant[depth] = 0;
            }
        }
        PutShowFrame(tags);
    }
    PutTag(tags, TagEnd, {});

    std::vector<uint8_t>& file = movie.bytes;
    file = {'F', 'W', 'S', version, 0, 0, 0, 0};
    {
        Bits rect;  // 0..11000 x 0..8000 twips
        rect.Put(15, 5);
        rect.PutSigned(0, 15);
        rect.PutSigned(11000, 15);
        rect.PutSigned(0, 15);
        rect.PutSigned(8000, 15);
        file.insert(file.end(), rect.Bytes().begin(), rect.Bytes().end());
    }
    PutU16(file, 24 << 8);
    PutU16(file, uint32_t(movie.frames));
    file.insert(file.end(), tags.begin(), tags.end());
    const uint32_t length = uint32_t(file.size());
    for (int i = 0; i < 4; ++i) file[size_t(4 + i)] = uint8_t(length >> (8 * i));
    return movie;
}

// ---- the host ----

class Leaf : public DisplayObject {
public:
    const char* TypeName() const override { return "Leaf"; }
    DisplayRect GetBounds() override { return {0, 20, 0, 20}; }
};

class FuzzHost : public GcObject,
                 public Display::IMovieClipHost,
                 public Display::IMovieClipAudioHost,
                 public Display::IMovieClipCharacterReplacementHost,
                 public Display::IMovieClipExecutionListHost,
                 public Display::IMovieClipPlayerWarningHost,
                 public Display::IMovieClipAvm1RemovalHost,
                 public Display::IMovieClipStackedPlacementHost,
                 public Display::IMovieClipRewindReplayHost {
public:
    FuzzHost(std::shared_ptr<SwfMovie> source, bool avm1, bool strict, uint8_t wildAnswers)
        : movie(std::move(source)), avm1Rules(avm1), strictMode(strict), answers(wildAnswers) {}

    DisplayObject* InstantiateFrom(uint16_t characterId, MovieClip*, const std::shared_ptr<SwfPlaceCommand>&) override {
        std::shared_ptr<SwfCharacter> character = movie->GetCharacter(characterId);
        if (!character) character = std::make_shared<SwfCharacter>(characterId);
        DisplayObject* object;
        if (auto sprite = std::dynamic_pointer_cast<SwfSpriteCharacter>(character)) {
            object = GcNew<MovieClip>(this, sprite->GetTimeline());
        } else {
            object = GcNew<Leaf>();
        }
        object->characterRef = character;
        object->characterId = characterId;
        return object;
    }
    DisplayObject* InstantiateExportedSymbol(const std::u16string&, MovieClip*,
                                             const std::shared_ptr<SwfPlaceCommand>&) override {
        return GcNew<Leaf>();
    }
    void QueueFrameActions(MovieClip*, const std::vector<SwfByteBlock>&) override {}
    void RaiseClipEvent(MovieClip*, uint32_t) override {}
    void StartTimelineSound(const std::shared_ptr<SwfStartSoundCommand>&) override {}
    void OnSoundStreamBlock(MovieClip*, const SwfByteBlock&, int) override {}
    void StopStreamSound(MovieClip*) override {}
    void ReplaceCharacter(DisplayObject* existing, uint16_t characterId, MovieClip*,
                          const std::shared_ptr<SwfPlaceCommand>&) override {
        existing->characterId = characterId;
    }
    void AddToExecutionList(MovieClip* clip) override { clip->onExecutionList = 1; }
    bool UsesExecutionList() override { return avm1Rules; }
    void ReportPlayerWarning(const std::u16string&) override { ++warnings; }
    // Strict mode: the AVM1 side never holds a removed clip back (a held clip would stay
    // among the children, which forward play would not show).
    bool RemoveAvm1Clip(MovieClip*, bool) override { return !strictMode && (++calls & answers & 1); }
    bool UsesStackedPlacement() override { return !strictMode && (answers & 2); }
    bool NeedsUnloadReplay(MovieClip*, const std::shared_ptr<SwfPlaceCommand>& command) override {
        return (answers & 4) && (command->characterId & 1);
    }
    bool TakesInstanceName(MovieClip*, uint16_t characterId) override { return (answers & 8) && characterId != 0; }
    void SkipInstanceNumber() override { ++skippedNumbers; }

    std::shared_ptr<SwfMovie> movie;
    bool avm1Rules;
    bool strictMode;
    uint8_t answers;
    uint32_t calls = 0;
    int warnings = 0;
    int skippedNumbers = 0;
};

// ---- comparing display lists ----

struct ChildRecord {
    int32_t depth = 0;
    int32_t character = -1;
    std::string type;
    SwfMatrix matrix;
    SwfColorTransform color;
    uint16_t ratio = 0;
    std::u16string name;
    int32_t clipDepth = 0;
    bool visible = true;
    uint8_t blendMode = 0;

    bool operator==(const ChildRecord&) const = default;
};
using Tree = std::vector<ChildRecord>;

Tree Record(MovieClip* clip) {
    Tree tree;
    for (DisplayObject* child : clip->Children()) {
        ChildRecord r;
        r.depth = child->depth;
        uint16_t shown = 0;
        if (MovieClip::GetShownCharacter(child, shown)) r.character = shown;
        r.type = child->TypeName();
        r.matrix = child->GetMatrix();
        r.color = child->GetColorTransform();
        r.ratio = child->ratio;
        if (child->GetName()) r.name = *child->GetName();
        r.clipDepth = child->clipDepth;
        r.visible = child->IsVisible();
        r.blendMode = child->blendMode;
        tree.push_back(r);
    }
    return tree;
}

void Print(const char* title, const Tree& tree) {
    std::fprintf(stderr, "%s:\n", title);
    for (const ChildRecord& r : tree) {
        std::fprintf(stderr,
                     "  d=%d ch=%d %s m=[%g %g %g %g %g %g] ct=[%g %g %g %g | %g %g %g %g] ratio=%u name=%s clip=%d "
                     "vis=%d blend=%d\n",
                     r.depth, r.character, r.type.c_str(), r.matrix.a, r.matrix.b, r.matrix.c, r.matrix.d,
                     r.matrix.tx, r.matrix.ty, r.color.redMultiplier, r.color.greenMultiplier, r.color.blueMultiplier,
                     r.color.alphaMultiplier, r.color.redOffset, r.color.greenOffset, r.color.blueOffset,
                     r.color.alphaOffset, unsigned(r.ratio), std::string(r.name.begin(), r.name.end()).c_str(),
                     r.clipDepth, int(r.visible), int(r.blendMode));
    }
}

[[noreturn]] void Fail(const char* what, int step, const std::string& operation, int frame, const Tree& expected,
                       const Tree& actual) {
    std::fprintf(stderr, "GOTO INVARIANT BROKEN: %s after step %d (%s), frame %d\n", what, step, operation.c_str(),
                 frame);
    Print("forward play", expected);
    Print("after the operation", actual);
    std::abort();
}

// With GOTO_FUZZ_TRACE set, a reproducer prints its timeline and every step.
bool Tracing() {
    static const bool on = std::getenv("GOTO_FUZZ_TRACE") != nullptr;
    return on;
}

void PrintTimeline(const SwfTimeline& timeline) {
    for (size_t f = 0; f < timeline.frames.size(); ++f) {
        const SwfFrame& frame = *timeline.frames[f];
        std::fprintf(stderr, "frame %zu%s%s\n", f, frame.label ? " label " : "",
                     frame.label ? std::string(frame.label->begin(), frame.label->end()).c_str() : "");
        for (const auto& c : frame.placeCommands) {
            if (c->isRemove) {
                std::fprintf(stderr, "  remove d=%d\n", c->depth);
                continue;
            }
            const std::u16string& placeName = c->ExtensionOrDefault().placeName;
            std::fprintf(stderr, "  %s d=%d", c->isMove ? "move" : "place", c->depth);
            if (c->hasCharacter) std::fprintf(stderr, " ch=%u", unsigned(c->characterId));
            if (c->hasMatrix)
                std::fprintf(stderr, " m=[%g %g %g %g %g %g]", c->matrix.a, c->matrix.b, c->matrix.c, c->matrix.d,
                             c->matrix.tx, c->matrix.ty);
            if (c->hasColorTransform) std::fprintf(stderr, " ct%s", c->colorTransform ? "" : "(identity)");
            if (c->hasRatio) std::fprintf(stderr, " ratio=%u", unsigned(c->ratio));
            if (c->hasName) std::fprintf(stderr, " name=%s", std::string(placeName.begin(), placeName.end()).c_str());
            if (c->hasClipDepth) std::fprintf(stderr, " clip=%u", unsigned(c->clipDepth));
            if (c->hasBlendMode) std::fprintf(stderr, " blend=%u", unsigned(c->blendMode));
            if (c->hasVisible) std::fprintf(stderr, " visible=%d", int(c->visible));
            std::fprintf(stderr, "\n");
        }
    }
}

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Flips the case of ASCII letters: label lookup ignores it.
std::string OtherCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return text;
}

void Run(const uint8_t* data, size_t size) {
    Input head(data, size);
    const uint8_t mode = head.Byte();
    const bool avm1 = (mode & 0x01) != 0;
    const bool strict = (mode & 0x02) == 0;
    const bool po3 = (mode & 0x04) != 0;
    const uint8_t version = (mode & 0x08) ? 5 : 8;
    const uint8_t answers = head.Byte();
    // The operations are the input's tail, two bytes each; the timeline reads the rest.
    const size_t rest = size > 3 ? size - 3 : 0;
    const size_t operationBytes = std::min(rest / 2, size_t(head.Byte() % 64 + 8) * 2);
    const size_t timelineBytes = rest - operationBytes;
    Input in(data + (size - rest), timelineBytes);
    Input operations(data + (size - operationBytes), operationBytes);

    Generator generator{in, strict, po3};
    const Movie built = BuildMovie(generator, version);
    SwfParser parser;
    std::shared_ptr<SwfMovie> movie = parser.Parse(built.bytes);
    if (!movie || !movie->mainTimeline) {
        std::fprintf(stderr, "the reader refused a written movie\n");
        std::abort();
    }
    const std::shared_ptr<SwfTimeline>& timeline = movie->mainTimeline;
    const int frameCount = std::max<int>(1, int(timeline->frames.size()));

    auto* host = GcNew<FuzzHost>(movie, avm1, strict, answers);
    if (Tracing()) {
        std::fprintf(stderr, "%s rules, %s mode, host answers %u\n", avm1 ? "AVM1" : "other", strict ? "strict" : "wild",
                     unsigned(answers));
        for (uint16_t id : {SpriteX, SpriteY}) {
            auto sprite = std::dynamic_pointer_cast<SwfSpriteCharacter>(movie->GetCharacter(id));
            std::fprintf(stderr, "sprite %u:\n", unsigned(id));
            if (sprite && sprite->GetTimeline()) PrintTimeline(*sprite->GetTimeline());
        }
        std::fprintf(stderr, "main timeline:\n");
        PrintTimeline(*timeline);
    }

    // Forward play, one record per frame.
    std::vector<Tree> reference;
    if (strict) {
        auto* forward = GcNew<MovieClip>(host, timeline);
        for (int f = 0; f < frameCount; ++f) {
            forward->RunOwnTimeline();
            if (forward->currentFrame != f) {
                std::fprintf(stderr, "forward play reached frame %d instead of %d\n", forward->currentFrame, f);
                std::abort();
            }
            reference.push_back(Record(forward));
        }
        if (host->warnings != 0) {
            std::fprintf(stderr, "a strict timeline placed onto a held depth\n");
            std::abort();
        }
    }

    auto* clip = GcNew<MovieClip>(host, timeline);
    std::vector<MovieClip*> removed;
    bool swept = false;
    for (int step = 0; step < MaxOperations && !operations.Empty(); ++step) {
        const uint8_t op = operations.Byte();
        const int argument = operations.Byte();
        const int before = clip->currentFrame;
        const bool wasConstructed = clip->constructed != 0;
        const bool wasPlaying = clip->playing != 0;
        int expected = before;  // -1: not modelled
        std::string name;
        switch (op % 11) {
        case 0:
            name = "RunOwnTimeline";
            clip->RunOwnTimeline();
            if (!wasConstructed) expected = before;
            else if (!wasPlaying || frameCount <= 1) expected = before;
            else if (before + 1 < frameCount) expected = before + 1;
            else expected = timeline->noLoop ? before : 0;
            break;
        case 1:
            name = "AdvanceFrame";
            clip->AdvanceFrame();
            if (!wasConstructed || !wasPlaying || frameCount <= 1) expected = before;
            else if (before + 1 < frameCount) expected = before + 1;
            else expected = timeline->noLoop ? before : 0;
            break;
        case 2:
        case 3: {
            const bool stop = op % 11 == 2;
            const int target = argument % frameCount;
            name = std::string(stop ? "GotoFrame stop " : "GotoFrame play ") + std::to_string(target);
            clip->GotoFrame(target, stop);
            expected = target;
            break;
        }
        case 4:
            name = "NextFrame";
            clip->NextFrame();
            expected = std::min(before + 1, frameCount - 1);
            break;
        case 5:
            name = "PrevFrame";
            clip->PrevFrame();
            expected = std::max(before - 1, 0);
            break;
        case 6: {
            const int frame = argument % frameCount;
            const std::string& label = size_t(frame) < built.labels.size() ? built.labels[size_t(frame)] : "";
            const std::string asked = label.empty() ? "nolabel" : (argument & 0x80 ? OtherCase(label) : label);
            name = "GotoLabel " + asked;
            const bool moved = clip->GotoLabel(Wide(asked), (argument & 0x40) != 0);
            if (moved != !label.empty()) {
                std::fprintf(stderr, "GotoLabel %s answered %d\n", asked.c_str(), int(moved));
                std::abort();
            }
            // Without the label nothing moves; a clip never constructed stays unbuilt.
            expected = label.empty() ? before : frame;
            break;
        }
        case 7: {
            const bool stop = (argument & 1) != 0;
            const int target = (argument & 2) ? frameCount + argument : -1 - argument;
            name = "GotoFrame out of range " + std::to_string(target);
            clip->GotoFrame(target, stop);
            expected = target < 0 ? 0 : frameCount - 1;
            break;
        }
        case 8: {
            // Every range of the timeline: more than the range cache holds, so it is
            // dropped on the way; later gotos must not notice.
            // Once per input: a sweep costs a few hundred accumulations.
            name = "range sweep";
            for (int a = 0; a < frameCount && !swept; ++a)
                for (int b = a; b < frameCount; ++b) clip->GetFrameRangeState(a, b);
            swept = true;
            expected = before;
            break;
        }
        case 9: {
            // A goto inside a child clip; only the child's own children change.
            name = "child goto";
            MovieClip* child = nullptr;
            const std::vector<DisplayObject*> children = clip->Children();
            if (!children.empty()) child = children[size_t(argument) % children.size()]->AsMovieClip();
            if (child) child->GotoFrame(argument / 16 - 2, (argument & 1) != 0);
            expected = before;
            break;
        }
        default:
            name = "Stop";
            clip->Stop();
            expected = before;
            break;
        }
        if (Tracing()) {
            std::fprintf(stderr, "step %d: %s -> frame %d\n", step, name.c_str(), clip->currentFrame);
            Print("children", Record(clip));
        }
        clip->TakeRemovedClips(removed);
        removed.clear();

        if (!strict) continue;
        if (expected >= 0 && clip->currentFrame != expected) {
            std::fprintf(stderr, "GOTO FRAME WRONG after step %d (%s): frame %d, expected %d\n", step, name.c_str(),
                         clip->currentFrame, expected);
            std::abort();
        }
        // An unbuilt clip shows nothing yet; forward play compares from its first build.
        if (!clip->constructed) continue;
        const Tree actual = Record(clip);
        const Tree& wanted = reference[size_t(clip->currentFrame)];
        if (actual != wanted) Fail("children differ from forward play", step, name, clip->currentFrame, wanted, actual);
        if (host->warnings != 0) Fail("placement warning on a strict timeline", step, name, clip->currentFrame, wanted, actual);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Run(data, size);
    GcHeap::Instance().Collect(false);
    return 0;
}
