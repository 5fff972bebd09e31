// How raised clip events become queued records: the method-name table, the choice of
// queue, the order of a construct event's records, the load exceptions, keyboard focus,
// old SWF versions, button hit areas, unload bookkeeping and the handler query.

#include "tests/player/clipevents/ClipEventsFixture.h"
#include "tests/support/fixtures/CollectAtExit.h"

namespace ClipEventsTest {
namespace {

using K = SwfQueuedActionKind;

TEST(ClipEventMethodNameTest, NamesEverySingleFlagOfTheTableAndNothingElse) {
    const std::vector<std::pair<uint32_t, const char16_t*>> table = {
        {Flags::Load, u"onLoad"},
        {Flags::EnterFrame, u"onEnterFrame"},
        {Flags::Unload, u"onUnload"},
        {Flags::MouseMove, u"onMouseMove"},
        {Flags::MouseDown, u"onMouseDown"},
        {Flags::MouseUp, u"onMouseUp"},
        {Flags::KeyDown, u"onKeyDown"},
        {Flags::KeyUp, u"onKeyUp"},
        {Flags::Data, u"onData"},
        {Flags::Initialize, nullptr},
        {Flags::Press, u"onPress"},
        {Flags::Release, u"onRelease"},
        {Flags::ReleaseOutside, u"onReleaseOutside"},
        {Flags::RollOver, u"onRollOver"},
        {Flags::RollOut, u"onRollOut"},
        {Flags::DragOver, u"onDragOver"},
        {Flags::DragOut, u"onDragOut"},
        {Flags::KeyPress, nullptr},
        {Flags::Construct, u"onConstruct"},
        {0, nullptr},
        {Flags::Load | Flags::Unload, nullptr},
        {1u << 19, nullptr},
        {0x80000000u, nullptr},
    };
    for (const auto& [flag, name] : table) {
        SCOPED_TRACE(flag);
        const auto answer = Core::SwfRuntime::ClipEventMethodName(Type(flag));
        if (name) {
            ASSERT_TRUE(answer.has_value());
            EXPECT_EQ(*answer, std::u16string_view(name));
        } else {
            EXPECT_FALSE(answer.has_value());
        }
    }
    EXPECT_EQ(Core::SwfButtonLikeClipEvents, Flags::Press | Flags::Release | Flags::ReleaseOutside | Flags::RollOver |
                                                 Flags::RollOut | Flags::DragOver | Flags::DragOut);
}

TEST_F(RuntimeTest, QueueActionChoosesTheQueueByType) {
    const std::vector<std::pair<uint32_t, int>> table = {
        {Flags::Initialize, 0}, {Flags::Construct, 1}, {Flags::Load, 2},  {0, 2},
        {Flags::Unload, 2},     {Flags::KeyPress, 2},  {Flags::Initialize | Flags::Load, 2},
    };
    for (const auto& [type, expected] : table) {
        SwfQueuedAction record;
        record.type = Type(type);
        runtime->QueueAction(record);
        const std::deque<SwfQueuedAction>* queues[] = {&runtime->initActionQueue, &runtime->constructActionQueue,
                                                       &runtime->actionQueue};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(queues[i]->size(), i == expected ? 1u : 0u) << "type " << type << " queue " << i;
        }
        runtime->initActionQueue.clear();
        runtime->constructActionQueue.clear();
        runtime->actionQueue.clear();
    }
}

TEST_F(RuntimeTest, EveryRecordTakesTheNextValueOfOneSharedSequence) {
    UseInterpreter();
    MovieClip* a = Clip("a");
    AddHandler(a, Flags::Load | Flags::Initialize, 'x');
    const int64_t before = SwfQueuedAction::CurrentSequence();
    runtime->RaiseClipEvent(a, Type(Flags::Initialize), false);
    runtime->QueueFrameActions(a, {Block('f')});
    runtime->RaiseClipEvent(a, Type(Flags::Load), false);
    ASSERT_EQ(runtime->initActionQueue.size(), 1u);
    ASSERT_EQ(runtime->actionQueue.size(), 3u);  // frame block, load block, onLoad
    EXPECT_EQ(runtime->initActionQueue[0].sequence, before + 1);
    EXPECT_EQ(runtime->actionQueue[0].sequence, before + 2);
    EXPECT_EQ(runtime->actionQueue[1].sequence, before + 3);
    EXPECT_EQ(runtime->actionQueue[2].sequence, before + 4);
    EXPECT_EQ(SwfQueuedAction::CurrentSequence(), before + 4);
    for (const auto& record : runtime->actionQueue) {
        EXPECT_EQ(record.clip, a);
        EXPECT_EQ(record.target, a);
    }
}

TEST_F(RuntimeTest, ConstructWithRegisteredClassQueuesClassBlocksMethodHookThenConstructor) {
    UseInterpreter();
    MovieClip* a = Clip("a");
    AddHandler(a, Flags::Construct, 'c');
    AddHandler(a, Flags::Load, 'l');
    AddHandler(a, Flags::Construct | Flags::Unload, 'd');
    Avm1Function* registered = RegisteredClass();
    runtime->pendingClassByClip.Set(a, registered);
    runtime->clipEventHooks.Add([](DisplayObject*, auto) {});

    runtime->RaiseClipEvent(a, Type(Flags::Construct), false);
    const uint32_t c = Flags::Construct;
    EXPECT_EQ(Describe(runtime->constructActionQueue),
              (std::vector<std::string>{Rec(K::ApplyRegisteredClass, c, "a"), Rec(K::ClipEventActions, c, "a"),
                                        Rec(K::ClipEventActions, c, "a"), Rec(K::ClipEventMethod, c, "a"),
                                        Rec(K::ClipEventHook, c, "a"), Rec(K::ConstructRegisteredClass, c, "a")}));
    EXPECT_EQ(runtime->constructActionQueue.front().extra, registered);
    EXPECT_EQ(runtime->constructActionQueue.back().extra, registered);
    EXPECT_EQ(runtime->constructActionQueue[1].actions->front(), 'c');
    EXPECT_EQ(runtime->constructActionQueue[2].actions->front(), 'd');
    EXPECT_TRUE(runtime->classAppliedClips.Contains(a));
    EXPECT_FALSE(runtime->pendingClassByClip.ContainsKey(a));

    // A second construct event applies and constructs nothing again.
    runtime->constructActionQueue.clear();
    runtime->pendingClassByClip.Set(a, registered);
    runtime->RaiseClipEvent(a, Type(Flags::Construct), false);
    EXPECT_EQ(Describe(runtime->constructActionQueue),
              (std::vector<std::string>{Rec(K::ClipEventActions, c, "a"), Rec(K::ClipEventActions, c, "a"),
                                        Rec(K::ClipEventMethod, c, "a"), Rec(K::ClipEventHook, c, "a")}));

    // Running them applies the prototype and calls the constructor on the clip's object.
    runtime->constructActionQueue.clear();
    runtime->classAppliedClips.Clear();
    runtime->pendingClassByClip.Set(a, registered);
    runtime->clipEventHooks = {};
    runtime->RaiseClipEvent(a, Type(Flags::Construct), true);
    runtime->RunQueuedActionsIfAny();
    EXPECT_EQ(log, (std::vector<std::string>{"a.ctor"}));
    EXPECT_EQ(Wrapper(a)->GetPrototype(), registered->GetPrototypeObject());
}

TEST_F(RuntimeTest, SkippingHandlerBlocksStillQueuesTheMethod) {
    UseInterpreter();
    MovieClip* a = Clip("a");
    AddHandler(a, Flags::MouseDown, 'm');
    runtime->RaiseClipEvent(a, Type(Flags::MouseDown), true);
    EXPECT_EQ(Describe(runtime->actionQueue),
              (std::vector<std::string>{Rec(K::ClipEventMethod, Flags::MouseDown, "a")}));
}

TEST_F(RuntimeTest, AttachedClipPlacesContentFirstAndCallsTheDeferredConstructorLast) {
    UseInterpreter();
    MovieClip* a = Clip("a");
    runtime->pendingAttachByClip.Set(a, Core::SwfRuntime::PendingAttach{nullptr, 7});
    runtime->RaiseClipEvent(a, Type(Flags::Construct), false);
    const uint32_t c = Flags::Construct;
    EXPECT_EQ(Describe(runtime->constructActionQueue),
              (std::vector<std::string>{Rec(K::PlaceAttachedContent, c, "a"), Rec(K::ClipEventMethod, c, "a"),
                                        Rec(K::CallDeferredConstructor, c, "a")}));
}

TEST_F(RuntimeTest, InitializeRaisedAfterLoadStillRunsFirst) {
    UseInterpreter();
    MovieClip* a = Clip("a");
    AddHandler(a, Flags::Load, 'l');
    AddHandler(a, Flags::Construct, 'c');
    AddHandler(a, Flags::Initialize, 'i');
    runtime->RaiseClipEvent(a, Type(Flags::Load), false);
    runtime->RaiseClipEvent(a, Type(Flags::Construct), false);
    runtime->RaiseClipEvent(a, Type(Flags::Initialize), false);
    runtime->RunQueuedActionsIfAny();
    EXPECT_EQ(log, (std::vector<std::string>{"a:i", "a:c", "a:l"}));
}

TEST_F(RuntimeTest, KeyEventsCallTheMethodOnlyOnTheFocusedClipButRunEveryClipsBlocks) {
    UseInterpreter();
    MovieClip* a = Clip("a");
    MovieClip* b = Clip("b");
    for (MovieClip* clip : {a, b}) {
        AddHandler(clip, Flags::KeyDown | Flags::KeyUp, 'k');
        SetMethod(clip, u"onKeyDown");
        SetMethod(clip, u"onKeyUp");
    }
    runtime->stage->focus = b;
    for (MovieClip* clip : {a, b}) runtime->RaiseClipEvent(clip, Type(Flags::KeyDown), false);
    for (MovieClip* clip : {a, b}) runtime->RaiseClipEvent(clip, Type(Flags::KeyUp), false);
    runtime->RunQueuedActionsIfAny();
    EXPECT_EQ(log, (std::vector<std::string>{"a:k", "b:k", "b.onKeyDown", "a:k", "b:k", "b.onKeyUp"}));
}

TEST_F(RuntimeTest, MethodCallsNeedSwfSixOrLater) {
    UseInterpreter();
    for (int32_t version : {5, 6}) {
        SCOPED_TRACE(version);
        log.clear();
        SetSwfVersion(version);
        MovieClip* a = Clip("a");
        AddHandler(a, Flags::MouseUp, 'u');
        SetMethod(a, u"onMouseUp");
        runtime->RaiseClipEvent(a, Type(Flags::MouseUp), false);
        runtime->RunQueuedActionsIfAny();
        if (version == 5) {
            EXPECT_EQ(log, (std::vector<std::string>{"a:u"}));
        } else {
            EXPECT_EQ(log, (std::vector<std::string>{"a:u", "a.onMouseUp"}));
        }
    }
}

TEST_F(RuntimeTest, ContentOfAButtonHitAreaGetsNoClipEventsInAvm1Movies) {
    auto* button = GcNew<ButtonObject>();
    runtime->stage->PlaceChildAtDepth(button, 1);
    auto* hit = GcNew<ButtonStateContainer>();
    auto* up = GcNew<ButtonStateContainer>();
    button->SetStateContainer(ButtonObject::StateHit, hit);
    button->SetStateContainer(ButtonObject::StateUp, up);
    MovieClip* inHit = Clip("inHit", hit);
    MovieClip* deeper = Clip("deeper", inHit);
    MovieClip* inUp = Clip("inUp", up);
    for (MovieClip* clip : {inHit, deeper, inUp}) AddHandler(clip, Flags::MouseMove, 'm');

    // Without an interpreter the rule does not apply.
    runtime->RaiseClipEvent(deeper, Type(Flags::MouseMove), false);
    EXPECT_EQ(Describe(runtime->actionQueue),
              (std::vector<std::string>{Rec(K::ClipEventActions, Flags::MouseMove, "deeper"),
                                        Rec(K::ClipEventMethod, Flags::MouseMove, "deeper")}));
    runtime->actionQueue.clear();

    UseInterpreter();
    for (MovieClip* clip : {inHit, deeper, inUp}) runtime->RaiseClipEvent(clip, Type(Flags::MouseMove), false);
    EXPECT_EQ(Describe(runtime->actionQueue),
              (std::vector<std::string>{Rec(K::ClipEventActions, Flags::MouseMove, "inUp"),
                                        Rec(K::ClipEventMethod, Flags::MouseMove, "inUp")}));
}

TEST_F(RuntimeTest, NullClipZeroTypeAndUnobservedEnterFrameWithoutInterpreterQueueNothing) {
    MovieClip* a = Clip("a");
    AddHandler(a, Flags::EnterFrame, 'e');
    runtime->RaiseClipEvent(nullptr, Type(Flags::Load), false);
    runtime->RaiseClipEvent(a, 0, false);
    runtime->RaiseClipEvent(a, Type(Flags::EnterFrame), false);
    EXPECT_TRUE(runtime->actionQueue.empty());

    std::vector<std::string> seen;
    runtime->clipEventHooks.Add([&](DisplayObject* clip, auto) { seen.push_back(NameOf(clip)); });
    runtime->RaiseClipEvent(a, Type(Flags::EnterFrame), false);
    EXPECT_EQ(Describe(runtime->actionQueue),
              (std::vector<std::string>{Rec(K::ClipEventActions, Flags::EnterFrame, "a"),
                                        Rec(K::ClipEventMethod, Flags::EnterFrame, "a"),
                                        Rec(K::ClipEventHook, Flags::EnterFrame, "a")}));
    runtime->RunQueuedActionsIfAny();
    EXPECT_EQ(seen, (std::vector<std::string>{"a"}));
}

TEST_F(RuntimeTest, TimelineClipWithoutHandlersOrClassGetsNoOnLoad) {
    UseInterpreter();
    MovieClip* parent = Clip("parent");
    MovieClip* child = Clip("child", parent);
    child->createdByTimeline = 1;
    SetMethod(child, u"onLoad");
    runtime->RaiseClipEvent(child, Type(Flags::Load), false);
    EXPECT_TRUE(runtime->actionQueue.empty());

    // Attached content: the load waits for the placement, which queues it.
    runtime->pendingAttachByClip.Set(child, Core::SwfRuntime::PendingAttach{nullptr, 3});
    runtime->RaiseClipEvent(child, Type(Flags::Load), false);
    EXPECT_TRUE(runtime->actionQueue.empty());
    EXPECT_TRUE(runtime->onLoadAfterAttachClips.Contains(child));

    // A clip placed by script, or one with handler blocks, gets it.
    MovieClip* scripted = Clip("scripted", parent);
    SetMethod(scripted, u"onLoad");
    runtime->RaiseClipEvent(scripted, Type(Flags::Load), false);
    MovieClip* handled = Clip("handled", parent);
    handled->createdByTimeline = 1;
    AddHandler(handled, Flags::Load, 'l');
    SetMethod(handled, u"onLoad");
    runtime->RaiseClipEvent(handled, Type(Flags::Load), false);
    runtime->RunQueuedActionsIfAny();
    EXPECT_EQ(log, (std::vector<std::string>{"scripted.onLoad", "handled:l", "handled.onLoad"}));
}

TEST_F(RuntimeTest, ClassClipOnLoadWaitsForItsConstructorAndRunsAfterIt) {
    UseInterpreter();
    MovieClip* parent = Clip("parent");
    MovieClip* child = Clip("child", parent);
    child->createdByTimeline = 1;
    Avm1Function* registered = RegisteredClass();
    registered->GetPrototypeObject()->SetOwnMember(u"onLoad", Avm1Value::FromObject(Logger("onLoad")));
    runtime->pendingClassByClip.Set(child, registered);

    runtime->RaiseClipEvent(child, Type(Flags::Construct), false);
    runtime->RaiseClipEvent(child, Type(Flags::Load), false);
    EXPECT_TRUE(runtime->onLoadAfterClassClips.Contains(child));
    EXPECT_TRUE(runtime->actionQueue.empty());
    runtime->RunQueuedActionsIfAny();
    EXPECT_EQ(log, (std::vector<std::string>{"child.ctor", "child.onLoad"}));
    EXPECT_FALSE(runtime->onLoadAfterClassClips.Contains(child));

    // With the constructor already run, a later load is queued at once.
    log.clear();
    runtime->RaiseClipEvent(child, Type(Flags::Load), false);
    runtime->RunQueuedActionsIfAny();
    EXPECT_EQ(log, (std::vector<std::string>{"child.onLoad"}));
}

TEST_F(RuntimeTest, ConstructMarksPendingOnlyForBareTimelineClipsPastTheFirstFrame) {
    struct Case {
        bool timeline;
        int32_t parentFrame;
        bool handlers;
        int32_t version;
        bool expected;
    };
    const Case cases[] = {
        {true, 1, false, 6, true},   {true, 0, false, 6, false}, {false, 1, false, 6, false},
        {true, 1, true, 6, false},   {true, 1, false, 5, false},
    };
    for (const Case& c : cases) {
        SetSwfVersion(c.version);
        MovieClip* parent = Clip("parent");
        parent->currentFrame = c.parentFrame;
        MovieClip* child = Clip("child", parent);
        child->createdByTimeline = c.timeline ? 1 : 0;
        if (c.handlers) AddHandler(child, Flags::Load, 'l');
        runtime->RaiseClipEvent(child, Type(Flags::Construct), false);
        const auto* marks = runtime->FindClipMarks(child);
        EXPECT_EQ(marks && marks->constructPending, c.expected)
            << c.timeline << " " << c.parentFrame << " " << c.handlers << " " << c.version;
        // The runner clears the mark when it takes the construct record.
        runtime->RunQueuedActionsIfAny();
        marks = runtime->FindClipMarks(child);
        EXPECT_FALSE(marks && marks->constructPending);
    }
}

TEST_F(RuntimeTest, UnloadCountsPendingHandlersAndForgetsTheClipsBookkeeping) {
    UseInterpreter();
    MovieClip* parent = Clip("parent");
    MovieClip* child = Clip("child", parent);
    AddHandler(child, Flags::Unload, 'u');
    AddHandler(child, Flags::Unload | Flags::Load, 'v');
    auto empty = std::make_shared<SwfClipActionRecord>();
    empty->eventFlags = Flags::Unload;
    child->clipActions.push_back(empty);  // no actions: not counted
    SetMethod(child, u"onUnload");
    runtime->pendingClassByClip.Set(child, nullptr);
    runtime->classAppliedClips.Add(child);
    runtime->onLoadAfterAttachClips.Add(child);
    runtime->pendingAttachByClip.Set(child, Core::SwfRuntime::PendingAttach{});

    EXPECT_EQ(runtime->CountUnloadHandlers(child), 3);
    EXPECT_FALSE(runtime->HasPendingUnload(parent));
    // As the display list raises it: once per clip, through the clip's owner.
    MovieClip::RaiseUnloadTree(child);
    EXPECT_EQ(runtime->FindClipMarks(child)->pendingUnloadCount, 3);
    EXPECT_TRUE(runtime->HasPendingUnload(child));
    EXPECT_TRUE(runtime->HasPendingUnload(parent));
    EXPECT_TRUE(runtime->unloadedClips.Contains(child));
    EXPECT_FALSE(runtime->pendingClassByClip.ContainsKey(child));
    EXPECT_FALSE(runtime->classAppliedClips.Contains(child));
    EXPECT_FALSE(runtime->onLoadAfterAttachClips.Contains(child));
    EXPECT_FALSE(runtime->pendingAttachByClip.ContainsKey(child));

    // The clip was kept for its unload work; the last handler finishes its removal.
    child->removed = 1;
    runtime->pendingRemovals.push_back(child);
    runtime->RunQueuedActionsIfAny();
    EXPECT_EQ(log, (std::vector<std::string>{"child:u", "child:v", "child.onUnload"}));
    EXPECT_EQ(runtime->FindClipMarks(child)->pendingUnloadCount, 0);
    EXPECT_FALSE(runtime->HasPendingUnload(parent));
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_TRUE(runtime->pendingRemovals.empty());
    EXPECT_TRUE(runtime->unloadedClips.IsEmpty());
}

TEST_F(RuntimeTest, UnloadOfALoadMovieTargetDropsItsLoadedContent) {
    UseInterpreter();
    auto* root = GcNew<SwfMovieContext>(runtime, runtime->rootMovie, 0, false, diagnostics);
    auto* loaded = GcNew<SwfMovieContext>(runtime, runtime->rootMovie, 1, false, diagnostics);
    auto* replaced = GcNew<SwfMovieContext>(runtime, runtime->rootMovie, 2, false, diagnostics);
    auto* successor = GcNew<SwfMovieContext>(runtime, runtime->rootMovie, 2, false, diagnostics);
    runtime->movies = {root, loaded, successor};

    MovieClip* target = Clip("target");
    auto content = std::make_shared<Core::SwfRuntime::Avm1LoadedContent>();
    content->image = Block('p');
    content->loadedContext = loaded;
    runtime->loadedContentByClip.Set(target, content);
    MovieClip* other = Clip("other");
    auto stale = std::make_shared<Core::SwfRuntime::Avm1LoadedContent>();
    stale->loadedContext = replaced;  // its slot holds another context by now
    runtime->loadedContentByClip.Set(other, stale);

    runtime->RaiseClipEvent(target, Type(Flags::Unload), false);
    runtime->RaiseClipEvent(other, Type(Flags::Unload), false);
    EXPECT_FALSE(runtime->loadedContentByClip.ContainsKey(target));
    EXPECT_FALSE(runtime->loadedContentByClip.ContainsKey(other));
    EXPECT_EQ(content->image, nullptr);
    EXPECT_TRUE(loaded->disposed);
    EXPECT_TRUE(replaced->disposed);
    EXPECT_EQ(runtime->movies, (std::vector<SwfMovieContext*>{root, nullptr, successor}));
    EXPECT_FALSE(root->disposed);
}

TEST_F(RuntimeTest, HasClipEventHandlerFindsBlocksWithActionsAndFunctionMembers) {
    MovieClip* a = Clip("a");
    AddHandler(a, Flags::RollOver, 'r');
    auto empty = std::make_shared<SwfClipActionRecord>();
    empty->eventFlags = Flags::RollOut;
    a->clipActions.push_back(empty);
    EXPECT_TRUE(runtime->HasClipEventHandler(a, Type(Flags::RollOver)));
    EXPECT_FALSE(runtime->HasClipEventHandler(a, Type(Flags::RollOut)));  // no interpreter

    UseInterpreter();
    MovieClip* b = Clip("b");
    EXPECT_FALSE(runtime->HasClipEventHandler(b, Type(Flags::Press)));
    EXPECT_EQ(Wrapper(b), nullptr) << "no object is made for a member nobody defines";

    Context()->GetMovieClipPrototype()->SetOwnMember(u"onPress", Avm1Value::FromObject(Logger("proto")));
    EXPECT_TRUE(runtime->HasClipEventHandler(b, Type(Flags::Press)));
    EXPECT_NE(Wrapper(b), nullptr);

    Context()->WrapDisplayObject(a)->SetOwnMember(u"onRelease", Avm1Value::FromNumber(1));
    EXPECT_FALSE(runtime->HasClipEventHandler(a, Type(Flags::Release))) << "a member that is no function";
    EXPECT_FALSE(runtime->HasClipEventHandler(a, Type(Flags::KeyPress))) << "keyPress has no method";

    SetSwfVersion(5);
    MovieClip* c = Clip("c");
    EXPECT_FALSE(runtime->HasClipEventHandler(c, Type(Flags::Press)));
}

}  // namespace
}  // namespace ClipEventsTest
