// The context's construction and teardown, its two builtin sets, the SWF-version queries,
// the small object factories, the Object.registerClass registry, the handler lists and the
// per-frame NetStream advance.

#include "avm1/context/Avm1Context.h"

#include <chrono>

#include "avm1/display/Avm1GraphicsSurface.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/loading/Avm1MovieLoadQueue.h"
#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1Function.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcTracer.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObject.h"
#include "display/stage/Stage.h"
#include "input/SwfInputMethod.h"
#include "media/SwfCaptureHub.h"
#include "media/video/FlvNetStream.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "storage/print/ISwfPrinter.h"

namespace {

// Chains longer than this end the native-factory search (and so cyclic chains).
constexpr int32_t MaxFactoryChain = 64;

double SteadyMilliseconds() {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count()) *
           0.000001;
}

int32_t SlotOfVersion(int32_t swfVersion) { return swfVersion > 6 ? 1 : 0; }

}  // namespace

void Avm1BuiltinSet::Trace(GcTracer& tracer) const {
    tracer.Mark(global);
    tracer.Mark(stageObject);
    tracer.Mark(objectPrototype);
    tracer.Mark(functionPrototype);
    tracer.Mark(arrayPrototype);
    tracer.Mark(stringPrototype);
    tracer.Mark(stringFunction);
    tracer.Mark(numberPrototype);
    tracer.Mark(booleanPrototype);
    tracer.Mark(movieClipPrototype);
    tracer.Mark(buttonPrototype);
    tracer.Mark(textFieldPrototype);
    tracer.Mark(videoPrototype);
    tracer.Mark(textFormatPrototype);
    tracer.Mark(textExtentFunction);
    tracer.Mark(addListener);
    tracer.Mark(removeListener);
    tracer.Mark(broadcastMessage);
    if (nativeTable)
        for (const auto& [number, category] : *nativeTable)
            if (category) tracer.MarkAll(category->keptObjects);
}

// ---- construction and teardown ----

Avm1Context::Avm1Context(int32_t swfVersion, MovieClip* root, std::shared_ptr<SwfDiagnostics> issues)
    : defaultSwfVersion(swfVersion),
      wallClock(SteadyMilliseconds),
      rootClip(root),
      diagnostics(std::move(issues)),
      graphicsSurfaces(std::make_unique<GcWeakTable<MovieClip, Avm1GraphicsSurface*>>()),
      getMovieTime([] { return 0.0; }) {
    // The set of the root movie's version exists from the start; the runtime installs it.
    const int32_t slot = SlotOfVersion(defaultSwfVersion);
    builtinSets[slot] = std::make_unique<Avm1BuiltinSet>();
    builtinSets[slot]->kind = slot;
    builtinSets[slot]->global = Avm1Object::Create();
}

// Members go in the reverse order of their declaration; the managed objects they point to
// are the heap's.
Avm1Context::~Avm1Context() {
    DetachInputMethod();
    externalCallbacks.Clear();
    fsCommandRequested = {};
    navigationRequested = {};
    nativeFactories.Clear();
    {
        std::lock_guard<std::mutex> guard(queueMutex);
        asyncQueue.clear();
        activeDataRequests.Clear();
        activeSocketRequests.Clear();
    }
    textSelections.Clear();
    graphicsSurfaces.reset();
    wrappers.Clear();
    levels.Clear();
    for (std::unique_ptr<Avm1BuiltinSet>& set : builtinSets) set.reset();
}

