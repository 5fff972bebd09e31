#pragma once
// The morph blend that exact hit tests need: start and end shapes paired edge by edge and
// style by style, up to the shorter list. Stands in for the mesh cache's own blend until
// that lands; it keeps the start shape's winding flag and character id.

#include <memory>

struct SwfShapeData;
class SwfMorphShapeCharacter;

// t in [0, 1] (clamped); null when the morph lacks either shape.
std::shared_ptr<SwfShapeData> InterpolateMorphShape(const SwfMorphShapeCharacter& morph, float t);
