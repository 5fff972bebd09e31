#pragma once
// One loaded movie of a runtime: the parsed movie, its index among the runtime's
// movies, its content clip and sound service. It is the owner (IMovieClipHost)
// of every clip built from its characters and hands each host call to the
// runtime together with itself, so the runtime knows which movie asks.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/gc/GcHeap.h"
#include "display/movieclip/IMovieClipHost.h"

class SwfMovie;
class SwfDiagnostics;
class SwfAudioManager;
class MovieClip;

namespace Core {
class SwfRuntime;
}

class SwfMovieContext : public GcObject,
                        public Display::IMovieClipHost,
                        public Display::IMovieClipAudioHost,
                        public Display::IMovieClipTimelineBindingHost,
                        public Display::IMovieClipCharacterReplacementHost,
                        public Display::IMovieClipImmediateInitializationHost,
                        public Display::IMovieClipTimelineLifecycleHost,
                        public Display::IMovieClipRemovedSubtreeHost,
                        public Display::IMovieClipExecutionListHost,
                        public Display::IMovieClipPlayerWarningHost,
                        public Display::IMovieClipAvm1RemovalHost {
public:
    SwfMovieContext(Core::SwfRuntime* runtime, std::shared_ptr<SwfMovie> movie, int32_t movieIndex,
                    bool contextFlag, std::shared_ptr<SwfDiagnostics> diagnostics);
    ~SwfMovieContext() override;

    void Trace(GcTracer& tracer) override;

    static std::shared_ptr<SwfMovie> GetParsedMovie(const SwfMovieContext* context) {
        return context ? context->movie : nullptr;
    }
    // Gives the context its own sound service unless it has one.
    SwfAudioManager* CreateAudioManager();
    // Stops the context's sounds and drops its audio state.
    void Dispose();

    // ---- IMovieClipHost and companions: each forwards to the runtime ----
    DisplayObject* InstantiateFrom(uint16_t characterId, MovieClip* parent,
                                   const std::shared_ptr<SwfPlaceCommand>& command) override;
    DisplayObject* InstantiateExportedSymbol(const std::u16string& className, MovieClip* parent,
                                             const std::shared_ptr<SwfPlaceCommand>& command) override;
    void QueueFrameActions(MovieClip* clip, const std::vector<SwfByteBlock>& blocks) override;
    void RaiseClipEvent(MovieClip* clip, uint32_t eventFlag) override;
    void StartTimelineSound(const std::shared_ptr<SwfStartSoundCommand>& command) override;
    void OnSoundStreamBlock(MovieClip* clip, const SwfByteBlock& block, int frameIndex) override;
    void StopStreamSound(MovieClip* clip) override;
    void BindTimelineChild(MovieClip* parent, DisplayObject* child) override;
    void ReplaceCharacter(DisplayObject* existing, uint16_t characterId, MovieClip* parent,
                          const std::shared_ptr<SwfPlaceCommand>& command) override;
    void InitializeImmediately(MovieClip* parent, MovieClip* child) override;
    void OnTimelineChildAdded(MovieClip* clip, DisplayObject* child) override;
    void OnTimelineChildRemoved(MovieClip* clip, DisplayObject* child) override;
    bool CapturesRemovedSubtree(MovieClip* clip) override;
    void AddToExecutionList(MovieClip* clip) override;
    bool UsesExecutionList() override;
    void ReportPlayerWarning(const std::u16string& text) override;
    bool RemoveAvm1Clip(MovieClip* clip, bool flag) override;

    // Not traced: the runtime holds its contexts, and outlives them in use.
    Core::SwfRuntime* runtime = nullptr;
    std::shared_ptr<SwfMovie> movie;
    int32_t movieIndex = 0;
    // Matches DisplayObject::movieId of the objects built from this movie.
    int32_t movieId = 0;
    std::u16string url;
    int32_t framesLoaded = 0;
    bool trustedLocal = false;
    bool contextFlag = false;
    std::shared_ptr<SwfDiagnostics> diagnostics;
    MovieClip* contentClip = nullptr;
    SwfAudioManager* audio = nullptr;
    bool disposed = false;
};
