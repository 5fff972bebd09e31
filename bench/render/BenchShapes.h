#pragma once
// Inputs of the shape-meshing benchmarks: movies generated here with the fixture writer
// (cartoon-like fills and strokes, glyph runs, morphs) and, when VORBELIN_BENCH_MOVIES names a
// folder, every .swf below it. Each movie is parsed with the SWF reader and reduced to its
// shape records: every shape character, and every morph character at ratio 0.5.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/shapes/ShapeGeometry.h"
#include "render/shapes/StrokeTessellator.h"

struct SwfShapeData;

namespace RenderBench {

// Flattening tolerance of every build here: a quarter pixel at scale 1.
inline constexpr float kTolerance = 5.0f;

struct Movie {
    std::string name;
    std::vector<uint8_t> bytes;
};

struct ShapeSet {
    std::string name;
    int32_t movies = 0;
    int32_t shapeCharacters = 0;
    int32_t morphCharacters = 0;
    int32_t unreadable = 0;  // movies the reader refused
    std::vector<std::shared_ptr<SwfShapeData>> shapes;
};

// Deterministic: the same bytes on every run.
std::vector<Movie> GeneratedMovies();
// Empty when VORBELIN_BENCH_MOVIES is unset or names no folder.
std::vector<Movie> FolderMovies();

ShapeSet LoadShapes(const std::string& name, const std::vector<Movie>& movies);

// The CPU half of one mesh build: geometry, the fill dispatch of every drawable fill path and
// the outline of every stroke, at scale 1. Returns the number of triangles made.
class ShapeMesher {
public:
    int64_t Mesh(const SwfShapeData& shape, float tolerance);

private:
    std::vector<Render::Vector2> vertices_;
    std::vector<int32_t> indices_;
    Render::StrokeTessellator stroker_;
};

// One fill path's contours as the sweep stage would get them (finite points, 3 or more).
struct Polygon {
    std::vector<std::vector<Render::Vector2>> contours;
};

// Every fill path of every shape of the set, flattened at kTolerance.
std::vector<Polygon> FillPolygons(const ShapeSet& set);

}  // namespace RenderBench
