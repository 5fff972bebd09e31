#include "display/object/PointerTargets.h"

#include "display/button/ButtonObject.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObject.h"
#include "display/object/DisplayObjectContainer.h"
#include "display/stage/Stage.h"

namespace PointerTargets {

namespace {

// With this many children the clipping layers are gathered once per search of the
// container instead of scanning every earlier child for each candidate.
constexpr size_t LayerListThreshold = 8;

// Decides for the children of one container whether a clipping layer cuts them off.
class ClipCheck {
public:
    ClipCheck(const std::vector<DisplayObject*>& children, const DisplayPoint& point) : children(children), point(point) {
        if (children.size() < LayerListThreshold) return;
        gathered = true;
        for (size_t i = 0; i < children.size(); ++i)
            if (children[i] && children[i]->clipDepth > 0) layers.push_back(i);
    }

    bool IsClippedOut(size_t position) {
        DisplayObject* child = children[position];
        auto cuts = [&](size_t i) {
            DisplayObject* layer = children[i];
            if (!layer || layer->depth >= child->depth || layer->clipDepth < child->depth) return false;
            return layer->IsClipLayer() && !layer->HitTestAsMask(point, true);
        };
        if (gathered) {
            for (size_t i : layers) {
                if (i >= position) break;
                if (cuts(i)) return true;
            }
            return false;
        }
        for (size_t i = 0; i < position; ++i)
            if (cuts(i)) return true;
        return false;
    }

private:
    const std::vector<DisplayObject*>& children;
    const DisplayPoint& point;
    bool gathered = false;
    std::vector<size_t> layers;
};

bool IsPickable(ClipCheck& check, const std::vector<DisplayObject*>& children, size_t position, const DisplayPoint& point) {
    DisplayObject* child = children[position];
    if (!child || !child->IsHittable(point)) return false;
    if (child->clipDepth > 0 && child->depth < child->clipDepth) return false;
    if (child->IsUsedAsMask()) return false;
    return !check.IsClippedOut(position);
}

bool IsInteractive(DisplayObject* object) { return object->AsContainer() != nullptr || object->AcceptsPointer(); }

bool IsLoadedAvm1Root(DisplayObject* object) {
    MovieClip* clip = object->AsMovieClip();
    return clip && clip->avm1RootInAvm2Loader != 0;
}

// A copy: hit tests may run script-free display code that touches the list.
std::vector<DisplayObject*> ChildrenOf(DisplayObjectContainer* container) { return container->Children(); }

}  // namespace

DisplayObject* FindPointerTargetFrom(DisplayObjectContainer* container, const DisplayPoint& point) {
    if (!container || !container->IsHittable(point)) return nullptr;
    DisplayObject* target = nullptr;
    FindPointerTarget(container, point, target);
    return target;
}

bool FindPointerTarget(DisplayObjectContainer* container, const DisplayPoint& point, DisplayObject*& out) {
    out = nullptr;
    if (!container || !container->IsHittable(point)) return false;
    const bool selfEnabled = container->mouseEnabled != 0;
    if (container->AsButton()) {
        if (!container->HitTestShape(point, true)) return false;
        out = selfEnabled ? container : nullptr;
        return true;
    }
    const std::vector<DisplayObject*> children = ChildrenOf(container);
    ClipCheck check(children, point);
    Stage* stage = nullptr;
    if (DisplayObjectContainer* top = container->GetStage()) stage = dynamic_cast<Stage*>(top);
    bool anyHit = false;
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = children.size(); i-- > 0;) {
            DisplayObject* child = children[i];
            if (!child || IsInteractive(child) != (pass == 0)) continue;
            if (!IsPickable(check, children, i, point)) continue;
            DisplayObject* t = nullptr;
            if (IsLoadedAvm1Root(child)) {
                const ButtonFilter filter = stage ? ButtonFilter(stage->buttonFilter) : ButtonFilter();
                if (DisplayObject* found = FindAvm1ButtonUnderPoint(child, point, filter)) {
                    out = found;
                    return true;
                }
                if (child->HitTestShape(point, true)) anyHit = true;
                continue;
            }
            if (DisplayObjectContainer* inner = child->AsContainer()) {
                if (!FindPointerTarget(inner, point, t)) continue;
            } else {
                if (!child->HitTestShape(point, true)) continue;
                if (child->AcceptsPointer()) {
                    t = child->mouseEnabled ? child : nullptr;
                } else {
                    t = selfEnabled ? container : nullptr;
                }
            }
            if (!t) {
                anyHit = true;
                continue;
            }
            if (t == child && child->IsMovieRootClip()) {
                // The root of a loaded movie is never the target itself.
                if (selfEnabled) {
                    out = container;
                    return true;
                }
                anyHit = true;
                continue;
            }
            out = container->mouseChildren ? t : (selfEnabled ? container : nullptr);
            return true;
        }
    }
    if (anyHit) {
        out = selfEnabled ? container : nullptr;
        return true;
    }
    return false;
}

