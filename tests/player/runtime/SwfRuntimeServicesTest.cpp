// The small services the runtime holds: the frame scheduler's grants, the sound service's
// master settings, the capture hub's status delivery, and the movie context passing clip
// host calls on to its runtime.

#include <gtest/gtest.h>

#include <cmath>

#include "audio/SwfAudioManager.h"
#include "display/movieclip/MovieClip.h"
#include "media/SwfCaptureHub.h"
#include "player/services/FrameCostSamples.h"
#include "player/services/SwfFrameScheduler.h"
#include "player/services/SwfMovieContext.h"
#include "tests/player/runtime/RuntimeFixtures.h"

namespace {

using namespace RuntimeTest;
using Core::SwfRuntime;

int Grants(SwfFrameScheduler& scheduler, double elapsed) {
    scheduler.BeginAdvance(elapsed);
    int granted = 0;
    while (scheduler.TryConsumeTick()) ++granted;
    scheduler.EndAdvance();
    return granted;
}

TEST(SwfFrameScheduler, GrantsWholeFramePeriodsUpToTheAllowanceAndCarriesTheRest) {
    struct Case {
        double rate;
        double elapsed;
        int granted;
    };
    for (const Case& c : {Case{10, 0.05, 0}, Case{10, 0.1, 1}, Case{10, 0.25, 2}, Case{10, 10.0, 4},
                          Case{24, -1.0, 0}, Case{24, NAN, 0}}) {
        SCOPED_TRACE(c.elapsed);
        SwfFrameScheduler scheduler;
        scheduler.SetFrameRate(c.rate);
        EXPECT_EQ(Grants(scheduler, c.elapsed), c.granted);
    }

    SwfFrameScheduler scheduler;
    scheduler.SetFrameRate(10);
    EXPECT_EQ(Grants(scheduler, 0.25), 2);
    EXPECT_EQ(Grants(scheduler, 0.05), 1);  // the carried half period completes one
    EXPECT_EQ(scheduler.stalls, 0);
    EXPECT_EQ(scheduler.multiTickUpdates, 1);
    EXPECT_EQ(Grants(scheduler, 0.0), 0);
    EXPECT_EQ(scheduler.stalls, 1);
}

TEST(SwfFrameScheduler, ALongStallLeavesAtMostOnePeriodForTheNextUpdate) {
    SwfFrameScheduler scheduler;
    scheduler.SetFrameRate(10);
    EXPECT_EQ(Grants(scheduler, 60.0), 4);
    EXPECT_EQ(Grants(scheduler, 0.0), 1);
    EXPECT_EQ(Grants(scheduler, 0.0), 0);
}

TEST(SwfFrameScheduler, ClampsTheRateAndForcedOrDelayedTicksNeverGoBelowZero) {
    SwfFrameScheduler scheduler;
    scheduler.SetFrameRate(5000);
    EXPECT_EQ(scheduler.frameRate, 1000.0);
    scheduler.SetFrameRate(0);
    EXPECT_EQ(scheduler.frameRate, 0.01);
    scheduler.SetFrameRate(INFINITY);
    EXPECT_EQ(scheduler.frameRate, 0.01);

    scheduler.SetFrameRate(10);
    scheduler.BeginAdvance(0.05);
    scheduler.ForceConsumeTick();
    EXPECT_EQ(scheduler.accumulator, 0.0);
    scheduler.accumulator = 0.3;
    scheduler.AddDelay(100);
    EXPECT_NEAR(scheduler.accumulator, 0.2, 1e-12);
    scheduler.AddDelay(1000);
    EXPECT_EQ(scheduler.accumulator, 0.0);
    scheduler.EndAdvance();
}

TEST(FrameCostSamples, KeepsTheLastNineSamples) {
    FrameCostSamples samples;
    for (int i = 1; i <= 11; ++i) samples.Add(i);
    EXPECT_EQ(samples.count, 9);
    EXPECT_EQ(samples.next, 2);
    EXPECT_EQ(samples.samples[0], 10.0);
    EXPECT_EQ(samples.samples[1], 11.0);
    EXPECT_EQ(samples.samples[2], 3.0);
}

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
    runtime->rootClip->AdvanceFrame();
    // The root clip and its sprite child join the AVM1 execution list through the context.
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
