// The runtime's factories of managed objects and the start state of a new stage.

#include <gtest/gtest.h>

#include <typeinfo>

#include "audio/SwfAudioManager.h"
#include "avm2/Avm2NetworkRequest.h"
#include "avm2/Avm2Object.h"
#include "avm2/Avm2SoundChannelHandle.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "media/SwfCaptureHub.h"
#include "player/services/SwfMovieContext.h"
#include "player/services/SwfWorkerHost.h"
#include "tests/player/runtime/RuntimeFixtures.h"

namespace {

using namespace RuntimeTest;
using Core::SwfRuntime;

TEST(SwfRuntimeFactories, NewStageStartsEmptyShowingAllWithMenuAndFocusRectangle) {
    GcRoot<Stage> stage(SwfRuntime::NewStage());
    const Stage& s = *stage;
    EXPECT_EQ(s.frameRect.xMin, 0);
    EXPECT_EQ(s.frameRect.xMax, 0);
    EXPECT_EQ(s.frameRect.yMin, 0);
    EXPECT_EQ(s.frameRect.yMax, 0);
    EXPECT_EQ(s.GetWidth(), 0.0f);
    EXPECT_EQ(s.GetHeight(), 0.0f);
    EXPECT_EQ(s.scaleMode, Stage::ScaleShowAll);
    EXPECT_EQ(s.overrideScaleMode, Stage::ScaleShowAll);
    EXPECT_EQ(s.overrideActive, 0);
    EXPECT_EQ(s.alignFlags, 0);
    EXPECT_EQ(s.scaleX, 1.0f);
    EXPECT_EQ(s.scaleY, 1.0f);
    EXPECT_EQ(s.offsetX, 0.0f);
    EXPECT_EQ(s.offsetY, 0.0f);
    EXPECT_EQ(s.zoom, 1.0f);
    EXPECT_EQ(s.zoomPointX, 0.0f);
    EXPECT_EQ(s.panX, 0.0f);
    EXPECT_EQ(s.showDefaultContextMenu, 1);
    EXPECT_EQ(s.stageFocusRect, 1);
    EXPECT_EQ(s.focus, nullptr);
    EXPECT_EQ(s.dragState, nullptr);
    EXPECT_EQ(s.hasViewport, 0);
    EXPECT_EQ(s.isStage, 1);
    EXPECT_TRUE(s.Children().empty());
}

TEST(SwfRuntimeFactories, ASecondStageIsRegisteredUnderTheSameTypeSize) {
    GcRoot<Stage> first(SwfRuntime::NewStage());
    GcRoot<Stage> second(SwfRuntime::NewStage());
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_TRUE(first->IsRegistered());
    EXPECT_TRUE(second->IsRegistered());
    EXPECT_EQ(GcHeap::TypeSize(typeid(Stage)), sizeof(Stage));
}

TEST(SwfRuntimeFactories, ThrowIfNullPassesAPointerThroughAndRefusesNull) {
    int value = 3;
    EXPECT_EQ(Core::ThrowIfNull(&value), &value);
    try {
        Core::ThrowIfNull<int>(nullptr);
        FAIL() << "no exception";
    } catch (const NullReferenceException& error) {
        EXPECT_STREQ(error.what(), "Object reference not set to an instance of an object.");
    }
}

TEST(SwfRuntimeFactories, MovieClipsAreOwnedByTheirMovieContext) {
    GcRoot<SwfRuntime> runtime = NewRuntime();
    auto movie = TwoFrameMovie();
    runtime->quality = Core::SwfQuality::Best;
    GcRoot<SwfMovieContext> context(runtime->NewMovieContext(movie, 3));
    EXPECT_EQ(context->runtime, runtime.Get());
    EXPECT_EQ(context->movie, movie);
    EXPECT_EQ(context->movieIndex, 3);
    EXPECT_EQ(context->quality, static_cast<int32_t>(Core::SwfQuality::Best));
    EXPECT_EQ(context->diagnostics, runtime->diagnostics);
    EXPECT_TRUE(context->IsRegistered());

    GcRoot<MovieClip> owned(SwfRuntime::NewMovieClip(context.Get(), movie->mainTimeline));
    EXPECT_EQ(owned->GetOwner(), static_cast<Display::IMovieClipHost*>(context.Get()));
    EXPECT_EQ(owned->GetTimeline(), movie->mainTimeline);

    GcRoot<MovieClip> orphan(SwfRuntime::NewMovieClip(nullptr, nullptr));
    EXPECT_EQ(orphan->GetOwner(), nullptr);
    EXPECT_NE(orphan->GetTimeline(), nullptr);
}

TEST(SwfRuntimeFactories, CaptureHubAndWorkerHostStartUndecidedAndUnused) {
    GcRoot<SwfRuntime> runtime = NewRuntime();
    GcRoot<SwfCaptureHub> hub(SwfRuntime::NewCaptureHub());
    EXPECT_EQ(hub->site, "localhost");
    EXPECT_EQ(hub->access, SwfCaptureHub::Access::Undecided);
    EXPECT_TRUE(hub->statusListeners.empty());
    EXPECT_TRUE(hub->promptHandlers.empty());
    hub->access = SwfCaptureHub::Access::Granted;
    hub->SetSite("");
    EXPECT_EQ(hub->site, "localhost");
    EXPECT_EQ(hub->access, SwfCaptureHub::Access::Undecided);

    GcRoot<SwfWorkerHost> host(runtime->NewWorkerHost());
    EXPECT_EQ(host->runtime, runtime.Get());
    EXPECT_EQ(host->workerCount, 0);
    EXPECT_EQ(host->lastTurn, -1);
    EXPECT_EQ(host->lastTurnSeconds, -1.0);
}

TEST(SwfRuntimeFactories, SoundChannelHandleDrivesItsChannelAndKeepsItAlive) {
    GcWeak<SwfSoundChannel> weakChannel(GcNew<SwfSoundChannel>());
    SwfSoundChannel* channel = weakChannel.Get();
    channel->finalPositionMs = 1500;  // active and waiting: it plays and reports this
    GcRoot<Avm2SoundChannelHandle> handle(SwfRuntime::CreateAvm2SoundChannelHandle(channel));

    CollectAll();
    ASSERT_TRUE(weakChannel);
    EXPECT_EQ(handle->position(), 1500.0);
    EXPECT_TRUE(handle->isPlaying());
    handle->setVolumeAndPan(0.25f, -0.5f);
    EXPECT_EQ(channel->volume, 0.25f);
    EXPECT_EQ(channel->pan, -0.5f);
    handle->stop();
    EXPECT_FALSE(handle->isPlaying());

    handle.Clear();
    CollectAll();
    EXPECT_FALSE(weakChannel);
}

TEST(SwfRuntimeFactories, NestedMovieRequestCarriesItsCallbacksAndKeepsItsLoader) {
    GcWeak<Avm2Object> loader(Avm2Object::New());
    std::u16string finishedAt;
    std::u16string failure;
    auto body = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{1, 2});
    GcRoot<Avm2NetworkRequest> request(SwfRuntime::NewNestedMovieRequest(
        loader.Get(), u"child.swf", body,
        [&](SwfRuntime::Bytes, const std::u16string& address, int64_t status) {
            finishedAt = address + u":" + std::u16string(1, char16_t(u'0' + status / 100));
        },
        [&](const std::u16string& text) { failure = text; }));
    EXPECT_EQ(request->address, u"child.swf");
    EXPECT_EQ(request->requestData, body);

