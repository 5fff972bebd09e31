#pragma once
// The per-movie state of the AVM1 script machine. Every AVM1 native receives it; the
// interpreter, the builtins and the runtime reach everything script-related through it:
// the two builtin sets (SWF 6 and earlier, SWF 7 and later), the script objects of display
// objects, levels and roots, the Object.registerClass registry, the queue of asynchronous
// callbacks, getURL and FSCommand routing, loaded-text decoding, the ExternalInterface
// bridge, and the hooks through which the runtime serves scripts.
//
// Source files, one per concern:
//   Avm1Context.cpp          construction, builtin sets, versions, factories, registry,
//                            handler lists, tracing and destruction
//   Avm1ContextDisplay.cpp   script objects of display objects, levels, roots, drawing
//                            surfaces, text selections, input method and stage events
//   Avm1ContextAsync.cpp     asynchronous callbacks and the shutdown run
//   Avm1ContextUrls.cpp      getURL, FSCommand, print URLs, loaded text, getTimer, the
//                            script time limit, requests in flight, clip unloading
//   Avm1ContextExternal.cpp  ExternalInterface host functions, external calls and values
//
// Hooks: the runtime fills them when it sets AVM1 up (SwfRuntime::SetupAvm1), numbered in
// the order it installs them; any hook may be empty and every caller states its fallback.
// The runtime's names are used; the context's other names for some of them are
// getMovieTime = movieTime, getClipBytesTotal = getBytesTotalHook, getClipBytesLoaded =
// getBytesLoadedHook, getClipProgressBytes = getMovieSizeHook, isClipShowingImage =
// hasLoadRecordHook, isButtonLikeClip = actsAsButtonHook, onFocusMoved = setFocusHook,
// isInAvm1Content = isAvm1ObjectHook, prepareClipForLoad = resetClipForLoadHook,
// onClipMovieInstalled = setClipUrlHook, isLoadableContent = isMovieDataHook,
// swfVersionResolver = versionResolver, getPointerPosition = mousePositionHook,
// getClipUrl = movieUrlHook, getRequestBaseUrl = baseUrlHook, getEventSequence =
// eventSerialHook, flushDeferredClipEvents = deliverToSerialHook, onDisplayMemberSet =
// boundVariableWrittenHook, callProductFunction = hostCallHook, externalCallHandler =
// externalInterfaceHook, onNavigation = navigationRecordHook, unloadClipMovie =
// unloadClipHook, dispatchAsyncCallback = dispatchHook, xmlSocketOpener = socketTransport.
//
// Threads: everything runs on the main thread except what `queueMutex` guards (the
// asynchronous queue, the two sets of requests in flight and the shutting-down test of
// their writers), which worker threads reach through QueueAsyncCallback and the request
// registers. The mutex is never held while foreign code runs.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "avm1/context/Avm1BuiltinSet.h"
#include "avm1/context/SwfExternalValue.h"
#include "avm1/network/Avm1Requests.h"
#include "avm1/values/Avm1Value.h"
#include "base/core/Dictionary.h"
#include "base/core/HashSet.h"
#include "base/core/MulticastEvent.h"
#include "base/core/SwfFlashRandom.h"
#include "base/gc/GcObject.h"
#include "base/gc/GcWeakTable.h"
#include "base/text/SwfCaseMapping.h"
#include "display/object/DisplayTypes.h"

class Avm1Array;
class Avm1Function;
class Avm1GraphicsSurface;
class Avm1Interpreter;
class Avm1MovieLoadQueue;
class Avm1Object;
class DisplayObject;
class FlvNetStream;
class ISwfFileDialogs;
class ISwfPrinter;
class MovieClip;
class ShapeObject;
class Stage;
class SwfAudioManager;
class SwfBitmapSurface;
class SwfCaptureHub;
class SwfDiagnostics;
class SwfFontCharacter;
class SwfInputMethod;
class TextFieldObject;

// System.security.sandboxType, by value; Avm1SandboxTypeName gives the script's text.
enum class Avm1SandboxType : int32_t { Remote = 0, LocalWithFile = 1, LocalWithNetwork = 2, LocalTrusted = 3 };

inline const char16_t* Avm1SandboxTypeName(Avm1SandboxType type) noexcept {
    switch (type) {
        case Avm1SandboxType::Remote: return u"remote";
        case Avm1SandboxType::LocalWithFile: return u"localWithFile";
        case Avm1SandboxType::LocalWithNetwork: return u"localWithNetwork";
        case Avm1SandboxType::LocalTrusted: return u"localTrusted";
    }
    return u"remote";
}

