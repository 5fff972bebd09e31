#include "avm1/network/Avm1NetworkBuiltins.h"

#include <cstdint>
#include <mutex>
#include <vector>

#include "avm1/objects/Avm1Object.h"
#include "avm1/values/Avm1Value.h"
#include "base/core/Dictionary.h"
#include "base/gc/GcString.h"
#include "base/text/Utf.h"

namespace {

int HexValue(char16_t unit) {
    if (unit >= u'0' && unit <= u'9') return unit - u'0';
    if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
    return -1;
}

// Length of the valid UTF-8 sequence that starts at bytes[at], or 0 when none does
// (overlong forms, surrogates and values above U+10FFFF are not valid).
struct LocalConnectionRegistry {
    std::mutex lock;
    Dictionary<std::u16string, Avm1Context*> owners;
};

LocalConnectionRegistry& Registry() {
    static LocalConnectionRegistry registry;
    return registry;
}

size_t ValidSequenceLength(const std::vector<uint8_t>& bytes, size_t at, uint32_t& codePoint) {
    const uint8_t lead = bytes[at];
    size_t length;
    uint32_t minimum;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (bytes.size() - at < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        const uint8_t next = bytes[at + i];
        if ((next & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::u16string Avm1NetworkBuiltins::UrlDecode(const std::u16string& text) {
    std::u16string out;
    out.reserve(text.size());
    std::vector<uint8_t> run;
    size_t i = 0;
    while (i < text.size()) {
        const char16_t unit = text[i];
        if (unit != u'%') {
            out.push_back(unit == u'+' ? u' ' : unit);
            ++i;
            continue;
        }
        // A run of consecutive escapes, decoded together so multi-byte characters survive.
        run.clear();
        while (i + 2 < text.size() && text[i] == u'%' && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            run.push_back(static_cast<uint8_t>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 3;
        }
        if (run.empty()) {
            out.push_back(u'%');
            ++i;
            continue;
        }
        size_t at = 0;
        while (at < run.size()) {
            uint32_t codePoint = 0;
            const size_t length = ValidSequenceLength(run, at, codePoint);
            if (length == 0) {
                // Kept as written: the escape's own three units.
                static constexpr char16_t Digits[] = u"0123456789ABCDEF";
                out.push_back(u'%');
                out.push_back(Digits[run[at] >> 4]);
                out.push_back(Digits[run[at] & 0x0F]);
                ++at;
                continue;
            }
            AppendCodePointUtf16(out, codePoint);
            at += length;
        }
    }
    return out;
}

void Avm1NetworkBuiltins::DecodeUrlVariables(Avm1Object* target, const std::u16string& text, Avm1Context* context) {
    if (!target || text.empty()) return;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(u'&', start);
        if (end == std::u16string::npos) end = text.size();
        if (end > start) {
            const std::u16string part = text.substr(start, end - start);
            const size_t equals = part.find(u'=');
            if (equals != 0) {
                const std::u16string name = UrlDecode(part.substr(0, equals));
                std::u16string value = equals == std::u16string::npos ? std::u16string() : UrlDecode(part.substr(equals + 1));
                target->SetMember(name, Avm1Value::FromString(std::move(value)), context);
            }
        }
        start = end + 1;
    }
}

bool Avm1NetworkBuiltins::RegisterLocalConnection(Avm1Context* context, const std::u16string& name) {
    if (!context || name.empty()) return false;
    LocalConnectionRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.lock);
    return registry.owners.TryInsert(name, context, InsertionBehavior::KeepExisting);
}

bool Avm1NetworkBuiltins::IsLocalConnectionRegistered(const std::u16string& name) {
    LocalConnectionRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.lock);
    return registry.owners.ContainsKey(name);
}

void Avm1NetworkBuiltins::CloseLocalConnectionsOf(Avm1Context* context) {
    LocalConnectionRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.lock);
    std::vector<std::u16string> names;
    for (const auto& [name, owner] : registry.owners)
        if (owner == context) names.push_back(name);
    for (const std::u16string& name : names) registry.owners.Remove(name);
}
