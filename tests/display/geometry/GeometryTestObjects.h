#pragma once
// Test doubles for geometry: a leaf whose hit area is its rectangle, a
// container, a button with one state container and a movie root clip.

#include <cmath>
#include <functional>

#include "base/gc/GcHeap.h"
#include "display/object/DisplayObject.h"
#include "display/object/DisplayObjectContainer.h"
#include "display/object/Projection3D.h"

class RectLeaf : public DisplayObject {
public:
    explicit RectLeaf(DisplayRect localBounds = {0, 2000, 0, 2000}) : bounds(localBounds) {}
    const char* TypeName() const override { return "RectLeaf"; }
    DisplayRect GetBounds() override { return bounds; }
    DisplayRect GetRect() override { return rect.IsEmpty() ? bounds : rect; }
    bool HitTestPointer(const DisplayPoint& point, bool flag) override {
        if (onPointer) return onPointer(point);
        return DisplayObject::HitTestPointer(point, flag);
    }
    DisplayRect bounds;
    DisplayRect rect;  // bounds without strokes when set
    std::function<bool(const DisplayPoint&)> onPointer;
};

class Box : public DisplayObjectContainer {
public:
    const char* TypeName() const override { return "Box"; }
    bool IsMovieRootClip() const override { return movieRoot; }
    bool movieRoot = false;
};

class StateButton : public DisplayObjectContainer {
public:
    const char* TypeName() const override { return "StateButton"; }
    // Only compared with null by the code under test.
    ButtonObject* AsButton() override { return reinterpret_cast<ButtonObject*>(this); }
    DisplayObject* GetButtonStateContainer() override { return state; }
    DisplayObject* state = nullptr;
};

inline Matrix2D Translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
inline Matrix2D Scale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
inline Matrix2D Rotate(double degrees, float tx = 0, float ty = 0) {
    const double r = degrees * M_PI / 180.0;
    return {float(std::cos(r)), float(std::sin(r)), float(-std::sin(r)), float(std::cos(r)), tx, ty};
}

inline std::shared_ptr<Transform3DState> Make3D(std::array<double, 16> m) {
    auto state = std::make_shared<Transform3DState>();
    state->matrix = m;
    return state;
}
