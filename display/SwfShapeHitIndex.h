#pragma once
// The display list's per-shape index for point hit tests, cached in SwfShapeData::hitIndex.
// The SWF reader never builds one; it only drops it when a shape is cleared. The index
// itself comes with the display list's hit tests.

#include <cstdint>

class SwfShapeHitIndex {
public:
    // Edge count of the shape the index was built for; a mismatch means rebuild.
    int32_t edgeCount = 0;
};
