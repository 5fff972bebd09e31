#pragma once
// A small JSON reader for the texts the program reads about itself (a packaged game's
// manifest, an exported player's configuration): the whole JSON grammar, numbers as
// doubles, strings as UTF-8, objects as (key, value) pairs in document order. Every
// failure throws ArgumentException "JSON parse error: Invalid value.".

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct JsonValue {
    enum Kind : uint8_t { Null, Boolean, Number, String, Array, Object };
    Kind kind = Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;   // an array's items, or an object's member values
    std::vector<std::string> keys;  // an object's member keys, parallel to `items`

    // The last member of that key; null when this is not an object or has none.
    const JsonValue* Find(std::string_view key) const;
    // The member's text when it is a string, else `fallback`.
    std::string GetString(std::string_view key, std::string_view fallback = {}) const;
    // The member's number truncated toward zero when it is a finite number in the
    // signed 64-bit range, else `fallback`.
    int64_t GetInt64(std::string_view key, int64_t fallback = 0) const;
};

class JsonReader {
public:
    // Nesting deeper than this is refused, so a hostile text cannot exhaust the stack.
    static constexpr int MaxDepth = 512;

    // One whole document; white space around it is allowed, nothing else after it.
    static JsonValue ParseDocument(std::string_view text);

private:
    explicit JsonReader(std::string_view text) : text_(text) {}

    std::string_view text_;
    size_t pos_ = 0;

    [[noreturn]] static void ThrowInvalidValue();
    void SkipWhitespace();
    bool Take(char c);
    void Expect(std::string_view word);
    bool TakeDigits();
    void ParseValue(JsonValue& value, int depth);
    double ParseNumber();
    uint32_t ParseHex4();
    void ParseString(std::string& out);
};
