#pragma once
// The writer-made golden scenes as a list: script-free movies with an SVG picture of the
// stage after a given frame. The golden image test compares the two; the rendering
// benchmark plays the movies.

#include <cstdint>
#include <vector>

#include "tests/support/golden/GoldenScene.h"

namespace Golden {

struct Fixture {
    const char* name;
    Scene (*build)();
    int32_t frame = 1;  // the root frame the picture shows (1-based)
};

// Every scene, at a stage of 200 x 150 pixels; one scene may appear at several frames.
const std::vector<Fixture>& Fixtures();

}  // namespace Golden
