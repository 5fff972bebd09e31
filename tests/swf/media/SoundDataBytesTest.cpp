#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "swf/media/SwfSoundRecords.h"

namespace {

TEST(SoundDataBytes, OwnDataIsHandedOutItselfAndAWindowIsCopied) {
    auto body = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7});
    struct Case {
        SwfByteBlock own;
        SwfBodySlice slice;
        std::shared_ptr<const std::vector<uint8_t>> expected;  // null: expect null
        const char* what;
    } cases[] = {
        {nullptr, {body, 2, 4}, std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{2, 3, 4, 5}), "a window"},
        {nullptr, {body, 0, 8}, body, "the whole body"},
        {nullptr, {body, 8, 0}, std::make_shared<const std::vector<uint8_t>>(), "an empty window at the end"},
        {nullptr, {body, 5, 4}, nullptr, "a window past the end"},
        {nullptr, {body, -1, 2}, nullptr, "a negative offset"},
        {nullptr, {body, 1, -2}, nullptr, "a negative length"},
        {nullptr, {nullptr, 0, 0}, nullptr, "no body"},
    };
    for (const Case& c : cases) {
        SwfSoundCharacter sound(1);
        sound.data = c.own;
        sound.dataSlice = c.slice;
        const SwfByteBlock bytes = sound.GetData();
        if (!c.expected) {
            EXPECT_EQ(bytes, nullptr) << c.what;
            continue;
        }
        ASSERT_TRUE(bytes) << c.what;
        EXPECT_EQ(*bytes, *c.expected) << c.what;
        EXPECT_NE(bytes, body) << c.what << ": a copy, never the body itself";
    }

    // Own data, even empty, is the very block (no copy).
    for (auto own : {std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{9, 9}),
                     std::make_shared<const std::vector<uint8_t>>()}) {
        SwfSoundCharacter sound(2);
        sound.data = own;
        EXPECT_EQ(sound.GetData(), own);
    }
}

}  // namespace
