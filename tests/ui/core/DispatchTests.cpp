#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/ui/core/FakeHost.h"
#include "tests/support/ui/Place.h"
#include "ui/UiToolkit.h"

using namespace UI;

namespace {

using UiTestSupport::Place;

using Log = std::vector<std::string>;

// Records its default actions.
class Recorder : public VisualElement {
public:
    explicit Recorder(Log& log) : log(log) {}
    void HandleEventAtTarget(EventBase&) override { log.push_back(Name() + ":defaultAtTarget"); }
    void HandleEventDefault(EventBase&) override { log.push_back(Name() + ":default"); }
    Log& log;
};

std::shared_ptr<Recorder> MakeRecorder(Log& log, const std::string& name) {
    auto e = std::make_shared<Recorder>(log);
    e->SetName(name);
    return e;
}

template <typename T>
void Listen(VisualElement& e, Log& log, TrickleDown trickle = TrickleDown::NoTrickleDown) {
    std::string tag = e.Name() + (trickle == TrickleDown::TrickleDown ? ":trickle" : ":bubble");
    e.RegisterCallback<T>([&log, tag](T&) { log.push_back(tag); }, trickle);
}

Platform::Event PointerEvent(uint8_t kind, float x, float y) {
    Platform::Event e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    return e;
}

Platform::Event Key(uint32_t code, uint32_t modifiers = 0) {
    Platform::Event e;
    e.kind = Platform::EventKind::KeyDown;
    e.keyCode = code;
    e.modifiers = modifiers;
    return e;
}

// root <- outer <- inner, all on one panel of a document.
class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        UiToolkit::Initialize(host);
        settings = PanelSettings::Create();
        settings->scaleMode = 0;
        document = std::make_unique<UIDocument>();
        document->SetPanelSettings(settings);
        outer = MakeRecorder(log, "outer");
        inner = MakeRecorder(log, "inner");
        document->RootVisualElement()->Add(outer);
        outer->Add(inner);
        log.clear();  // the attach events reached the recorders' default actions
    }
    void TearDown() override {
        document.reset();
        settings.reset();
        UiToolkit::Shutdown();
    }
    VisualElement& Root() { return *document->RootVisualElement(); }

    UiTest::FakeHost host;
    Log log;
    std::shared_ptr<PanelSettings> settings;
    std::unique_ptr<UIDocument> document;
    std::shared_ptr<Recorder> outer, inner;
};

}  // namespace