void Avm1Context::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    tracer.MarkAll(shutdownHandlerOwners);
    for (const std::unique_ptr<Avm1BuiltinSet>& set : builtinSets)
        if (set) set->Trace(tracer);
    tracer.Mark(captureHub);
    tracer.Mark(intervalRegistry);
    tracer.Mark(imeObject);
    for (FlvNetStream* stream : netStreams) tracer.Mark(stream);
    tracer.Mark(interpreter);
    tracer.Mark(rootClip);
    for (const auto& [level, clip] : levels) tracer.Mark(clip);
    for (const auto& [object, scriptObject] : wrappers) {
        tracer.Mark(object);
        tracer.Mark(scriptObject);
    }
    for (const auto& [name, constructor] : registeredClassesCaseless) tracer.Mark(constructor);
    for (const auto& [name, constructor] : registeredClasses) tracer.Mark(constructor);
    for (const auto& [field, state] : textSelections) tracer.Mark(field);
    for (const auto& [prototype, factory] : nativeFactories) tracer.Mark(prototype);
    tracer.Mark(movieLoadQueue);
    tracer.Mark(stage);
    for (const auto& [name, callback] : externalCallbacks) {
        callback.receiver.Trace(tracer);
        tracer.Mark(callback.function);
    }
    tracer.NotTraced(audioManager);  // the runtime owns the sound service
    std::lock_guard<std::mutex> guard(queueMutex);
    for (const AsyncEntry& entry : asyncQueue) tracer.Mark(entry.owner);
    for (Avm1DataRequest* request : activeDataRequests) tracer.Mark(request);
    for (Avm1XmlSocketRequest* request : activeSocketRequests) tracer.Mark(request);
}

// ---- builtin sets ----

Avm1BuiltinSet* Avm1Context::CreateBuiltinSet(int32_t index) {
    const int32_t slot = index == 1 ? 1 : 0;
    auto set = std::make_unique<Avm1BuiltinSet>();
    set->kind = slot;
    set->global = Avm1Object::Create();
    Avm1BuiltinSet* created = set.get();
    builtinSets[slot] = std::move(set);
    Avm1BuiltinSet* previous = installingSet;
    installingSet = created;
    try {
        if (builtinInstaller) builtinInstaller(this);
    } catch (...) {
        installingSet = previous;
        throw;
    }
    installingSet = previous;
    return created;
}

Avm1BuiltinSet* Avm1Context::GetActiveBuiltinSet() {
    if (installingSet) return installingSet;
    return GetBuiltinSetFor(GetEffectiveSwfVersion());
}

Avm1BuiltinSet* Avm1Context::GetBuiltinSetFor(int32_t swfVersion) {
    const int32_t slot = SlotOfVersion(swfVersion);
    if (!builtinSets[slot]) return CreateBuiltinSet(slot);
    return builtinSets[slot].get();
}

Avm1BuiltinSet* Avm1Context::GetBuiltinSetOf(DisplayObject* object) {
    for (DisplayObject* at = object; at; at = at->GetParent()) {
        if (MovieClip* clip = at->AsMovieClip()) return GetBuiltinSetFor(GetSwfVersionOf(clip));
    }
    return GetActiveBuiltinSet();
}

std::vector<Avm1BuiltinSet*> Avm1Context::GetBuiltinSets() {
    std::vector<Avm1BuiltinSet*> sets;
    const int32_t first = SlotOfVersion(defaultSwfVersion);
    if (builtinSets[first]) sets.push_back(builtinSets[first].get());
    if (builtinSets[1 - first]) sets.push_back(builtinSets[1 - first].get());
    return sets;
}

Avm1BuiltinSet& Avm1Context::SetForWrite() { return *GetActiveBuiltinSet(); }

