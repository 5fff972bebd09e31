// SwfRuntime::FindGameFile, GetGameFolder, IsInsideGameFolders and the site-folder paths.

#include "player/network/GameFiles.h"

#include <cstdlib>
#include <fstream>
#include <system_error>
#include <vector>

#include "base/policy/UrlPolicy.h"
#include "base/text/StringUtil.h"
#include "base/text/SwfCaseMapping.h"
#include "base/text/TextUtil.h"
#include "base/text/Utf.h"
#include "base/uri/Uri.h"
#include "host/log/Log.h"
#include "player/network/UrlResolution.h"
#include "player/runtime/SwfRuntime.h"

namespace fs = std::filesystem;

namespace Core {

namespace {

// The vendor's download host for signed framework files, as "://" host "/pub/swz/".
constexpr std::u16string_view FrameworkPrefix = u"://fpdownload.adobe.com/pub/swz/";

bool SiteLogEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("VORBELIN_SITE_LOG");
        return value && *value;
    }();
    return enabled;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

bool ContainsIgnoreAsciiCase(std::u16string_view text, std::u16string_view part) {
    if (part.size() > text.size()) return false;
    for (size_t i = 0; i + part.size() <= text.size(); ++i) {
        if (StringUtil::EqualsIgnoreCase(text.substr(i, part.size()), part)) return true;
    }
    return false;
}

// A decoded path segment or relative path that could name something other than a plain
// name below its folder: separators, NUL, "." or "..", or an escape left after one
// decoding (a second decoding would turn it into one of those).
bool IsHostileDecoded(std::u16string_view decoded, bool allowSlash) {
    for (char16_t c : decoded) {
        if (c == 0 || c == u'\\') return true;
        if (c == u'/' && !allowSlash) return true;
    }
    for (std::u16string_view escape : {u"%2e", u"%2f", u"%5c", u"%00", u"%25"}) {
        if (ContainsIgnoreAsciiCase(decoded, escape)) return true;
    }
    size_t start = 0;
    while (start <= decoded.size()) {
        size_t end = decoded.find(u'/', start);
        if (end == std::u16string_view::npos) end = decoded.size();
        const std::u16string_view segment = decoded.substr(start, end - start);
        if (segment == u"." || segment == u"..") return true;
        start = end + 1;
    }
    return false;
}

std::string StripTrailingSeparators(std::string_view folder) {
    std::string text(folder);
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    return text;
}

bool IsRegularFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool ReadFileLimited(const std::string& path, int64_t limit, std::vector<uint8_t>& bytes) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return false;
    const uintmax_t size = fs::file_size(path, error);
    if (error || size > static_cast<uintmax_t>(limit)) return false;
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bytes.resize(static_cast<size_t>(size));
    if (size == 0) return true;
    return file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)).gcount() ==
           static_cast<std::streamsize>(size);
}

}  // namespace

// ---- paths ----

fs::path ToFileSystemPath(std::u16string_view path) { return fs::path(Utf16ToUtf8(path)); }

std::string FileSystemPathToUtf8(const fs::path& path) { return path.string(); }

bool LocalFileExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

bool IsPathWithin(const std::string& root, const std::string& path) {
    if (root.empty() || path.empty() || path[0] != '/') return false;
    if (path.find('\0') != std::string::npos || root.find('\0') != std::string::npos) return false;
    std::error_code error;
    const fs::path absoluteRoot = fs::absolute(fs::path(root), error);
    if (error) return false;
    const fs::path canonicalRoot = fs::canonical(absoluteRoot, error);
    if (error) return false;
    const fs::path canonicalPath = fs::weakly_canonical(fs::path(path), error);
    if (error) return false;
    std::string rootText = canonicalRoot.string();
    if (rootText.empty() || rootText.back() != '/') rootText += '/';
    const std::string pathText = canonicalPath.string();
    return pathText.size() > rootText.size() && pathText.compare(0, rootText.size(), rootText) == 0;
}