class Avm1Context : public GcObject {
public:
    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;
    using OptionalText = std::optional<std::u16string>;
    using CaselessNames = Dictionary<std::u16string, Avm1Object*, SwfCaseMapping::IgnoreCaseHash,
                                     SwfCaseMapping::IgnoreCaseEqual>;
    using CaselessNumbers =
        Dictionary<std::u16string, int64_t, SwfCaseMapping::IgnoreCaseHash, SwfCaseMapping::IgnoreCaseEqual>;

    // A text field's selection: UTF-16 positions in its text.
    struct TextSelectionState {
        int32_t begin = 0;
        int32_t end = 0;
        bool explicitlySet = false;
    };

    struct AsyncEntry {
        std::function<void()> callback;
        GcObject* owner = nullptr;
    };

    struct ExternalCallback {
        Avm1Value receiver{};
        Avm1Function* function = nullptr;
    };

    // The machine of one movie: the root movie's SWF version, its root clip (_level0) and
    // the runtime's issue collector (may be empty). Creates the builtin set for the version,
    // empty; the runtime installs the builtins into it.
    Avm1Context(int32_t swfVersion, MovieClip* rootClip, std::shared_ptr<SwfDiagnostics> diagnostics);
    ~Avm1Context() override;

    void Trace(GcTracer& tracer) override;

    // ---- builtin sets (Avm1Context.cpp) ----
    // Makes the set of slot 0 (SWF 6 and earlier) or 1 (SWF 7 and later), runs the installer
    // into it and returns it; an installer's exception passes on after `installingSet` is
    // restored.
    Avm1BuiltinSet* CreateBuiltinSet(int32_t index);
    // The set being installed, else the set of the effective SWF version (made when missing).
    Avm1BuiltinSet* GetActiveBuiltinSet();
    Avm1BuiltinSet* GetBuiltinSetFor(int32_t swfVersion);
    // The set of the movie that defined the nearest clip at or above the object.
    Avm1BuiltinSet* GetBuiltinSetOf(DisplayObject* object);
    // The sets that exist, the one of the root movie's version first.
    std::vector<Avm1BuiltinSet*> GetBuiltinSets();

    Avm1Object* GetGlobalObject();
    Avm1Object* GetObjectPrototype();
    void SetObjectPrototype(Avm1Object* object);
    Avm1Object* GetFunctionPrototype();
    void SetFunctionPrototype(Avm1Object* object);
    Avm1Object* GetArrayPrototype();
    void SetArrayPrototype(Avm1Object* object);
    Avm1Object* GetStringPrototype();
    void SetStringPrototype(Avm1Object* object);
    Avm1Object* GetStringFunction();
    void SetStringFunction(Avm1Object* object);
    Avm1Object* GetNumberPrototype();
    void SetNumberPrototype(Avm1Object* object);
    Avm1Object* GetBooleanPrototype();
    void SetBooleanPrototype(Avm1Object* object);
    Avm1Object* GetMovieClipPrototype();
    void SetMovieClipPrototype(Avm1Object* object);
    Avm1Object* GetButtonPrototype();
    void SetButtonPrototype(Avm1Object* object);
    Avm1Object* GetTextFieldPrototype();
    void SetTextFieldPrototype(Avm1Object* object);
    void SetVideoPrototype(Avm1Object* object);
    Avm1Object* GetTextFormatPrototype();
    void SetTextFormatPrototype(Avm1Object* object);
    Avm1Object* GetTextExtentFunction();
    void SetTextExtentFunction(Avm1Object* object);
    std::shared_ptr<Avm1NativeTableData> GetNativeTable();
    void SetNativeTable(std::shared_ptr<Avm1NativeTableData> table);
    Avm1Object* GetAddListenerFunction();
    void SetAddListenerFunction(Avm1Object* object);
    Avm1Object* GetRemoveListenerFunction();
    void SetRemoveListenerFunction(Avm1Object* object);
    Avm1Object* GetBroadcastMessageFunction();
    void SetBroadcastMessageFunction(Avm1Object* object);

    // ---- versions ----
    // The SWF version of the running frame, else of the root movie, else the default.
    int32_t GetSwfVersion();
    // `runningSwfVersion` when positive, else GetSwfVersion.
    int32_t GetEffectiveSwfVersion();
    int32_t GetSwfVersionOf(MovieClip* clip);
    // The version of the movie that replaced level 0, else of the root movie.
    int32_t GetRootSwfVersion();
    bool UsesOldArrayRule() const noexcept { return playerVersion < 13 || playerVersion == 14; }