Avm1Object* Avm1Context::GetGlobalObject() { return GetActiveBuiltinSet()->global; }
Avm1Object* Avm1Context::GetObjectPrototype() { return GetActiveBuiltinSet()->objectPrototype; }
void Avm1Context::SetObjectPrototype(Avm1Object* object) { SetForWrite().objectPrototype = object; }
Avm1Object* Avm1Context::GetFunctionPrototype() { return GetActiveBuiltinSet()->functionPrototype; }
void Avm1Context::SetFunctionPrototype(Avm1Object* object) { SetForWrite().functionPrototype = object; }
Avm1Object* Avm1Context::GetArrayPrototype() { return GetActiveBuiltinSet()->arrayPrototype; }
void Avm1Context::SetArrayPrototype(Avm1Object* object) { SetForWrite().arrayPrototype = object; }
Avm1Object* Avm1Context::GetStringPrototype() { return GetActiveBuiltinSet()->stringPrototype; }
void Avm1Context::SetStringPrototype(Avm1Object* object) { SetForWrite().stringPrototype = object; }
Avm1Object* Avm1Context::GetStringFunction() { return GetActiveBuiltinSet()->stringFunction; }
void Avm1Context::SetStringFunction(Avm1Object* object) { SetForWrite().stringFunction = object; }
Avm1Object* Avm1Context::GetNumberPrototype() { return GetActiveBuiltinSet()->numberPrototype; }
void Avm1Context::SetNumberPrototype(Avm1Object* object) { SetForWrite().numberPrototype = object; }
Avm1Object* Avm1Context::GetBooleanPrototype() { return GetActiveBuiltinSet()->booleanPrototype; }
void Avm1Context::SetBooleanPrototype(Avm1Object* object) { SetForWrite().booleanPrototype = object; }
Avm1Object* Avm1Context::GetMovieClipPrototype() { return GetActiveBuiltinSet()->movieClipPrototype; }
void Avm1Context::SetMovieClipPrototype(Avm1Object* object) { SetForWrite().movieClipPrototype = object; }
Avm1Object* Avm1Context::GetButtonPrototype() { return GetActiveBuiltinSet()->buttonPrototype; }
void Avm1Context::SetButtonPrototype(Avm1Object* object) { SetForWrite().buttonPrototype = object; }
Avm1Object* Avm1Context::GetTextFieldPrototype() { return GetActiveBuiltinSet()->textFieldPrototype; }
void Avm1Context::SetTextFieldPrototype(Avm1Object* object) { SetForWrite().textFieldPrototype = object; }
void Avm1Context::SetVideoPrototype(Avm1Object* object) { SetForWrite().videoPrototype = object; }
Avm1Object* Avm1Context::GetTextFormatPrototype() { return GetActiveBuiltinSet()->textFormatPrototype; }
void Avm1Context::SetTextFormatPrototype(Avm1Object* object) { SetForWrite().textFormatPrototype = object; }
Avm1Object* Avm1Context::GetTextExtentFunction() { return GetActiveBuiltinSet()->textExtentFunction; }
void Avm1Context::SetTextExtentFunction(Avm1Object* object) { SetForWrite().textExtentFunction = object; }
std::shared_ptr<Avm1NativeTableData> Avm1Context::GetNativeTable() { return GetActiveBuiltinSet()->nativeTable; }
void Avm1Context::SetNativeTable(std::shared_ptr<Avm1NativeTableData> table) {
    SetForWrite().nativeTable = std::move(table);
}
Avm1Object* Avm1Context::GetAddListenerFunction() { return GetActiveBuiltinSet()->addListener; }
void Avm1Context::SetAddListenerFunction(Avm1Object* object) { SetForWrite().addListener = object; }
Avm1Object* Avm1Context::GetRemoveListenerFunction() { return GetActiveBuiltinSet()->removeListener; }
void Avm1Context::SetRemoveListenerFunction(Avm1Object* object) { SetForWrite().removeListener = object; }
Avm1Object* Avm1Context::GetBroadcastMessageFunction() { return GetActiveBuiltinSet()->broadcastMessage; }
void Avm1Context::SetBroadcastMessageFunction(Avm1Object* object) { SetForWrite().broadcastMessage = object; }

// ---- versions ----

int32_t Avm1Context::GetSwfVersionOf(MovieClip* clip) {
    const int32_t version = swfVersionResolver ? swfVersionResolver(clip) : defaultSwfVersion;
    return version < 1 ? defaultSwfVersion : version;
}

int32_t Avm1Context::GetSwfVersion() {
    if (interpreter && interpreter->HasCurrentFrame()) {
        const int32_t frameVersion = interpreter->GetCurrentFrameSwfVersion();
        return frameVersion > 0 ? frameVersion : interpreter->GetCurrentSwfVersion();
    }
    return GetSwfVersionOf(rootClip);
}

int32_t Avm1Context::GetEffectiveSwfVersion() { return runningSwfVersion > 0 ? runningSwfVersion : GetSwfVersion(); }

int32_t Avm1Context::GetRootSwfVersion() {
    return levelZeroSwfVersion > 0 ? levelZeroSwfVersion : GetSwfVersionOf(rootClip);
}

// ---- factories ----

