// Any text read as name=value pairs: decoding never reads past the text, never grows it,
// and every pair lands on the target as a string.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "avm1/network/Avm1NetworkBuiltins.h"
#include "avm1/objects/Avm1Object.h"
#include "avm1/values/Avm1Value.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcRoot.h"
#include "fuzz/support/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    // Mostly single bytes (so "%", "+", "=", "&" and hex digits are common), sometimes a
    // whole UTF-16 unit, surrogates included.
    std::u16string text;
    while (!input.Empty()) {
        const uint8_t byte = input.Byte();
        if (byte == 0xFF) {
            text.push_back(static_cast<char16_t>(input.U16()));
        } else {
            text.push_back(static_cast<char16_t>(byte));
        }
    }

    const std::u16string decoded = Avm1NetworkBuiltins::UrlDecode(text);
    if (decoded.size() > text.size()) std::abort();
    if (text.find(u'%') == std::u16string::npos) {
        std::u16string plain = text;
        for (char16_t& unit : plain)
            if (unit == u'+') unit = u' ';
        if (decoded != plain) std::abort();
    }

    {
        GcRoot<Avm1Object> target(GcNew<Avm1Object>());
        Avm1NetworkBuiltins::DecodeUrlVariables(target.Get(), text, nullptr);
        for (const std::u16string& name : target->GetOwnMemberNames(nullptr)) {
            Avm1Value value;
            if (!target->TryGetOwnMember(name, value) || !value.IsString()) std::abort();
        }
    }
    // Everything made for this input goes before the leak check looks.
    GcHeap::Instance().Collect(false);
    return 0;
}