    // ---- factories ----
    Avm1Array* CreateArray(int32_t length);
    Avm1Array* CreateArrayWithConstructor(int32_t length);
    void LinkFunctionObject(Avm1Function* function);
    // The value of _global.Function.prototype of the set being installed or the active set.
    Avm1Value GetFunctionPrototypeValue();
    void SetPrototypeFromGlobal(Avm1Object* object, const std::u16string& className);
    void RegisterNativeFactory(Avm1Object* prototype, std::function<Avm1Object*()> factory);
    // The instance of the first object on the chain (at most 64, the object included) that
    // has a native factory; null when none has.
    Avm1Object* CreateNativeInstance(Avm1Object* object);
    Avm1MovieLoadQueue* GetMovieLoadQueue();
    void CancelMovieLoads(MovieClip* clip);

    // ---- Object.registerClass ----
    // Uses the maps of the effective SWF version's class; a null constructor removes the name.
    bool RegisterClass(const OptionalText& name, Avm1Object* constructor);
    Avm1Object* TryGetRegisteredClass(int32_t swfVersion, const std::u16string& name) const;
    // Among the names registered for the constructor, the most recent registration.
    OptionalText FindRegisteredClassName(int32_t swfVersion, Avm1Object* constructor) const;
    bool IsRegisteredClassName(const std::u16string& name) const;
    bool HasRegisteredClasses() const noexcept {
        return registeredClassesCaseless.Count() > 0 || registeredClasses.Count() > 0;
    }

    // ---- handler lists and per-frame work ----
    void AddShutdownHandler(std::function<void()> handler, GcObject* owner);
    void AddFlushHandler(std::function<void()> handler);
    void RunFlushHandlers();
    bool AdvanceNetStreams(double elapsedMilliseconds);
    // The runtime's frame loop holds the interpreter; a null context advances nothing.
    static bool AdvanceNetStreams(Avm1Context* context, double elapsedMilliseconds) {
        return context && context->AdvanceNetStreams(elapsedMilliseconds);
    }

    // ---- script objects, levels, roots (Avm1ContextDisplay.cpp) ----
    Avm1Object* WrapDisplayObject(DisplayObject* object);
    bool TryGetWrapper(DisplayObject* object, Avm1Object*& scriptObject);
    Avm1Object* WrapScriptableAncestor(DisplayObject* object);
    static std::u16string GetWrapperClassName(DisplayObject* object);
    Avm1Object* GetWrapperPrototype(DisplayObject* object);
    void FixWrapperPrototype(DisplayObject* object, Avm1Object* scriptObject);
    void FixAllWrapperPrototypes();
    void RelinkBuiltinPrototype(DisplayObject* object);
    void PruneWrappers();
    void RunClassConstructor(DisplayObject* object);
    void NotifyTextChanged(TextFieldObject* field);
    DisplayObject* GetLevel(int32_t level);
    DisplayObject* SetLevel(int32_t level, DisplayObject* clip);
    bool RemoveLevel(int32_t level);
    MovieClip* FindRoot(DisplayObject* object);
    MovieClip* FindLevelRoot(DisplayObject* object);
    Avm1GraphicsSurface* GetGraphicsSurface(MovieClip* clip);
    void CopyGraphicsSurface(MovieClip* source, MovieClip* duplicate);
    void ForgetGraphicsSurface(MovieClip* clip);
    ShapeObject* CreateEmptyShape();
    std::shared_ptr<TextSelectionState> GetSelectionState(TextFieldObject* field);
    void SetSelection(TextFieldObject* field, int32_t begin, int32_t end);
    bool GetSelection(TextFieldObject* field, int32_t& begin, int32_t& end, int32_t& caret);
    bool HasExplicitSelection(TextFieldObject* field);
    void ResetSelection(TextFieldObject* field);
    void SetInputMethod(SwfInputMethod* method);
    void BroadcastImeComposition(const std::u16string& text);
    void SetStageResizedHandler(std::function<void()> handler);
    void SetFocusChangedHandler(std::function<void(DisplayObject*, DisplayObject*)> handler);

