#include <gtest/gtest.h>

#include "swf/display/SwfPlaceCommand.h"

namespace {

SwfColorTransform Tinted() {
    SwfColorTransform t;
    t.redMultiplier = 0.5f;
    t.alphaOffset = 0.25f;
    return t;
}

TEST(SwfPlaceCommand, NewCommandIsVisibleIdentityWithNothingElse) {
    SwfPlaceCommand command;
    EXPECT_EQ(command.depth, 0);
    EXPECT_EQ(command.characterId, 0);
    EXPECT_EQ(command.kind, SwfPlaceCommand::KindOther);
    EXPECT_EQ(command.ratio, 0);
    EXPECT_TRUE(command.visible);
    EXPECT_FALSE(command.isRemove || command.hasCharacter || command.isMove || command.hasMatrix ||
                 command.hasColorTransform || command.hasRatio || command.hasName || command.hasClipDepth);
    EXPECT_FALSE(command.hasClipActions || command.setsTabIndex || command.hasImage || command.hasFilterList ||
                 command.hasBlendMode || command.hasCacheAsBitmap || command.cacheAsBitmap || command.hasVisible);
    EXPECT_FALSE(command.hasBackgroundColor || command.hasClassName);
    EXPECT_EQ(command.matrix, (SwfMatrix{1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(command.colorTransform, nullptr);
    EXPECT_EQ(command.extension, nullptr);
}

TEST(SwfPlaceCommand, EnsureExtensionCreatesOneEmptyPartOnce) {
    SwfPlaceCommand command;
    EXPECT_TRUE(command.ExtensionOrDefault().placeName.empty());
    EXPECT_EQ(command.extension, nullptr) << "reading must not create the extension";

    SwfPlaceCommand::Extension& first = command.EnsureExtension();
    EXPECT_TRUE(first.placeName.empty());
    EXPECT_TRUE(first.placeClassName.empty());
    EXPECT_TRUE(first.clipActions.empty());
    EXPECT_TRUE(first.filters.empty());
    EXPECT_EQ(first.placeObject4Data, nullptr);
    EXPECT_EQ(first.allEventFlags, 0u);
    EXPECT_EQ(first.tabIndex, 0u);
    EXPECT_EQ(first.opaqueBackground, (std::array<uint8_t, 4>{}));
    first.tabIndex = 7;
    EXPECT_EQ(&command.EnsureExtension(), &first);
    EXPECT_EQ(command.ExtensionOrDefault().tabIndex, 7u);
}

TEST(SwfPlaceCommand, IdentityColorTransformIsNeverStored) {
    SwfPlaceCommand command;
    command.SetColorTransform(SwfColorTransform{});
    EXPECT_EQ(command.colorTransform, nullptr);

    command.SetColorTransform(Tinted());
    ASSERT_NE(command.colorTransform, nullptr);
    EXPECT_EQ(*command.colorTransform, Tinted());

    command.SetColorTransform(SwfColorTransform{});
    EXPECT_EQ(command.colorTransform, nullptr) << "an identity transform drops the stored one";
}

TEST(SwfPlaceCommand, EmptyClipActionsAndFiltersCreateNoExtension) {
    SwfPlaceCommand command;
    command.SetClipActions({}, 0);
    command.SetFilters({});
    EXPECT_EQ(command.extension, nullptr);

    command.SetClipActions({}, SwfClipEventFlags::Load);
    ASSERT_NE(command.extension, nullptr) << "non-zero flags alone are kept";
    EXPECT_EQ(command.extension->allEventFlags, SwfClipEventFlags::Load);
}

TEST(SwfPlaceCommand, ClipActionsAndFiltersAreStoredInTheExtension) {
    SwfPlaceCommand command;
    auto record = std::make_shared<SwfClipActionRecord>();
    record->eventFlags = SwfClipEventFlags::EnterFrame;
    command.SetClipActions({record}, SwfClipEventFlags::EnterFrame | SwfClipEventFlags::Load);
    auto filter = std::make_shared<SwfFilter>();
    command.SetFilters({filter});

    ASSERT_NE(command.extension, nullptr);
    ASSERT_EQ(command.extension->clipActions.size(), 1u);
    EXPECT_EQ(command.extension->clipActions[0], record);
    EXPECT_EQ(command.extension->allEventFlags, 3u);
    ASSERT_EQ(command.extension->filters.size(), 1u);
    EXPECT_EQ(command.extension->filters[0], filter);

    // Once the extension exists, empty values overwrite what it held.
    command.SetFilters({});
    command.SetClipActions({}, 0);
    EXPECT_TRUE(command.extension->filters.empty());
    EXPECT_TRUE(command.extension->clipActions.empty());
    EXPECT_EQ(command.extension->allEventFlags, 0u);
}

}  // namespace
