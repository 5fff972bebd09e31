// The small services the runtime holds: the sound service's master settings, the capture
// hub's status delivery, and the movie context passing clip host calls on to its runtime.

#include <gtest/gtest.h>

#include <cmath>

#include "audio/SwfAudioManager.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "display/movieclip/MovieClip.h"
#include "media/SwfCaptureHub.h"
#include "player/services/SwfMovieContext.h"
#include "tests/player/runtime/RuntimeFixtures.h"

namespace {

using namespace RuntimeTest;
using Core::SwfRuntime;

TEST(SwfAudioManager, ClampsMasterVolumeAndPanAndIgnoresNaN) {
    GcRoot<SwfAudioManager> audio(GcNew<SwfAudioManager>());
    audio->SetMasterVolume(1.5f);
    EXPECT_EQ(audio->masterVolume, 1.0f);
    audio->SetMasterVolume(-0.5f);
    EXPECT_EQ(audio->masterVolume, 0.0f);
    audio->SetMasterVolume(0.4f);
    audio->SetMasterVolume(NAN);
    EXPECT_EQ(audio->masterVolume, 0.4f);
    audio->SetMasterPan(-3.0f);
    EXPECT_EQ(audio->masterPan, -1.0f);
    audio->SetMasterPan(2.0f);
    EXPECT_EQ(audio->masterPan, 1.0f);
}

TEST(SwfCaptureHub, TellsItsListenersOncePerChangeOfAccess) {
    GcRoot<SwfCaptureHub> hub(SwfRuntime::NewCaptureHub());
    std::vector<SwfCaptureHub::Access> heard;
    hub->statusListeners.push_back([&heard](SwfCaptureHub::Access access) { heard.push_back(access); });
    hub->DeliverStatus();
    hub->access = SwfCaptureHub::Access::Denied;
    hub->DeliverStatus();
    hub->DeliverStatus();
    hub->access = SwfCaptureHub::Access::Granted;
    hub->DeliverStatus();
    EXPECT_EQ(heard, (std::vector{SwfCaptureHub::Access::Denied, SwfCaptureHub::Access::Granted}));
}

TEST(SwfMovieContext, ClipsItOwnsReachTheRuntimeThroughIt) {
    GcRoot<SwfRuntime> runtime = NewRuntime();
    runtime->Load(TwoFrameMovie());
    runtime->avm1 = GcNew<Avm1Interpreter>();
    runtime->rootClip->AdvanceFrame();
    // Under an AVM1 machine the root clip and its sprite child join the execution list
    // through the context.
    std::vector<MovieClip*> listed;
    for (MovieClip* clip = runtime->avm1ExecutionListHead; clip; clip = clip->nextInExecutionList)
        listed.push_back(clip);
    EXPECT_FALSE(listed.empty());
    for (MovieClip* clip : listed) EXPECT_EQ(clip->GetOwner(), static_cast<Display::IMovieClipHost*>(runtime->movies[0]));

    // A context without runtime answers as a clip without owner would.
    GcRoot<SwfMovieContext> orphan(GcNew<SwfMovieContext>(nullptr, nullptr, 0, false, nullptr));
    EXPECT_EQ(orphan->InstantiateFrom(Square, nullptr, nullptr), nullptr);
    EXPECT_FALSE(orphan->UsesExecutionList());
    EXPECT_FALSE(orphan->RemoveAvm1Clip(nullptr, false));
}

}  // namespace
