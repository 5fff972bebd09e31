#include "swf/SwfTags.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(SwfTags, NamesListedCodesAndCallsTheRestUnknown) {
    const struct {
        int32_t code;
        const char* name;
    } cases[] = {
        {0, "End"},
        {1, "ShowFrame"},
        {21, "DefineBitsJpeg2"},
        {41, "ProductInfo"},
        {74, "CsmTextSettings"},
        {86, "SceneAndFrameLabelData"},
        {94, "PlaceObject4"},
        {255, "EmbeddedSwfStorage"},
        {3, "Unknown(3)"},
        {92, "Unknown(92)"},
        {254, "Unknown(254)"},
        {1023, "Unknown(1023)"},
        {5000, "Unknown(5000)"},
        {-1, "Unknown(-1)"},
    };
    for (const auto& c : cases) EXPECT_EQ(SwfTags::TagName(c.code), c.name) << c.code;
}

TEST(SwfTags, ListsSeventyOneDistinctCodesWithDistinctNames) {
    std::set<std::string> names;
    int listed = 0;
    for (int32_t code = 0; code < SwfTags::CodeLimit; ++code) {
        if (const char* name = SwfTags::KnownName(code)) {
            ++listed;
            names.insert(name);
        }
    }
    // End plus the 70 codes of the dispatch table.
    EXPECT_EQ(listed, 71);
    EXPECT_EQ(names.size(), 71u);
}

}  // namespace
