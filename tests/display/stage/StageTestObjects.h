#pragma once
// Small concrete display classes for the stage tests.

#include "base/gc/GcHeap.h"
#include "display/object/DisplayObjectContainer.h"
#include "display/stage/Stage.h"

// A leaf with fixed local bounds (twips).
class StageTestLeaf : public DisplayObject {
public:
    explicit StageTestLeaf(DisplayRect localBounds = {0, 200, 0, 200}) : bounds(localBounds) {}
    const char* TypeName() const override { return "StageTestLeaf"; }
    DisplayRect GetBounds() override { return bounds;}
    DisplayRect bounds;
};

// A plain container; `isClip` makes it answer as a movie clip. No MovieClip
// type is needed here: the stage only tests AsMovieClip for null, so the
// clip stands in with its own address and is never used through it.
class StageTestClip : public DisplayObjectContainer {
public:
    explicit StageTestClip(bool clip = true) : isClip(clip) {}
    const char* TypeName() const override { return "StageTestClip"; }
    MovieClip* AsMovieClip() override { return isClip ? reinterpret_cast<MovieClip*>(this) : nullptr; }
    bool isClip;
    DisplayObject* dropTarget = nullptr;
};

// A stage of 550 x 400 pixels whose frame corner is not at the origin, so that
// every conversion has to take xMin and yMin into account.
inline Stage* MakeStage(DisplayRect frame = {100, 100 + 11000, -60, -60 + 8000}) {
    Stage* stage = GcNew<Stage>();
    stage->frameRect = frame;
    return stage;
}

inline Matrix2D Translation(float tx, float ty) {
    Matrix2D m;
    m.tx = tx;
    m.ty = ty;
    return m;
}
