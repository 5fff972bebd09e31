#include "storage/StoragePaths.h"

#include <mutex>
#include <vector>

#include "base/core/DefaultHash.h"
#include "base/core/Exception.h"
#include "base/io/File.h"
#include "base/prefs/ProcessServices.h"
#include "base/text/StringUtil.h"
#include "base/text/SwfCaseMapping.h"
#include "base/text/TextUtil.h"
#include "base/text/Utf.h"
#include "base/uri/Uri.h"
#include "player/diagnostics/SwfDiagnostics.h"

namespace {

struct Folders {
    std::mutex mutex;
    std::string storage;
    std::string temp;
    std::string alternativeDocuments;
    bool conformance = false;
};

Folders& ProcessFolders() {
    static Folders folders;
    return folders;
}

std::string StorageFolderText() {
    Folders& folders = ProcessFolders();
    std::lock_guard<std::mutex> hold(folders.mutex);
    return folders.storage;
}

void Warn(SwfDiagnostics* diagnostics, const std::string& message) {
    if (diagnostics) diagnostics->ReportWarning(SwfDiagnostics::Category::Network, message);
}

void Fail(SwfDiagnostics* diagnostics, const std::string& message) {
    if (diagnostics) diagnostics->ReportError(SwfDiagnostics::Category::Network, message);
}

bool IsAllowedNameUnit(char16_t u) {
    return (u >= 0x20 && u <= 0x21) || (u >= 0x23 && u <= 0x29) || (u >= 0x2B && u <= 0x2E) ||
           (u >= 0x30 && u <= 0x39) || u == 0x3B || u == 0x3D || (u >= 0x40 && u <= 0x5B) ||
           (u >= 0x5D && u <= 0x7B) || (u >= 0x7D && u <= 0x7E) || u > 0x9F;
}

bool IsDeviceWord(const std::u16string& name) {
    std::u16string upper;
    for (char16_t unit : name) upper.push_back(SwfCaseMapping::FoldUpper(unit));
    if (upper == u"CON" || upper == u"PRN" || upper == u"AUX" || upper == u"NUL") return true;
    if (upper.size() != 4 || upper[3] < u'0' || upper[3] > u'9') return false;
    const std::u16string_view stem(upper.data(), 3);
    return stem == u"COM" || stem == u"LPT";
}

bool StartsWithIgnoringAsciiCase(const std::string& text, const char* prefix) {
    const std::string lowered = TextUtil::ToLowerAscii(text.substr(0, std::char_traits<char>::length(prefix)));
    return lowered == prefix;
}

// The part of an address before its first '?' or '#', and the rest.
void SplitQuery(const std::string& address, std::string& head, std::string& rest) {
    const size_t cut = address.find_first_of("?#");
    head = cut == std::string::npos ? address : address.substr(0, cut);
    rest = cut == std::string::npos ? std::string() : address.substr(cut);
}

// A name too long for a file system: its first bytes (whole characters only), "-" and
// the hash of all of it.
std::string LimitNameLength(std::string name) {
    if (name.size() <= StoragePaths::MaxSafeNameBytes) return name;
    static constexpr char kHex[] = "0123456789abcdef";
    const uint64_t hash = HashDetail::Fnv1a64(name.data(), name.size());
    size_t cut = StoragePaths::MaxSafeNameBytes - 17;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
    name.push_back('-');
    for (int shift = 60; shift >= 0; shift -= 4) name.push_back(kHex[(hash >> shift) & 15]);
    return name;
}

std::string NormaliseAbsolute(const std::string& path) { return Path::GetFullPath(path); }

}  // namespace

void StoragePaths::SetFolders(const std::string& storageFolder, const std::string& tempFolder,
                              const std::string& alternativeDocumentsFolder) {
    Folders& folders = ProcessFolders();
    std::lock_guard<std::mutex> hold(folders.mutex);
    folders.storage = storageFolder;
    folders.temp = tempFolder;
    folders.alternativeDocuments = alternativeDocumentsFolder;
}

void StoragePaths::SetConformanceRun(bool on) {
    Folders& folders = ProcessFolders();
    std::lock_guard<std::mutex> hold(folders.mutex);
    folders.conformance = on;
}

bool StoragePaths::IsBlank(const std::optional<std::string>& text) {
    return !text || TextUtil::IsBlank(Utf8ToUtf16FromString(*text));
}

