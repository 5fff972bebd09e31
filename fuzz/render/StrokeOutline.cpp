// The stroke outliner over fuzz-made paths: any width, tolerance, join, miter limit and
// caps; straight and curved segments whose points mostly land on a small grid (so they
// merge, reverse and fold) and sometimes are NaN, infinite or huge. Checks that every
// index names an emitted vertex.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "fuzz/support/FuzzInput.h"
#include "render/shapes/StrokeTessellator.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

float Coordinate(FuzzInput& in) {
    const uint8_t b = in.Byte();
    switch (b) {
        case 250:
            return std::numeric_limits<float>::quiet_NaN();
        case 251:
            return -std::numeric_limits<float>::infinity();
        case 252:
            return 3e38f;
        case 253:
            return float(int32_t(in.Word())) / 1024.0f;
        case 254:
            return float(in.Byte()) / 64.0f;  // close to the grid's first points
        default:
            return float(b % 32) * 2.0f;
    }
}

float Pick(FuzzInput& in, const float* table, uint32_t count) { return table[in.Below(count)]; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    static const float widths[] = {1.0f, 4.0f, 0.0f, 20.0f, 0.1f, 1000.0f, -3.0f,
                                   std::numeric_limits<float>::quiet_NaN()};
    static const float tolerances[] = {0.1f, 0.25f, 1.0f, 0.0f, 1e-6f, 50.0f, -1.0f,
                                       std::numeric_limits<float>::infinity()};
    static const float limits[] = {1.0f, 3.0f, 0.5f, 0.0f, 100.0f, -2.0f};
    std::vector<Render::Vector2> vertices;
    std::vector<int32_t> indices;
    Render::StrokeTessellator t;
    t.Reset(&vertices, &indices, Pick(in, widths, 8), Pick(in, tolerances, 8), Render::LineJoin(in.Below(4)),
            Pick(in, limits, 6), Render::LineCap(in.Below(3)), Render::LineCap(in.Below(3)));

    bool open = false;
    size_t ops = 0;
    while (!in.Empty() && ops++ < 1000) {
        switch (in.Below(8)) {
            case 0:
                if (open) t.EndPath(in.Chance(128));
                t.BeginPath({Coordinate(in), Coordinate(in)});
                open = true;
                break;
            case 1:
                t.EndPath(in.Chance(128));
                open = false;
                break;
            case 2:
            case 3: {
                const Render::Vector2 control{Coordinate(in), Coordinate(in)};
                t.QuadraticTo(control, {Coordinate(in), Coordinate(in)});
                break;
            }
            default:
                t.LineTo({Coordinate(in), Coordinate(in)});
                break;
        }
        Check(vertices.size() < (size_t(1) << 26));
    }
    if (open) t.EndPath(in.Chance(128));
    Check(indices.size() % 3 == 0);
    for (const int32_t i : indices) Check(i >= 0 && size_t(i) < vertices.size());
    return 0;
}
