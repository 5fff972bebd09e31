#include "avm2/Avm2Runtime.h"

#include <exception>
#include <string>

#include "host/log/Log.h"

void Avm2Runtime::SetPointerPosition(double x, double y) noexcept {
    pointerX = x;
    pointerY = y;
}

void Avm2Runtime::BroadcastEnterFrame() {
    if (frameEventObserver) frameEventObserver("enterFrame");
}

void Avm2Runtime::BroadcastFrameConstructed() {
    if (frameEventObserver) frameEventObserver("frameConstructed");
}

void Avm2Runtime::BroadcastExitFrame() {
    if (frameEventObserver) frameEventObserver("exitFrame");
}

void Avm2Runtime::BroadcastRender() {
    if (!renderRequested) return;
    renderRequested = false;
    if (frameEventObserver) frameEventObserver("render");
}

void Avm2Runtime::QueueFrameScript(int32_t frame, std::function<void()> script) {
    if (script) frameScripts.push_back(QueuedFrameScript{frame, std::move(script)});
}

void Avm2Runtime::RunFrameScripts() {
    // Scripts may queue more scripts; those run in this same pass, after the others.
    for (size_t i = 0; i < frameScripts.size(); ++i) {
        QueuedFrameScript entry = std::move(frameScripts[i]);
        try {
            entry.script();
        } catch (const std::exception& e) {
            LogError("Frame script on frame %d threw: %s", entry.frame + 1, e.what());
        }
    }
    frameScripts.clear();
}

void Avm2Runtime::PushFrameScope() { ++frameScopeDepth; }

void Avm2Runtime::PopFrameScope() {
    if (frameScopeDepth > 0) --frameScopeDepth;
}

void Avm2Runtime::DeferUntilScopeCloses(std::function<void()> work) {
    if (!work) return;
    if (frameScopeDepth == 0) work();
    else deferredUntilScopeCloses.push_back(std::move(work));
}

void Avm2Runtime::FinishDeferredClips() {
    if (frameScopeDepth != 0) return;
    std::vector<std::function<void()>> work;
    work.swap(deferredUntilScopeCloses);
    for (std::function<void()>& step : work) step();
}

bool Avm2Runtime::AdvanceNetStreams(double milliseconds) {
    return netStreamStep ? netStreamStep(milliseconds) : false;
}

void Avm2Runtime::QueueEndOfFrameCallback(std::function<void()> callback) {
    if (callback) endOfFrameCallbacks.push_back(std::move(callback));
}

void Avm2Runtime::RunEndOfFrameCallbacks() {
    std::vector<std::function<void()>> due;
    due.swap(endOfFrameCallbacks);
    for (std::function<void()>& callback : due) callback();
}

void Avm2Runtime::CollectNewParentlessObjects(std::vector<DisplayObject*>& list) {
    list.clear();
    if (parentlessObjectSource) parentlessObjectSource(list);
}
