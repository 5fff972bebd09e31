// Arbitrary fill paths through the tessellation dispatch: whatever the contours, every
// emitted index lies inside the vertex list and a path that yields nothing leaves the
// lists as they were.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/support/FuzzInput.h"
#include "render/shapes/TessellationDispatch.h"

namespace {

float Coordinate(FuzzInput& in, bool raw) {
    if (raw) return in.Float();
    // Small values on a coarse grid make shared points, touching edges and overlaps common.
    return static_cast<float>(static_cast<int8_t>(in.Byte())) * 2.5f;
}

void CheckAppended(const std::vector<Render::Vector2>& vertices, const std::vector<int32_t>& indices,
                   size_t oldVertices, size_t oldIndices, bool produced) {
    if (!produced && (vertices.size() != oldVertices || indices.size() != oldIndices)) std::abort();
    if ((indices.size() - oldIndices) % 3 != 0) std::abort();
    for (size_t i = oldIndices; i < indices.size(); ++i)
        if (indices[i] < static_cast<int64_t>(oldVertices) || static_cast<size_t>(indices[i]) >= vertices.size())
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t flags = in.Byte();
    const bool raw = (flags & 1) != 0;
    Render::FillPath path;
    path.nonZero = (flags & 2) != 0;
    // Repeating contours multiplies the count cheaply: exercises the group split and ring limits.
    const int repeat = (flags & 4) ? 1 + in.Byte() : 1;
    std::vector<std::shared_ptr<const Render::FillContour>> read;
    while (!in.Empty() && read.size() < 256) {
        const int count = in.Byte() % 64;
        auto contour = std::make_shared<Render::FillContour>();
        for (int i = 0; i < count && !in.Empty(); ++i) {
            const float x = Coordinate(in, raw);
            const float y = Coordinate(in, raw);
            contour->points.push_back({x, y});
        }
        read.push_back(count == 63 ? nullptr : contour);
    }
    // Copies of crossing contours cost the sweep quadratically many intersections; keep
    // each run small enough for the fuzzer to stay fast.
    size_t pointCount = 0;
    for (const auto& c : read) pointCount += c ? c->points.size() : 0;
    const int copies = pointCount * static_cast<size_t>(repeat) > 20000 ? 1 : repeat;
    for (int r = 0; r < copies; ++r)
        for (const auto& c : read) {
            if (!c || r == 0) {
                path.contours.push_back(c);
                continue;
            }
            // Each copy shifted so copies do not all overlap.
            auto moved = std::make_shared<Render::FillContour>(*c);
            for (auto& p : moved->points) p.x += static_cast<float>(r) * 700.0f;
            path.contours.push_back(moved);
        }

    std::vector<Render::Vector2> vertices = {{1.0f, 2.0f}};
    std::vector<int32_t> indices = {0, 0, 0};
    const bool produced = Render::TessellateFillPath(&path, vertices, indices);
    CheckAppended(vertices, indices, 1, 3, produced);

    if (flags & 8) {
        // Stage entries directly, with a contour list that names missing contours.
        const size_t v = vertices.size(), i = indices.size();
        std::vector<int32_t> list = {-1, 0, 1, 2, 1000000};
        bool ok = Render::TessellateContours(path, &list, 0, static_cast<int32_t>(list.size()), vertices, indices,
                                             (flags & 16) != 0);
        CheckAppended(vertices, indices, v, i, ok);
        const size_t v2 = vertices.size(), i2 = indices.size();
        ok = Render::TessellateDisjointGroups(path, vertices, indices);
        CheckAppended(vertices, indices, v2, i2, ok);
        const size_t v3 = vertices.size(), i3 = indices.size();
        ok = Render::FastFillTessellator::Tessellate(path, vertices, indices);
        CheckAppended(vertices, indices, v3, i3, ok);
    }
    return 0;
}
