// The small operations the application calls around the player's frame: deferred
// actions, the heap's pacing step, idle work, letting go of input and dropped files.

#include "player/controller/SWFPlayer.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "app/crash/MonotonicClock.h"
#include "base/gc/GcHeap.h"
#include "host/Host.h"
#include "host/log/Log.h"
#include "input/SwfInputManager.h"
#include "player/runtime/SwfRuntime.h"
#include "player/services/SwfMovieContext.h"

void SWFPlayer::DeferAction(std::function<void()> action) {
    if (action) deferredActions.push_back(std::move(action));
}

void SWFPlayer::RunDeferredActions() {
    // Taken out first: an action may queue more, or unload the movie, while it runs.
    std::vector<std::function<void()>> due = std::move(deferredActions);
    deferredActions.clear();
    for (std::function<void()>& action : due) {
        try {
            action();
        } catch (const std::exception& failure) {
            LogWarning("A deferred player action failed: %s", failure.what());
        } catch (...) {
            LogWarning("A deferred player action failed: unknown exception");
        }
    }
}

bool SWFPlayer::CollectGarbageStep(bool ranMovieFrame) {
    const bool collected = GcHeap::Instance().MaybeCollect(ranMovieFrame);
    if (collected && shell->IsSessionRecording()) shell->RecordGarbageCollectionMarker();
    return collected;
}

void SWFPlayer::RunIdleWork(int64_t deadlineNs) {
    if (!HasMovie()) return;
    // The same between-frames work as the runtime's own spare time (bitmaps, meshes ahead,
    // sprites ahead): each cache stops short of the deadline by itself, so running it here
    // again costs nothing once everything is done.
    if (MonotonicNanoseconds() >= deadlineNs) return;
    runtime->RunIdleWork(deadlineNs);
}

void SWFPlayer::ReleaseInput() {
    if (host) host->SetPointerLock(false);
    SwfInputManager* input = GetInputManager();
    if (!input) return;
    input->ReleaseAllInput(false);
    // Keys an embedder injected have no physical release to wait for.
    const std::vector<int32_t> injected = input->injectedHeldCodes;
    for (int32_t code : injected) input->InjectKey(code, 0, false, 0);
}

void SWFPlayer::OpenDroppedFile(const std::string& path) {
    if (!wallpaperMode) return;
    OpenWallpaperMovie(path);
}

void SWFPlayer::OpenWallpaperMovie(const std::string& path) {
    if (!wallpaperMode || path.empty()) return;
    LogInfo("%s", ("[Vorbelin wallpaper] New movie: " + path).c_str());
    startupMoviePath = path;
    OpenMovieFile(path, std::string("wallpaper"));
}
