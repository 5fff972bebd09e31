#include <gtest/gtest.h>

#include <string>

#include "base/core/Exception.h"
#include "library/gameapp/Json.h"

namespace {

std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonReader, NestsUpTo512LevelsAndRefusesDeeper) {
    // 513 brackets are depths 0 to 512.
    EXPECT_EQ(JsonReader::ParseDocument(Nested(513)).kind, JsonValue::Array);
    EXPECT_THROW(JsonReader::ParseDocument(Nested(514)), ArgumentException);
}

TEST(JsonReader, MalformedTextsThrowTheOneParseError) {
    const char* texts[] = {"", " ", "{", "{\"a\" 1}", "[1,]", "tru", "01x", "-", "1.", "1e", "\"abc",
                           "\"\\x\"", "\"\\ud800\"", "\"\\udc00\"", "\"a\x01\"", "{} {}", "nul"};
    for (const char* text : texts) {
        try {
            JsonReader::ParseDocument(text);
            ADD_FAILURE() << "parsed: " << text;
        } catch (const ArgumentException& error) {
            EXPECT_STREQ(error.what(), "JSON parse error: Invalid value.") << text;
        }
    }
}

TEST(JsonValue, MembersAreFoundByKindWithTheLastRepeatWinning) {
    JsonValue document = JsonReader::ParseDocument(
        " {\"s\": \"one\", \"s\": \"t\\u00e9\\ud83d\\ude00\", \"n\": -2.9, \"big\": 9223372036854775808,"
        " \"min\": -9223372036854775808, \"str\": \"5\", \"a\": [true, false, null]} ");
    EXPECT_EQ(document.GetString("s"), "t\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(document.GetString("n", "d"), "d");
    EXPECT_EQ(document.GetInt64("n", 7), -2);
    EXPECT_EQ(document.GetInt64("big", 7), 7);
    EXPECT_EQ(document.GetInt64("min", 7), INT64_MIN);
    EXPECT_EQ(document.GetInt64("str", 7), 7);
    EXPECT_EQ(document.GetInt64("absent", 7), 7);
    ASSERT_NE(document.Find("a"), nullptr);
    EXPECT_EQ(document.Find("a")->items.size(), 3u);
    EXPECT_EQ(document.Find("a")->Find("x"), nullptr);
}

}  // namespace
