#pragma once
// Morph shapes: DefineMorphShape and DefineMorphShape2. A start and an end form whose
// style tables are paired entry by entry and whose edges are paired by position; the mesh
// cache blends the pairs for a ratio, up to the shorter list. Decoded when the tag is
// read (never lazily) and read-only afterwards.

#include <memory>
#include <vector>

#include "swf/SwfCharacter.h"
#include "swf/SwfGeometry.h"
#include "swf/shape/SwfShapeData.h"

class SwfMorphShapeCharacter : public SwfCharacter {
public:
    using SwfCharacter::SwfCharacter;

    SwfRect startBounds;
    SwfRect endBounds;
    // DefineMorphShape2's stored edge bounds; for DefineMorphShape the bounds themselves.
    SwfRect startEdgeBounds;
    SwfRect endEdgeBounds;
    std::shared_ptr<SwfShapeData> startShape;
    std::shared_ptr<SwfShapeData> endShape;
    // The same objects as endShape's style tables (fillStyles and lineStyles).
    std::vector<std::shared_ptr<SwfFillStyle>> endFillStyles;
    std::vector<std::shared_ptr<SwfLineStyle>> endLineStyles;
    bool isMorph2 = false;
};
