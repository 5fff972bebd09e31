// Privacy scrubbing accepts any bytes: no crash, no out-of-bounds access, no endless
// loop, and a few properties that hold for every input.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/crash/CrashScrub.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

bool Contains(std::string_view text, bool (*test)(unsigned char)) {
    for (char c : text) {
        if (test(static_cast<unsigned char>(c))) return true;
    }
    return false;
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(unsigned char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// No placeholder is more than 8 bytes, and each replaces at least one byte.
bool Bounded(const std::string& out, std::string_view in) { return out.size() <= 8 * in.size() + 8; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Names that overlap each other and the placeholders' neighbours.
    setenv("USER", "alice", 1);
    setenv("HOSTNAME", "alice-pc", 1);
    setenv("USERDOMAIN", "Corp", 1);
    unsetenv("USERNAME");
    unsetenv("LOGNAME");
    unsetenv("COMPUTERNAME");
    CrashReporter::CollectPrivateNames();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    std::string urls = CrashReporter::ScrubUrlQueries(text);
    Check(Bounded(urls, text));
    if (text.find("http") == std::string_view::npos) Check(urls == text);

    std::string emails = CrashReporter::ScrubEmails(urls);
    Check(Bounded(emails, urls));
    if (urls.find('@') == std::string::npos) Check(emails == urls);

    std::string paths = CrashReporter::ScrubUserPaths(emails);
    Check(Bounded(paths, emails));

    std::string ipv4 = CrashReporter::ScrubIPv4(paths);
    Check(ipv4.size() <= paths.size());
    if (!Contains(paths, IsDigit)) Check(ipv4 == paths);

    std::string ipv6 = CrashReporter::ScrubIPv6(ipv4);
    Check(Bounded(ipv6, ipv4));
    if (!Contains(ipv4, IsHexDigit)) Check(ipv6 == ipv4);

    std::string names = CrashReporter::ScrubNames(ipv6);
    Check(Bounded(names, ipv6));

    Check(CrashReporter::Scrub(text) == names);

    std::string trimmed = CrashReporter::Trim(text);
    constexpr std::string_view kBlanks = " \t\r\n";
    if (!trimmed.empty()) {
        Check(kBlanks.find(trimmed.front()) == std::string_view::npos);
        Check(kBlanks.find(trimmed.back()) == std::string_view::npos);
        Check(text.substr(text.find_first_not_of(kBlanks), trimmed.size()) == trimmed);
    } else {
        Check(text.find_first_not_of(kBlanks) == std::string_view::npos);
    }
    return 0;
}
