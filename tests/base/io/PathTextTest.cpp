#include <gtest/gtest.h>

#include "base/io/PathText.h"

namespace {

TEST(TrimTrailingSeparators, RemovesTrailingSlashesAndBackslashesButKeepsOneCharacter) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Game.app/", "Game.app"},
        {"C:\\Games\\\\", "C:\\Games"},
        {"a/\\/\\", "a"},
        {"/", "/"},
        {"\\\\", "\\"},
        {"", ""},
        {"a/b", "a/b"},
        {"/x/", "/x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrimTrailingSeparators(c.in), c.out) << c.in;
    }
}

}  // namespace
