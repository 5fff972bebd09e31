// The CPU half of the mesh build over whole movies: geometry, fill dispatch and stroke
// outlines of every shape and morph character, one thread. One iteration meshes the set once.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/render/BenchShapes.h"

namespace {

using RenderBench::ShapeSet;

std::map<std::string, ShapeSet>& Sets() {
    static std::map<std::string, ShapeSet> sets = [] {
        std::map<std::string, ShapeSet> made;
        std::vector<RenderBench::Movie> all;
        for (auto& movie : RenderBench::GeneratedMovies()) {
            made.emplace("generated/" + movie.name, RenderBench::LoadShapes(movie.name, {movie}));
            all.push_back(std::move(movie));
        }
        made.emplace("generated/all", RenderBench::LoadShapes("generated", all));
        const auto folder = RenderBench::FolderMovies();
        if (!folder.empty()) made.emplace("folder/all", RenderBench::LoadShapes("folder", folder));
        return made;
    }();
    return sets;
}

void MeshSet(benchmark::State& state, const std::string& key) {
    const ShapeSet& set = Sets().at(key);
    if (set.shapes.empty()) {
        state.SkipWithError("no shapes in this set");
        return;
    }
    RenderBench::ShapeMesher mesher;
    int64_t triangles = 0;
    for (auto _ : state) {
        triangles = 0;
        for (const auto& shape : set.shapes) triangles += mesher.Mesh(*shape, RenderBench::kTolerance);
        benchmark::DoNotOptimize(triangles);
    }
    const double shapes = double(set.shapes.size());
    state.counters["movies"] = set.movies;
    state.counters["shapes"] = shapes;
    state.counters["morphs"] = set.morphCharacters;
    state.counters["triangles"] = double(triangles);
    state.counters["shapes/s"] = benchmark::Counter(shapes, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["tris/s"] = benchmark::Counter(double(triangles), benchmark::Counter::kIsIterationInvariantRate);
}

const bool registered = [] {
    for (const auto& [key, set] : Sets()) {
        benchmark::RegisterBenchmark(("MeshShapes/" + key).c_str(), MeshSet, key)->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