TEST_F(DispatchTest, EventsTrickleFromTheRootThenRunAtTargetThenBubbleBack) {
    for (auto* e : {&Root(), static_cast<VisualElement*>(outer.get()), static_cast<VisualElement*>(inner.get())}) {
        Listen<NavigationSubmitEvent>(*e, log, TrickleDown::TrickleDown);
        Listen<NavigationSubmitEvent>(*e, log);
    }
    NavigationSubmitEvent event;
    inner->SendEvent(event);
    const std::string root = Root().Name();
    Log expected{root + ":trickle", "outer:trickle", "inner:trickle", "inner:bubble",
                 "inner:defaultAtTarget", "outer:bubble", root + ":bubble", "inner:default"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(event.target, inner.get());
    EXPECT_FALSE(event.dispatching);
    EXPECT_EQ(event.propagationPhase, PropagationPhase::None);
}

TEST_F(DispatchTest, StoppingPropagationInTrickleDownKeepsTheDefaultActions) {
    outer->RegisterCallback<NavigationSubmitEvent>([](NavigationSubmitEvent& e) { e.StopPropagation(); },
                                                   TrickleDown::TrickleDown);
    Listen<NavigationSubmitEvent>(*inner, log);
    Listen<NavigationSubmitEvent>(Root(), log);
    NavigationSubmitEvent event;
    inner->SendEvent(event);
    EXPECT_EQ(log, (Log{"inner:defaultAtTarget", "inner:default"}));
}

TEST_F(DispatchTest, StopPropagationFinishesTheElementButStopImmediateDoesNot) {
    struct Case {
        bool immediate;
        Log expected;
    };
    for (const Case& c : {Case{false, {"first", "second"}}, Case{true, {"first"}}}) {
        auto target = MakeVisualElement();
        Root().Add(target);
        Log seen;
        target->RegisterCallback<NavigationCancelEvent>([&, c](NavigationCancelEvent& e) {
            seen.push_back("first");
            if (c.immediate)
                e.StopImmediatePropagation();
            else
                e.StopPropagation();
        });
        target->RegisterCallback<NavigationCancelEvent>([&](NavigationCancelEvent&) { seen.push_back("second"); });
        Root().RegisterCallback<NavigationCancelEvent>([&](NavigationCancelEvent&) { seen.push_back("parent"); });
        NavigationCancelEvent event;
        target->SendEvent(event);
        EXPECT_EQ(seen, c.expected) << c.immediate;
        EXPECT_TRUE(event.propagationStopped);
        EXPECT_EQ(event.immediatePropagationStopped, c.immediate);
        target->RemoveFromHierarchy();
    }
}

TEST_F(DispatchTest, AHandlerCanUnregisterItselfAndLaterHandlersStillRun) {
    int selfCalls = 0, laterCalls = 0;
    uint64_t id = 0;
    id = inner->RegisterCallback<NavigationSubmitEvent>([&](NavigationSubmitEvent&) {
        ++selfCalls;
        inner->UnregisterCallback<NavigationSubmitEvent>(id);
        inner->RegisterCallback<NavigationSubmitEvent>([&](NavigationSubmitEvent&) { ++laterCalls; });
    });
    inner->RegisterCallback<NavigationSubmitEvent>([&](NavigationSubmitEvent&) { ++laterCalls; });
    NavigationSubmitEvent first;
    inner->SendEvent(first);
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(laterCalls, 1);  // the one registered during the dispatch waits
    NavigationSubmitEvent second;
    inner->SendEvent(second);
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(laterCalls, 3);
}

TEST_F(DispatchTest, AnElementOutsideAnyPanelSeesTheEventAtTargetOnly) {
    Log own;
    auto parent = MakeRecorder(own, "parent");
    auto loose = MakeRecorder(own, "loose");
    parent->Add(loose);
    Listen<NavigationSubmitEvent>(*parent, own);
    Listen<NavigationSubmitEvent>(*loose, own);
    NavigationSubmitEvent event;
    loose->SendEvent(event);
    EXPECT_EQ(own, (Log{"loose:bubble", "loose:defaultAtTarget", "loose:default"}));
}

TEST_F(DispatchTest, PointerEventsReachTheTopmostElementUnderThePointerAndClickTheCommonAncestor) {
    auto left = MakeRecorder(log, "left"), right = MakeRecorder(log, "right");
    Place(*outer, 100, 100, 300, 200);
    Place(*inner, 0, 0, 100, 100);  // the bottom one where it overlaps `left`
    Place(*left, 0, 0, 150, 100);
    Place(*right, 150, 0, 150, 100);
    outer->Add(left);
    outer->Add(right);
    UiToolkit::Layout();

    Log seen;
    VisualElement* downTarget = nullptr;
    outer->RegisterCallback<PointerDownEvent>([&](PointerDownEvent& e) { downTarget = e.target; });
    outer->RegisterCallback<PointerUpEvent>([&](PointerUpEvent& e) { seen.push_back("up:" + e.target->Name()); });
    outer->RegisterCallback<ClickEvent>([&](ClickEvent& e) { seen.push_back("click:" + e.target->Name()); });

    EXPECT_TRUE(UiToolkit::DispatchEvent(PointerEvent(Platform::EventKind::PointerDown, 150, 150)));
    EXPECT_EQ(downTarget, left.get());
    EXPECT_TRUE(UiToolkit::DispatchEvent(PointerEvent(Platform::EventKind::PointerUp, 300, 150)));
    EXPECT_EQ(seen, (Log{"up:right", "click:outer"}));
    EXPECT_TRUE(right->PseudoStateBits() & PseudoStates::Hover);
    EXPECT_FALSE(left->PseudoStateBits() & PseudoStates::Hover);

    EXPECT_FALSE(UiToolkit::DispatchEvent(PointerEvent(Platform::EventKind::PointerMove, 700, 500)));
    EXPECT_FALSE(right->PseudoStateBits() & PseudoStates::Hover);
}

TEST_F(DispatchTest, PointerPositionsAreDividedByThePanelScale) {
    settings->scale = 2;
    Place(*outer, 10, 10, 20, 20);
    UiToolkit::Layout();
    Vector3 position;
    outer->RegisterCallback<PointerMoveEvent>([&](PointerMoveEvent& e) { position = e.position; });
    EXPECT_TRUE(UiToolkit::DispatchEvent(PointerEvent(Platform::EventKind::PointerMove, 50, 44)));
    EXPECT_FLOAT_EQ(position.x, 25);
    EXPECT_FLOAT_EQ(position.y, 22);
    EXPECT_FALSE(UiToolkit::DispatchEvent(PointerEvent(Platform::EventKind::PointerMove, 15, 15)));
}

TEST_F(DispatchTest, ACapturedPointerSendsMovesToTheHolder) {
    Place(*outer, 0, 0, 50, 50);
    Place(*inner, 0, 0, 10, 10);
    UiToolkit::Layout();
    inner->CapturePointer(0);
    EXPECT_TRUE(inner->HasPointerCapture(0));
    VisualElement* moveTarget = nullptr;
    inner->RegisterCallback<PointerMoveEvent>([&](PointerMoveEvent& e) { moveTarget = e.target; });
    EXPECT_TRUE(UiToolkit::DispatchEvent(PointerEvent(Platform::EventKind::PointerMove, 500, 500)));
    EXPECT_EQ(moveTarget, inner.get());
    inner->ReleasePointer(0);
    EXPECT_FALSE(inner->HasPointerCapture(0));
    inner->CapturePointer(23);
    EXPECT_FALSE(inner->HasPointerCapture(23));
}

TEST_F(DispatchTest, FocusingSendsOutInBlurFocusInThatOrder) {
    outer->focusable = inner->focusable = true;
    UiToolkit::Layout();
    Log seen;
    auto listen = [&](VisualElement& e) {
        std::string n = e.Name();
        e.RegisterCallback<FocusOutEvent>([&, n](FocusOutEvent& ev) {
            if (ev.target == ev.currentTarget) seen.push_back("out:" + n);
        });
        e.RegisterCallback<FocusInEvent>([&, n](FocusInEvent& ev) {
            if (ev.target != ev.currentTarget) return;
            seen.push_back("in:" + n);
            EXPECT_TRUE(ev.target->PseudoStateBits() & PseudoStates::Focus);
        });
        e.RegisterCallback<BlurEvent>([&, n](BlurEvent&) { seen.push_back("blur:" + n); });
        e.RegisterCallback<FocusEvent>([&, n](FocusEvent&) { seen.push_back("focus:" + n); });
    };
    listen(*outer);
    listen(*inner);
    outer->Focus();
    seen.clear();
    inner->Focus();
    EXPECT_EQ(seen, (Log{"out:outer", "in:inner", "blur:outer", "focus:inner"}));
    EXPECT_FALSE(outer->PseudoStateBits() & PseudoStates::Focus);
    seen.clear();
    inner->Focus();
    EXPECT_TRUE(seen.empty());
}

TEST_F(DispatchTest, UnfocusableDisabledOrHiddenElementsDoNotTakeFocus) {
    auto focused = [&] { return settings->GetPanel()->GetFocusController()->FocusedElement(); };
    inner->Focus();  // not focusable
    EXPECT_EQ(focused(), nullptr);
    inner->focusable = true;
    inner->SetEnabled(false);
    inner->Focus();
    EXPECT_EQ(focused(), nullptr);
    inner->SetEnabled(true);
    outer->InlineStyle().SetDisplay(DisplayStyle::None);
    inner->Focus();
    EXPECT_EQ(focused(), nullptr);
    outer->InlineStyle().SetDisplay(DisplayStyle::Flex);
    inner->Focus();
    EXPECT_EQ(focused(), inner.get());
}

TEST_F(DispatchTest, DetachingTheFocusedSubtreeClearsFocusWithoutEvents) {
    inner->focusable = true;
    inner->Focus();
    ASSERT_EQ(settings->GetPanel()->GetFocusController()->FocusedElement(), inner.get());
    int events = 0;
    inner->RegisterCallback<BlurEvent>([&](BlurEvent&) { ++events; });
    inner->RegisterCallback<FocusOutEvent>([&](FocusOutEvent&) { ++events; });
    outer->RemoveFromHierarchy();
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(inner->PseudoStateBits() & PseudoStates::Focus);
    Root().Add(outer);
    EXPECT_EQ(settings->GetPanel()->GetFocusController()->FocusedElement(), nullptr);
}

TEST_F(DispatchTest, KeysGoToTheFocusedElementAndTabMovesAroundTheRing) {
    // Tab indices 3, 0, 1, 0 in tree order give the ring 1, 3, then the zeros.
    outer->RemoveFromHierarchy();
    std::vector<std::shared_ptr<VisualElement>> items;
    for (int tab : {3, 0, 1, 0, -1}) {
        auto e = MakeVisualElement();
        e->SetName("tab" + std::to_string(tab) + "_" + std::to_string(items.size()));
        e->focusable = true;
        e->tabIndex = tab;
        Root().Add(e);
        items.push_back(e);
    }
    UiToolkit::Layout();
    FocusController* focus = settings->GetPanel()->GetFocusController();
    std::vector<VisualElement*> ring = focus->FocusRing();
    EXPECT_EQ(ring, (std::vector<VisualElement*>{items[2].get(), items[0].get(), items[1].get(), items[3].get()}));

    EXPECT_FALSE(UiToolkit::DispatchEvent(Key(9)));  // nothing focused yet: not consumed
    EXPECT_EQ(focus->FocusedElement(), items[2].get());
    for (VisualElement* expected : {items[0].get(), items[1].get(), items[3].get(), items[2].get()}) {
        EXPECT_TRUE(UiToolkit::DispatchEvent(Key(9)));
        EXPECT_EQ(focus->FocusedElement(), expected);
    }
    EXPECT_TRUE(UiToolkit::DispatchEvent(Key(9, Platform::ModifierFlags::Shift)));
    EXPECT_EQ(focus->FocusedElement(), items[3].get());
    std::vector<int32_t> keys;
    items[3]->RegisterCallback<KeyDownEvent>([&](KeyDownEvent& e) { keys.push_back(e.keyCode); });
    EXPECT_TRUE(UiToolkit::DispatchEvent(Key(65)));
    EXPECT_EQ(keys, std::vector<int32_t>{97});  // host 'A'
    EXPECT_EQ(focus->FocusedElement(), items[3].get());
}

TEST_F(DispatchTest, ArrowsMoveTheFocusToTheNearestElementInThatDirection) {
    outer->RemoveFromHierarchy();
    auto make = [&](float x, float y) {
        auto e = MakeVisualElement();
        e->focusable = true;
        Place(*e, x, y, 10, 10);
        Root().Add(e);
        return e;
    };
    auto start = make(0, 100);
    auto farOff = make(50, 108);  // same gap, 8 off the centre line: score gap + 2
    auto nearOff = make(50, 98);  // 2 off: score gap + 0.5
    UiToolkit::Layout();
    FocusController* focus = settings->GetPanel()->GetFocusController();
    UiToolkit::DispatchEvent(Key(40));  // nothing focused: the first of the ring
    EXPECT_EQ(focus->FocusedElement(), start.get());
    UiToolkit::DispatchEvent(Key(39));
    EXPECT_EQ(focus->FocusedElement(), nearOff.get());
    EXPECT_TRUE(focus->LastChangeByNavigation());
    UiToolkit::DispatchEvent(Key(37));
    EXPECT_EQ(focus->FocusedElement(), start.get());
    UiToolkit::DispatchEvent(Key(40));
    EXPECT_EQ(focus->FocusedElement(), farOff.get());
}

TEST_F(DispatchTest, AHandledOrPreventedNavigationLeavesTheFocusWhereItIs) {
    outer->focusable = inner->focusable = true;
    UiToolkit::Layout();
    FocusController* focus = settings->GetPanel()->GetFocusController();
    outer->Focus();
    for (int mode = 0; mode < 3; ++mode) {
        auto id = Root().RegisterCallback<NavigationMoveEvent>([mode](NavigationMoveEvent& e) {
            if (mode == 0) e.navigationHandled = true;
            if (mode == 1) e.PreventDefault();
            if (mode == 2) e.StopImmediatePropagation();  // stopping does not keep the default back
        });
        UiToolkit::DispatchEvent(Key(9));
        EXPECT_EQ(focus->FocusedElement(), mode == 2 ? inner.get() : outer.get()) << mode;
        Root().UnregisterCallback<NavigationMoveEvent>(id);
    }
}

TEST_F(DispatchTest, KeysThatPreventDefaultDoNotNavigate) {
    outer->focusable = inner->focusable = true;
    outer->Focus();
    outer->RegisterCallback<KeyDownEvent>([](KeyDownEvent& e) { e.PreventDefault(); });
    UiToolkit::DispatchEvent(Key(9));
    EXPECT_EQ(settings->GetPanel()->GetFocusController()->FocusedElement(), outer.get());
}

TEST_F(DispatchTest, TypedCharactersAboveTheBasicPlaneArriveAsTwoSurrogates) {
    inner->focusable = true;
    inner->Focus();
    std::vector<char16_t> units;
    inner->RegisterCallback<KeyDownEvent>([&](KeyDownEvent& e) { units.push_back(e.character); });
    Platform::Event ch;
    ch.kind = Platform::EventKind::Character;
    ch.codePoint = 0x1F600;
    EXPECT_TRUE(UiToolkit::DispatchEvent(ch));
    ch.codePoint = 27;  // control characters are ignored
    UiToolkit::DispatchEvent(ch);
    EXPECT_EQ(units, (std::vector<char16_t>{0xD83D, 0xDE00}));
}

TEST(UiKeyMapping, HostKeysMapToToolkitCodes) {
    struct Case {
        uint32_t host;
        uint8_t location;
        int32_t expected;
    } cases[] = {{65, 0, 97},  {90, 0, 122}, {48, 0, 48},   {96, 0, 256}, {112, 0, 282}, {13, 0, 13},
                 {13, 3, 271}, {16, 2, 303}, {16, 1, 304},  {37, 0, 276}, {38, 0, 273},  {46, 0, 127},
                 {222, 0, 39}, {255, 0, 0},  {27, 0, 27}};
    for (const Case& c : cases) EXPECT_EQ(MapHostKeyCode(c.host, c.location), c.expected) << c.host;
    EXPECT_EQ(MapHostModifiers(Platform::ModifierFlags::Shift | Platform::ModifierFlags::CapsLock |
                               Platform::ModifierFlags::NumLock),
              EventModifiers::Shift | EventModifiers::CapsLock);
}
