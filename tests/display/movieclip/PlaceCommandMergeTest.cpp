#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/core/Exception.h"
#include "display/movieclip/PlaceCommandMerge.h"

namespace {

using Command = std::shared_ptr<SwfPlaceCommand>;

std::shared_ptr<SwfFilter> MakeFilter(uint8_t id) {
    auto filter = std::make_shared<SwfFilter>();
    filter->filterId = id;
    return filter;
}

std::shared_ptr<SwfClipActionRecord> MakeClipAction(uint32_t flags, uint8_t firstByte) {
    auto record = std::make_shared<SwfClipActionRecord>();
    record->eventFlags = flags;
    record->activeFlags = flags;
    record->actions = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{firstByte, 0});
    return record;
}

SwfColorTransform Tint(float redMultiplier) {
    SwfColorTransform transform;
    transform.redMultiplier = redMultiplier;
    return transform;
}

// A PlaceObject3 that sets every property to a value other than its neutral one.
Command RichPlacement() {
    auto c = std::make_shared<SwfPlaceCommand>();
    c->kind = SwfPlaceCommand::KindPlaceObject3;
    c->depth = 5;
    c->hasCharacter = true;
    c->characterId = 7;
    c->hasMatrix = true;
    c->matrix.tx = 100.0f;
    c->matrix.a = 2.0f;
    c->hasColorTransform = true;
    c->SetColorTransform(Tint(0.5f));
    c->hasRatio = true;
    c->ratio = 12;
    c->hasName = true;
    c->EnsureExtension().placeName = u"box";
    c->hasClipDepth = true;
    c->clipDepth = 9;
    c->hasFilterList = true;
    c->SetFilters({MakeFilter(SwfFilter::Blur)});
    c->hasBlendMode = true;
    c->blendMode = 3;
    c->hasCacheAsBitmap = true;
    c->cacheAsBitmap = true;
    c->hasVisible = true;
    c->visible = false;
    c->hasClipActions = true;
    c->SetClipActions({MakeClipAction(SwfClipEventFlags::Load, 0x11)}, SwfClipEventFlags::Load);
    c->setsTabIndex = true;
    c->EnsureExtension().tabIndex = 4;
    c->hasBackgroundColor = true;
    c->EnsureExtension().opaqueBackground = {1, 2, 3, 4};
    c->hasClassName = true;
    c->EnsureExtension().placeClassName = u"Box";
    return c;
}

// A move at the same depth that sets nothing yet.
Command BareMove(uint8_t kind = SwfPlaceCommand::KindPlaceObject2) {
    auto c = std::make_shared<SwfPlaceCommand>();
    c->kind = kind;
    c->depth = 5;
    c->isMove = true;
    return c;
}

const SwfPlaceCommand::Extension& Ext(const SwfPlaceCommand& c) { return c.ExtensionOrDefault(); }

struct MergeCase {
    const char* name;
    std::function<void(SwfPlaceCommand& update)> setUpdate;
    std::function<void(const SwfPlaceCommand& merged)> check;
};

