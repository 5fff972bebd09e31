#include "avm1/Avm1Context.h"

#include "avm1/Avm1MovieClipObject.h"
#include "avm1/Avm1Object.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcTracer.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObject.h"

Avm1Context::Avm1Context() : movieClipPrototype_(GcNew<Avm1Object>()) {}

Avm1Context::Avm1Context(int32_t swfVersionArgument, MovieClip* rootClipArgument,
                         std::shared_ptr<SwfDiagnostics> diagnosticsArgument)
    : Avm1Context() {
    swfVersion = swfVersionArgument;
    rootClip = rootClipArgument;
    diagnostics = std::move(diagnosticsArgument);
}

int32_t Avm1Context::GetSwfVersionOf(MovieClip* clip) const {
    return swfVersionResolver ? swfVersionResolver(clip) : swfVersion;
}

void Avm1Context::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    tracer.Mark(movieClipPrototype_);
    tracer.Mark(rootClip);
    tracer.NotTraced(stage);
    tracer.NotTraced(captureHub);
    tracer.NotTraced(soundService);
    classRegistry.Trace(tracer);
    // wrappers_ and loadedContent_ are ephemeron tables: the heap traces a value while its
    // key lives.
}

Avm1Object* Avm1Context::TryGetWrapper(DisplayObject* object) {
    if (!object) return nullptr;
    Avm1Object** found = wrappers_.Find(object);
    return found ? *found : nullptr;
}

Avm1Object* Avm1Context::WrapDisplayObject(DisplayObject* object) {
    if (!object) return nullptr;
    if (Avm1Object* existing = TryGetWrapper(object)) return existing;
    Avm1Object* wrapper = object->AsContainer() ? GcNew<Avm1MovieClipObject>(movieClipPrototype_)
                                                : GcNew<Avm1Object>(movieClipPrototype_);
    wrapper->displayObject = object;
    wrappers_[object] = wrapper;
    return wrapper;
}

void Avm1Context::NoteLoadedContent(DisplayObject* clip, GcObject* content) {
    if (clip) loadedContent_[clip] = content;
}

bool Avm1Context::HasLoadedContent(DisplayObject* clip) const {
    return clip && loadedContent_.Contains(clip);
}

void Avm1Context::ForgetLoadedContent(DisplayObject* clip) {
    if (clip) loadedContent_.Remove(clip);
}

bool Avm1Context::AdvanceNetStreams(Avm1Context*, double) { return false; }