    // ---- asynchronous callbacks and shutdown (Avm1ContextAsync.cpp) ----
    // Any thread. Dropped (and destroyed on the caller's thread) once shutdown began.
    void QueueAsyncCallback(std::function<void()> callback, GcObject* owner);
    void PostAsyncCallback(std::function<void()> callback);
    void DrainAsyncCallbacks();
    void Shutdown();

    // ---- border with the player (Avm1ContextUrls.cpp) ----
    bool GetUrl(const std::u16string& url, const std::u16string& window, int32_t method, bool loadTarget,
                bool loadVariables, bool fromGetUrl2, DisplayObject* clip, bool& isFsCommand, Bytes postData,
                const std::u16string& contentType, const Avm1NavigationRequest::Headers* headers,
                const OptionalText& scriptUrl = std::nullopt, const OptionalText& variables = std::nullopt);
    static bool TryParseFsCommand(const std::u16string& url, std::u16string& command);
    bool HandlePrintUrl(const std::u16string& url, const std::u16string& target, DisplayObject* clip);
    std::u16string DecodeLoadedText(const Bytes& bytes);
    static std::u16string DecodeLenientUtf8(const uint8_t* bytes, size_t length);
    int32_t GetScriptTimeoutSeconds() const;
    // VORBELIN_SCRIPT_TIMEOUT_SECONDS, read once per process; 0 when it gives no override.
    static int32_t ReadScriptTimeoutOverride();
    // Parses by the rule of the override (white space around, optional sign, int32 range).
    static bool TryParseInt32(std::u16string_view text, int32_t& value);
    double GetTimer();
    void ResetGetTimerCalls() noexcept { getTimerCalls = getTimerBump = 0; }
    void AddActiveDataRequest(Avm1DataRequest* request);
    void AddActiveSocketRequest(Avm1XmlSocketRequest* request);
    void RemoveActiveDataRequest(Avm1DataRequest* request);
    void RemoveActiveSocketRequest(Avm1XmlSocketRequest* request);
    OptionalText GetMovieUrl(MovieClip* clip);
    void PrepareClipForLoad(MovieClip* clip);
    bool UnloadClip(MovieClip* clip);

    // ---- ExternalInterface (Avm1ContextExternal.cpp) ----
    bool TryCallHostFunction(const std::u16string& name, const std::vector<Avm1Value>& arguments, Avm1Value& result);
    Avm1Value CallExternal(const std::u16string& name, const std::vector<Avm1Value>& arguments);
    bool AddExternalCallback(const std::u16string& name, const Avm1Value& receiver, Avm1Function* function);
    SwfExternalValue ToExternalValue(const Avm1Value& value, int32_t depth);
    Avm1Value FromExternalValue(const SwfExternalValue& value, int32_t depth);

