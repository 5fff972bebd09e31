#include "render/shapes/StrokeStyle.h"

#include <algorithm>
#include <cmath>

#include "swf/shape/SwfShapeData.h"

namespace Render {

StrokeSpace ChooseStrokeSpace(const SwfLineStyle& style, float scaleX, float scaleY, float shear) {
    const float w = float(style.width);
    const float l = std::sqrt(scaleX * scaleY);
    const bool ignoresScale = style.noHScale || style.noVScale;
    bool anisotropic;
    if (std::isnan(shear)) {
        shear = 0.0f;
        anisotropic = false;
    } else {
        anisotropic = shear != 0.0f || std::fabs(scaleX - scaleY) > l * 0.0001f;
    }

    StrokeSpace space;
    if (!ignoresScale && !anisotropic) {
        space.widthTwips = std::max(w, 20.0f / l);
        return space;
    }
    space.deviceSpace = true;
    space.sPrime = scaleX;
    space.o = shear * scaleY;
    space.a = std::sqrt(1.0f - shear * shear) * scaleY;
    float width;
    if (style.noHScale && !style.noVScale) {
        width = w * scaleY;
    } else if (style.noVScale && !style.noHScale) {
        width = w * scaleX;
    } else if (style.noHScale && style.noVScale) {
        width = w;
    } else {
        const float sum = space.o + space.sPrime;
        width = w * std::sqrt((sum * sum + space.a * space.a) / 2.0f);
    }
    space.widthTwips = std::max(width, 20.0f);
    return space;
}

LineCap StrokeCapFor(uint8_t cap) {
    switch (cap) {
        case SwfLineStyle::CapNone:
            return LineCap::Butt;
        case SwfLineStyle::CapSquare:
            return LineCap::Square;
        default:
            return LineCap::Round;
    }
}

LineJoin StrokeJoinFor(uint8_t join, float miterLimit) {
    if (join == SwfLineStyle::JoinRound) return LineJoin::Round;
    if (join == SwfLineStyle::JoinBevel) return LineJoin::Bevel;
    return miterLimit >= 1.0f ? LineJoin::MiterClip : LineJoin::Bevel;
}

}  // namespace Render
