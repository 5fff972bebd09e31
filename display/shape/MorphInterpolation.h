#pragma once
// The shape a morph shape character draws at one ratio: styles and edges blended
// between its start and end shapes. Lists of unequal length are cut to the shorter
// one. The result is ordinary shape data that the mesh builder and hit tests take
// like any other shape.

#include <memory>

class SwfMorphShapeCharacter;
struct SwfFillStyle;
struct SwfShapeData;

// t is clamped to 0..1. Null when either shape is missing. Edge style indices that
// point past the cut style tables become -1 (no style).
std::shared_ptr<SwfShapeData> InterpolateMorphShape(const SwfMorphShapeCharacter& morph, float t);

// A new fill style between start and end; shares the start's gradient object unless
// both have a gradient.
std::shared_ptr<SwfFillStyle> InterpolateMorphFill(const SwfFillStyle& start, const SwfFillStyle& end, float t);