namespace Storage {

std::string UrlToSitePath(std::string_view address) {
    const std::u16string wide = Utf8ToUtf16FromString(address);
    if (!UrlText::StartsWithIgnoreCase(wide, u"http://") && !UrlText::StartsWithIgnoreCase(wide, u"https://")) {
        return std::string();
    }
    Uri uri;
    if (!Uri::TryCreate(wide, UriKind::Absolute, uri)) return std::string();
    const std::u16string& host = uri.GetHost();
    const std::u16string& path = uri.GetAbsolutePath();
    if (host.empty() || host == u"." || host == u".." || host.find(u'%') != std::u16string::npos) return std::string();
    if (path.empty() || path.back() == u'/') return std::string();
    std::u16string site = host;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find(u'/', start);
        if (end == std::u16string::npos) end = path.size();
        const std::u16string segment = Uri::UnescapeDataString(std::u16string_view(path).substr(start, end - start));
        start = end + 1;
        if (segment.empty()) continue;
        if (IsHostileDecoded(segment, false)) return std::string();
        site += u'/';
        site += segment;
    }
    return Utf16ToUtf8(site);
}

std::optional<std::string> MapUrlIntoSiteFolder(std::string_view siteFolder, std::string_view address) {
    if (siteFolder.empty()) return std::nullopt;
    const std::string sitePath = UrlToSitePath(address);
    if (sitePath.empty()) return std::nullopt;
    std::error_code absoluteError;
    const std::string folder = fs::absolute(fs::path(StripTrailingSeparators(siteFolder)), absoluteError).string();
    if (absoluteError) return std::nullopt;
    std::string found;
    const std::string exact = folder + "/" + sitePath;
    if (IsRegularFile(exact)) {
        found = exact;
    } else {
        // One segment at a time, without ASCII case.
        fs::path current(folder);
        size_t start = 0;
        while (start <= sitePath.size()) {
            size_t end = sitePath.find('/', start);
            if (end == std::string::npos) end = sitePath.size();
            const std::string_view segment = std::string_view(sitePath).substr(start, end - start);
            start = end + 1;
            std::error_code error;
            fs::path match;
            if (fs::exists(current / std::string(segment), error)) {
                match = current / std::string(segment);
            } else {
                for (fs::directory_iterator it(current, error), last; !error && it != last; it.increment(error)) {
                    if (EqualsIgnoreAsciiCase(it->path().filename().string(), segment)) {
                        match = it->path();
                        break;
                    }
                }
            }
            if (match.empty()) return std::nullopt;
            current = match;
        }
        if (!IsRegularFile(current)) return std::nullopt;
        found = current.string();
    }
    if (!IsPathWithin(folder, found)) return std::nullopt;
    return found;
}

}  // namespace Storage

bool IsServerScriptFile(const std::string& path) {
    const std::u16string widePath = Utf8ToUtf16FromString(path);
    if (!UrlPolicy::IsServerScriptPath(widePath)) return false;
    std::vector<uint8_t> bytes;
    if (!ReadFileLimited(path, MaxServerScriptProbeBytes, bytes)) return false;
    return UrlPolicy::IsServerScriptSource(widePath, bytes.data(), bytes.size());
}

std::string SiteRelativePath(std::string_view folder, std::string_view path) {
    std::string root = StripTrailingSeparators(folder);
    std::string full(path);
    for (char& c : root) {
        if (c == '\\') c = '/';
    }
    for (char& c : full) {
        if (c == '\\') c = '/';
    }
    root += '/';
    if (root.size() <= 1 || full.size() <= root.size()) return std::string();
    const std::u16string rootWide = Utf8ToUtf16FromString(root);
    const std::u16string fullWide = Utf8ToUtf16FromString(full);
    if (fullWide.size() <= rootWide.size() || !UrlText::StartsWithIgnoreCase(fullWide, rootWide)) return std::string();
    const std::u16string rel = fullWide.substr(rootWide.size());
    if ((u"/" + rel + u"/").find(u"/../") != std::u16string::npos) return std::string();
    return Utf16ToUtf8(rel);
}

