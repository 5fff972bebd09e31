// The queue through which work finished on other threads reaches AVM1 scripts, and the
// context's shutdown run. Only `queueMutex` is ever locked here, and never while a
// callback, a handler, the load queue's poll or a hook runs.

#include "avm1/context/Avm1Context.h"

#include <exception>

#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/display/Avm1GraphicsSurface.h"
#include "avm1/loading/Avm1MovieLoadQueue.h"
#include "avm1/network/Avm1NetworkBuiltins.h"
#include "base/gc/GcHeap.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObjectContainer.h"
#include "display/stage/Stage.h"
#include "input/SwfRecordSession.h"
#include "player/diagnostics/SwfDiagnostics.h"

void Avm1Context::QueueAsyncCallback(std::function<void()> callback, GcObject* owner) {
    if (!callback) return;
    std::unique_lock<std::mutex> guard(queueMutex);
    if (shuttingDown) {
        guard.unlock();
        callback = nullptr;  // destroyed here, on the caller's thread, outside the lock
        return;
    }
    asyncQueue.push_back(AsyncEntry{std::move(callback), owner});
}

void Avm1Context::PostAsyncCallback(std::function<void()> callback) {
    if (!callback || shuttingDown) return;
    if (dispatchAsyncCallback) {
        dispatchAsyncCallback(std::move(callback));
        return;
    }
    QueueAsyncCallback(std::move(callback), nullptr);
}

void Avm1Context::DrainAsyncCallbacks() {
    {
        std::lock_guard<std::mutex> guard(queueMutex);
        if (shuttingDown) return;
    }
    // A replayed input record takes exactly the batch that was taken when it was made.
    const int64_t batch = SwfRecordSession::RecordReadyCount([this] {
        std::lock_guard<std::mutex> guard(queueMutex);
        return static_cast<int64_t>(asyncQueue.size());
    });
    std::deque<AsyncEntry> taken;
    {
        std::lock_guard<std::mutex> guard(queueMutex);
        if (shuttingDown) return;
        const size_t count = static_cast<size_t>(std::max<int64_t>(0, std::min<int64_t>(batch, asyncQueue.size())));
        for (size_t i = 0; i < count; ++i) {
            taken.push_back(std::move(asyncQueue.front()));
            asyncQueue.pop_front();
        }
    }
    if (taken.empty()) {
        if (movieLoadQueue) movieLoadQueue->Poll();
        return;
    }
    GcHeap& heap = GcHeap::Instance();
    for (AsyncEntry& entry : taken) {
        if (entry.owner) heap.AddRoot(entry.owner);
        try {
            entry.callback();
        } catch (const std::exception& failure) {
            if (diagnostics)
                diagnostics->ReportWarning(SwfDiagnostics::Category::Network,
                                           std::string("AVM1 asynchronous callback failed: ") + failure.what());
        }
        if (entry.owner) heap.RemoveRoot(entry.owner);
    }
    if (movieLoadQueue) movieLoadQueue->Poll();
    if (requestUpdateAfterEvent) requestUpdateAfterEvent();
}

void Avm1Context::RunShutdownHandlers(std::vector<std::function<void()>>& handlers) {
    for (std::function<void()>& handler : handlers) {
        try {
            handler();
        } catch (const std::exception& failure) {
            if (diagnostics)
                diagnostics->ReportWarning(SwfDiagnostics::Category::Avm1,
                                           std::string("AVM1 shutdown handler failed: ") + failure.what());
        }
    }
}

void Avm1Context::Shutdown() {
    flushHandlers.clear();

    std::vector<std::function<void()>> handlers = std::move(shutdownHandlers);
    shutdownHandlers.clear();
    std::vector<GcObject*> owners = std::move(shutdownHandlerOwners);
    shutdownHandlerOwners.clear();
    GcHeap& heap = GcHeap::Instance();
    for (GcObject* owner : owners) heap.AddRoot(owner);

    // Handlers registered while these run are not called.
    RunShutdownHandlers(handlers);

    Avm1NetworkBuiltins::CloseLocalConnectionsOf(this);

    std::vector<Avm1DataRequest*> dataRequests;
    std::vector<Avm1XmlSocketRequest*> socketRequests;
    std::deque<AsyncEntry> dropped;
    {
        std::lock_guard<std::mutex> guard(queueMutex);
        shuttingDown = true;
        for (Avm1DataRequest* request : activeDataRequests) dataRequests.push_back(request);
        for (Avm1XmlSocketRequest* request : activeSocketRequests) socketRequests.push_back(request);
        activeDataRequests.Clear();
        activeSocketRequests.Clear();
        dropped.swap(asyncQueue);
    }
    dropped.clear();  // destroyed without being called, outside the lock
    // The requests left the registers: pin them while they are cancelled.
    for (Avm1DataRequest* request : dataRequests) {
        heap.AddRoot(request);
        Avm1DataRequest::Cancel(request);
        heap.RemoveRoot(request);
    }
    for (Avm1XmlSocketRequest* request : socketRequests) {
        heap.AddRoot(request);
        Avm1XmlSocketRequest::Cancel(request);
        heap.RemoveRoot(request);
    }
    if (movieLoadQueue) movieLoadQueue->CancelAll();

    for (std::unique_ptr<Avm1BuiltinSet>& set : builtinSets) {
        if (!set) continue;
        if (stage) {
            if (set->stageResizedSubscription != 0)
                stage->resizeListeners.Remove(static_cast<uint32_t>(set->stageResizedSubscription));
            if (set->focusChangedSubscription != 0)
                stage->focusChangedListeners.Remove(static_cast<uint32_t>(set->focusChangedSubscription));
        }
        set->stageResizedHandler = nullptr;
        set->focusChangedHandler = nullptr;
        set->stageResizedSubscription = 0;
        set->focusChangedSubscription = 0;
    }

    onDisplayMemberSet = nullptr;
    onTextFieldVariableChanged = nullptr;
    onTextFieldTextChanged = nullptr;
    dispatchAsyncCallback = nullptr;
    onNavigation = nullptr;
    navigationRequested = {};
    fsCommandRequested = {};

    for (const auto& [object, scriptObject] : wrappers)
        if (auto* clipObject = dynamic_cast<Avm1MovieClipObject*>(scriptObject)) clipObject->enteredInWrappers = 0;
    wrappers.Clear();

    registeredClassesCaseless.Clear();
    registrationOrderCaseless.Clear();
    registeredClasses.Clear();
    registrationOrder.Clear();

    graphicsSurfaces = std::make_unique<GcWeakTable<MovieClip, Avm1GraphicsSurface*>>();
    textSelections.Clear();

    for (const auto& [level, clip] : levels)
        if (clip && clip->GetParent()) clip->GetParent()->RemoveChild(clip);
    levels.Clear();

    for (GcObject* owner : owners) heap.RemoveRoot(owner);
    handlers.clear();
}
