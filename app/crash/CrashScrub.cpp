#include "app/crash/CrashScrub.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace CrashReporter {
namespace {

// Plain ASCII classes: a byte from 0x80 up belongs to none of them, so UTF-8 text in
// other scripts is never taken for part of a word, a number or an address.
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAlnum(unsigned char c) { return IsDigit(c) || IsLetter(c); }
bool IsHexDigit(unsigned char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsWordByte(unsigned char c) { return IsAlnum(c) || c == '_'; }

unsigned char ByteAt(std::string_view text, size_t i) { return static_cast<unsigned char>(text[i]); }

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

constexpr std::string_view kQuery = "?<query>";
constexpr std::string_view kEmail = "<email>";
constexpr std::string_view kUser = "<user>";
constexpr std::string_view kIp = "<ip>";
constexpr std::string_view kName = "<name>";

// The published list is replaced whole, never edited, so readers on other threads see
// either the old or the new list. Every list stays alive to the very end of the process
// (never destroyed, so lines logged by static destructors are still scrubbed), because
// callers may hold a reference to it.
struct NameLists {
    std::mutex mutex;
    std::vector<std::unique_ptr<const std::vector<std::string>>> all;
};
NameLists& Lists() {
    static NameLists* lists = new NameLists;
    return *lists;
}
const std::vector<std::string>& NoNames() {
    static const std::vector<std::string>* none = new std::vector<std::string>;
    return *none;
}
constinit std::atomic<const std::vector<std::string>*> currentNames{nullptr};  // null: none collected

// Reads one dotted quad at i; returns the position after its fourth group, or 0.
size_t MatchDottedQuad(std::string_view text, size_t i) {
    size_t p = i;
    for (int group = 0; group < 4; ++group) {
        size_t digits = 0;
        // Counting stops at 4: a run that long already fails.
        while (p < text.size() && IsDigit(ByteAt(text, p)) && digits < 4) {
            ++p;
            ++digits;
        }
        if (digits == 0 || digits > 3) return 0;
        if (group < 3) {
            if (p >= text.size() || text[p] != '.') return 0;
            ++p;
        }
    }
    if (p < text.size()) {
        unsigned char next = ByteAt(text, p);
        if (IsWordByte(next)) return 0;
        if (next == '.' && p + 1 < text.size() && IsDigit(ByteAt(text, p + 1))) return 0;
    }
    return p;
}

bool LooksLikeIPv6(std::string_view token) {
    size_t colons = 0;
    size_t run = 0;
    bool hasOther = false;
    bool hasLetter = false;
    bool longRun = false;
    for (char c : token) {
        if (c == ':') {
            ++colons;
            run = 0;
        } else if (c != '.') {
            hasOther = true;
            if (IsLetter(static_cast<unsigned char>(c))) hasLetter = true;
            if (++run > 4) longRun = true;
        }
    }
    bool doubleColon = token.find("::") != std::string_view::npos;
    return hasOther && !longRun && colons >= 2 && (doubleColon || (colons >= 3 && hasLetter));
}

}  // namespace

std::string Scrub(std::string_view text) {
    std::string out = ScrubUrlQueries(text);
    out = ScrubEmails(out);
    out = ScrubUserPaths(out);
    out = ScrubIPv4(out);
    out = ScrubIPv6(out);
    return ScrubNames(out);
}

// The steps below copy into a new text instead of replacing in place, so that a long
// text with many matches stays linear. Each keeps the in-place rules: a search goes on
// after a placeholder, and a placeholder's closing ">" is what scans that look back
// see before the bytes that follow it.

std::string ScrubUrlQueries(std::string_view text) {
    std::string out;
    size_t copied = 0;
    size_t pos = 0;
    while (text.size() >= 4 && pos <= text.size() - 4) {
        size_t h = text.find("http", pos);
        if (h == std::string_view::npos) break;
        // "://" must start at most 5 bytes after "http": "http://" and "https://".
        size_t sep = text.substr(h, 8).find("://");
        if (sep == std::string_view::npos) {
            pos = h + 4;
            continue;
        }
        size_t start = h + sep + 3;
        size_t end = start;
        while (end < text.size()) {
            unsigned char c = ByteAt(text, end);
            if (IsSpace(c) || c == '"' || c == '\'' || c == ')' || c == '>') break;
            ++end;
        }
        size_t q = text.substr(start, end - start).find_first_of("?#");
        if (q != std::string_view::npos) {
            q += start;
            out.append(text, copied, q - copied);
            out += kQuery;
            copied = end;
        }
        pos = end;
    }
    out.append(text, copied);
    return out;
}

std::string ScrubEmails(std::string_view text) {
    std::string out;
    size_t copied = 0;
    size_t search = 0;
    while (search < text.size()) {
        size_t a = text.find('@', search);
        if (a == std::string_view::npos) break;
        // The local part never reaches back into a replaced address.
        size_t s = a;
        while (s > copied) {
            unsigned char c = ByteAt(text, s - 1);
            if (!IsAlnum(c) && c != '.' && c != '_' && c != '%' && c != '+' && c != '-') break;
            --s;
        }
        size_t e = a + 1;
        while (e < text.size()) {
            unsigned char c = ByteAt(text, e);
            if (!IsAlnum(c) && c != '.' && c != '-') break;
            ++e;
        }
        while (e > a + 1 && text[e - 1] == '.') --e;

        bool valid = false;
        if (s < a) {
            std::string_view domain = text.substr(a + 1, e - a - 1);
            size_t dot = domain.rfind('.');
            if (dot != std::string_view::npos) {
                std::string_view top = domain.substr(dot + 1);
                valid = top.size() >= 2;
                for (char c : top) valid = valid && IsLetter(static_cast<unsigned char>(c));
            }
        }
        if (valid) {
            out.append(text, copied, s - copied);
            out += kEmail;
            copied = e;
            search = e;
        } else {
            search = a + 1;
        }
    }
    out.append(text, copied);
    return out;
}

std::string ScrubUserPaths(std::string_view input) {
    static constexpr std::string_view kPatterns[] = {"\\users\\", "/users/", "/home/", "\\home\\"};
    static constexpr std::string_view kKeptFolders[] = {kUser, "public", "default", "shared"};
    std::string text(input);
    for (std::string_view pattern : kPatterns) {
        // Matching is case-insensitive; each pattern works on the previous one's result.
        const std::string lower = AsciiLower(text);
        std::string out;
        size_t copied = 0;
        size_t f = lower.find(pattern);
        while (f != std::string::npos) {
            size_t c = f + pattern.size();
            size_t h = c;
            while (h < lower.size()) {
                char b = lower[h];
                if (b == '\\' || b == '/' || b == '"' || b == '\'' || b == '\n' || b == ':' || b == ';') break;
                ++h;
            }
            std::string_view name = std::string_view(lower).substr(c, h - c);
            bool kept = name.empty();
            for (std::string_view folder : kKeptFolders) kept = kept || name == folder;
            if (!kept) {
                out.append(text, copied, c - copied);
                out += kUser;
                copied = h;
            }
            f = lower.find(pattern, h);
        }
        if (copied == 0) continue;  // nothing replaced
        out.append(text, copied);
        text = std::move(out);
    }
    return text;
}

std::string ScrubIPv4(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (i > 0) {
            unsigned char before = ByteAt(text, i - 1);
            if (IsWordByte(before) || before == '.') {
                out += text[i++];
                continue;
            }
        }
        if (IsDigit(ByteAt(text, i))) {
            size_t end = MatchDottedQuad(text, i);
            if (end != 0) {
                out += kIp;
                i = end;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

std::string ScrubIPv6(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = ByteAt(text, i);
        bool startsToken = IsHexDigit(c) || c == ':';
        if (startsToken && i > 0) {
            unsigned char before = ByteAt(text, i - 1);
            startsToken = !IsWordByte(before) && before != ':';
        }
        if (!startsToken) {
            out += text[i++];
            continue;
        }
        size_t j = i;
        while (j < text.size()) {
            unsigned char b = ByteAt(text, j);
            if (!IsHexDigit(b) && b != ':' && b != '.') break;
            ++j;
        }
        while (j > i && text[j - 1] == '.') --j;
        std::string_view token = text.substr(i, j - i);
        bool glued = j < text.size() && IsWordByte(ByteAt(text, j));
        if (!glued && LooksLikeIPv6(token)) {
            out += kIp;
        } else {
            out += token;
        }
        i = j;
    }
    return out;
}

std::string ScrubNames(std::string_view input) {
    const std::vector<std::string>& names = PrivateNames();
    std::string text(input);
    for (const std::string& name : names) {
        if (name.empty()) continue;  // the list never holds one; an empty needle would never advance
        const std::string lower = AsciiLower(text);
        std::string out;
        size_t copied = 0;
        size_t p = lower.find(name);
        while (p != std::string::npos) {
            size_t after = p + name.size();
            // Right after a replacement the byte before is the placeholder's ">".
            bool whole = (p == 0 || (copied != 0 && p == copied) || !IsWordByte(ByteAt(lower, p - 1))) &&
                         (after >= lower.size() || !IsWordByte(ByteAt(lower, after)));
            if (whole) {
                out.append(text, copied, p - copied);
                out += kName;
                copied = after;
            }
            p = lower.find(name, after);
        }
        if (copied == 0) continue;  // nothing replaced
        out.append(text, copied);
        text = std::move(out);
    }
    return text;
}

namespace {
std::string SystemMachineName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}
std::string (*machineNameSource)() = &SystemMachineName;
}  // namespace

void SetMachineNameSourceForTesting(std::string (*source)()) {
    machineNameSource = source != nullptr ? source : &SystemMachineName;
}

void CollectPrivateNames() {
    static constexpr const char* kVariables[] = {"USERNAME", "USER",     "LOGNAME",
                                                 "COMPUTERNAME", "HOSTNAME", "USERDOMAIN"};
    static constexpr std::string_view kIgnored[] = {"root", "user", "localhost", "android", "web_user"};
    auto names = std::make_unique<std::vector<std::string>>();
    // Linux shells rarely export HOSTNAME, so the machine's own name follows the
    // six variables as a last source of the computer's name.
    std::string hostName = machineNameSource();
    std::vector<const char*> values;
    for (const char* variable : kVariables) values.push_back(std::getenv(variable));
    values.push_back(hostName.empty() ? nullptr : hostName.c_str());
    for (const char* value : values) {
        if (value == nullptr) continue;
        std::string name = Trim(AsciiLower(value));
        if (name.size() < 3) continue;
        bool skip = false;
        for (std::string_view ignored : kIgnored) skip = skip || name == ignored;
        for (const std::string& known : *names) skip = skip || name == known;
        if (!skip) names->push_back(std::move(name));
    }
    NameLists& lists = Lists();
    std::lock_guard<std::mutex> lock(lists.mutex);
    lists.all.push_back(std::move(names));
    currentNames.store(lists.all.back().get(), std::memory_order_release);
}

const std::vector<std::string>& PrivateNames() {
    const std::vector<std::string>* names = currentNames.load(std::memory_order_acquire);
    return names != nullptr ? *names : NoNames();
}

std::string Trim(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(kBlanks);
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace CrashReporter