// Each row merges a move into RichPlacement(); the row's update sets one property (or
// none) and the check looks at that property and at what must survive from the base.
const std::vector<MergeCase>& FieldOverrideCases() {
    static const std::vector<MergeCase> cases = {
        {"matrix only keeps every other base property",
         [](SwfPlaceCommand& u) {
             u.hasMatrix = true;
             u.matrix.ty = 40.0f;
         },
         [](const SwfPlaceCommand& m) {
             EXPECT_TRUE(m.hasMatrix);
             EXPECT_EQ(m.matrix, (SwfMatrix{1, 0, 0, 1, 0, 40})) << "the whole matrix comes from the update";
             EXPECT_TRUE(m.hasCharacter);
             EXPECT_EQ(m.characterId, 7);
             EXPECT_TRUE(m.hasName);
             EXPECT_EQ(Ext(m).placeName, u"box");
             EXPECT_TRUE(m.hasRatio);
             EXPECT_EQ(m.ratio, 12);
             ASSERT_EQ(Ext(m).filters.size(), 1u);
             EXPECT_EQ(Ext(m).filters[0]->filterId, SwfFilter::Blur);
             ASSERT_NE(m.colorTransform, nullptr);
             EXPECT_EQ(*m.colorTransform, Tint(0.5f));
             EXPECT_EQ(m.clipDepth, 9u);
             EXPECT_EQ(m.blendMode, 3);
             EXPECT_TRUE(m.cacheAsBitmap);
             EXPECT_FALSE(m.visible);
             EXPECT_EQ(Ext(m).tabIndex, 4u);
             EXPECT_EQ(Ext(m).placeClassName, u"Box");
             EXPECT_EQ((Ext(m).opaqueBackground), (std::array<uint8_t, 4>{1, 2, 3, 4}));
             EXPECT_EQ(Ext(m).allEventFlags, SwfClipEventFlags::Load);
         }},
        {"a new character replaces the base's",
         [](SwfPlaceCommand& u) {
             u.hasCharacter = true;
             u.characterId = 30;
         },
         [](const SwfPlaceCommand& m) {
             EXPECT_TRUE(m.hasCharacter);
             EXPECT_EQ(m.characterId, 30);
             EXPECT_FALSE(m.isMove) << "the move bit is the base's";
             EXPECT_EQ(m.matrix.tx, 100.0f);
         }},
        {"a stored color transform is copied",
         [](SwfPlaceCommand& u) {
             u.hasColorTransform = true;
             u.SetColorTransform(Tint(0.25f));
         },
         [](const SwfPlaceCommand& m) {
             ASSERT_NE(m.colorTransform, nullptr);
             EXPECT_EQ(*m.colorTransform, Tint(0.25f));
         }},
        {"an identity color transform in the update clears the base's",
         [](SwfPlaceCommand& u) { u.hasColorTransform = true; },
         [](const SwfPlaceCommand& m) {
             EXPECT_TRUE(m.hasColorTransform);
             EXPECT_EQ(m.colorTransform, nullptr);
         }},
        {"ratio zero overrides",
         [](SwfPlaceCommand& u) { u.hasRatio = true; },
         [](const SwfPlaceCommand& m) {
             EXPECT_TRUE(m.hasRatio);
             EXPECT_EQ(m.ratio, 0);
         }},
        {"a new name replaces the base's",
         [](SwfPlaceCommand& u) {
             u.hasName = true;
             u.EnsureExtension().placeName = u"lid";
         },
         [](const SwfPlaceCommand& m) { EXPECT_EQ(Ext(m).placeName, u"lid"); }},
        {"clip depth overrides",
         [](SwfPlaceCommand& u) {
             u.hasClipDepth = true;
             u.clipDepth = 20;
         },
         [](const SwfPlaceCommand& m) { EXPECT_EQ(m.clipDepth, 20u); }},
        {"an empty filter list clears the base's filters",
         [](SwfPlaceCommand& u) { u.hasFilterList = true; },
         [](const SwfPlaceCommand& m) {
             EXPECT_TRUE(m.hasFilterList);
             EXPECT_TRUE(Ext(m).filters.empty());
         }},
        {"a filter list replaces the base's as a whole",
         [](SwfPlaceCommand& u) {
             u.hasFilterList = true;
             u.SetFilters({MakeFilter(SwfFilter::Glow), MakeFilter(SwfFilter::Bevel)});
         },
         [](const SwfPlaceCommand& m) {
             ASSERT_EQ(Ext(m).filters.size(), 2u);
             EXPECT_EQ(Ext(m).filters[0]->filterId, SwfFilter::Glow);
             EXPECT_EQ(Ext(m).filters[1]->filterId, SwfFilter::Bevel);
         }},
        {"blend mode zero overrides",
         [](SwfPlaceCommand& u) { u.hasBlendMode = true; },
         [](const SwfPlaceCommand& m) {
             EXPECT_TRUE(m.hasBlendMode);
             EXPECT_EQ(m.blendMode, 0);
         }},
        {"cacheAsBitmap off overrides",
         [](SwfPlaceCommand& u) { u.hasCacheAsBitmap = true; },
         [](const SwfPlaceCommand& m) {
             EXPECT_TRUE(m.hasCacheAsBitmap);
             EXPECT_FALSE(m.cacheAsBitmap);
         }},
        {"visible overrides",
         [](SwfPlaceCommand& u) {
             u.hasVisible = true;
             u.visible = true;
         },
         [](const SwfPlaceCommand& m) {
             EXPECT_TRUE(m.hasVisible);
             EXPECT_TRUE(m.visible);
         }},
        {"clip actions replace the base's together with their event mask",
         [](SwfPlaceCommand& u) {
             u.hasClipActions = true;
             u.SetClipActions({MakeClipAction(SwfClipEventFlags::Unload, 0x22)}, SwfClipEventFlags::Unload);
         },
         [](const SwfPlaceCommand& m) {
             EXPECT_TRUE(m.hasClipActions);
             ASSERT_EQ(Ext(m).clipActions.size(), 1u);
             EXPECT_EQ(Ext(m).clipActions[0]->eventFlags, SwfClipEventFlags::Unload);
             EXPECT_EQ(Ext(m).allEventFlags, SwfClipEventFlags::Unload);
         }},
        {"a tab index overrides",
         [](SwfPlaceCommand& u) {
             u.setsTabIndex = true;
             u.EnsureExtension().tabIndex = 8;
         },
         [](const SwfPlaceCommand& m) { EXPECT_EQ(Ext(m).tabIndex, 8u); }},
        {"an opaque background overrides",
         [](SwfPlaceCommand& u) {
             u.hasBackgroundColor = true;
             u.EnsureExtension().opaqueBackground = {9, 9, 9, 0};
         },
         [](const SwfPlaceCommand& m) {
             EXPECT_TRUE(m.hasBackgroundColor);
             EXPECT_EQ((Ext(m).opaqueBackground), (std::array<uint8_t, 4>{9, 9, 9, 0}));
         }},
        {"a class name overrides",
         [](SwfPlaceCommand& u) {
             u.hasClassName = true;
             u.EnsureExtension().placeClassName = u"Lid";
         },
         [](const SwfPlaceCommand& m) { EXPECT_EQ(Ext(m).placeClassName, u"Lid"); }},
        {"has image comes from either command",
         [](SwfPlaceCommand& u) { u.hasImage = true; },
         [](const SwfPlaceCommand& m) { EXPECT_TRUE(m.hasImage); }},
    };
    return cases;
}

