// Ear clipping over fuzz-made polygons: points mostly on a small grid (so they repeat,
// line up and cross), sometimes NaN, infinite or huge; hole starts and counts that may
// not fit the points. Checks that a call either throws the out-of-bounds exception before
// appending anything or appends whole triangles of given point numbers.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "base/core/Exception.h"
#include "fuzz/support/FuzzInput.h"
#include "render/tess/EarClipTriangulator.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

double Coordinate(FuzzInput& in) {
    const uint8_t b = in.Byte();
    switch (b) {
        case 250:
            return std::numeric_limits<double>::quiet_NaN();
        case 251:
            return std::numeric_limits<double>::infinity();
        case 252:
            return -1e300;
        case 253:
            return double(int32_t(in.Word())) / 65536.0;
        default:
            return double(b % 24);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint32_t holeCount = in.Below(8);
    const bool honest = in.Chance(200);
    std::vector<double> points;
    std::vector<int32_t> holeStarts;
    for (uint32_t h = 0; h < holeCount; ++h) holeStarts.push_back(int32_t(in.Byte()) - (honest ? 0 : 8));
    if (honest) {
        std::sort(holeStarts.begin(), holeStarts.end());
        for (int32_t& s : holeStarts) s = std::max(s, 3);
    }
    while (!in.Empty() && points.size() < 4000) points.push_back(Coordinate(in));
    // Enough points for the segment index (256) even from short inputs.
    const uint8_t first = size > 0 ? data[0] : 0;
    if (first & 0x80) {
        const size_t n = points.size();
        for (size_t k = 0; n > 0 && points.size() < 520; ++k) points.push_back(points[k % n] + double(k / n) * 0.5);
    }
    if (points.size() % 2 != 0) points.pop_back();
    const auto count = int32_t(points.size() / 2);
    for (int32_t& s : holeStarts) {
        if (honest) s = std::min(s, count);
    }
    const int32_t pointCount = honest ? count : count + int32_t(first % 3) - 1;
    const int32_t usedHoles = honest ? int32_t(holeCount) : int32_t(holeCount) + int32_t(size % 2);

    std::vector<int32_t> out;
    try {
        Render::EarClipTriangulator::Triangulate(points, pointCount, holeStarts, usedHoles, out);
    } catch (const IndexOutOfRangeException&) {
        Check(!honest);
        Check(out.empty());
        return 0;
    }
    Check(out.size() % 3 == 0);
    for (const int32_t i : out) Check(i >= 0 && i < count);
    // The hole-bridge search must not depend on the segment index.
    std::vector<int32_t> walked;
    Render::EarClipTriangulator::AllowSegmentIndex(false);
    Render::EarClipTriangulator::Triangulate(points, pointCount, holeStarts, usedHoles, walked);
    Render::EarClipTriangulator::AllowSegmentIndex(true);
    Check(walked == out);
    return 0;
}