    // ---- members, in declaration order ----
    int32_t defaultSwfVersion = 0;
    // The emulated player major version; builtins test it (below 24, below 10, at most 9,
    // below 13 or equal to 14).
    int32_t playerVersion = 32;
    int32_t maxRecursionDepth = 256;
    int32_t scriptTimeoutSeconds = 15;
    // Milliseconds of the steady clock.
    std::function<double()> wallClock;
    std::array<std::unique_ptr<Avm1BuiltinSet>, 2> builtinSets;
    Avm1BuiltinSet* installingSet = nullptr;
    std::function<void(Avm1Context*)> builtinInstaller;                               // 51
    std::shared_ptr<ISwfFileDialogs> fileDialogs;
    std::shared_ptr<ISwfPrinter> printer;
    SwfCaptureHub* captureHub = nullptr;
    std::function<void(const std::u16string& panel)> showSettingsPanel;               // 45
    SwfInputMethod* inputMethod = nullptr;
    // Tells whether a shared input method still lives when the context goes.
    std::weak_ptr<SwfInputMethod> inputMethodLife;
    int32_t imeSubscription = 0;
    Avm1Object* imeObject = nullptr;
    // The setInterval/setTimeout timers of both builtin sets; traced.
    GcObject* intervalRegistry = nullptr;
    std::function<Bytes(const std::u16string& address, MovieClip*)> readLocalFile;    // 46
    // Owned by the runtime; not traced.
    SwfAudioManager* audioManager = nullptr;
    std::vector<FlvNetStream*> netStreams;
    Avm1Interpreter* interpreter = nullptr;
    MovieClip* rootClip = nullptr;
    Dictionary<int32_t, DisplayObject*> levels;
    std::shared_ptr<SwfDiagnostics> diagnostics;
    // The folder below which the movie's local shared objects are kept (UTF-8); empty: the
    // store's legacy folder. Set by the runtime before it installs the builtins.
    std::string saveFolder;
    Dictionary<DisplayObject*, Avm1Object*> wrappers;
    CaselessNames registeredClassesCaseless;
    Dictionary<std::u16string, Avm1Object*> registeredClasses;
    CaselessNumbers registrationOrderCaseless;
    Dictionary<std::u16string, int64_t> registrationOrder;
    int64_t registrationCounter = 0;
    std::unique_ptr<GcWeakTable<MovieClip, Avm1GraphicsSurface*>> graphicsSurfaces;
    Dictionary<DisplayObject*, std::shared_ptr<TextSelectionState>> textSelections;
    std::mutex queueMutex;
    std::deque<AsyncEntry> asyncQueue;
    HashSet<Avm1DataRequest*> activeDataRequests;
    HashSet<Avm1XmlSocketRequest*> activeSocketRequests;
    std::vector<std::function<void()>> shutdownHandlers;
    std::vector<GcObject*> shutdownHandlerOwners;
    std::vector<std::function<void()>> flushHandlers;
    bool shuttingDown = false;
    std::function<double()> getMovieTime;                                             // 1
    int32_t getTimerCalls = 0;
    int32_t getTimerBump = 0;
    std::function<uint32_t(MovieClip*)> getClipBytesTotal;                            // 2
    std::function<uint32_t(MovieClip*)> getClipBytesLoaded;                           // 3
    // Set for good once code of SWF 8 or later asks for bounds (the empty-bounds value).
    bool emptyBoundsSwf8 = false;
    std::function<uint32_t(MovieClip*)> getClipProgressBytes;                         // 4
    std::function<bool(MovieClip*)> isClipShowingImage;                               // 5
    std::function<bool(MovieClip*)> isButtonLikeClip;                                 // 8
    std::function<void(DisplayObject*)> onFocusMoved;                                 // 9
    std::function<bool(DisplayObject*)> isInAvm1Content;                              // 10
    Dictionary<Avm1Object*, std::function<Avm1Object*()>> nativeFactories;
    std::function<void(MovieClip*)> prepareClipForLoad;                               // 6
    std::function<void(MovieClip*)> raiseDataEvent;                                   // 49
    // A movie or image was installed in the clip from `url`; no url: it was removed.
    std::function<void(MovieClip*, const OptionalText& url)> onClipMovieInstalled;    // 7
    std::function<bool(const Bytes&)> isLoadableContent;                              // 11
    Avm1MovieLoadQueue* movieLoadQueue = nullptr;
    // SWF version of the movie that defined a clip; values below 1 mean unknown.
    std::function<int32_t(MovieClip*)> swfVersionResolver;                            // 12
    // Stage twips.
    std::function<DisplayPoint()> getPointerPosition;                                 // 17
    std::function<OptionalText(MovieClip*)> getClipUrl;                               // 18
    std::function<OptionalText(MovieClip*)> getRequestBaseUrl;                        // 19
    std::function<OptionalText(MovieClip*)> getClipWebUrl;                            // 20
    std::function<bool(const std::u16string& connection)> isAvm2ConnectionName;       // 21
    std::function<void(const std::u16string& connection, const std::u16string& method,
                       const std::vector<Avm1Value>& arguments)>
        sendToAvm2Connection;                                                         // 22
    std::function<Avm1SandboxType(MovieClip*)> getSandboxType;                        // 23
    std::function<void(DisplayObject*, const std::shared_ptr<SwfBitmapSurface>&, const Matrix2D&,
                       const ColorTransform&)>
        drawIntoBitmap;                                                               // 13
    std::function<std::optional<DisplayRect>(DisplayObject*, int32_t, int32_t, const Matrix2D&)>
        queryBounds;                                                                  // 14
    std::function<std::shared_ptr<SwfBitmapSurface>(const std::u16string& linkageName)>
        loadLibraryBitmap;                                                            // 15
    std::function<uint16_t(const std::shared_ptr<SwfBitmapSurface>&)> getSurfaceTextureId;  // 16
    std::function<std::u16string()> getQuality;                                       // 24
    std::function<void(const std::u16string&)> setQuality;                            // 25
    bool focusRect = true;
    double soundBufferTime = 5.0;
    bool exactSettings = true;
    bool useCodepage = false;
    std::function<void()> stopAllSounds;                                              // 26
    std::function<void()> requestUpdateAfterEvent;                                    // 27
    std::function<void(Avm1Object*, const std::u16string& name, const Avm1Value&)> onDisplayMemberSet;  // 30
    std::function<DisplayObject*(MovieClip* parent, const std::u16string& linkageName,
                                 const std::u16string& instanceName, int32_t depth, Avm1Object* initObject)>
        attachMovie;                                                                  // 31
    std::function<DisplayObject*(DisplayObject* source, const std::u16string& name, int32_t depth,
                                 Avm1Object* initObject)>
        duplicateMovieClip;                                                           // 33
    std::function<MovieClip*(MovieClip* parent, const std::u16string& name, int32_t depth)>
        createEmptyMovieClip;                                                         // 34
    std::function<TextFieldObject*(MovieClip* parent, const std::u16string& name, int32_t depth, float x,
                                   float y, float width, float height)>
        createTextField;                                                              // 35
    std::function<int64_t()> getEventSequence;                                        // 28
    std::function<void(int64_t sequence)> flushDeferredClipEvents;                    // 29
    std::function<void(TextFieldObject*)> onTextFieldFontsChanged;                    // 36
    std::function<void(TextFieldObject*, const OptionalText& variable)> onTextFieldVariableChanged;  // 37
    std::function<void(TextFieldObject*)> onTextFieldTextChanged;                     // 38
    // Text width, text height, and the two scroll extents; zeros without fonts.
    std::function<std::array<float, 4>(TextFieldObject*)> measureDeviceText;          // 40
    std::function<std::shared_ptr<SwfFontCharacter>(int32_t movieId, uint16_t fontId)> findFontCharacter;  // 39
    // True when the request was taken.
    std::function<bool(Avm1DataRequest*)> dataTransport;                              // 41
    // (address, base address, clip, out failure text) -> resolved.
    std::function<bool(const std::u16string&, const std::u16string&, MovieClip*, std::u16string&)>
        policyFileResolver;                                                           // 43
    std::function<bool(MovieClip*, const Bytes&, const std::u16string& address)> installLoadedMovie;  // 47
    std::function<bool(MovieClip*)> unloadClipMovie;                                  // 48
    std::function<void(std::function<void()>)> dispatchAsyncCallback;                 // 50
    std::function<void(Avm1XmlSocketRequest*)> xmlSocketOpener;                       // 44
    // Owned by the runtime, which outlives the machine; not traced.
    Stage* stage = nullptr;
    MulticastEvent<const Avm1NavigationRequest&> navigationRequested;
    std::function<void(const Avm1NavigationRequest&, bool hasSubscribers)> onNavigation;  // 42
    MulticastEvent<const Avm1FsCommandRequest&> fsCommandRequested;
    SwfFlashRandom flashRandom;
    int32_t levelZeroGeneration = 0;
    int32_t levelZeroSwfVersion = 0;
    // SWF version of the code being executed (the interpreter keeps it); 0 outside code.
    int32_t runningSwfVersion = 0;
    Dictionary<std::u16string, ExternalCallback> externalCallbacks;
    // ExternalInterface.call of names outside the product's own ("Vorbelin." ...).
    std::function<bool(const std::u16string& name, const std::vector<SwfExternalValue>& arguments,
                       SwfExternalValue& result)>
        externalCallHandler;
    // The product's own host functions, names beginning "Vorbelin.".
    std::function<bool(const std::u16string& name, const std::vector<SwfExternalValue>& arguments,
                       SwfExternalValue& result)>
        callProductFunction;                                                          // 32

    // Milliseconds that script blocked during the current frame (read by the frame loop).
    uint32_t blockedMilliseconds = 0;
    // Set for good once getBounds or getRect ran where SWF 8 or later code (or root) is
    // involved: from then on empty bounds measured in another clip's space read 0x8000000.
    uint8_t boundsVersion8Seen = 0;
    // Runs at once the initialization and construction actions queued after the sequence
    // number (the runtime installs it at set-up); empty means nothing runs.
    std::function<void(int64_t sequence)> runInitAndConstructActionsSince;

private:
    Avm1BuiltinSet& SetForWrite();
    void LinkWrapperPrototype(DisplayObject* object, Avm1Object* scriptObject);
    void ApplyTextFieldExtras(DisplayObject* object, Avm1Object* scriptObject);
    void RunShutdownHandlers(std::vector<std::function<void()>>& handlers);
    // Removes the subscription from the attached input method, unless it has gone.
    void DetachInputMethod();
};