TEST(MergePlaceCommands, EachPropertyTheMoveSetsOverridesTheBaseAndTheRestSurvive) {
    for (const MergeCase& row : FieldOverrideCases()) {
        SCOPED_TRACE(row.name);
        Command base = RichPlacement();
        Command update = BareMove();
        row.setUpdate(*update);
        Command merged = MergePlaceCommands(base, update);
        ASSERT_NE(merged, nullptr);
        EXPECT_NE(merged, base);
        EXPECT_NE(merged, update);
        EXPECT_EQ(merged->depth, 5);
        EXPECT_FALSE(merged->isMove);
        EXPECT_FALSE(merged->isRemove);
        row.check(*merged);
    }
}

TEST(MergePlaceCommands, PropertiesOnlyTheUpdateHasAreAddedToABarePlacement) {
    auto base = std::make_shared<SwfPlaceCommand>();
    base->kind = SwfPlaceCommand::KindPlaceObject2;
    base->depth = 3;
    base->hasCharacter = true;
    base->characterId = 2;
    Command update = RichPlacement();
    update->isMove = true;
    update->depth = 99;  // a move names its depth, but the base's is the one kept

    Command merged = MergePlaceCommands(base, update);
    EXPECT_EQ(merged->depth, 3);
    EXPECT_FALSE(merged->isMove);
    EXPECT_EQ(merged->kind, SwfPlaceCommand::KindPlaceObject3);
    EXPECT_EQ(merged->characterId, 7);
    EXPECT_TRUE(merged->hasMatrix && merged->hasColorTransform && merged->hasRatio && merged->hasName &&
                merged->hasClipDepth && merged->hasFilterList && merged->hasBlendMode && merged->hasCacheAsBitmap &&
                merged->hasVisible && merged->hasClipActions && merged->setsTabIndex && merged->hasBackgroundColor &&
                merged->hasClassName);
    EXPECT_EQ(merged->matrix.tx, 100.0f);
    ASSERT_NE(merged->colorTransform, nullptr);
    EXPECT_NE(merged->colorTransform.get(), update->colorTransform.get()) << "the transform is copied, not shared";
    EXPECT_EQ(*merged->colorTransform, Tint(0.5f));
    EXPECT_EQ(Ext(*merged).placeName, u"box");
    ASSERT_EQ(Ext(*merged).clipActions.size(), 1u);
    EXPECT_EQ(Ext(*merged).clipActions[0], Ext(*update).clipActions[0]);
}