DisplayObject* FindAvm1ButtonUnderPoint(DisplayObject* object, const DisplayPoint& point, const ButtonFilter& filter) {
    if (!object || !object->IsHittable(point)) return nullptr;
    if (ButtonObject* button = object->AsButton()) {
        if (!button->mouseEnabled || !button->enabled) return nullptr;
        if (DisplayObjectContainer* state = button->GetStateContainer(button->currentState)) {
            const std::vector<DisplayObject*> children = ChildrenOf(state);
            for (size_t i = children.size(); i-- > 0;) {
                DisplayObject* child = children[i];
                if (!child || !child->IsVisible() || !child->AsContainer()) continue;
                if (DisplayObject* found = FindAvm1ButtonUnderPoint(child, point, filter)) return found;
            }
        }
        return button->HitTestShape(point, true) ? button : nullptr;
    }
    DisplayObjectContainer* container = object->AsContainer();
    if (!container) return nullptr;
    if (MovieClip* clip = container->AsMovieClip(); clip && clip->mouseEnabled && filter && filter(*clip)) {
        DisplayObject* remap = nullptr;
        if (DisplayObjectContainer* top = clip->GetStage())
            if (Stage* stage = dynamic_cast<Stage*>(top); stage && stage->buttonRemap) remap = stage->buttonRemap(*clip);
        if (remap == clip) remap = nullptr;
        const bool hit = remap ? remap->HitTestPointerGuarded(point, true) : clip->HitTestShape(point, true);
        if (hit) return clip;
    }
    const std::vector<DisplayObject*> children = ChildrenOf(container);
    ClipCheck check(children, point);
    for (size_t i = children.size(); i-- > 0;) {
        if (!IsPickable(check, children, i, point)) continue;
        DisplayObject* child = children[i];
        if (child->AsContainer()) {
            if (DisplayObject* found = FindAvm1ButtonUnderPoint(child, point, filter)) return found;
            continue;
        }
        if (child->AcceptsPointer() && child->mouseEnabled && child->HitTestShape(point, true)) return child;
    }
    return nullptr;
}

std::vector<DisplayObject*> GetObjectsUnderPoint(DisplayObjectContainer* container, const DisplayPoint& point) {
    std::vector<DisplayObject*> list;
    if (!container || !container->IsHittable(point)) return list;
    CollectObjectsUnderPoint(container, point, list);
    return list;
}

void CollectObjectsUnderPoint(DisplayObjectContainer* container, const DisplayPoint& point,
                              std::vector<DisplayObject*>& list) {
    const std::vector<DisplayObject*> children = ChildrenOf(container);
    ClipCheck check(children, point);
    for (size_t i = 0; i < children.size(); ++i) {
        if (!IsPickable(check, children, i, point)) continue;
        DisplayObject* child = children[i];
        if (DisplayObjectContainer::IsDrawingShape(child)) {
            // The drawing belongs to the container.
            if (child->HitTestShape(point, true)) list.push_back(container);
        } else if (ButtonObject* button = child->AsButton()) {
            if (DisplayObjectContainer* state = button->GetStateContainer(button->currentState))
                CollectObjectsUnderPoint(state, point, list);
        } else if (DisplayObjectContainer* inner = child->AsContainer()) {
            CollectObjectsUnderPoint(inner, point, list);
        } else if (child->HitTestShape(point, true)) {
            list.push_back(child);
        }
    }
}

}  // namespace PointerTargets
