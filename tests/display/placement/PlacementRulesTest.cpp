// The rules of one place command against what already stands at its depth, with commands
// built directly.

#include <gtest/gtest.h>

#include "display/movieclip/PlaceCommandMerge.h"
#include "tests/display/placement/PlacementFixtures.h"

namespace {

using namespace PlacementTest;

struct Scene {
    FullHost* host = GcNew<FullHost>();
    MovieClip* clip = GcNew<MovieClip>(host, nullptr);
};

TEST(PlacementRules, AFreshPlacementOnATimelineObjectIsRefusedWithAWarning) {
    struct Case {
        int32_t depth;
        uint16_t character;
        const char* warning;
    };
    for (const Case& c : {Case{5, 1, "Warning: Failed to place object at depth 5."},
                          Case{5, 2, "Warning: Failed to place object at depth 5."},
                          Case{-3, 1, "Warning: Failed to place object at depth -3."}}) {
        Scene s;
        s.clip->ApplyPlaceCommand(Placement(c.depth, 1), false);
        DisplayObject* first = s.clip->GetChildAtDepth(c.depth);
        ASSERT_NE(first, nullptr);
        auto second = Placement(c.depth, c.character);
        second->hasMatrix = true;
        second->matrix = Translation(40, 40);
        s.clip->ApplyPlaceCommand(second, false);
        EXPECT_EQ(s.clip->Children(), std::vector<DisplayObject*>{first});
        EXPECT_EQ(first->GetMatrix(), SwfMatrix{}) << "the existing object is not touched";
        EXPECT_EQ(s.host->warnings, std::vector<std::string>{c.warning});
    }
}

TEST(PlacementRules, StackedPlacementPutsTheNewObjectBelowAndKeepsTheIndexOnTheOld) {
    Scene s;
    s.host->stacked = true;
    s.clip->ApplyPlaceCommand(Placement(2, 1), false);
    s.clip->ApplyPlaceCommand(Placement(5, 1), false);
    DisplayObject* old = s.clip->GetChildAtDepth(5);
    s.clip->ApplyPlaceCommand(Placement(5, 1), false);
    ASSERT_EQ(s.clip->Children().size(), 3u);
    DisplayObject* below = s.clip->Children()[1];
    EXPECT_NE(below, old);
    EXPECT_EQ(below->depth, 5);
    EXPECT_EQ(s.clip->Children()[2], old);
    EXPECT_EQ(s.clip->GetChildAtDepth(5), old);
    EXPECT_TRUE(below->createdByTimeline);
    EXPECT_TRUE(s.host->warnings.empty());
}

TEST(PlacementRules, APlacementReplacesAnObjectThatScriptCreated) {
    Scene s;
    auto* scripted = GcNew<Leaf>();
    s.clip->PlaceChildAtDepth(scripted, 7);
    s.clip->ApplyPlaceCommand(Placement(7, 3), false);
    DisplayObject* placed = s.clip->GetChildAtDepth(7);
    ASSERT_NE(placed, nullptr);
    EXPECT_NE(placed, scripted);
    EXPECT_EQ(placed->characterId, 3);
    EXPECT_EQ(scripted->GetParent(), nullptr);
    EXPECT_EQ(scripted->removedCount, 1);
    EXPECT_EQ(s.clip->Children().size(), 1u);
    EXPECT_TRUE(s.host->warnings.empty());
}

TEST(PlacementRules, AnObjectSwappedByScriptBlocksANewPlacementSilently) {
    Scene s;
    s.clip->ApplyPlaceCommand(Placement(4, 1), false);
    DisplayObject* swapped = s.clip->GetChildAtDepth(4);
    swapped->swappedByScript = 1;
    s.host->log.clear();
    s.clip->ApplyPlaceCommand(Placement(4, 2), false);
    EXPECT_EQ(s.clip->GetChildAtDepth(4), swapped);
    EXPECT_EQ(s.clip->Children().size(), 1u);
    EXPECT_TRUE(s.host->log.empty());
    EXPECT_TRUE(s.host->warnings.empty());
}

TEST(PlacementRules, AMoveToAnObjectThatScriptMovedChangesNothing) {
    Scene s;
    s.clip->ApplyPlaceCommand(Placement(1, 1), false);
    DisplayObject* object = s.clip->GetChildAtDepth(1);
    object->scriptMoved = 1;
    auto move = Move(1);
    move->hasMatrix = true;
    move->matrix = Translation(60, 80);
    SwfColorTransform faded;
    faded.alphaMultiplier = 0.25f;
    move->hasColorTransform = true;
    move->SetColorTransform(faded);
    move->hasFilterList = true;
    move->SetFilters({std::make_shared<SwfFilter>()});
    move->hasVisible = true;
    move->visible = false;
    move->hasBackgroundColor = true;
    move->EnsureExtension().opaqueBackground = {1, 2, 3, 255};
    s.clip->ApplyPlaceCommand(move, false);
    EXPECT_EQ(object->GetMatrix(), SwfMatrix{});
    EXPECT_EQ(object->GetColorTransform(), SwfColorTransform{});
    EXPECT_TRUE(object->filters.empty());
    EXPECT_TRUE(object->IsVisible());
    EXPECT_FALSE(object->hasOpaqueBackground);
}

TEST(PlacementRules, AMoveNamingAnotherCharacterAsksForAReplacementThenUpdatesTheSameObject) {
    Scene s;
    s.clip->ApplyPlaceCommand(Placement(2, 1), false);
    DisplayObject* object = s.clip->GetChildAtDepth(2);
    s.host->log.clear();
    auto move = Placement(2, 9);
    move->isMove = true;
    move->hasMatrix = true;
    move->matrix = Translation(20, 0);
    s.clip->ApplyPlaceCommand(move, false);
    EXPECT_EQ(s.clip->GetChildAtDepth(2), object);
    EXPECT_EQ(s.host->log, std::vector<std::string>{"ReplaceCharacter 9"});
    EXPECT_EQ(object->GetMatrix(), Translation(20, 0));

    // Without the replacement host the move still updates the object.
    auto* plain = GcNew<PlainHost>();
    auto* clip = GcNew<MovieClip>(plain, nullptr);
    clip->ApplyPlaceCommand(Placement(2, 1), false);
    DisplayObject* kept = clip->GetChildAtDepth(2);
    clip->ApplyPlaceCommand(move, false);
    EXPECT_EQ(clip->GetChildAtDepth(2), kept);
    EXPECT_EQ(kept->GetMatrix(), Translation(20, 0));
    EXPECT_EQ(kept->characterId, 1);
}

TEST(PlacementRules, MovesAtEmptyDepthsAndCommandsWithoutCharacterOrClassPlaceNothing) {
    Scene s;
    s.clip->ApplyPlaceCommand(Move(3), false);
    auto moveWithCharacter = Placement(3, 1);
    moveWithCharacter->isMove = true;
    s.clip->ApplyPlaceCommand(moveWithCharacter, false);
    auto bare = Move(3);
    bare->isMove = false;
    s.clip->ApplyPlaceCommand(bare, false);
    bare->hasClassName = true;  // flagged, but the name is empty
    s.clip->ApplyPlaceCommand(bare, false);
    s.clip->ApplyPlaceCommand(nullptr, false);
    EXPECT_TRUE(s.clip->Children().empty());
    EXPECT_TRUE(s.host->log.empty());
}

TEST(PlacementRules, AClassNamePlacementInstantiatesTheExportedSymbol) {
    Scene s;
    auto command = Move(6);
    command->isMove = false;
    command->hasClassName = true;
    command->EnsureExtension().placeClassName = u"Hero";
    command->hasName = true;
    command->extension->placeName = u"hero";
    s.clip->ApplyPlaceCommand(command, false);
    DisplayObject* hero = s.clip->GetChildAtDepth(6);
    ASSERT_NE(hero, nullptr);
    EXPECT_TRUE(hero->createdByTimeline);
    EXPECT_EQ(hero->GetName(), std::u16string(u"hero"));
    EXPECT_EQ(s.host->log.front(), "InstantiateExportedSymbol Hero");
    EXPECT_EQ(s.host->log.back(), "OnTimelineChildAdded");

    // The timeline's own object at that depth blocks a second one, without a warning.
    s.host->log.clear();
    s.clip->ApplyPlaceCommand(command, false);
    EXPECT_EQ(s.clip->GetChildAtDepth(6), hero);
    EXPECT_TRUE(s.host->log.empty());
    EXPECT_TRUE(s.host->warnings.empty());

    // A goto that keeps the object updates it instead.
    auto keptUpdate = std::make_shared<SwfPlaceCommand>();
    keptUpdate->depth = 6;
    keptUpdate->hasClassName = true;
    keptUpdate->EnsureExtension().placeClassName = u"Hero";
    keptUpdate->hasMatrix = true;
    keptUpdate->matrix = Translation(0, 20);
    s.clip->ApplyPlaceCommand(keptUpdate, true);
    EXPECT_EQ(s.clip->GetChildAtDepth(6), hero);
    EXPECT_EQ(hero->GetMatrix(), Translation(0, 20));
    EXPECT_TRUE(s.host->log.empty());

    // A script object there gives way.
    auto* scripted = GcNew<Leaf>();
    s.clip->PlaceChildAtDepth(scripted, 8);
    command->depth = 8;
    s.clip->ApplyPlaceCommand(command, false);
    EXPECT_NE(s.clip->GetChildAtDepth(8), scripted);
    EXPECT_EQ(scripted->GetParent(), nullptr);

    // An owner that knows no such class places nothing.
    s.host->exportsClasses = false;
    command->depth = 9;
    s.clip->ApplyPlaceCommand(command, false);
    EXPECT_EQ(s.clip->GetChildAtDepth(9), nullptr);
}

TEST(PlacementRules, AKeptFreshPlacementUpdatesTheObjectAndConsumesAnInstanceNumber) {
    struct Case {
        uint16_t character;  // 1 is what stands at the depth
        bool named;
        bool avm1;
        int skipped;
    };
    for (const Case& c : {Case{1, false, true, 1}, Case{2, false, true, 1}, Case{1, true, true, 0},
                          Case{1, false, false, 0}}) {
        Scene s;
        s.host->avm1Rules = c.avm1;
        s.clip->ApplyPlaceCommand(Placement(3, 1), false);
        DisplayObject* object = s.clip->GetChildAtDepth(3);
        object->SetMatrix(Translation(99, 99));
        auto command = GetResetCommand(Placement(3, c.character));
        if (c.named) {
            command = Placement(3, c.character);
            command->hasName = true;
            command->EnsureExtension().placeName = u"n";
        }
        s.host->log.clear();
        s.clip->ApplyPlaceCommand(command, true);
        EXPECT_EQ(s.clip->GetChildAtDepth(3), object);
        EXPECT_EQ(s.clip->Children().size(), 1u);
        EXPECT_EQ(s.host->skippedInstanceNumbers, c.skipped) << c.character << c.named << c.avm1;
        EXPECT_TRUE(s.host->log.empty()) << "nothing is created";
        if (!c.named) {
            EXPECT_EQ(object->GetMatrix(), SwfMatrix{}) << "the reset form restores identity";
        }
        EXPECT_TRUE(s.host->warnings.empty());
    }
}

TEST(PlacementRules, ANewPlacementResetsTransformsAndAnUpdateLeavesThem) {
    Scene s;
    auto* object = GcNew<Leaf>();
    SwfColorTransform tint;
    tint.redOffset = 0.5f;
    auto bare = Placement(1, 1);
    object->SetMatrix(Translation(5, 6));
    object->SetColorTransform(tint);
    s.clip->ApplyPlaceProperties(object, *bare, false);
    EXPECT_EQ(object->GetMatrix(), Translation(5, 6));
    EXPECT_EQ(object->GetColorTransform(), tint);
    s.clip->ApplyPlaceProperties(object, *bare, true);
    EXPECT_EQ(object->GetMatrix(), SwfMatrix{});
    EXPECT_EQ(object->GetColorTransform(), SwfColorTransform{});

    // Has colour transform without a stored one reads as identity.
    object->SetColorTransform(tint);
    auto identity = Move(1);
    identity->hasColorTransform = true;
    s.clip->ApplyPlaceProperties(object, *identity, false);
    EXPECT_EQ(object->GetColorTransform(), SwfColorTransform{});
}

TEST(PlacementRules, NewPlacementOnlyPropertiesAreNameClipDepthTabIndexAndClipActions) {
    Scene s;
    auto command = Placement(1, 1);
    command->hasName = true;
    command->hasClipDepth = true;
    command->clipDepth = 12;
    command->setsTabIndex = true;
    command->hasClipActions = true;
    auto& extension = command->EnsureExtension();
    extension.placeName = u"door";
    extension.tabIndex = 4;
    extension.clipActions.push_back(std::make_shared<SwfClipActionRecord>());
    extension.allEventFlags = SwfClipEventFlags::EnterFrame;

    auto* leaf = GcNew<Leaf>();
    s.clip->ApplyPlaceProperties(leaf, *command, false);
    EXPECT_FALSE(leaf->GetName().has_value());
    EXPECT_EQ(leaf->clipDepth, 0);
    EXPECT_FALSE(leaf->hasTabIndex);

    auto* child = GcNew<MovieClip>(s.host, nullptr);
    child->clipDepth = 30;
    s.clip->ApplyPlaceProperties(child, *command, true);
    EXPECT_EQ(child->GetName(), std::u16string(u"door"));
    EXPECT_TRUE(child->nameFromTimeline);
    EXPECT_EQ(child->clipDepth, 12);
    EXPECT_TRUE(child->hasTabIndex);
    EXPECT_EQ(child->tabIndex, 4);
    EXPECT_EQ(child->clipActions.size(), 1u);
    EXPECT_EQ(child->clipEventMask, SwfClipEventFlags::EnterFrame);

    // A later new placement without a clip depth clears it.
    s.clip->ApplyPlaceProperties(child, *Placement(1, 1), true);
    EXPECT_EQ(child->clipDepth, 0);
}

TEST(PlacementRules, ARatioChangeLetsTheObjectNoteWhatItDrewFirst) {
    Scene s;
    auto* leaf = GcNew<Leaf>();
    leaf->ratio = 10;
    auto move = Move(1);
    move->hasRatio = true;
    move->ratio = 10;
    s.clip->ApplyPlaceProperties(leaf, *move, false);
    EXPECT_TRUE(leaf->ratiosSeen.empty()) << "an unchanged ratio is not noted";
    move->ratio = 300;
    s.clip->ApplyPlaceProperties(leaf, *move, false);
    EXPECT_EQ(leaf->ratiosSeen, std::vector<uint16_t>{10});
    EXPECT_EQ(leaf->ratio, 300);
    EXPECT_EQ(leaf->GetRatio(), 300);
}

TEST(PlacementRules, OwnersWithoutCompanionsOrWithoutObjectsSkipSilently) {
    // No owner: nothing is created.
    auto* orphan = GcNew<MovieClip>(nullptr, nullptr);
    orphan->ApplyPlaceCommand(Placement(1, 1), false);
    EXPECT_TRUE(orphan->Children().empty());
    EXPECT_FALSE(orphan->UsesExecutionList());

    // A plain owner places, and a refused placement has nowhere to report.
    auto* plain = GcNew<PlainHost>();
    auto* clip = GcNew<MovieClip>(plain, nullptr);
    clip->ApplyPlaceCommand(Placement(1, 1), false);
    clip->ApplyPlaceCommand(Placement(1, 2), false);
    ASSERT_EQ(clip->Children().size(), 1u);
    EXPECT_EQ(clip->GetChildAtDepth(1)->characterId, 1);

    // An owner that answers null places nothing.
    plain->anyCharacter = false;
    clip->ApplyPlaceCommand(Placement(2, 1), false);
    EXPECT_EQ(clip->GetChildAtDepth(2), nullptr);
}

}  // namespace