std::string StoragePaths::Trimmed(const std::optional<std::string>& text) {
    if (!text) return std::string();
    return Utf16ToUtf8(StringUtil::Trim(Utf8ToUtf16FromString(*text)));
}

std::optional<std::string> StoragePaths::StorageFolder() {
    std::string folder = StorageFolderText();
    if (folder.empty()) return std::nullopt;
    return folder;
}

std::string StoragePaths::DocumentsFolder() {
    static const std::string cached = [] {
        Folders& folders = ProcessFolders();
        std::lock_guard<std::mutex> hold(folders.mutex);
        if (!IsBlank(folders.alternativeDocuments)) return folders.alternativeDocuments;
        return folders.storage;
    }();
    return cached;
}

std::string StoragePaths::MakeSafeName(const std::optional<std::string>& text, const std::string& fallback) {
    const std::u16string source = Utf8ToUtf16FromString(IsBlank(text) ? fallback : Trimmed(text));
    std::u16string name;
    bool lastWasSpace = false;
    for (char16_t unit : source) {
        if (!IsAllowedNameUnit(unit)) continue;
        if (TextUtil::IsWhiteSpace(unit)) {
            if (!name.empty() && !lastWasSpace) {
                name.push_back(u' ');
                lastWasSpace = true;
            }
            continue;
        }
        name.push_back(unit);
        lastWasSpace = false;
    }
    name = StringUtil::Trim(name);
    while (!name.empty() && name.back() == u'.') name.pop_back();
    std::u16string chosen = name;
    if (chosen.empty() || chosen == u"." || chosen == u"..") chosen = Utf8ToUtf16FromString(fallback);
    if (IsDeviceWord(chosen)) chosen.insert(chosen.begin(), u'_');
    return LimitNameLength(Utf16ToUtf8(chosen));
}

bool StoragePaths::ResolveConfiguredPath(const std::string& configured, std::string& output,
                                         SwfDiagnostics* diagnostics) {
    output.clear();
    std::string copy = configured;
    for (char& c : copy) {
        if (c == '\\') c = '/';
    }
    copy = Trimmed(copy);
    if (copy.empty()) copy = DefaultSavePath;

    if (Path::IsRooted(copy)) {
        for (char& c : copy) {
            if (c == '/') c = '\\';
        }
        try {
            output = Path::GetFullPath(copy);
            return true;
        } catch (const Exception& e) {
            Warn(diagnostics, "Configured Vorbelin path '" + configured + "' is invalid: " + e.what());
            return false;
        }
    }

    std::vector<std::string> segments;
    size_t start = 0;
    while (start <= copy.size()) {
        size_t end = copy.find('/', start);
        if (end == std::string::npos) end = copy.size();
        const std::string piece = Trimmed(copy.substr(start, end - start));
        start = end + 1;
        if (piece.empty() || piece == ".") continue;
        if (piece == "..") {
            Warn(diagnostics, "Configured Vorbelin path '" + configured + "' contains a parent traversal and was rejected.");
            return false;
        }
        segments.push_back(piece);
    }
    if (segments.empty()) return false;

    const std::u16string first = Utf8ToUtf16FromString(segments.front());
    std::string base;
    size_t next = 0;
    if (StringUtil::EqualsIgnoreCase(first, u"Document") || StringUtil::EqualsIgnoreCase(first, u"Documents")) {
        base = DocumentsFolder();
        next = 1;
    } else if (StringUtil::EqualsIgnoreCase(first, u"Persistent") ||
               StringUtil::EqualsIgnoreCase(first, u"PersistentData")) {
        base = StorageFolderText();
        next = 1;
    } else {
        base = StorageFolderText();
    }
    std::string result = base;
    for (size_t i = next; i < segments.size(); ++i) result = Path::Combine(result, MakeSafeName(segments[i], "Folder"));
    if (result.empty()) {
        Warn(diagnostics, "Configured Vorbelin path '" + configured +
                              "' could not be resolved: The path is empty. (Parameter 'path')");
        return false;
    }
    try {
        output = NormaliseAbsolute(result);
        return true;
    } catch (const Exception& e) {
        Warn(diagnostics, "Configured Vorbelin path '" + configured + "' could not be resolved: " + e.what());
        return false;
    }
}

