#pragma once
// Which object is under a point: the interactive object that gets AVM2 mouse events,
// the button or button-like clip that gets AVM1 button events, and every object whose
// shape lies under the point. Points are stage twips. Visibility, scroll rectangles,
// masks, clipping layers, mouseEnabled and mouseChildren all take part.
//
// Threads: the thread that owns the display list.

#include <functional>
#include <vector>

#include "display/object/DisplayTypes.h"

class DisplayObject;
class DisplayObjectContainer;

namespace PointerTargets {

// Answers whether a movie clip takes button events (script gave it button handlers).
using ButtonFilter = std::function<bool(DisplayObject& clip)>;

// The AVM2 target below `container`, or null (also when the container is not hittable).
DisplayObject* FindPointerTargetFrom(DisplayObjectContainer* container, const DisplayPoint& point);
// The AVM2 search itself: true when something under the point belongs to the container,
// even when no mouse-enabled object takes it (then `target` is null).
bool FindPointerTarget(DisplayObjectContainer* container, const DisplayPoint& point, DisplayObject*& target);
// The AVM1 search: the button, button-like clip or pointer-taking object under the point.
DisplayObject* FindAvm1ButtonUnderPoint(DisplayObject* container, const DisplayPoint& point, const ButtonFilter& filter);
// Every object whose shape is under the point, in drawing order from the bottom; empty
// when the container is not hittable.
std::vector<DisplayObject*> GetObjectsUnderPoint(DisplayObjectContainer* container, const DisplayPoint& point);
void CollectObjectsUnderPoint(DisplayObjectContainer* container, const DisplayPoint& point,
                              std::vector<DisplayObject*>& list);

}  // namespace PointerTargets
