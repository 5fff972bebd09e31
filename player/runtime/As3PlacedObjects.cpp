// AS3 objects of timeline-placed display objects: the per-movie class cache, the creation
// of one object's AS3 object, and the ordered construction of a container's new children.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "avm2/Avm2BitmapData.h"
#include "avm2/Avm2Class.h"
#include "avm2/Avm2Object.h"
#include "avm2/Avm2Runtime.h"
#include "base/text/Utf.h"
#include "display/bitmap/BitmapObject.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObjectContainer.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/runtime/SwfRuntime.h"
#include "player/services/SwfMovieContext.h"
#include "swf/SwfMovie.h"

namespace Core {

void SwfRuntime::TimelineClassCache::Trace(GcTracer& tracer) const {
    for (const auto& [id, cls] : classByCharacter) tracer.Mark(cls);
    for (const auto& [id, cls] : classes) tracer.Mark(cls);
}

Avm2Class* SwfRuntime::TimelineClassOf(DisplayObject* object) {
    if (!object || !object->characterRef || object->characterId == 0) return nullptr;
    if (object->movieId < 0 || static_cast<size_t>(object->movieId) >= movies.size()) return nullptr;
    SwfMovieContext* context = movies[static_cast<size_t>(object->movieId)];
    if (!context) return nullptr;

    std::shared_ptr<TimelineClassCache> cache;
    if (lastClassCache.cache && lastClassCache.movieData == context && context->movie &&
        lastClassCache.symbols == context->movie.get() && !lastClassCache.owner.expired()) {
        cache = lastClassCache.cache;
    } else {
        if (!context->movie) return nullptr;
        std::erase_if(timelineClassCaches, [](const auto& entry) { return !entry.second || entry.second->owner.expired(); });
        std::shared_ptr<TimelineClassCache>& slot = timelineClassCaches[context->movie.get()];
        if (!slot) {
            slot = std::make_shared<TimelineClassCache>();
            slot->owner = context->movie;
        }
        cache = slot;
        lastClassCache.movieData = context;
        lastClassCache.owner = context->movie;
        lastClassCache.symbols = context->movie.get();
        lastClassCache.cache = cache;
    }

    const SwfMovie& movie = *context->movie;
    const size_t symbolCount = movie.symbolClasses.size();
    if (static_cast<size_t>(cache->symbolCount) != symbolCount) {
        cache->classNames.Clear();
        for (const SwfSymbolClassEntry& entry : movie.symbolClasses)
            cache->classNames.TryInsert(entry.id, entry.className, InsertionBehavior::KeepExisting);
        cache->classes.Clear();
        cache->symbolCount = static_cast<int32_t>(std::min<size_t>(symbolCount, INT32_MAX));
    }
    if (cache->runtime != avm2.get()) {
        cache->classes.Clear();
        cache->runtime = avm2.get();
    }

    Avm2Class* found = nullptr;
    if (cache->classes.TryGetValue(object->characterId, found)) return found;
    const std::u16string* name = cache->classNames.FindValue(object->characterId);
    if (!name || !avm2) return nullptr;
    found = avm2->FindClassForMovie(context->movieIndex, *name);
    if (!found) {
        ++timelineState.displayObjectWrapperGeneration;
        return nullptr;
    }
    cache->classes.Set(object->characterId, found);
    return found;
}

Avm2Object* SwfRuntime::EnsureAvm2Object(DisplayObject* object) {
    if (!object || !avm2) return nullptr;
    Avm2Class* cls = TimelineClassOf(object);
    Avm2Object* existing = nullptr;
    avm2->TryGetDisplayObjectWrapper(object, existing);

    BitmapObject* bitmapObject = cls ? dynamic_cast<BitmapObject*>(object) : nullptr;
    if (bitmapObject && Avm2Class::IsSameOrSubclassOf(cls, u"flash.display::BitmapData")) {
        // A BitmapData symbol placed on the timeline shows as a Bitmap holding an instance
        // of the symbol's class.
        if (existing) return existing;
        ++timelineState.displayObjectWrapperGeneration;
        Avm2Object* bitmap = avm2->WrapDisplayObject(object);
        auto* data = dynamic_cast<Avm2BitmapData*>(
            avm2->ConstructObject(cls, {Avm2Value::FromNumber(1), Avm2Value::FromNumber(1)}));
        if (bitmap && data && !data->disposed && data->surface) {
            bitmap->SetPublicProperty(u"__bitmapData", Avm2Value::FromObject(data));
            bitmapObject->SetSurface(data->surface);
        }
        return bitmap;
    }

    if (cls) {
        if (existing && (existing->instanceClass == cls || !object->createdByTimeline)) return existing;
        ++timelineState.displayObjectWrapperGeneration;
        try {
            return avm2->ConstructDisplayObject(cls, object, {});
        } catch (const Avm2Exception& error) {
            avm2->ReportUncaughtError(error.value);
            if (diagnostics) {
                std::string message = "Uncaught " + Utf16ToUtf8(avm2->SafeErrorText(error.value)) +
                                      " constructing a placed '" + Utf16ToUtf8(cls->qualifiedName) + "'";
                const std::string detail = error.Message();
                message += detail.empty() ? "." : ": " + detail + ".";
                diagnostics->ReportWarning(SwfDiagnostics::Category::Avm2, message);
            }
            Avm2Object* made = nullptr;
            avm2->TryGetDisplayObjectWrapper(object, made);
            return made;
        }
    }

    if (existing) return existing;
    ++timelineState.displayObjectWrapperGeneration;
    Avm2Object* made = avm2->WrapDisplayObject(object);
    if (made) {
        if (DisplayObjectContainer* container = object->AsContainer()) {
            PrepareWrappedContainer(made, object);
            BindAvm2NamedChildren(made, container);
        }
    }
    return made;
}

void SwfRuntime::PrepareWrappedContainer(Avm2Object*, DisplayObject* object) {
    if (!avm2 || !object) return;
    if (MovieClip* clip = object->AsMovieClip())
        if (!clip->constructed) clip->ConstructFrame();
    DisplayObjectContainer* container = object->AsContainer();
    if (!container || avm2PendingConstruction.IsEmpty()) return;
    for (DisplayObject* child : container->Children())
        if (child && avm2PendingConstruction.ContainsKey(child)) avm2ConstructionDue.Add(child);
}

void SwfRuntime::ConstructTimelineChildren(DisplayObjectContainer* parent) {
    if (!avm2 || !parent || avm2PendingConstruction.IsEmpty()) return;

    Avm2Object* parentObject = nullptr;
    avm2->TryGetDisplayObjectWrapper(parent, parentObject);
    if (!avm2ChildrenBound.IsEmpty() && parentObject && avm2ChildrenBound.Contains(parentObject)) return;
    if (avm2ConstructedParents.Contains(parent)) {
        // A nested call for the same parent: only a clip that is building a frame right now
        // constructs again, and clips do not report that yet.
        if (timelineState.frameConstructionNesting == 0) return;
        if (parent->AsMovieClip()) return;
    }

    const size_t start = childConstructionList.size();
    for (DisplayObject* child : parent->Children()) {
        if (!child || avm2ConstructionDue.Contains(child)) continue;
        int64_t sequence = 0;
        if (avm2PendingConstruction.TryGetValue(child, sequence))
            childConstructionList.push_back(ChildConstruction{sequence, child});
    }
    if (childConstructionList.size() == start) return;

    ++timelineState.displayObjectWrapperGeneration;
    std::sort(childConstructionList.begin() + static_cast<std::ptrdiff_t>(start), childConstructionList.end(),
              [](const ChildConstruction& a, const ChildConstruction& b) { return a.sequence < b.sequence; });

    // Undoes this call's marks on every exit, exceptions included.
    struct Scope {
        SwfRuntime& runtime;
        DisplayObjectContainer* parent;
        size_t start;
        bool added;
        ~Scope() {
            if (added) runtime.avm2ConstructedParents.Remove(parent);
            if (runtime.childConstructionList.size() > start) runtime.childConstructionList.resize(start);
        }
    } scope{*this, parent, start, avm2ConstructedParents.Add(parent)};

    const size_t end = childConstructionList.size();
    std::vector<DisplayObject*> processed;
    processed.reserve(end - start);
    for (size_t i = start; i < end && i < childConstructionList.size(); ++i) {
        // By value: construction may grow the list (nested calls cut it back to their start).
        const ChildConstruction entry = childConstructionList[i];
        DisplayObject* child = entry.object;
        if (!child || child->GetParent() != parent) continue;
        int64_t sequence = 0;
        if (!avm2PendingConstruction.TryGetValue(child, sequence) || sequence != entry.sequence) continue;
        avm2PendingConstruction.Remove(child);
        processed.push_back(child);
        Avm2Object* childObject = EnsureAvm2Object(child);
        if (!childObject) continue;
        Avm2Object* owner = nullptr;
        if (avm2->TryGetDisplayObjectWrapper(parent, owner)) BindTimelineChildProperty(owner, child, childObject);
    }
    for (DisplayObject* child : processed) avm2->DispatchAddedEvents(child);
}

void SwfRuntime::ForgetPendingSubtree(const std::vector<DisplayObject*>& children) {
    // Depth first with an explicit stack: a deep display list must not exhaust the native one.
    std::vector<std::pair<const std::vector<DisplayObject*>*, size_t>> stack;
    stack.emplace_back(&children, 0);
    while (!stack.empty()) {
        auto& [list, index] = stack.back();
        if (index >= list->size()) {
            stack.pop_back();
            continue;
        }
        DisplayObject* child = (*list)[index++];
        if (!child) continue;
        avm2PendingConstruction.Remove(child);
        avm2ConstructionDue.Remove(child);
        if (avm2PendingConstruction.IsEmpty()) return;
        if (DisplayObjectContainer* container = child->AsContainer()) stack.emplace_back(&container->Children(), 0);
    }
}

}  // namespace Core
