// Static text hit tests over arbitrary records, fonts and outlines built from the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/gc/GcHeap.h"
#include "display/text/GlyphOutline.h"
#include "display/text/StaticTextObject.h"
#include "swf/font/SwfFontCharacter.h"
#include "swf/text/SwfTextCharacter.h"

namespace {
struct Input {
    const uint8_t* p;
    size_t n;
    template <class T>
    T Take() {
        T v{};
        if (n >= sizeof(T)) {
            std::memcpy(&v, p, sizeof(T));
            p += sizeof(T);
            n -= sizeof(T);
        } else {
            n = 0;
        }
        return v;
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    auto font = std::make_shared<SwfFontCharacter>(1);
    font->unitsPerEm = in.Take<float>();
    const int glyphCount = in.Take<uint8_t>() % 8;
    for (int g = 0; g < glyphCount; ++g) {
        auto glyph = std::make_shared<SwfGlyph>();
        glyph->shape = std::make_shared<SwfShapeData>();
        const int edges = in.Take<uint8_t>() % 12;
        for (int e = 0; e < edges; ++e) {
            SwfShapeEdge edge;
            edge.startX = in.Take<int16_t>(); edge.startY = in.Take<int16_t>();
            edge.controlX = in.Take<int16_t>(); edge.controlY = in.Take<int16_t>();
            edge.endX = in.Take<int16_t>(); edge.endY = in.Take<int16_t>();
            const uint8_t flags = in.Take<uint8_t>();
            edge.isCurve = flags & 1;
            edge.fillStyle0 = (flags & 2) ? 0 : -1;
            edge.fillStyle1 = (flags & 4) ? 0 : -1;
            if (flags & 8) edge.controlY = in.Take<float>();  // any float, NaN and infinities included
            glyph->shape->edges.push_back(edge);
        }
        if (in.Take<uint8_t>() & 1) glyph->shape->edgeBounds = glyph->shape->ComputeEdgeBounds();
        else glyph->shape->edgeBounds = SwfShapeData::EmptyBounds;
        font->glyphs.push_back(glyph);
    }
    auto text = std::make_shared<SwfTextCharacter>(2);
    text->bounds = {in.Take<int16_t>(), in.Take<int16_t>(), in.Take<int16_t>(), in.Take<int16_t>()};
    text->matrix = {in.Take<float>(), in.Take<float>(), in.Take<float>(), in.Take<float>(), in.Take<float>(), in.Take<float>()};
    text->useFlashType = in.Take<uint8_t>() & 1;
    const int recordCount = in.Take<uint8_t>() % 6;
    for (int r = 0; r < recordCount; ++r) {
        auto record = std::make_shared<SwfTextRecord>();
        const uint8_t flags = in.Take<uint8_t>();
        record->hasFont = flags & 1;
        record->fontId = (flags & 2) ? 1 : 9;
        record->hasXOffset = flags & 4;
        record->xOffset = in.Take<int16_t>();
        record->hasYOffset = flags & 8;
        record->yOffset = in.Take<int16_t>();
        record->textHeight = in.Take<int32_t>();
        const int glyphs = in.Take<uint8_t>() % 10;
        for (int g = 0; g < glyphs; ++g) record->glyphs.push_back({in.Take<int32_t>() % 12, in.Take<int32_t>()});
        text->records.push_back(record);
    }
    auto* object = GcNew<Display::StaticTextObject>(text, [font](int32_t, uint16_t id) {
        return id == 1 ? font : nullptr;
    });
    Matrix2D m{in.Take<float>(), in.Take<float>(), in.Take<float>(), in.Take<float>(), in.Take<float>(), in.Take<float>()};
    object->SetMatrix(m);
    for (int i = 0; i < 8 && in.n > 0; ++i) {
        const DisplayPoint p{double(in.Take<int16_t>()), double(in.Take<int16_t>())};
        object->HitTestGlyphs(p, true);
        object->HitTestGlyphs(p, false);
        object->SetGlyphSelected(in.Take<int32_t>(), in.Take<uint8_t>() & 1);
        object->SetSelectionColor(in.Take<uint32_t>());
    }
    GcHeap::Instance().Collect(false);
    return 0;
}
