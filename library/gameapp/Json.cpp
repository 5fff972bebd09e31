#include "library/gameapp/Json.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "base/core/Exception.h"

namespace {

constexpr double kTwoTo63 = 9223372036854775808.0;

void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out.push_back(char(code));
    } else if (code < 0x800) {
        out.push_back(char(0xC0 | (code >> 6)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(char(0xE0 | (code >> 12)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (code >> 18)));
        out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    }
}

}  // namespace

const JsonValue* JsonValue::Find(std::string_view key) const {
    if (kind != Object) return nullptr;
    for (size_t i = keys.size(); i-- > 0;)
        if (keys[i] == key) return &items[i];
    return nullptr;
}

std::string JsonValue::GetString(std::string_view key, std::string_view fallback) const {
    const JsonValue* value = Find(key);
    return value && value->kind == String ? value->text : std::string(fallback);
}

int64_t JsonValue::GetInt64(std::string_view key, int64_t fallback) const {
    const JsonValue* value = Find(key);
    if (!value || value->kind != Number) return fallback;
    double number = value->number;
    if (!std::isfinite(number) || number < -kTwoTo63 || number >= kTwoTo63) return fallback;
    return int64_t(number);
}

JsonValue JsonReader::ParseDocument(std::string_view text) {
    JsonReader reader(text);
    JsonValue value;
    reader.SkipWhitespace();
    reader.ParseValue(value, 0);
    reader.SkipWhitespace();
    if (reader.pos_ != text.size()) ThrowInvalidValue();
    return value;
}

void JsonReader::ThrowInvalidValue() { throw ArgumentException("JSON parse error: Invalid value."); }

void JsonReader::SkipWhitespace() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
        ++pos_;
}

bool JsonReader::Take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
        ++pos_;
        return true;
    }
    return false;
}

void JsonReader::Expect(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) ThrowInvalidValue();
    pos_ += word.size();
}

void JsonReader::ParseValue(JsonValue& value, int depth) {
    if (depth > MaxDepth || pos_ >= text_.size()) ThrowInvalidValue();
    char c = text_[pos_];
    if (c == '{') {
        ++pos_;
        value.kind = JsonValue::Object;
        SkipWhitespace();
        if (Take('}')) return;
        do {
            SkipWhitespace();
            std::string key;
            ParseString(key);
            SkipWhitespace();
            if (!Take(':')) ThrowInvalidValue();
            SkipWhitespace();
            value.keys.push_back(std::move(key));
            value.items.emplace_back();
            ParseValue(value.items.back(), depth + 1);
            SkipWhitespace();
        } while (Take(','));
        if (!Take('}')) ThrowInvalidValue();
    } else if (c == '[') {
        ++pos_;
        value.kind = JsonValue::Array;
        SkipWhitespace();
        if (Take(']')) return;
        do {
            SkipWhitespace();
            value.items.emplace_back();
            ParseValue(value.items.back(), depth + 1);
            SkipWhitespace();
        } while (Take(','));
        if (!Take(']')) ThrowInvalidValue();
    } else if (c == '"') {
        value.kind = JsonValue::String;
        ParseString(value.text);
    } else if (c == 't') {
        Expect("true");
        value.kind = JsonValue::Boolean;
        value.boolean = true;
    } else if (c == 'f') {
        Expect("false");
        value.kind = JsonValue::Boolean;
    } else if (c == 'n') {
        Expect("null");
    } else {
        value.kind = JsonValue::Number;
        value.number = ParseNumber();
    }
}

bool JsonReader::TakeDigits() {
    size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    return pos_ > start;
}

double JsonReader::ParseNumber() {
    size_t start = pos_;
    Take('-');
    if (Take('0')) {
    } else if (!TakeDigits()) {
        ThrowInvalidValue();
    }
    if (Take('.') && !TakeDigits()) ThrowInvalidValue();
    if (Take('e') || Take('E')) {
        if (!Take('+')) Take('-');
        if (!TakeDigits()) ThrowInvalidValue();
    }
    double number = 0;
    auto [end, error] = std::from_chars(text_.data() + start, text_.data() + pos_, number);
    if (error == std::errc::result_out_of_range) {
        // Too large gives an infinity, too small a zero, as strtod would.
        size_t exponent = text_.find_first_of("eE", start);
        bool tiny = exponent < pos_ && text_[exponent + 1] == '-';
        bool negative = text_[start] == '-';
        number = tiny ? 0.0 : HUGE_VAL;
        if (negative) number = -number;
    } else if (error != std::errc() || end != text_.data() + pos_) {
        ThrowInvalidValue();
    }
    return number;
}

uint32_t JsonReader::ParseHex4() {
    if (text_.size() - pos_ < 4) ThrowInvalidValue();
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        char c = text_[pos_++];
        value <<= 4;
        if (c >= '0' && c <= '9') value |= uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f') value |= uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') value |= uint32_t(c - 'A' + 10);
        else ThrowInvalidValue();
    }
    return value;
}

void JsonReader::ParseString(std::string& out) {
    if (!Take('"')) ThrowInvalidValue();
    for (;;) {
        if (pos_ >= text_.size()) ThrowInvalidValue();
        char c = text_[pos_++];
        if (c == '"') return;
        if (static_cast<unsigned char>(c) < 0x20) ThrowInvalidValue();
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (pos_ >= text_.size()) ThrowInvalidValue();
        char escape = text_[pos_++];
        switch (escape) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                uint32_t code = ParseHex4();
                if (code >= 0xD800 && code <= 0xDBFF) {
                    // A high surrogate must be followed by its low half.
                    if (!Take('\\') || !Take('u')) ThrowInvalidValue();
                    uint32_t low = ParseHex4();
                    if (low < 0xDC00 || low > 0xDFFF) ThrowInvalidValue();
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    ThrowInvalidValue();
                }
                AppendUtf8(out, code);
                break;
            }
            default: ThrowInvalidValue();
        }
    }
}
