#pragma once
// A batch of triangles that script drawing (drawTriangles) adds to a shape. Only the part
// the SWF reader's bounds computation reads is here; the drawing API completes it.

#include <vector>

struct SwfTriangleBatch {
    struct Vertex {
        float x = 0.0f;  // twips
        float y = 0.0f;
    };
    std::vector<Vertex> vertices;
};