Avm1Array* Avm1Context::CreateArray(int32_t length) {
    Avm1Array* array = Avm1Array::Create(length);
    Avm1BuiltinSet* set = GetActiveBuiltinSet();
    Avm1Value arrayClass;
    if (!set->global || !set->global->TryGetMember(u"Array", this, arrayClass)) {
        // Without _global.Array only an installation in progress links its own prototype.
        if (installingSet && installingSet->arrayPrototype) array->SetPrototype(installingSet->arrayPrototype);
        return array;
    }
    Avm1Object* constructor = arrayClass.AsObject();
    if (!constructor) return array;
    Avm1Value prototype;
    const bool hasPrototype = constructor->TryGetMember(u"prototype", this, prototype) && !prototype.IsUndefined();
    if (hasPrototype) {
        if (prototype.IsObject())
            array->SetPrototype(prototype.AsObject());
        else
            array->SetPrototypeValue(prototype);
    }
    const bool builtinPrototype = prototype.AsObject() && prototype.AsObject() == set->arrayPrototype;
    if (!(playerVersion < 24 && (builtinPrototype || !hasPrototype))) array->constructorLink = constructor;
    return array;
}

Avm1Array* Avm1Context::CreateArrayWithConstructor(int32_t length) {
    Avm1Array* array = CreateArray(length);
    if (playerVersion > 9 || array->constructorLink) return array;
    Avm1Object* global = GetGlobalObject();
    Avm1Value arrayClass;
    if (global && global->TryGetMember(u"Array", this, arrayClass) && dynamic_cast<Avm1Function*>(arrayClass.AsObject())) {
        array->SetOwnMember(u"constructor", arrayClass, this);
        array->SetMemberAttributes(u"constructor", Avm1Object::DontEnum | Avm1Object::DontDelete, 0, this);
    }
    return array;
}

Avm1Value Avm1Context::GetFunctionPrototypeValue() {
    Avm1BuiltinSet* set = GetActiveBuiltinSet();
    Avm1Value functionClass;
    if (!set->global || !set->global->TryGetMember(u"Function", this, functionClass))
        return set->functionPrototype ? Avm1Value::FromObject(set->functionPrototype) : Avm1Value::Null();
    Avm1Object* constructor = functionClass.AsObject();
    if (!constructor) return Avm1Value::Undefined();
    return constructor->GetMember(u"prototype", this);
}

void Avm1Context::LinkFunctionObject(Avm1Function* function) {
    if (!function) return;
    const Avm1Value prototype = GetFunctionPrototypeValue();
    if (prototype.IsObject())
        function->SetPrototype(prototype.AsObject());
    else if (prototype.IsNull())
        function->SetPrototype(nullptr);
    else if (!prototype.IsUndefined())
        function->SetPrototypeValue(prototype);
    else
        function->ClearPrototype();  // an undefined Function.prototype: no link at all

    Avm1BuiltinSet* set = GetActiveBuiltinSet();
    Avm1Value constructor;
    if (!set->global || !set->global->TryGetMember(u"Function", this, constructor)) {
        if (set->functionPrototype) set->functionPrototype->TryGetMember(u"constructor", this, constructor);
    }
    if (!constructor.IsObject()) return;
    if (playerVersion < 24 && !dynamic_cast<Avm1Function*>(constructor.AsObject())) return;
    // Storing a function into a member would name it; the new function keeps its own name.
    const std::u16string savedName = function->name;
    GcObject* savedHolder = function->holder;
    function->SetOwnMember(u"constructor", constructor, this);
    function->SetMemberAttributes(u"constructor", Avm1Object::DontEnum | Avm1Object::DontDelete, 0, this);
    function->name = savedName;
    function->holder = savedHolder;
}

void Avm1Context::SetPrototypeFromGlobal(Avm1Object* object, const std::u16string& className) {
    Avm1Object* global = GetGlobalObject();
    if (!object || !global) return;
    Avm1Object* classObject = global->GetMember(className, this).AsObject();
    if (!classObject) return;
    Avm1Value prototype;
    if (!classObject->TryGetMember(u"prototype", this, prototype)) return;
    if (prototype.IsObject())
        object->SetPrototype(prototype.AsObject());
    else
        object->SetPrototypeValue(prototype);
}

void Avm1Context::RegisterNativeFactory(Avm1Object* prototype, std::function<Avm1Object*()> factory) {
    if (!prototype || !factory) return;
    nativeFactories.Set(prototype, std::move(factory));
}

