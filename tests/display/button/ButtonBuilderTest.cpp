// Buttons built from their characters: state contents and depths under AVM1 and AVM2
// rules, automatic names, unusable records, the AVM1 refill on switching and the
// construction of state clips when the timeline places a button.

#include <gtest/gtest.h>

#include "base/core/Exception.h"
#include "base/gc/GcRoot.h"
#include "tests/display/button/ButtonFixtures.h"

namespace {

using namespace ButtonTest;

constexpr int32_t kUp = ButtonObject::StateUp, kOver = ButtonObject::StateOver, kDown = ButtonObject::StateDown,
                  kHit = ButtonObject::StateHit;
constexpr uint16_t SpriteId = 5, MissingId = 99;

// A movie whose only button (id 10) has the given records; character 1 and 2 are shapes,
// 5 a one-frame sprite. When `place` is set the main timeline places the button at depth 1.
std::shared_ptr<SwfMovie> RecordsMovie(const std::vector<TestSwf::ButtonRecord>& records, bool place = false) {
    TestSwf::SwfBuilder builder;
    TestSwf::TagStream& tags = builder.Tags();
    tags.DefineShape(1, PixelBox(0, 0, 10, 10), {255, 0, 0, 255});
    tags.DefineShape(2, PixelBox(0, 0, 20, 20), {0, 255, 0, 255});
    TestSwf::TagStream sprite;
    sprite.ShowFrame().End();
    tags.DefineSprite(SpriteId, sprite);
    TestSwf::Button2 button;
    button.id = ButtonId;
    button.records = records;
    tags.Add(TestSwf::TagCode::DefineButton2, TestSwf::DefineButton2Body(button));
    if (place) tags.PlaceObject2({.depth = 1, .characterId = ButtonId});
    tags.ShowFrame().End();
    return ParseMovie(builder);
}

std::shared_ptr<SwfButtonCharacter> ButtonOf(const std::shared_ptr<SwfMovie>& movie) {
    return std::dynamic_pointer_cast<SwfButtonCharacter>(movie->GetCharacter(ButtonId));
}

std::vector<int32_t> Depths(DisplayObjectContainer* state) {
    return DepthsOf(*state);
}

std::string NameOf(const DisplayObject* object) {
    return object->GetName() ? Narrow(*object->GetName()) : std::string("-");
}

TEST(ButtonBuilder, PutsRecordsOneDepthHigherUnderAvm1AndAtTheirDepthUnderAvm2) {
    auto movie = RecordsMovie({{.states = 0xF, .characterId = 1, .depth = 5}});
    struct Case {
        bool avm2;
        std::vector<int32_t> up, over, down, hit;
    } cases[] = {
        {false, {6}, {}, {}, {6}},
        {true, {5}, {5}, {5}, {5}},
    };
    for (const Case& c : cases) {
        auto* host = GcNew<ButtonHost>(movie, !c.avm2);
        ButtonObject* button = ButtonBuilder::Create(ButtonOf(movie), host, c.avm2, false);
        EXPECT_EQ(Depths(button->states[kUp]), c.up) << "avm2 " << c.avm2;
        EXPECT_EQ(Depths(button->states[kOver]), c.over) << "avm2 " << c.avm2;
        EXPECT_EQ(Depths(button->states[kDown]), c.down) << "avm2 " << c.avm2;
        EXPECT_EQ(Depths(button->states[kHit]), c.hit) << "avm2 " << c.avm2;
        for (DisplayObjectContainer* state : button->states) {
            ASSERT_NE(state, nullptr);
            EXPECT_EQ(state->parent, button);
            EXPECT_STREQ(state->TypeName(), "ButtonStateContainer");
        }
        EXPECT_TRUE(button->Children().empty());
        EXPECT_EQ(button->hidesInactiveStates != 0, !c.avm2);
        EXPECT_EQ(static_cast<bool>(button->StateChangeCallback), !c.avm2);
        EXPECT_TRUE(host->renderingWarnings.empty());
    }
}

TEST(ButtonBuilder, GivesEachStateItsOwnInstanceWithTheRecordLook) {
    TestSwf::Matrix moved;
    moved.translateX = 40;
    TestSwf::ColorTransform half;
    half.hasMult = true;
    half.mult[3] = 128;
    auto movie = RecordsMovie(
        {{.states = 0x3, .characterId = 1, .depth = 1, .matrix = moved, .colorTransform = half, .blendMode = 3}});
    auto* host = GcNew<ButtonHost>(movie, false);
    ButtonObject* button = ButtonBuilder::Create(ButtonOf(movie), host, true, false);
    ASSERT_EQ(button->states[kUp]->Children().size(), 1u);
    ASSERT_EQ(button->states[kOver]->Children().size(), 1u);
    DisplayObject* inUp = button->states[kUp]->Children()[0];
    DisplayObject* inOver = button->states[kOver]->Children()[0];
    EXPECT_NE(inUp, inOver);
    for (DisplayObject* object : {inUp, inOver}) {
        EXPECT_EQ(object->characterId, 1);
        EXPECT_FLOAT_EQ(object->GetMatrix().tx, 40.0f);
        EXPECT_NEAR(object->GetColorTransform().alphaMultiplier, 0.5f, 0.01f);
        EXPECT_EQ(object->blendMode, 3);
    }
    EXPECT_EQ(button->trackAsMenu, 0);
}

TEST(ButtonBuilder, NamesUnnamedPiecesOfAnAvm2ButtonInBuildingOrder) {
    auto movie = RecordsMovie({
        {.states = 0x3, .characterId = 1, .depth = 1},
        {.states = 0x1, .characterId = 2, .depth = 2},
        {.states = 0x8, .characterId = 2, .depth = 1},
    });
    auto* host = GcNew<ButtonHost>(movie, false);
    ButtonObject* button = ButtonBuilder::Create(ButtonOf(movie), host, true, true);
    EXPECT_EQ(NameOf(button), "instance1");
    EXPECT_EQ(NameOf(button->states[kUp]->Children()[0]), "instance2");
    EXPECT_EQ(NameOf(button->states[kUp]->Children()[1]), "instance3");
    EXPECT_EQ(NameOf(button->states[kUp]), "instance4") << "two children";
    EXPECT_EQ(NameOf(button->states[kOver]->Children()[0]), "instance5");
    EXPECT_EQ(NameOf(button->states[kOver]), "-") << "exactly one child";
    EXPECT_EQ(NameOf(button->states[kDown]), "instance6") << "no child";
    EXPECT_EQ(NameOf(button->states[kHit]->Children()[0]), "instance7");
    EXPECT_EQ(NameOf(button->states[kHit]), "-");

    ButtonObject* named = ButtonBuilder::Create(ButtonOf(movie), host, true, false);
    EXPECT_EQ(NameOf(named), "-") << "its place command names it";
}

TEST(ButtonBuilder, LeavesOutAndReportsARecordItCannotInstantiate) {
    auto movie = RecordsMovie(
        {{.states = 0x9, .characterId = MissingId, .depth = 1}, {.states = 0x1, .characterId = 1, .depth = 2}});
    auto* host = GcNew<ButtonHost>(movie, true);
    ButtonObject* button = ButtonBuilder::Create(ButtonOf(movie), host, false, false);
    EXPECT_EQ(Depths(button->states[kUp]), std::vector<int32_t>{3});
    EXPECT_TRUE(button->states[kHit]->Children().empty());
    const std::string warning =
        "Button layer character 99 (Up, HitTest) could not be instantiated; that button state renders empty.";
    EXPECT_EQ(host->renderingWarnings, (std::vector<std::string>{warning, warning}));
}

TEST(ButtonBuilder, WritesRecordStatesForWarnings) {
    struct Case {
        int32_t flags;
        const char* text;
    } cases[] = {
        {0, "None"}, {1, "Up"},    {6, "Over, Down"}, {9, "Up, HitTest"}, {15, "Up, Over, Down, HitTest"},
        {16, "16"},  {255, "255"},
    };
    for (const Case& c : cases) EXPECT_EQ(ButtonBuilder::DescribeStates(c.flags), c.text) << c.flags;
}

TEST(ButtonBuilder, RefillsAnAvm1StateOnSwitchingAndEmptiesTheStateLeft) {
    TestSwf::Matrix moved;
    moved.translateX = 60;
    auto movie = RecordsMovie({
        {.states = 0x3, .characterId = 1, .depth = 1, .matrix = moved},
        {.states = 0x1, .characterId = 2, .depth = 3},
        {.states = 0x2, .characterId = SpriteId, .depth = 2},
    });
    auto* host = GcNew<ButtonHost>(movie, true);
    GcRoot<ButtonObject> button(ButtonBuilder::Create(ButtonOf(movie), host, false, false));
    DisplayObjectContainer* up = button->states[kUp];
    DisplayObjectContainer* over = button->states[kOver];
    ASSERT_EQ(Depths(up), (std::vector<int32_t>{2, 4}));
    DisplayObject* persisting = up->GetChildAtDepth(2);
    DisplayObject* upOnly = up->GetChildAtDepth(4);
    Matrix2D elsewhere;
    elsewhere.tx = 999;
    persisting->SetMatrix(elsewhere);
    host->log.clear();

    button->SetState(kOver);
    EXPECT_EQ(Depths(over), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(over->GetChildAtDepth(2), persisting) << "same character at the same depth moves over";
    EXPECT_FLOAT_EQ(persisting->GetMatrix().tx, 60.0f) << "with the record's matrix again";
    EXPECT_TRUE(up->Children().empty());
    EXPECT_EQ(upOnly->parent, nullptr);
    MovieClip* clip = over->GetChildAtDepth(3)->AsMovieClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(NameOf(clip), "instance1");
    EXPECT_EQ(NameOf(persisting), "-") << "shapes take no generated name";
    EXPECT_TRUE(clip->constructed) << "first-frame construction of the new state's clips";
    EXPECT_EQ(host->log, (std::vector<std::string>{"InstantiateRecord 5", "BindStateTextFields 2"}));

    // A script that took over the transform keeps it.
    persisting->scriptMoved = 1;
    persisting->SetMatrix(elsewhere);
    button->SetState(kUp);
    EXPECT_EQ(up->GetChildAtDepth(2), persisting);
    EXPECT_FLOAT_EQ(persisting->GetMatrix().tx, 999.0f);
    EXPECT_EQ(Depths(up), (std::vector<int32_t>{2, 4}));
    EXPECT_NE(up->GetChildAtDepth(4), upOnly) << "a fresh instance";
    EXPECT_TRUE(over->Children().empty());
    EXPECT_TRUE(clip->removed) << "the clip was unloaded";
}

TEST(ButtonBuilder, MovesAClipWhoseRemovalIsDeferredIntoTheNewAvm1State) {
    auto movie = RecordsMovie({
        {.states = 0x1, .characterId = SpriteId, .depth = 4},
        {.states = 0x2, .characterId = 1, .depth = 1},
    });
    auto* host = GcNew<ButtonHost>(movie, true);
    host->deferRemoval = true;
    GcRoot<ButtonObject> button(ButtonBuilder::Create(ButtonOf(movie), host, false, false));
    DisplayObject* clip = button->states[kUp]->GetChildAtDepth(5);
    ASSERT_NE(clip, nullptr);
    button->SetState(kOver);
    EXPECT_EQ(clip->parent, button->states[kOver]);
    EXPECT_EQ(Depths(button->states[kOver]), (std::vector<int32_t>{2, 5}));
    EXPECT_TRUE(button->states[kUp]->Children().empty());
}

TEST(ButtonBuilder, FailsToMoveAPersistingClipIntoAMissingState) {
    auto movie = RecordsMovie({{.states = 0x1, .characterId = SpriteId, .depth = 1}});
    auto* host = GcNew<ButtonHost>(movie, true);
    host->deferRemoval = true;
    GcRoot<ButtonObject> button(ButtonBuilder::Create(ButtonOf(movie), host, false, false));
    button->SetStateContainer(kDown, nullptr);
    try {
        button->SetState(kDown);
        FAIL() << "expected NullReferenceException";
    } catch (const NullReferenceException& e) {
        EXPECT_STREQ(e.what(), "Object reference not set to an instance of an object.");
    }
}

TEST(ButtonBuilder, TimelinePlacementConstructsTheClipsOfAnAvm1ButtonsShownStates) {
    auto movie = RecordsMovie({{.states = 0x9, .characterId = SpriteId, .depth = 1}}, true);
    for (bool avm1 : {true, false}) {
        auto* host = GcNew<ButtonHost>(movie, avm1);
        GcRoot<MovieClip> root(GcNew<MovieClip>(host, movie->mainTimeline));
        PlayPlaceCommands(root.Get(), 0);
        DisplayObject* placed = root->GetChildAtDepth(1);
        ASSERT_NE(placed, nullptr);
        ButtonObject* button = placed->AsButton();
        ASSERT_NE(button, nullptr);
        const int32_t recordDepth = avm1 ? 2 : 1;
        for (int32_t state : {kUp, kHit}) {
            MovieClip* clip = button->states[state]->GetChildAtDepth(recordDepth)->AsMovieClip();
            ASSERT_NE(clip, nullptr);
            // Under AVM2 rules the frame's construction step builds them, not the placement.
            EXPECT_EQ(clip->constructed != 0, avm1) << "avm1 " << avm1 << " state " << state;
        }
    }
}

TEST(ButtonBuilder, ConstructsEveryStateOfAButtonWithoutCallbackButOnlyShownAndHitWithOne) {
    auto movie = RecordsMovie({{.states = 0xF, .characterId = SpriteId, .depth = 1}});
    auto* host = GcNew<ButtonHost>(movie, false);
    ButtonObject* button = ButtonBuilder::Create(ButtonOf(movie), host, true, false);
    auto clipIn = [&](int32_t state) { return button->states[state]->Children()[0]->AsMovieClip(); };
    button->StateChangeCallback = [](ButtonObject*) {};
    button->ConstructStateChildren();
    EXPECT_TRUE(clipIn(kUp)->constructed);
    EXPECT_FALSE(clipIn(kOver)->constructed);
    EXPECT_FALSE(clipIn(kDown)->constructed);
    EXPECT_TRUE(clipIn(kHit)->constructed);
    button->StateChangeCallback = nullptr;
    button->ConstructStateChildren();
    for (int32_t state : {kUp, kOver, kDown, kHit}) EXPECT_TRUE(clipIn(state)->constructed) << state;
}

TEST(ButtonBuilder, KeepsClipsInHiddenAvm2StatesRunningButNotInTheHitState) {
    TestSwf::SwfBuilder builder;
    TestSwf::TagStream sprite;
    sprite.ShowFrame().ShowFrame().ShowFrame().End();
    builder.Tags().DefineSprite(SpriteId, sprite);
    TestSwf::Button2 definition;
    definition.id = ButtonId;
    definition.records = {{.states = 0xF, .characterId = SpriteId, .depth = 1}};
    builder.Tags().Add(TestSwf::TagCode::DefineButton2, TestSwf::DefineButton2Body(definition));
    builder.Tags().ShowFrame().End();
    auto movie = ParseMovie(builder);
    auto* host = GcNew<ButtonHost>(movie, false);
    ButtonObject* button = ButtonBuilder::Create(ButtonOf(movie), host, true, false);
    button->ConstructStateChildren();
    button->AdvanceFrame();
    button->AdvanceFrame();
    const int32_t expected[4] = {2, 2, 2, 0};
    for (int32_t state : {kUp, kOver, kDown, kHit})
        EXPECT_EQ(button->states[state]->Children()[0]->AsMovieClip()->currentFrame, expected[state]) << state;
}

}  // namespace

namespace {

TEST(ButtonBuilder, RefusesAButtonThatShowsItselfInsteadOfRecursing) {
    // Button 10 shows itself in up and hit, and button 11 in over; button 11 shows 10.
    TestSwf::SwfBuilder builder;
    TestSwf::Button2 outer, inner;
    outer.id = ButtonId;
    outer.records = {{.states = 0x9, .characterId = ButtonId, .depth = 1},
                     {.states = 0x2, .characterId = 11, .depth = 2}};
    inner.id = 11;
    inner.records = {{.states = 0xF, .characterId = ButtonId, .depth = 1}};
    builder.Tags().Add(TestSwf::TagCode::DefineButton2, TestSwf::DefineButton2Body(outer));
    builder.Tags().Add(TestSwf::TagCode::DefineButton2, TestSwf::DefineButton2Body(inner));
    builder.Tags().ShowFrame().End();
    auto movie = ParseMovie(builder);
    auto* host = GcNew<ButtonHost>(movie, true);
    GcRoot<ButtonObject> button(ButtonBuilder::Create(ButtonOf(movie), host, false, false));
    ASSERT_NE(button.Get(), nullptr);
    EXPECT_TRUE(button->states[kUp]->Children().empty());
    EXPECT_TRUE(button->states[kHit]->Children().empty());
    const std::string selfWarning =
        "Button layer character 10 (Up, HitTest) could not be instantiated; that button state renders empty.";
    EXPECT_EQ(host->renderingWarnings, (std::vector<std::string>{selfWarning, selfWarning}));

    // Switching builds button 11, whose own states would show button 10 again.
    button->SetState(kOver);
    ASSERT_EQ(button->states[kOver]->Children().size(), 1u);
    ButtonObject* nested = button->states[kOver]->Children()[0]->AsButton();
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->characterId, 11);
    EXPECT_TRUE(nested->states[kUp]->Children().empty());
}

}  // namespace