TEST(MergePlaceCommands, KindComesFromTheUpdateUnlessItIsZero) {
    struct Row {
        uint8_t baseKind;
        uint8_t updateKind;
        uint8_t expected;
    };
    const Row rows[] = {
        {SwfPlaceCommand::KindPlaceObject, SwfPlaceCommand::KindPlaceObject3, SwfPlaceCommand::KindPlaceObject3},
        {SwfPlaceCommand::KindPlaceObject3, SwfPlaceCommand::KindPlaceObject2, SwfPlaceCommand::KindPlaceObject2},
        {SwfPlaceCommand::KindPlaceObject3, SwfPlaceCommand::KindOther, SwfPlaceCommand::KindPlaceObject3},
        {SwfPlaceCommand::KindOther, SwfPlaceCommand::KindOther, SwfPlaceCommand::KindOther},
    };
    for (const Row& row : rows) {
        Command base = RichPlacement();
        base->kind = row.baseKind;
        Command merged = MergePlaceCommands(base, BareMove(row.updateKind));
        EXPECT_EQ(merged->kind, row.expected) << int(row.baseKind) << " + " << int(row.updateKind);
    }
}

TEST(MergePlaceCommands, MoveBitIsTheBasesWhicheverWayItIsSet) {
    Command placement = RichPlacement();
    Command move = BareMove();
    EXPECT_FALSE(MergePlaceCommands(placement, move)->isMove) << "a merged placement stays a fresh placement";
    EXPECT_TRUE(MergePlaceCommands(move, placement)->isMove);
    EXPECT_TRUE(MergePlaceCommands(move, BareMove())->isMove);
}

TEST(MergePlaceCommands, SetTabIndexFoldsIntoAPlacementWithoutChangingItsKind) {
    Command placement = RichPlacement();
    auto tab = std::make_shared<SwfPlaceCommand>();  // as the reader builds SetTabIndex
    tab->isMove = true;
    tab->depth = 5;
    tab->setsTabIndex = true;
    tab->EnsureExtension().tabIndex = 17;
    Command merged = MergePlaceCommands(placement, tab);
    EXPECT_EQ(merged->kind, SwfPlaceCommand::KindPlaceObject3);
    EXPECT_TRUE(merged->setsTabIndex);
    EXPECT_EQ(Ext(*merged).tabIndex, 17u);
    EXPECT_EQ(merged->characterId, 7);
}

TEST(MergePlaceCommands, PlaceObject4DataComesFromTheUpdateWhenItHasSome) {
    auto bytes = [](uint8_t v) { return std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{v}); };
    Command base = RichPlacement();
    base->EnsureExtension().placeObject4Data = bytes(1);

    Command withData = BareMove(SwfPlaceCommand::KindPlaceObject4);
    withData->EnsureExtension().placeObject4Data = bytes(2);
    EXPECT_EQ(Ext(*MergePlaceCommands(base, withData)).placeObject4Data, Ext(*withData).placeObject4Data);

    Command without = BareMove(SwfPlaceCommand::KindPlaceObject4);
    EXPECT_EQ(Ext(*MergePlaceCommands(base, without)).placeObject4Data, Ext(*base).placeObject4Data);
}

TEST(MergePlaceCommands, CommandsWithoutExtrasMergeIntoOneWithoutExtras) {
    auto base = std::make_shared<SwfPlaceCommand>();
    base->hasCharacter = true;
    base->characterId = 1;
    Command update = BareMove();
    update->hasName = true;  // flagged but empty: still nothing to hold
    update->hasFilterList = true;
    Command merged = MergePlaceCommands(base, update);
    EXPECT_EQ(merged->extension, nullptr);
    EXPECT_EQ(merged->colorTransform, nullptr);
    EXPECT_TRUE(merged->visible) << "a record's default visibility survives";
    EXPECT_EQ(merged->matrix, SwfMatrix{});
}

TEST(MergePlaceCommands, LeavesBothInputsUnchanged) {
    Command base = RichPlacement();
    Command update = BareMove();
    update->hasName = true;
    update->EnsureExtension().placeName = u"lid";
    update->hasColorTransform = true;
    MergePlaceCommands(base, update);
    EXPECT_EQ(Ext(*base).placeName, u"box");
    ASSERT_NE(base->colorTransform, nullptr);
    EXPECT_EQ(*base->colorTransform, Tint(0.5f));
    EXPECT_EQ(Ext(*update).placeName, u"lid");
    EXPECT_EQ(base->resetCommand, nullptr);
}