    CollectAll();
    EXPECT_TRUE(loader);
    request->finished(nullptr, u"http://a/child.swf", 200);
    request->failed(u"Error #2035");
    EXPECT_EQ(finishedAt, u"http://a/child.swf:2");
    EXPECT_EQ(failure, u"Error #2035");

    request.Clear();
    CollectAll();
    EXPECT_FALSE(loader);
}

TEST(SwfRuntimeFactories, TraceQueuedActionsMarksClipTargetAndExtraOfEachRecordInQueueOrder) {
    GcRoot<MovieClip> a(SwfRuntime::NewMovieClip(nullptr, nullptr));
    GcRoot<MovieClip> b(SwfRuntime::NewMovieClip(nullptr, nullptr));
    GcRoot<Avm2Object> extra(Avm2Object::New());
    std::deque<Core::SwfQueuedAction> queue(2);
    queue[0].clip = a.Get();
    queue[0].target = b.Get();
    queue[0].extra = extra.Get();
    queue[1].clip = b.Get();  // target and extra null: skipped

    std::vector<GcObject*> marked;
    GcTracer visitor([&marked](GcObject* object) { marked.push_back(object); });
    SwfRuntime::TraceQueuedActions(visitor, queue);
    EXPECT_EQ(marked, (std::vector<GcObject*>{a.Get(), b.Get(), extra.Get(), b.Get()}));
}

}  // namespace
