// The regular-expression parser and matcher on arbitrary patterns and subjects: a bad
// pattern may only raise ArgumentException, no search may crash or run past its step
// count, and the shortcuts (start filter, loop give-back) must never change a result.
//
// Input: two bytes of options, one byte of start position, then the pattern and the
// subject as UTF-16 little-endian units, separated by the unit 0xFFFF (the subject is
// empty when there is none).

#include "base/regex/Regex.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/core/Exception.h"

namespace {

bool Same(const DotNet::RegexMatch& a, const DotNet::RegexMatch& b) {
    if (a.Success() != b.Success() || a.Index() != b.Index() || a.Length() != b.Length() || a.Value() != b.Value() ||
        a.GroupCount() != b.GroupCount() || a.GroupListSize() != b.GroupListSize())
        return false;
    for (int32_t number = 0; number < a.GroupListSize() && number < 64; ++number) {
        const DotNet::RegexGroup& x = a.GetGroup(number);
        const DotNet::RegexGroup& y = b.GetGroup(number);
        if (x.success != y.success || x.index != y.index || x.length != y.length || x.value != y.value) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    // Mostly valid option words, so that most inputs reach the matcher.
    uint32_t options = uint32_t(data[0] | data[1] << 8);
    if ((data[1] & 0x80) == 0) options &= 1023;
    if ((options & DotNet::RegexOptions::EcmaScriptMode) && (data[1] & 0x40) == 0)
        options &= DotNet::RegexOptions::EcmaScriptCompatible;
    const uint8_t startByte = data[2];

    std::u16string pattern;
    std::u16string subject;
    std::u16string* target = &pattern;
    for (size_t at = 3; at + 1 < size; at += 2) {
        const char16_t unit = char16_t(data[at] | data[at + 1] << 8);
        if (unit == 0xFFFF && target == &pattern) {
            target = &subject;
            continue;
        }
        target->push_back(unit);
    }

    std::unique_ptr<DotNet::Regex> regex;
    try {
        regex = std::make_unique<DotNet::Regex>(pattern, options);
    } catch (const ArgumentException&) {
        return 0;
    }
    regex->Disassemble();

    DotNet::RegexLimits limits;
    limits.steps = 200000;
    limits.stackEntries = 1 << 20;
    const int32_t start = int32_t(startByte % (subject.size() + 1));
    const auto fast = regex->Match(subject, start, limits);
    regex->SetShortcutsEnabled(false);
    const auto bare = regex->Match(subject, start, limits);
    if (!fast->Abandoned() && !bare->Abandoned() && !Same(*fast, *bare)) std::abort();
    if (fast->Success() && (fast->Index() < 0 || fast->Index() + fast->Length() > int32_t(subject.size())))
        std::abort();
    return 0;
}