std::string StoragePaths::ResolveSaveRoot(const std::optional<std::string>& configured, bool create,
                                          SwfDiagnostics* diagnostics) {
    const std::string text = IsBlank(configured) ? std::string(DefaultSavePath) : Trimmed(configured);
    std::string candidate;
    if (!ResolveConfiguredPath(text, candidate, diagnostics)) candidate = Path::Combine(StorageFolderText(), "Vorbelin");
    if (!create) return candidate;
    std::string error;
    if (EnsureWritableDirectory(candidate, error)) return candidate;
    Fail(diagnostics, "Vorbelin storage directory '" + candidate + "' could not be created: " + error);
    const std::string fallback = Path::Combine(StorageFolderText(), "Vorbelin");
    std::string ignored;
    EnsureWritableDirectory(fallback, ignored);
    return fallback;
}

bool StoragePaths::EnsureWritableDirectory(const std::string& path, std::string& error) {
    error.clear();
    if (IsBlank(path)) {
        error = "path is empty";
        return false;
    }
    std::string text;
    if (!Directory::CreateDirectory(path, text)) {
        error = "IOException: " + text;
        return false;
    }
    const std::string probe = Path::Combine(path, ".vorbelin-write-test");
    const uint8_t zero = 0;
    if (!File::WriteAllBytes(probe, &zero, 1, text)) {
        error = "UnauthorizedAccessException: " + text;
        return false;
    }
    if (!File::Delete(probe, text)) {
        error = "IOException: " + text;
        return false;
    }
    return true;
}

std::string StoragePaths::ValidationSaveRoot() {
    std::string root = Environment::GetEnvironmentVariable("VORBELIN_SAVE_ROOT");
    if (IsBlank(root)) {
        std::string temp;
        {
            Folders& folders = ProcessFolders();
            std::lock_guard<std::mutex> hold(folders.mutex);
            temp = folders.temp;
        }
        root = Path::Combine(temp, "Vorbelin-Validation-Saves");
    }
    std::string ignored;
    EnsureWritableDirectory(root, ignored);
    return root;
}

bool StoragePaths::IsDefaultSavePath(const std::optional<std::string>& configured) {
    if (IsBlank(configured)) return true;
    return StringUtil::EqualsIgnoreCase(Utf8ToUtf16FromString(Trimmed(configured)), u"Document/Vorbelin/Saves");
}

std::string StoragePaths::GameSaveDirectory(const std::optional<std::string>& configuredSavePath,
                                            const std::optional<std::string>& gameName, SwfDiagnostics* diagnostics) {
    bool conformance;
    {
        Folders& folders = ProcessFolders();
        std::lock_guard<std::mutex> hold(folders.mutex);
        conformance = folders.conformance;
    }
    const std::string root = IsDefaultSavePath(configuredSavePath) && conformance
                                 ? ValidationSaveRoot()
                                 : ResolveSaveRoot(configuredSavePath, true, diagnostics);
    const std::string folderName = MakeSafeName(gameName, "Game");
    const std::string result = Path::Combine(root, folderName);
    std::string error;
    if (!EnsureWritableDirectory(result, error)) {
        Fail(diagnostics, "Save directory for '" + folderName + "' could not be created: " + error);
    }
    return result;
}

std::string StoragePaths::GameNameFromSource(const std::optional<std::string>& source, const std::string& fallback) {
    if (IsBlank(source)) return MakeSafeName(fallback, "Game");
    std::string text = Trimmed(source);
    Uri uri;
    if (Uri::TryCreate(Utf8ToUtf16FromString(text), UriKind::Absolute, uri) && uri.IsFile()) {
        text = Utf16ToUtf8(uri.GetLocalPath());
    }
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    while (!text.empty() && text.back() == '/') text.pop_back();
    const size_t slash = text.find_last_of('/');
    if (slash != std::string::npos) text = text.substr(slash + 1);
    const size_t dot = text.find_last_of('.');
    if (dot != std::string::npos) text = text.substr(0, dot);
    return MakeSafeName(text, fallback);
}

