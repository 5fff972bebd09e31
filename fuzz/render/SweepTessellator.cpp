// Arbitrary contours through the sweep tessellator: every outcome is either a result whose
// indices stay inside its vertex list or one of the program's exceptions.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "fuzz/support/FuzzInput.h"
#include "render/tess/Tess.h"

namespace {

float Coordinate(FuzzInput& in, bool raw) {
    if (raw) return in.Float();
    // Small integers make coincident points, collinear runs and overlaps common.
    return static_cast<float>(static_cast<int8_t>(in.Byte()) / 4);
}

void CheckResult(const LibTessDotNet::Tess& tess, LibTessDotNet::ElementKind kind, int32_t polySize) {
    const auto* vertices = tess.Vertices();
    const auto* elements = tess.Elements();
    if (vertices == nullptr || elements == nullptr) return;
    if (static_cast<int64_t>(vertices->size()) != tess.VertexCount()) std::abort();
    if (kind == LibTessDotNet::ElementKind::Outlines) {
        if (elements->size() != static_cast<size_t>(tess.ElementCount()) * 2) std::abort();
        for (size_t i = 0; i + 1 < elements->size(); i += 2) {
            const int64_t first = (*elements)[i], count = (*elements)[i + 1];
            if (first < 0 || count < 0 || first + count > tess.VertexCount()) std::abort();
        }
        return;
    }
    // Per polygon: polySize vertex numbers, then for FacesWithNeighbours polySize face numbers.
    const bool neighbours = kind == LibTessDotNet::ElementKind::FacesWithNeighbours;
    const size_t group = static_cast<size_t>(polySize) * (neighbours ? 2 : 1);
    if (elements->size() != group * static_cast<size_t>(tess.ElementCount())) std::abort();
    for (size_t i = 0; i < elements->size(); ++i) {
        const int32_t e = (*elements)[i];
        const int32_t limit = (i % group) < static_cast<size_t>(polySize) ? tess.VertexCount() : tess.ElementCount();
        if (e < -1 || e >= limit) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t flags = in.Byte();
    const auto rule = static_cast<LibTessDotNet::WindingRule>(in.Byte() % 6);
    const auto kind = static_cast<LibTessDotNet::ElementKind>(in.Byte() % 3);
    const int32_t polySize = static_cast<int32_t>(in.Byte() % 8);
    const bool raw = (flags & 1) != 0;
    const bool withZ = (flags & 2) != 0;
    const auto orientation = static_cast<LibTessDotNet::ContourOrientation>((flags >> 2) % 3);

    try {
        LibTessDotNet::Tess tess;
        tess.SkipZeroAreaFaces = (flags & 16) != 0;
        tess.ReturnMeshToPools = (flags & 32) != 0;
        int contours = 0;
        while (!in.Empty() && contours < 64) {
            const int count = in.Byte() % 64;
            std::vector<LibTessDotNet::ContourPoint> points;
            for (int i = 0; i < count && !in.Empty(); ++i) {
                LibTessDotNet::ContourPoint p;
                p.x = Coordinate(in, raw);
                p.y = Coordinate(in, raw);
                p.z = withZ ? Coordinate(in, raw) : 0.0f;
                p.data = static_cast<uint64_t>(i);
                points.push_back(p);
            }
            tess.AddContour(points, orientation);
            ++contours;
        }
        tess.Tessellate(rule, kind, polySize,
                        (flags & 64) ? LibTessDotNet::CombineCallback(
                                           [](const std::array<float, 3>&, const std::array<uint64_t, 4>& d,
                                              const std::array<float, 4>&) { return d[0] ^ d[3]; })
                                     : LibTessDotNet::CombineCallback());
        CheckResult(tess, kind, polySize < 3 ? 3 : polySize);
    } catch (const std::exception&) {
        // Every failure the tessellator reports is an exception; the dispatch falls back.
    }
    return 0;
}