TEST(MergePlaceCommands, RefusesAMissingCommand) {
    Command some = RichPlacement();
    EXPECT_THROW(MergePlaceCommands(Command{}, some), ArgumentNullException);
    EXPECT_THROW(MergePlaceCommands(some, Command{}), ArgumentNullException);
}

// ---- reset commands ----

TEST(GetResetCommand, CommandsThatAreNotFreshPlacementsAreTheirOwnReset) {
    EXPECT_EQ(GetResetCommand(nullptr), nullptr);

    Command move = BareMove();
    move->hasMatrix = true;
    Command replace = BareMove();
    replace->hasCharacter = true;
    replace->characterId = 4;
    auto remove = std::make_shared<SwfPlaceCommand>();
    remove->isRemove = true;
    for (const Command& command : {move, replace, remove}) {
        EXPECT_EQ(GetResetCommand(command), command);
        EXPECT_EQ(command->resetCommand, nullptr) << "nothing is cached for them";
    }
}

TEST(GetResetCommand, BarePlacementGetsEveryNeutralPropertyAndNoMoveBit) {
    auto placement = std::make_shared<SwfPlaceCommand>();
    placement->kind = SwfPlaceCommand::KindPlaceObject2;
    placement->depth = 6;
    placement->hasCharacter = true;
    placement->characterId = 11;

    Command reset = GetResetCommand(placement);
    ASSERT_NE(reset, nullptr);
    ASSERT_NE(reset, placement);
    EXPECT_EQ(reset->kind, SwfPlaceCommand::KindPlaceObject2);
    EXPECT_EQ(reset->depth, 6);
    EXPECT_TRUE(reset->hasCharacter);
    EXPECT_EQ(reset->characterId, 11);
    EXPECT_FALSE(reset->isMove);
    EXPECT_TRUE(reset->hasMatrix);
    EXPECT_EQ(reset->matrix, (SwfMatrix{1, 0, 0, 1, 0, 0}));
    EXPECT_TRUE(reset->hasColorTransform);
    EXPECT_EQ(reset->colorTransform, nullptr);
    EXPECT_TRUE(reset->hasRatio);
    EXPECT_EQ(reset->ratio, 0);
    EXPECT_TRUE(reset->hasFilterList);
    EXPECT_TRUE(reset->hasBlendMode);
    EXPECT_EQ(reset->blendMode, 0);
    EXPECT_TRUE(reset->hasCacheAsBitmap);
    EXPECT_FALSE(reset->cacheAsBitmap);
    EXPECT_TRUE(reset->hasBackgroundColor);
    EXPECT_TRUE(reset->hasVisible) << "a rewind must show again what a later frame hid";
    EXPECT_TRUE(reset->visible);
    EXPECT_EQ(reset->extension, nullptr) << "no colour, no filters, no name: nothing to hold";
    EXPECT_FALSE(reset->hasName || reset->hasClipDepth || reset->hasClipActions || reset->setsTabIndex ||
                 reset->hasClassName);
}

TEST(GetResetCommand, KeepsThePlacementsOwnValues) {
    Command placement = RichPlacement();
    Command reset = GetResetCommand(placement);
    EXPECT_FALSE(reset->isMove);
    EXPECT_EQ(reset->characterId, 7);
    EXPECT_EQ(reset->matrix.tx, 100.0f);
    ASSERT_NE(reset->colorTransform, nullptr);
    EXPECT_EQ(*reset->colorTransform, Tint(0.5f));
    EXPECT_EQ(reset->ratio, 12);
    EXPECT_EQ(reset->blendMode, 3);
    EXPECT_TRUE(reset->cacheAsBitmap);
    EXPECT_TRUE(reset->hasVisible);
    EXPECT_FALSE(reset->visible);
    EXPECT_EQ(Ext(*reset).placeName, u"box");
    EXPECT_EQ(Ext(*reset).filters.size(), 1u);
    EXPECT_EQ(Ext(*reset).clipActions.size(), 1u);
    EXPECT_EQ((Ext(*reset).opaqueBackground), (std::array<uint8_t, 4>{1, 2, 3, 4}));
}

TEST(GetResetCommand, IsBuiltOnceAndCachedOnThePlacement) {
    Command placement = RichPlacement();
    Command first = GetResetCommand(placement);
    EXPECT_EQ(placement->resetCommand, first);
    EXPECT_EQ(GetResetCommand(placement), first);
}

}  // namespace
