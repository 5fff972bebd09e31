#include "tests/support/swfwriter/PlaceWriter.h"

namespace TestSwf {

namespace {

void WriteRgba(BitWriter& w, const Rgba& c) {
    w.WriteRgba(c.r, c.g, c.b, c.a);
}

void WriteEventFlags(BitWriter& w, uint32_t flags, int bytes) {
    if (bytes == 2) {
        w.WriteU16(static_cast<uint16_t>(flags));
    } else {
        w.WriteU32(flags);
    }
}

void WriteTrailingBits(BitWriter& w, const Filter& f, bool hasOnTop, int passBits) {
    w.WriteBit(f.inner);
    w.WriteBit(f.knockout);
    w.WriteBit(f.compositeSource);
    if (hasOnTop) w.WriteBit(f.onTop);
    w.WriteUB(f.passes, passBits);
    w.Align();
}

uint8_t PlaceFlags(const Place& p, bool hasClipActions) {
    uint8_t flags = 0;
    if (hasClipActions) flags |= 0x80;
    if (p.clipDepth) flags |= 0x40;
    if (p.name) flags |= 0x20;
    if (p.ratio) flags |= 0x10;
    if (p.colorTransform) flags |= 0x08;
    if (p.matrix) flags |= 0x04;
    if (p.characterId) flags |= 0x02;
    if (p.move) flags |= 0x01;
    return flags;
}

void WritePlaceFields(BitWriter& w, const Place& p) {
    if (p.characterId) w.WriteU16(*p.characterId);
    if (p.matrix) w.WriteMatrix(*p.matrix);
    if (p.colorTransform) w.WriteColorTransformWithAlpha(*p.colorTransform);
    if (p.ratio) w.WriteU16(*p.ratio);
    if (p.name) w.WriteString(*p.name);
    if (p.clipDepth) w.WriteU16(*p.clipDepth);
}

}  // namespace

void WriteFilter(BitWriter& w, const Filter& f) {
    w.WriteU8(f.id);
    switch (f.id) {
        case 0:  // DropShadow
            WriteRgba(w, f.color);
            w.WriteS32(f.blurX);
            w.WriteS32(f.blurY);
            w.WriteS32(f.angle);
            w.WriteS32(f.distance);
            w.WriteS16(f.strength);
            WriteTrailingBits(w, f, false, 5);
            break;
        case 1:  // Blur
            w.WriteS32(f.blurX);
            w.WriteS32(f.blurY);
            w.WriteUB(f.passes, 5);
            w.WriteUB(0, 3);
            break;
        case 2:  // Glow
            WriteRgba(w, f.color);
            w.WriteS32(f.blurX);
            w.WriteS32(f.blurY);
            w.WriteS16(f.strength);
            WriteTrailingBits(w, f, false, 5);
            break;
        case 3:  // Bevel
            WriteRgba(w, f.color);
            WriteRgba(w, f.highlightColor);
            w.WriteS32(f.blurX);
            w.WriteS32(f.blurY);
            w.WriteS32(f.angle);
            w.WriteS32(f.distance);
            w.WriteS16(f.strength);
            WriteTrailingBits(w, f, true, 4);
            break;
        case 4:  // GradientGlow
        case 7:  // GradientBevel
            w.WriteU8(static_cast<uint8_t>(f.stops.size()));
            for (const auto& stop : f.stops) WriteRgba(w, stop.second);
            for (const auto& stop : f.stops) w.WriteU8(stop.first);
            w.WriteS32(f.blurX);
            w.WriteS32(f.blurY);
            w.WriteS32(f.angle);
            w.WriteS32(f.distance);
            w.WriteS16(f.strength);
            WriteTrailingBits(w, f, true, 4);
            break;
        case 5:  // Convolution
            w.WriteU8(f.matrixX);
            w.WriteU8(f.matrixY);
            w.WriteFloat(f.divisor);
            w.WriteFloat(f.bias);
            for (float v : f.values) w.WriteFloat(v);
            WriteRgba(w, f.defaultColor);
            w.WriteUB(0, 6);
            w.WriteBit(f.clamp);
            w.WriteBit(f.preserveAlpha);
            break;
        case 6:  // ColorMatrix
            for (float v : f.values) w.WriteFloat(v);
            break;
        default:
            break;  // unknown ids carry no body here
    }
}

void WriteFilterList(BitWriter& w, const std::vector<Filter>& filters) {
    w.WriteU8(static_cast<uint8_t>(filters.size()));
    for (const Filter& f : filters) WriteFilter(w, f);
}

void WriteClipActions(BitWriter& w, const ClipActions& c) {
    w.WriteU16(0);  // reserved
    WriteEventFlags(w, c.allEventFlags, c.eventBytes);
    for (const ClipAction& r : c.records) {
        WriteEventFlags(w, r.eventFlags, c.eventBytes);
        const uint32_t size = static_cast<uint32_t>(r.actions.size() + (r.keyCode ? 1 : 0));
        w.WriteU32(r.declaredSize.value_or(size));
        if (r.keyCode) w.WriteU8(*r.keyCode);
        w.WriteBytes(r.actions);
    }
    if (c.terminator) WriteEventFlags(w, 0, c.eventBytes);
}

std::vector<uint8_t> PlaceObjectBody(uint16_t characterId, uint16_t depth, const Matrix& matrix,
                                     const std::optional<ColorTransform>& colorTransform) {
    BitWriter w;
    w.WriteU16(characterId);
    w.WriteU16(depth);
    w.WriteMatrix(matrix);
    if (colorTransform) w.WriteColorTransform(*colorTransform);
    return w.Take();
}

std::vector<uint8_t> PlaceObject2Body(const Place& place, const std::optional<ClipActions>& clipActions) {
    BitWriter w;
    w.WriteU8(PlaceFlags(place, clipActions.has_value()));
    w.WriteU16(place.depth);
    WritePlaceFields(w, place);
    if (clipActions) WriteClipActions(w, *clipActions);
    return w.Take();
}

std::vector<uint8_t> PlaceObject3Body(const Place& place, const PlaceExtras& x,
                                      const std::optional<ClipActions>& clipActions) {
    BitWriter w;
    w.WriteU8(PlaceFlags(place, clipActions.has_value()));
    uint8_t flags2 = 0;
    if (x.reservedBit) flags2 |= 0x80;
    if (x.background) flags2 |= 0x40;
    if (x.visible) flags2 |= 0x20;
    if (x.hasImage) flags2 |= 0x10;
    if (x.classNameFlag.value_or(x.className.has_value())) flags2 |= 0x08;
    if (x.cacheAsBitmap) flags2 |= 0x04;
    if (x.blendMode) flags2 |= 0x02;
    if (x.filters) flags2 |= 0x01;
    w.WriteU8(flags2);
    w.WriteU16(place.depth);
    if (x.className) w.WriteString(*x.className);
    WritePlaceFields(w, place);
    if (x.filters) WriteFilterList(w, *x.filters);
    if (x.blendMode) w.WriteU8(*x.blendMode);
    if (x.cacheAsBitmap && *x.cacheAsBitmap) w.WriteU8(**x.cacheAsBitmap);
    if (x.visible) w.WriteU8(*x.visible);
    if (x.background) WriteRgba(w, *x.background);
    if (clipActions) WriteClipActions(w, *clipActions);
    return w.Take();
}

std::vector<uint8_t> RemoveObjectBody(uint16_t characterId, uint16_t depth) {
    BitWriter w;
    w.WriteU16(characterId);
    w.WriteU16(depth);
    return w.Take();
}

std::vector<uint8_t> RemoveObject2Body(uint16_t depth) {
    BitWriter w;
    w.WriteU16(depth);
    return w.Take();
}

std::vector<uint8_t> SetTabIndexBody(uint16_t depth, uint16_t tabIndex) {
    BitWriter w;
    w.WriteU16(depth);
    w.WriteU16(tabIndex);
    return w.Take();
}

}  // namespace TestSwf