std::string StoragePaths::UrlToRelativePath(const std::string& address) {
    std::string rest;
    if (StartsWithIgnoringAsciiCase(address, "http://")) {
        rest = address.substr(7);
    } else if (StartsWithIgnoringAsciiCase(address, "https://")) {
        rest = address.substr(8);
    } else {
        return std::string();
    }
    std::string ignored;
    SplitQuery(rest, rest, ignored);
    const size_t slash = rest.find('/');
    std::string host = slash == std::string::npos ? rest : rest.substr(0, slash);
    const std::string path = slash == std::string::npos ? std::string() : rest.substr(slash);

    const size_t at = host.find_last_of('@');
    if (at != std::string::npos) host = host.substr(at + 1);
    if (host.find(':') != std::string::npos && host.find(']') == std::string::npos) host = host.substr(0, host.find_last_of(':'));
    host = TextUtil::ToLowerAscii(host);
    if (host.empty() || path.empty() || path.back() == '/' || path.back() == '\\') return std::string();

    std::vector<std::string> segments;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        const std::string piece = PercentDecode(path.substr(start, end - start));
        start = end + 1;
        if (piece.empty() || piece == ".") continue;
        if (piece == "..") {
            if (!segments.empty()) segments.pop_back();
            continue;
        }
        segments.push_back(SanitizeUrlSegment(piece));
    }
    if (segments.empty()) return std::string();
    std::string result = SanitizeUrlSegment(host);
    for (const std::string& segment : segments) result += "/" + segment;
    return result;
}

std::string StoragePaths::PercentDecode(const std::string& text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string StoragePaths::SanitizeUrlSegment(const std::string& segment) {
    if (segment.empty() || segment == "." || segment == "..") return "_";
    std::string out = segment;
    for (char& c : out) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' ||
            c == '<' || c == '>' || c == '|') {
            c = '_';
        }
    }
    if (out.back() == '.' || out.back() == ' ') out.back() = '_';
    if (IsReservedDeviceName(out)) out.insert(out.begin(), '_');
    return out;
}

bool StoragePaths::IsReservedDeviceName(const std::string& name) {
    const std::string stem = TextUtil::ToLowerAscii(name.substr(0, name.find('.')));
    if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
    return stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) && stem[3] >= '1' &&
           stem[3] <= '9';
}

std::optional<std::string> StoragePaths::FindLocalGameFile(const std::string& gameFolder, const std::string& address) {
    if (gameFolder.empty()) return std::nullopt;
    const std::string relative = UrlToRelativePath(address);
    if (!relative.empty()) {
        std::string folder = gameFolder;
        while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
        const std::string direct = folder + "/" + relative;
        if (File::Exists(direct)) return direct;
        std::string current = folder;
        size_t start = 0;
        while (start <= relative.size()) {
            size_t end = relative.find('/', start);
            if (end == std::string::npos) end = relative.size();
            const std::string segment = relative.substr(start, end - start);
            start = end + 1;
            const std::vector<std::string> names = Directory::GetEntryNames(current);
            const std::string* match = nullptr;
            for (const std::string& name : names) {
                if (name == segment) {
                    match = &name;
                    break;
                }
            }
            if (match == nullptr) {
                const std::string lowered = TextUtil::ToLowerAscii(segment);
                for (const std::string& name : names) {
                    if (TextUtil::ToLowerAscii(name) == lowered) match = &name;
                }
            }
            if (match == nullptr) return std::nullopt;
            current += "/" + *match;
        }
        if (File::Exists(current)) return current;
        return std::nullopt;
    }
    std::string head;
    std::string rest;
    SplitQuery(address, head, rest);
    if (head.empty() || (head.back() != '/' && head.back() != '\\')) return std::nullopt;
    for (const char* index : {"index.html", "index.htm"}) {
        if (auto found = FindLocalGameFile(gameFolder, head + index + rest)) return found;
    }
    return std::nullopt;
}

bool StoragePaths::IsWebFolderPath(const std::string& text) {
    return text.size() >= 11 && text.compare(0, 11, "webfolder:/") == 0;
}

bool StoragePaths::IsContentUri(const std::string& text) {
    Uri uri;
    if (!Uri::TryCreate(Utf8ToUtf16FromString(text), UriKind::Absolute, uri)) return false;
    std::u16string scheme = uri.GetScheme();
    for (char16_t& unit : scheme) {
        if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit + 32);
    }
    return scheme == u"content" && !uri.GetAuthority().empty();
}

void StoragePaths::RequireContentUri(const std::string& text) {
    if (!IsContentUri(text) || text.size() > 16384) {
        throw ArgumentException("A user-selected Android content URI is required. (Parameter 'value')");
    }
}
