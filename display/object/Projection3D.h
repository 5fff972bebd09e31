#pragma once
// The 3D matrix and perspective settings of display objects, and the matrix
// that takes an object's local pixels through them to stage pixels. The
// operations themselves are static members of DisplayObject.

#include <array>

#include "gfx/Matrix4x4.h"

// Perspective settings of a container: field of view in degrees, projection
// centre in pixels.
struct SwfPerspectiveProjection {
    double fieldOfView = 55.0;
    double centerX = 250.0;
    double centerY = 250.0;
};

// What DisplayObject::transform3D points to when it is set: the object's 3D
// matrix, column-major, translations in pixels. Whoever sets transform3D
// hands in one of these.
struct Transform3DState {
    std::array<double, 16> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// The outputs of DisplayObject::FindPerspectiveProjection.
struct PerspectiveSettings {
    double focalLength = 0;
    double centerX = 0;
    double centerY = 0;
};
