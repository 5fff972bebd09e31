// Writes the demo movies that the README's play command opens: small SWF files made
// from our own writer, so the program has something to load on a fresh machine.
//   make_demo_movies <output folder>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/swfwriter/SwfBuilder.h"

namespace {

using namespace TestSwf;

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Three squares circling the stage for two seconds at 30 frames a second.
std::vector<uint8_t> OrbitingSquares() {
    constexpr int kFrames = 60;
    SwfBuilder swf;
    swf.Version(10).FrameSizePixels(550, 400).FrameRate(30).FrameCount(kFrames);
    TagStream& tags = swf.Tags();
    tags.SetBackgroundColor(0x20, 0x24, 0x30);
    const Rgba colors[] = {{0xE0, 0x60, 0x40, 255}, {0x40, 0xC0, 0x80, 255}, {0x50, 0x80, 0xE0, 255}};
    for (uint16_t i = 0; i < 3; ++i) tags.DefineShape(i + 1, Rect{-600, 600, -600, 600}, colors[i], 1);
    for (int frame = 0; frame < kFrames; ++frame) {
        for (uint16_t i = 0; i < 3; ++i) {
            double angle = 2 * M_PI * (frame / double(kFrames) + i / 3.0);
            Place place;
            place.depth = i + 1;
            place.move = frame > 0;
            if (frame == 0) place.characterId = i + 1;
            place.matrix = Matrix::Translate(static_cast<int32_t>(5500 + 2400 * std::cos(angle)),
                                             static_cast<int32_t>(4000 + 2400 * std::sin(angle)));
            tags.PlaceObject2(place);
        }
        tags.ShowFrame();
    }
    tags.End();
    OutputOptions options;
    options.compression = Compression::Zlib;
    return swf.Build(options);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_movies <output folder>\n");
        return 2;
    }
    std::string folder = argv[1];
    if (!WriteFile(folder + "/orbiting-squares.swf", OrbitingSquares())) {
        std::fprintf(stderr, "make_demo_movies: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