std::string ArchivePathForMissingFile(std::string_view siteFolder, const std::u16string& homeUrl, std::string_view path) {
    if (siteFolder.empty() || path.empty()) return std::string();
    std::string rel = SiteRelativePath(siteFolder, path);
    if (!rel.empty()) return rel;
    const std::string home = Storage::UrlToSitePath(Utf16ToUtf8(StringUtil::Trim(homeUrl)));
    const size_t slash = home.find('/');
    if (home.empty() || slash == std::string::npos) return std::string();
    const std::string host = home.substr(0, slash);
    std::string tail(path);
    for (char& c : tail) {
        if (c == '\\') c = '/';
    }
    // The root: a drive and the leading separators.
    size_t first = 0;
    if (tail.size() >= 2 && tail[1] == ':' && ((tail[0] >= 'a' && tail[0] <= 'z') || (tail[0] >= 'A' && tail[0] <= 'Z'))) {
        first = 2;
    }
    while (first < tail.size() && tail[first] == '/') ++first;
    tail.erase(0, first);
    if (("/" + tail + "/").find("/../") != std::string::npos) return std::string();
    return host + "/" + tail;
}

std::string ArchivePathForLocalFile(std::string_view siteFolder, const std::u16string& homeUrl, std::string_view path) {
    if (siteFolder.empty() || path.empty() || LocalFileExists(fs::path(std::string(path)))) return std::string();
    return ArchivePathForMissingFile(siteFolder, homeUrl, path);
}

// ---- the runtime's game files ----

std::optional<std::string> SwfRuntime::GetGameFolder() const {
    if (movieUrl.empty()) return std::nullopt;
    std::string local;
    Uri uri;
    if (Uri::TryCreate(movieUrl, UriKind::Absolute, uri)) {
        if (!uri.IsFile() || uri.IsUnc()) return std::nullopt;
        local = Utf16ToUtf8(uri.GetLocalPath());
    } else if (IsRegularFile(ToFileSystemPath(movieUrl))) {
        local = Utf16ToUtf8(movieUrl);
    } else {
        return std::nullopt;
    }
    std::error_code error;
    const fs::path absolute = fs::absolute(fs::path(local), error);
    if (error) return std::nullopt;
    std::string parent = FileSystemPathToUtf8(absolute.lexically_normal().parent_path());
    while (!parent.empty() && parent.back() == '/') parent.pop_back();
    if (parent.empty()) return std::nullopt;
    return parent + "/";
}

bool SwfRuntime::IsInsideGameFolders(const std::string& path) const {
    if (!gameFilesRoot.empty() && IsPathWithin(StripTrailingSeparators(gameFilesRoot), path)) return true;
    const std::optional<std::string> gameFolder = GetGameFolder();
    return gameFolder && IsPathWithin(*gameFolder, path);
}

