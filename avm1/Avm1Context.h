#pragma once
// The AVM1 machine's per-movie state that the runtime reaches: the movie-clip prototype,
// the script objects of display objects and the loaded-content entries of loadMovie
// targets. Script objects and loaded-content entries are held weakly by their display
// object: they go when it goes.

#include <cstdint>
#include <functional>
#include <memory>

#include "avm1/Avm1ClassRegistry.h"
#include "avm1/Avm1ContextHooks.h"
#include "avm1/Avm1Object.h"
#include "base/core/MulticastEvent.h"
#include "base/gc/GcObject.h"
#include "base/gc/GcWeakTable.h"
#include "display/object/DisplayObject.h"

class ISwfPrinter;
class MovieClip;
class Stage;
class SwfAudioManager;
class SwfCaptureHub;
class SwfDiagnostics;

// The hook members (Avm1ContextHooks) are the runtime's; see there.
class Avm1Context : public GcObject, public Avm1ContextHooks {
public:
    Avm1Context();
    // The machine of one movie: its SWF version, its root clip and the runtime's issue
    // collector (may be empty).
    Avm1Context(int32_t swfVersion, MovieClip* rootClip, std::shared_ptr<SwfDiagnostics> diagnostics);

    void Trace(GcTracer& tracer) override;

    Avm1Object* GetMovieClipPrototype() const noexcept { return movieClipPrototype_; }
    // The object's script object, or null; never creates one.
    Avm1Object* TryGetWrapper(DisplayObject* object);
    // The object's script object, created on first use with the movie-clip prototype.
    // Null for a null object.
    Avm1Object* WrapDisplayObject(DisplayObject* object);

    // loadMovie keeps what it put into a clip here; the runtime drops it on unload.
    void NoteLoadedContent(DisplayObject* clip, GcObject* content);
    bool HasLoadedContent(DisplayObject* clip) const;
    void ForgetLoadedContent(DisplayObject* clip);

    // Advances the context's net streams that play or hold queued data; true when any
    // advanced. There are none before the NetStream builtin exists.
    static bool AdvanceNetStreams(Avm1Context* context, double milliseconds);

    // Runs at once the initialization and construction actions queued after the given
    // sequence number (the runtime installs it at AVM1 set-up); empty means nothing runs.
    std::function<void(int64_t sequence)> runInitAndConstructActionsSince;

    // ---- registered classes (Avm1ClassRegistry.cpp) ----
    // The class registered under `name` for code of `swfVersion`, or null.
    Avm1Function* FindRegisteredClass(int32_t swfVersion, const std::u16string& name) const;
    // Object.registerClass: a null constructor removes the entry; false for an empty name.
    bool RegisterClass(int32_t swfVersion, const std::u16string& name, Avm1Function* constructor);
    // Runs, on the object's script object, the AS2 function that replaced the built-in
    // class of the object's kind (Button, TextField, Video); nothing when none did or the
    // object is of no such kind. Exceptions of the function travel out.
    void RunBuiltinClassConstructor(DisplayObject* object);
    Avm1ClassRegistry classRegistry;
    // The SWF version assumed for objects whose movie is not known.
    int32_t defaultSwfVersion = 8;

    // The runtime's emulated player version, copied at set-up.
    int32_t playerVersion = 32;

    // The movie's SWF version (as constructed); the version of a given clip comes from
    // `swfVersionResolver` when the runtime installed it.
    int32_t GetSwfVersion() const noexcept { return swfVersion; }
    int32_t GetSwfVersionOf(MovieClip* clip) const;
    int32_t swfVersion = 0;
    MovieClip* rootClip = nullptr;
    std::shared_ptr<SwfDiagnostics> diagnostics;
    // The movie's ScriptLimits: nesting depth of calls and seconds a script may run.
    uint32_t maxRecursionDepth = 256;
    uint32_t scriptTimeLimitSeconds = 15;
    // Shared services of the runtime, which outlives the machine (not traced here).
    Stage* stage = nullptr;
    std::shared_ptr<ISwfPrinter> printer;
    SwfCaptureHub* captureHub = nullptr;
    SwfAudioManager* soundService = nullptr;
    // getURL navigations and fscommands, raised in script order.
    MulticastEvent<const Avm1NavigationRequest&> navigationRequested;
    MulticastEvent<const Avm1FsCommandRequest&> fsCommandRequested;
    // Milliseconds that script blocked during the current frame (read by the frame loop).
    uint32_t blockedMilliseconds = 0;

private:
    Avm1Object* movieClipPrototype_ = nullptr;
    GcWeakTable<DisplayObject, Avm1Object*> wrappers_;
    GcWeakTable<DisplayObject, GcObject*> loadedContent_;
};
