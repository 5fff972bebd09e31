// The collector sees everything a runtime holds: nothing it holds is freed while it lives,
// everything goes once it is torn down; and network callbacks never reach a dead runtime.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "audio/SwfAudioManager.h"
#include "avm2/Avm2Object.h"
#include "avm2/Avm2Runtime.h"
#include "avm2/IAvm2WorkerHost.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "media/SwfCaptureHub.h"
#include "player/network/SwfNetworkTypes.h"
#include "player/services/SwfMovieContext.h"
#include "player/services/SwfSoftKeyboard.h"
#include "player/services/SwfWorkerHost.h"
#include "tests/player/runtime/RuntimeFixtures.h"

namespace {

using namespace RuntimeTest;
using Core::SwfRuntime;

class SharedWorkerState : public GcObject, public IAvm2WorkerHost {
public:
    GcObject* ManagedObject() noexcept override { return this; }
};

MovieClip* DetachedClip() { return SwfRuntime::NewMovieClip(nullptr, nullptr); }

Core::SwfQueuedAction RecordFor(DisplayObject* clip, DisplayObject* target, GcObject* extra) {
    Core::SwfQueuedAction record;
    record.clip = clip;
    record.target = target;
    record.extra = extra;
    record.sequence = Core::SwfQueuedAction::NextSequence();
    return record;
}

// Each entry stores new objects in one of the runtime's fields only, and watches them.
struct FieldCase {
    const char* field;
    std::function<void(SwfRuntime&, Watch&)> fill;
};

template <class T>
T* Watched(Watch& watch, T* object) {
    watch.Add(object);
    return object;
}

std::vector<FieldCase> FieldCases() {
    return {
        {"documentObject", [](SwfRuntime& r, Watch& w) { r.documentObject = Watched(w, Avm2Object::New()); }},
        {"audio", [](SwfRuntime& r, Watch& w) { r.audio = Watched(w, GcNew<SwfAudioManager>()); }},
        {"softKeyboard", [](SwfRuntime& r, Watch& w) { r.softKeyboard = Watched(w, GcNew<SwfSoftKeyboard>()); }},
        {"workerHost", [](SwfRuntime& r, Watch& w) { r.workerHost = Watched(w, r.NewWorkerHost()); }},
        {"workerSharedState",
         [](SwfRuntime& r, Watch& w) { r.workerSharedState = Watched(w, GcNew<SharedWorkerState>()); }},
        {"workerObject", [](SwfRuntime& r, Watch& w) { r.workerObject = Watched(w, Avm2Object::New()); }},
        {"avm2", [](SwfRuntime& r, Watch& w) {
             r.avm2 = std::make_unique<Avm2Runtime>();
             r.avm2->heldObjects.push_back(Watched(w, Avm2Object::New()));
         }},
        {"importedLibraries", [](SwfRuntime& r, Watch& w) {
             r.importedLibraries.Add(u"lib.swf", SwfRuntime::ImportRecord{Watched(w, r.NewMovieContext(nullptr, 1)), {}});
         }},
        {"actionQueue", [](SwfRuntime& r, Watch& w) {
             r.actionQueue.push_back(RecordFor(Watched(w, DetachedClip()), Watched(w, DetachedClip()),
                                               Watched(w, Avm2Object::New())));
         }},
        {"initActionQueue", [](SwfRuntime& r, Watch& w) {
             r.initActionQueue.push_back(RecordFor(Watched(w, DetachedClip()), nullptr, nullptr));
         }},
        {"constructActionQueue", [](SwfRuntime& r, Watch& w) {
             r.constructActionQueue.push_back(RecordFor(nullptr, Watched(w, DetachedClip()), nullptr));
         }},
        {"deferredActionsByContent", [](SwfRuntime& r, Watch& w) {
             std::vector<Core::SwfQueuedAction> held{RecordFor(Watched(w, DetachedClip()), nullptr, nullptr)};
             r.deferredActionsByContent.Add(Watched(w, DetachedClip()), std::move(held));
         }},
        {"pendingClassByClip", [](SwfRuntime& r, Watch& w) {
             r.pendingClassByClip.Add(Watched(w, DetachedClip()), Watched(w, Avm2Object::New()));
         }},
        {"pendingAttachByClip", [](SwfRuntime& r, Watch& w) {
             r.pendingAttachByClip.Add(Watched(w, DetachedClip()),
                                       SwfRuntime::PendingAttach{Watched(w, r.NewMovieContext(nullptr, 2)), 7});
         }},
        {"clip sets of AVM1 construction", [](SwfRuntime& r, Watch& w) {
             r.unloadedClips.Add(Watched(w, DetachedClip()));
             r.classAppliedClips.Add(Watched(w, DetachedClip()));
             r.onLoadAfterClassClips.Add(Watched(w, DetachedClip()));
             r.onLoadAfterAttachClips.Add(Watched(w, DetachedClip()));
             r.pendingConstructorByClip.Add(Watched(w, DetachedClip()), Watched(w, Avm2Object::New()));
         }},
        {"text field bindings", [](SwfRuntime& r, Watch& w) {
             auto binding = std::make_shared<SwfRuntime::Avm1TextFieldVariableBinding>();
             binding->field = Watched(w, DetachedClip());
             binding->owner = Watched(w, Avm2Object::New());
             r.textFieldVariableBindings.Add(Watched(w, DetachedClip()), binding);
             auto second = std::make_shared<SwfRuntime::Avm1TextFieldVariableBinding>();
             second->field = Watched(w, DetachedClip());
             r.textFieldBindingsByOwner.Add(Watched(w, DetachedClip()), std::vector{second});
             r.unboundTextVariables.Add(Watched(w, DetachedClip()));
         }},
        {"AVM2 construction", [](SwfRuntime& r, Watch& w) {
             r.avm2ConstructedParents.Add(Watched(w, DetachedClip()));
             r.avm2ChildrenBound.Add(Watched(w, Avm2Object::New()));
             r.avm2PendingConstruction.Add(Watched(w, DetachedClip()), 3);
             r.avm2ConstructionDue.Add(Watched(w, DetachedClip()));
             r.childConstructionList.push_back({1, Watched(w, DetachedClip())});
         }},
        {"sound tables", [](SwfRuntime& r, Watch& w) {
             r.avm2SoundHandles.Add(65535, SwfRuntime::Avm2SoundTarget{Watched(w, r.NewMovieContext(nullptr, 3)), 4});
             r.streamSoundChannels.Add(Watched(w, DetachedClip()), Watched(w, GcNew<SwfAudioManager>()));
             r.streamSoundClips.Add(Watched(w, DetachedClip()));
             r.previousStreamSoundClips.Add(Watched(w, DetachedClip()));
             r.streamSoundScratch.push_back(Watched(w, Avm2Object::New()));
             r.streamSoundScratch2.push_back(Watched(w, Avm2Object::New()));
         }},
        {"pointer state", [](SwfRuntime& r, Watch& w) {
             r.rightMouseDownTarget = Watched(w, DetachedClip());
             r.middleMouseDownTarget = Watched(w, DetachedClip());
             r.pointerTarget = Watched(w, DetachedClip());
             r.imeState.focusedField = Watched(w, DetachedClip());
             r.hoverState.object = Watched(w, Avm2Object::New());
             r.avm1ExecutionListHead = Watched(w, DetachedClip());
             r.lastRootLoadClip = Watched(w, DetachedClip());
         }},
        {"loads", [](SwfRuntime& r, Watch& w) {
             auto content = std::make_shared<SwfRuntime::Avm1LoadedContent>();
             content->previousHost = Watched(w, r.NewMovieContext(nullptr, 4));
             content->loadedContext = Watched(w, r.NewMovieContext(nullptr, 5));
             r.loadedContentByClip.Add(Watched(w, DetachedClip()), content);
             r.nestedLoadsByTarget.Add(Watched(w, DetachedClip()),
                                       SwfRuntime::NestedLoad{{Watched(w, Avm2Object::New())}});
             r.pendingContentLoads.push_back({Watched(w, DetachedClip()), nullptr, Watched(w, Avm2Object::New())});
             SwfRuntime::FinishedLoaderLoad finished;
             for (GcObject*& object : finished.objects) object = Watched(w, Avm2Object::New());
             r.finishedLoaderLoads.push_back(finished);
         }},
        {"timelineClassCaches", [](SwfRuntime& r, Watch& w) {
             auto cache = std::make_shared<SwfRuntime::TimelineClassCache>();
             cache->classByCharacter.Add(10, Watched(w, Avm2Object::New()));
             r.timelineClassCaches[&r] = cache;
         }},
        {"work lists", [](SwfRuntime& r, Watch& w) {
             r.pointerScratch.push_back(Watched(w, Avm2Object::New()));
             r.pointerScratch2.push_back(Watched(w, Avm2Object::New()));
             r.stageChildrenScratch.push_back(Watched(w, DetachedClip()));
             r.parentlessClips.push_back(Watched(w, DetachedClip()));
             r.pendingRemovals.push_back(Watched(w, DetachedClip()));
             r.timelineClipsToFinish.push_back(Watched(w, DetachedClip()));
             r.newParentlessObjects.push_back(Watched(w, DetachedClip()));
             r.surroundingsState.objects.push_back(Watched(w, DetachedClip()));
         }},
    };
}

TEST(SwfRuntimeLifetime, KeepsEverythingItHoldsAliveUntilTornDownAndThenLetsAllOfItGo) {
    CollectAll();
    GcHeap& heap = GcHeap::Instance();
    const uint64_t before = heap.LiveObjects();

    Watch watch;
    GcRoot<SwfRuntime> runtime = NewRuntime();
    watch.Add(runtime.Get());
    watch.Add(runtime->captureHub);
    runtime->Load(TwoFrameMovie());
    runtime->rootClip->AdvanceFrame();  // builds frame 0: square, sprite and its disc

    ASSERT_EQ(runtime->movies.size(), 1u);
    MovieClip* root = runtime->rootClip;
    DisplayObject* square = root->GetChildAtDepth(1);
    auto* sprite = dynamic_cast<MovieClip*>(root->GetChildAtDepth(2));
    ASSERT_NE(square, nullptr);
    ASSERT_NE(sprite, nullptr);
    sprite->AdvanceFrame();
    DisplayObject* disc = sprite->GetChildAtDepth(1);
    ASSERT_NE(disc, nullptr);
    for (GcObject* object : {static_cast<GcObject*>(runtime->stage), static_cast<GcObject*>(runtime->movies[0]),
                             static_cast<GcObject*>(root), static_cast<GcObject*>(square),
                             static_cast<GcObject*>(sprite), static_cast<GcObject*>(disc)})
        watch.Add(object);

    for (const FieldCase& entry : FieldCases()) {
        SCOPED_TRACE(entry.field);
        const size_t watchedBefore = watch.Size();
        entry.fill(*runtime, watch);
        ASSERT_GT(watch.Size(), watchedBefore);
    }

    // Every managed object that exists now is one the test made or watched being made.
    EXPECT_EQ(heap.LiveObjects() - before, watch.Size());

    // Several collections while the runtime lives free nothing it holds.
    for (int round = 0; round < 3; ++round) {
        CollectAll();
        EXPECT_EQ(watch.Alive(), watch.Size()) << "round " << round;
        EXPECT_EQ(heap.LiveObjects() - before, watch.Size()) << "round " << round;
    }
    // The clips the display list built are still the runtime's.
    EXPECT_EQ(root->GetChildAtDepth(1), square);
    EXPECT_EQ(sprite->GetChildAtDepth(1), disc);

    runtime->Shutdown();
    runtime.Clear();
    CollectAll();
    EXPECT_EQ(watch.Alive(), 0u);
    EXPECT_EQ(heap.LiveObjects(), before);
}

TEST(SwfRuntimeLifetime, KeepsAClipThatOnlyAQueuedOrHeldRecordNamesUntilTheRecordIsDropped) {
    GcRoot<SwfRuntime> runtime = NewRuntime();
    GcWeak<MovieClip> queued(DetachedClip());
    GcWeak<MovieClip> held(DetachedClip());
    GcWeak<MovieClip> content(DetachedClip());
    runtime->actionQueue.push_back(RecordFor(queued.Get(), queued.Get(), nullptr));
    runtime->deferredActionsByContent.Add(content.Get(), std::vector{RecordFor(held.Get(), nullptr, nullptr)});

    CollectAll();
    EXPECT_TRUE(queued);
    EXPECT_TRUE(held);
    EXPECT_TRUE(content);

    runtime->actionQueue.clear();
    CollectAll();
    EXPECT_FALSE(queued);
    EXPECT_TRUE(held);

    runtime->deferredActionsByContent.Clear();
    CollectAll();
    EXPECT_FALSE(held);
    EXPECT_FALSE(content);
}

TEST(SwfRuntimeLifetime, ANetworkAnswerAfterTheRuntimeIsGoneRunsNothingAndTouchesNothing) {
    GcRoot<SwfRuntime> runtime = NewRuntime();
    std::shared_ptr<SwfRuntime::NetworkOwner> owner = runtime->networkOwner;
    auto cancellation = std::make_shared<SwfRuntime::NetworkCancellation>();
    {
        std::lock_guard<std::mutex> hold(runtime->networkResultsLock);
        runtime->inFlightRequests.Add(cancellation.get(), cancellation);
    }
    ASSERT_EQ(owner->runtime, runtime.Get());

    runtime.Clear();
    CollectAll();
    {
        std::lock_guard<std::mutex> hold(owner->lock);
        EXPECT_EQ(owner->runtime, nullptr);
    }
    // Teardown cancelled the request in flight.
    EXPECT_TRUE(cancellation->IsCancelled());

    bool ran = false;
    Core::NetworkResultPoster(owner, cancellation, 0, 1).Post([&ran] { ran = true; });
    Core::GuardedNetworkCallback(owner, 1).Status([&ran](const SwfRuntime::HttpStatusReport&) { ran = true; },
                                                  SwfRuntime::HttpStatusReport{});
    EXPECT_FALSE(ran);
}

}  // namespace