Avm1Object* Avm1Context::CreateNativeInstance(Avm1Object* object) {
    if (nativeFactories.IsEmpty()) return nullptr;
    int32_t count = 0;
    for (Avm1Object* at = object; at && count < MaxFactoryChain; at = at->GetPrototype(), ++count) {
        if (const std::function<Avm1Object*()>* factory = nativeFactories.FindValue(at)) return (*factory)();
    }
    return nullptr;
}

Avm1MovieLoadQueue* Avm1Context::GetMovieLoadQueue() {
    if (!movieLoadQueue) movieLoadQueue = GcNew<Avm1MovieLoadQueue>(this);
    return movieLoadQueue;
}

void Avm1Context::CancelMovieLoads(MovieClip* clip) {
    if (!clip) return;
    GetMovieLoadQueue()->CancelLoadsOf(clip);
}

// ---- Object.registerClass ----

bool Avm1Context::RegisterClass(const OptionalText& name, Avm1Object* constructor) {
    if (!name) return false;
    const bool caseless = GetEffectiveSwfVersion() < 7;
    if (!constructor) {
        if (caseless) {
            registeredClassesCaseless.Remove(*name);
            registrationOrderCaseless.Remove(*name);
        } else {
            registeredClasses.Remove(*name);
            registrationOrder.Remove(*name);
        }
        return true;
    }
    ++registrationCounter;
    if (caseless) {
        // Removed first, so the stored key takes the new letter case.
        registeredClassesCaseless.Remove(*name);
        registrationOrderCaseless.Remove(*name);
        registeredClassesCaseless.Set(*name, constructor);
        registrationOrderCaseless.Set(*name, registrationCounter);
    } else {
        registeredClasses.Set(*name, constructor);
        registrationOrder.Set(*name, registrationCounter);
    }
    return true;
}

Avm1Object* Avm1Context::TryGetRegisteredClass(int32_t swfVersion, const std::u16string& name) const {
    Avm1Object* const* found =
        swfVersion < 7 ? registeredClassesCaseless.FindValue(name) : registeredClasses.FindValue(name);
    return found ? *found : nullptr;
}

Avm1Context::OptionalText Avm1Context::FindRegisteredClassName(int32_t swfVersion, Avm1Object* constructor) const {
    if (!constructor) return std::nullopt;
    OptionalText best;
    int64_t bestNumber = -1;
    auto consider = [&](const std::u16string& name, Avm1Object* registered, const int64_t* number) {
        if (registered != constructor) return;
        const int64_t value = number ? *number : 0;
        if (!best || value > bestNumber) {
            best = name;
            bestNumber = value;
        }
    };
    if (swfVersion < 7) {
        for (const auto& [name, registered] : registeredClassesCaseless)
            consider(name, registered, registrationOrderCaseless.FindValue(name));
    } else {
        for (const auto& [name, registered] : registeredClasses)
            consider(name, registered, registrationOrder.FindValue(name));
    }
    return best;
}

bool Avm1Context::IsRegisteredClassName(const std::u16string& name) const {
    return registeredClassesCaseless.ContainsKey(name) || registeredClasses.ContainsKey(name);
}

// ---- handler lists and per-frame work ----

void Avm1Context::AddShutdownHandler(std::function<void()> handler, GcObject* owner) {
    if (!handler || shuttingDown) return;
    shutdownHandlers.push_back(std::move(handler));
    if (owner) shutdownHandlerOwners.push_back(owner);
}

void Avm1Context::AddFlushHandler(std::function<void()> handler) {
    if (!handler || shuttingDown) return;
    flushHandlers.push_back(std::move(handler));
}

void Avm1Context::RunFlushHandlers() {
    // A handler may register another; it waits for the next run.
    const size_t count = flushHandlers.size();
    for (size_t i = 0; i < count && i < flushHandlers.size(); ++i) flushHandlers[i]();
}

bool Avm1Context::AdvanceNetStreams(double elapsedMilliseconds) {
    if (netStreams.empty()) return false;
    const std::vector<FlvNetStream*> streams = netStreams;
    bool advanced = false;
    for (FlvNetStream* stream : streams) {
        if (!stream || !(stream->IsPlaying() || stream->HasBufferedData())) continue;
        FlvNetStream::Advance(stream, elapsedMilliseconds);
        advanced = true;
    }
    return advanced;
}
