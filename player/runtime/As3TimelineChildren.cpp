// AS3 timeline children: removal by the timeline, binding of named children to their
// parent's AS3 properties, and the timeline advance of an AVM2 frame.

#include <vector>

#include "avm2/Avm2Class.h"
#include "avm2/Avm2Object.h"
#include "avm2/Avm2Runtime.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObjectContainer.h"
#include "display/stage/Stage.h"
#include "player/runtime/SwfRuntime.h"

namespace Core {

void SwfRuntime::OnTimelineChildRemoved(MovieClip* parent, DisplayObject* child) {
    if (!IsAvm2Timeline(parent) || !child || child->GetParent() != parent) return;
    avm2ConstructionDue.Remove(child);
    if (avm2PendingConstruction.Remove(child)) {
        // Never constructed: no AS3 object saw it, so no removal events; its subtree
        // must not be constructed later either.
        if (!avm2PendingConstruction.IsEmpty())
            if (DisplayObjectContainer* container = child->AsContainer()) ForgetPendingSubtree(container->Children());
        return;
    }
    avm2->DispatchRemovedEvents(child);
    // A listener may have moved the child already; its property then is not ours to clear.
    if (child->GetParent() == parent) avm2->ClearTimelineChildProperty(parent, child);
    if (child->AsMovieClip()) pendingRemovals.push_back(child);
}

Avm2Object* SwfRuntime::BoundInstanceOf(DisplayObject* object) {
    GcObject* owner = nullptr;
    if (!object || !avm2BoundInstances.TryGetValue(object, owner)) return nullptr;
    return static_cast<Avm2Object*>(owner);
}

void SwfRuntime::BindTimelineChildProperty(Avm2Object* owner, DisplayObject* child, Avm2Object* childObject) {
    if (!owner || !child || !childObject) return;
    if (!child->HasNonEmptyName() || child->nameIsGenerated || !child->createdByTimeline) return;
    const std::u16string& name = *child->GetName();
    const Avm2Trait* trait = Avm2Class::FindInstanceTraitByName(owner->instanceClass, name);
    if (trait && (trait->kind == Avm2Trait::Method || (trait->getter && !trait->setter))) return;
    if (!trait && !owner->IsDynamic()) return;
    avm2BoundInstances[child] = owner;
    owner->SetPublicProperty(name, Avm2Value::FromObject(childObject));
}

void SwfRuntime::BindAvm2NamedChildren(Avm2Object* instance, DisplayObjectContainer* container) {
    if (!avm2 || !instance || !container) return;
    if (!avm2ChildrenBound.Add(instance)) return;
    // A copy: construction may change the child list.
    const std::vector<DisplayObject*> children = container->Children();
    for (DisplayObject* child : children) {
        if (!child || child->GetParent() != container) continue;
        avm2ConstructionDue.Remove(child);
        Avm2Object* childObject = EnsureAvm2Object(child);
        BindTimelineChildProperty(instance, child, childObject);
        if (avm2PendingConstruction.Remove(child)) avm2->DispatchAddedEvents(child);
    }
}

void SwfRuntime::AdvanceAvm2Timelines() {
    if (!avm2PendingConstruction.IsEmpty() && stage) {
        // Clips still waiting for construction stay on their first frame for this advance.
        for (const auto& [object, sequence] : avm2PendingConstruction) {
            MovieClip* clip = object ? object->AsMovieClip() : nullptr;
            if (clip && (object == stage || clip->GetStage() == stage)) clip->skipOwnStepOnce = 1;
        }
    }

    if (stage) {
        const std::vector<DisplayObject*>& children = stage->Children();
        if (children.size() == 1) {
            if (children[0]) children[0]->AdvanceFrame();
        } else if (children.size() > 1) {
            // A copy walked last to first: a later child's advance may remove an earlier one,
            // which then is not advanced.
            const std::vector<DisplayObject*> snapshot = children;
            for (size_t i = snapshot.size(); i-- > 0;)
                if (snapshot[i] && snapshot[i]->GetParent() == stage) snapshot[i]->AdvanceFrame();
        }
    } else if (rootClip) {
        rootClip->AdvanceFrame();
    }

    // Clips made by scripts and never added to the display list keep playing.
    if (!avm2) return;
    const size_t noted = parentlessClips.size();
    avm2->CollectDetachedClips(parentlessClips, 0);
    for (size_t i = noted; i < parentlessClips.size(); ++i) {
        DisplayObject* clip = parentlessClips[i];
        if (clip && !clip->GetParent()) clip->AdvanceFrame();
    }
    parentlessClips.resize(noted);
}

}  // namespace Core
