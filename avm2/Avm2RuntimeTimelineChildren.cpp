#include <cstdlib>
#include <cstring>
#include <string_view>

#include "avm2/Avm2Class.h"
#include "avm2/Avm2Object.h"
#include "avm2/Avm2Runtime.h"
#include "avm2/Avm2Value.h"
#include "base/text/Utf.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObjectContainer.h"
#include "host/log/Log.h"

namespace {

// Depth-first "removedFromStage" below `object`. Bounded: a display list deeper than
// this is malformed, and the walk must not exhaust the native stack.
constexpr int32_t MaxEventDepth = 4096;

void DispatchRemovedFromStage(Avm2Runtime& machine, DisplayObject* object, int32_t depth) {
    if (!object || depth > MaxEventDepth) return;
    machine.DispatchEventByName(object, u"removedFromStage", false);
    DisplayObjectContainer* container = object->AsContainer();
    if (!container) return;
    // A copy: listeners may change the child list.
    const std::vector<DisplayObject*> children = container->Children();
    for (DisplayObject* child : children) DispatchRemovedFromStage(machine, child, depth + 1);
}

bool GotoLogOn() {
    const char* value = std::getenv("VORBELIN_GOTO_LOG");
    return value && std::strcmp(value, "1") == 0;
}

}  // namespace

std::u16string Avm2Runtime::DefaultClassName(DisplayObject* object) {
    if (!object) return u"flash.display::DisplayObject";
    const std::string_view type = object->TypeName();
    if (object->AsMovieClip()) return u"flash.display::MovieClip";
    if (object->AsButton()) return u"flash.display::SimpleButton";
    if (type == "Stage") return u"flash.display::Stage";
    if (type == "ShapeObject") return u"flash.display::Shape";
    if (type == "BitmapObject") return u"flash.display::Bitmap";
    if (type == "StaticTextObject") return u"flash.text::StaticText";
    if (type == "VideoObject") return u"flash.media::Video";
    if (type.find("Text") != std::string_view::npos) return u"flash.text::TextField";
    if (object->AsContainer()) return u"flash.display::Sprite";
    return u"flash.display::DisplayObject";
}

Avm2Object* Avm2Runtime::WrapDisplayObject(DisplayObject* object) {
    if (!object) return nullptr;
    Avm2Object* wrapper = nullptr;
    if (TryGetDisplayObjectWrapper(object, wrapper)) return wrapper;
    const std::u16string name = DefaultClassName(object);
    Avm2Class* definition = FindClass(name);
    if (!definition) {
        // The built-in display classes are defined on first use; of them only MovieClip
        // takes dynamic properties.
        definition = Avm2Class::New(name, nullptr, name == u"flash.display::MovieClip");
        DefineClass(definition);
    }
    return ConstructDisplayObject(definition, object, {});
}

void Avm2Runtime::DispatchAddedEvents(DisplayObject* object) {
    if (!object) return;
    DispatchEventByName(object, u"added", true);
    if (object->GetStage()) DispatchEventByName(object, u"addedToStage", false);
}

void Avm2Runtime::DispatchRemovedEvents(DisplayObject* object) {
    if (!object) return;
    const bool onStage = object->GetStage() != nullptr;
    DispatchEventByName(object, u"removed", true);
    if (onStage) DispatchRemovedFromStage(*this, object, 0);
}

void Avm2Runtime::ClearTimelineChildProperty(MovieClip* parent, DisplayObject* child) {
    if (!parent || !child || !child->HasNonEmptyName() || child->nameIsGenerated) return;
    Avm2Object* owner = nullptr;
    if (!TryGetDisplayObjectWrapper(parent, owner)) return;
    const std::u16string& name = *child->GetName();
    try {
        const Avm2Value current = owner->GetPublicProperty(name);
        if (Avm2Object* referred = current.AsObject()) {
            for (DisplayObject* other : parent->Children()) {
                if (!other || other == child || other->GetParent() != parent) continue;
                if (!other->GetName() || *other->GetName() != name) continue;
                Avm2Object* otherWrapper = nullptr;
                if (TryGetDisplayObjectWrapper(other, otherWrapper) && otherWrapper == referred) return;
            }
        }
        if (GotoLogOn()) {
            const std::u16string className = owner->instanceClass ? owner->instanceClass->qualifiedName : u"Object";
            LogInfo("TIMELINE-NULL %s.%s", Utf16ToUtf8(className).c_str(), Utf16ToUtf8(name).c_str());
        }
        owner->SetPublicProperty(name, Avm2Value::Null());
    } catch (const Avm2Exception&) {
        // A setter that throws keeps its value; the removal goes on.
    }
}

void Avm2Runtime::RegisterDetachedClip(MovieClip* clip) {
    if (!clip) return;
    for (const DetachedClipEntry& entry : detachedClips)
        if (entry.clip.Get() == clip) return;
    detachedClips.push_back(DetachedClipEntry{GcWeak<GcObject>(clip), ++detachedClipStamp});
}

void Avm2Runtime::CollectDetachedClips(std::vector<DisplayObject*>& out, int64_t minimumStamp) {
    size_t kept = 0;
    for (size_t i = 0; i < detachedClips.size(); ++i) {
        DisplayObject* clip = static_cast<DisplayObject*>(detachedClips[i].clip.Get());
        if (!clip || clip->GetParent()) continue;
        if (detachedClips[i].stamp > minimumStamp) out.push_back(clip);
        if (kept != i) detachedClips[kept] = detachedClips[i];
        ++kept;
    }
    detachedClips.resize(kept);
}

std::u16string Avm2Runtime::NextInstanceName() {
    const std::string digits = std::to_string(++instanceNameCounter);
    return u"instance" + std::u16string(digits.begin(), digits.end());
}