std::optional<std::string> SwfRuntime::FindGameFile(const std::u16string& url) const {
    const std::string& siteFolder = gameFilesRoot;
    // 1. The site folder.
    if (!siteFolder.empty() && !url.empty()) {
        std::optional<std::string> candidate = Storage::MapUrlIntoSiteFolder(siteFolder, Utf16ToUtf8(url));
        Uri uri;
        if (!candidate && Uri::TryCreate(url, UriKind::Absolute, uri) && uri.IsFile()) {
            const std::string local = Utf16ToUtf8(uri.GetLocalPath());
            if (SiteRelativePath(siteFolder, local).empty()) {
                // A file the movie may not read counts as missing, so it cannot be told from one.
                const bool visible = LocalFileExists(local) && IsInsideGameFolders(local);
                const std::string archivePath = visible ? std::string() : ArchivePathForMissingFile(siteFolder, pageUrl, local);
                if (!archivePath.empty()) candidate = Storage::MapUrlIntoSiteFolder(siteFolder, "http://" + archivePath);
            }
        }
        const bool script = candidate && IsServerScriptFile(*candidate);
        if (SiteLogEnabled() && UrlText::StartsWithIgnoreCase(url, u"http")) {
            const std::string address = Utf16ToUtf8(url);
            Log(0, "[Vorbelin site] " + address +
                       (script ? std::string(" -> a server script, left to the web")
                               : candidate ? " -> " + *candidate : std::string(" -> not in the site folder")));
        }
        if (script) return std::nullopt;
        if (candidate) return candidate;
    }

    // 2. A signed framework file, from beside the game.
    const size_t scheme = url.find(u"://");
    if (scheme != std::u16string::npos && scheme <= 5 && url.size() - scheme >= FrameworkPrefix.size() &&
        StringUtil::EqualsIgnoreCase(std::u16string_view(url).substr(scheme, FrameworkPrefix.size()), FrameworkPrefix)) {
        const std::u16string_view cut = UrlText::CutQueryAndFragment(url);
        const std::u16string name(cut.substr(cut.rfind(u'/') + 1));
        if (name.size() >= 5 && StringUtil::EqualsIgnoreCase(std::u16string_view(name).substr(name.size() - 4), u".swz") &&
            name.find(u'\\') == std::u16string::npos && name.find(u"..") == std::u16string::npos &&
            name.find(u'\0') == std::u16string::npos) {
            std::u16string base = StringUtil::Trim(TextUtil::IsBlank(pageUrl) ? movieUrl : pageUrl);
            base = std::u16string(UrlText::CutQueryAndFragment(base));
            const size_t lastSlash = base.rfind(u'/');
            if (!siteFolder.empty() && lastSlash != std::u16string::npos && UrlText::StartsWithIgnoreCase(base, u"http")) {
                const std::optional<std::string> beside =
                    Storage::MapUrlIntoSiteFolder(siteFolder, Utf16ToUtf8(base.substr(0, lastSlash + 1) + name));
                if (beside) return beside;
            }
            const std::optional<std::string> gameFolder = GetGameFolder();
            if (gameFolder) {
                const std::string path = *gameFolder + Utf16ToUtf8(name);
                if (IsRegularFile(path) && IsPathWithin(*gameFolder, path)) return path;
            }
        }
    }

    // 3. A file of the home site, from the game folder.
    if (!TextUtil::IsBlank(pageUrl) && !url.empty()) {
        const std::u16string base(UrlText::CutQueryAndFragment(StringUtil::Trim(pageUrl)));
        const size_t lastSlash = base.rfind(u'/');
        if (base.empty() || lastSlash == std::u16string::npos) return std::nullopt;
        const std::u16string prefix = base.substr(0, lastSlash + 1);
        if (!UrlText::StartsWithIgnoreCase(url, prefix)) return std::nullopt;
        const std::u16string rest(UrlText::CutQueryAndFragment(std::u16string_view(url).substr(prefix.size())));
        const std::optional<std::string> gameFolder = GetGameFolder();
        if (rest.empty() || !gameFolder) return std::nullopt;
        const std::u16string decoded = Uri::UnescapeDataString(rest);
        if (decoded[0] == u'/' || IsHostileDecoded(decoded, true)) return std::nullopt;
        try {
            const fs::path joined = fs::absolute(fs::path(*gameFolder) / fs::path(Utf16ToUtf8(decoded))).lexically_normal();
            const std::string path = FileSystemPathToUtf8(joined);
            if (path.compare(0, gameFolder->size(), *gameFolder) != 0) return std::nullopt;
            if (!IsRegularFile(joined) || !IsPathWithin(*gameFolder, path) || IsServerScriptFile(path)) {
                return std::nullopt;
            }
            return path;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace Core
