// SwfRuntime::QueueNetworkRequest: where a movie's request is answered from. In order:
// the game's own files, the VORBELIN_URLMAP address map, dead advertising networks
// (failed without traffic), the game's server scripts (run locally or refused), then
// HTTP: the archive mirror first for games with a site folder, then the site itself, and
// last the web archive's copy of a dead link.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include "base/policy/UrlPolicy.h"
#include "base/text/StringUtil.h"
#include "base/text/TextUtil.h"
#include "base/text/Utf.h"
#include "base/uri/Uri.h"
#include "host/log/Log.h"
#include "player/network/GameFiles.h"
#include "player/network/SwfNetworkRequests.h"
#include "player/network/UrlResolution.h"
#include "player/runtime/SwfRuntime.h"

namespace Core {

namespace {

// Largest server script read for the interpreter.
constexpr int64_t MaxServerScriptBytes = 1048576;

// The archive's mirror of the web's old game files, one folder per host.
constexpr const char* MirrorBase = "https://infinity.flashpointarchive.org/Flashpoint/Legacy/htdocs/";
constexpr const char* ArchiveUserAgent = "Vorbelin/1.8.0 (+https://vorbelin.org; contact@vorbelin.org)";

bool ReadWhole(const std::string& path, int64_t limit, std::vector<uint8_t>& bytes) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > static_cast<uintmax_t>(limit)) return false;
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bytes.resize(static_cast<size_t>(size));
    return size == 0 || file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)).gcount() ==
                            static_cast<std::streamsize>(size);
}

// The first entry of the address map whose source begins the address: its whole target.
std::optional<std::string> MapAddress(const std::u16string& url) {
    const char* value = std::getenv("VORBELIN_URLMAP");
    if (!value || !*value) return std::nullopt;
    const std::string map(value);
    size_t start = 0;
    while (start <= map.size()) {
        size_t end = map.find(';', start);
        if (end == std::string::npos) end = map.size();
        const std::string entry = map.substr(start, end - start);
        start = end + 1;
        const size_t bar = entry.find('|');
        if (bar == std::string::npos || bar == 0) continue;
        const std::u16string source = Utf8ToUtf16FromString(entry.substr(0, bar));
        if (url.compare(0, source.size(), source) == 0 && url.size() >= source.size()) return entry.substr(bar + 1);
    }
    return std::nullopt;
}

std::string PercentEncodeSitePath(const std::string& sitePath) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : sitePath) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '/' || c == '_' || c == '~';
        if (keep) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

bool IsContentHeader(std::u16string_view name) {
    static constexpr std::u16string_view names[] = {
        u"Allow", u"Content-Disposition", u"Content-Encoding", u"Content-Language", u"Content-Length",
        u"Content-Location", u"Content-MD5", u"Content-Range", u"Content-Type", u"Expires", u"Last-Modified",
    };
    for (std::u16string_view known : names) {
        if (StringUtil::EqualsIgnoreCase(name, known)) return true;
    }
    return false;
}

HttpRequest BuildHttpRequest(const std::string& address, bool isPost, const SwfRuntime::Bytes& body,
                             const std::u16string& contentType, const SwfRuntime::HttpHeaders& headers) {
    HttpRequest request;
    request.method = isPost ? "POST" : "GET";
    request.url = address;
    bool contentTypeSet = false;
    if (isPost) {
        request.body = body;
        if (!TextUtil::IsBlank(contentType)) {
            request.headers.emplace_back("Content-Type", Utf16ToUtf8(contentType));
            contentTypeSet = true;
        }
    }
    if (headers) {
        for (const auto& entry : *headers) {
            const std::u16string& name = entry.get<0>();
            const std::vector<std::u16string>& values = entry.get<1>();
            if (!isPost && IsContentHeader(name)) continue;
            if (contentTypeSet && name == u"Content-Type") continue;
            std::u16string joined;
            for (size_t i = 0; i < values.size(); ++i) {
                if (i) joined += u", ";
                joined += values[i];
            }
            request.headers.emplace_back(Utf16ToUtf8(name), Utf16ToUtf8(joined));
        }
    }
    return request;
}

}  // namespace

void SwfRuntime::QueueNetworkRequest(const std::u16string& url, const std::u16string& method, Bytes body,
                                     const std::u16string& contentType, NetworkCompleteCallback onComplete,
                                     NetworkErrorCallback onError, NetworkProgressCallback onProgress,
                                     std::function<bool()> isAbandoned, HttpHeaders headers,
                                     NetworkStatusCallback onStatus) {
    const std::string address = Utf16ToUtf8(url);

    // 1-2. The request's number, generation and callbacks.
    SwfNetworkResultCallbacks callbacks;
    if (onStatus) callbacks.status = std::move(onStatus);
    if (onProgress) {
        callbacks.progress = [onProgress = std::move(onProgress)](uint64_t loaded, uint64_t total) {
            onProgress(static_cast<int64_t>(loaded), static_cast<int64_t>(total));
        };
    }
    if (onComplete) {
        callbacks.done = [onComplete = std::move(onComplete)](const SwfSharedBytes& bytes, const std::u16string& type,
                                                              int64_t length) { onComplete(bytes, type, length); };
    }
    if (onError) callbacks.error = std::move(onError);
    NetworkResultPoster::Wrapper wrap;
    if (isAbandoned) {
        wrap = [isAbandoned = std::move(isAbandoned)](SwfNetworkAction action) -> SwfNetworkAction {
            return [isAbandoned, action = std::move(action)] {
                if (!isAbandoned()) action();
            };
        };
    }
    SwfNetworkRequestContext context = RegisterNetworkRequest(address, std::move(callbacks), 0, std::move(wrap));
    context.exchangeId = context.key;

    // 3-4. The game's own copy, else the address map.
    std::optional<std::string> localPath = FindGameFile(url);
    if (!localPath) localPath = MapAddress(url);

    // 5. Dead advertising networks.
    if (!localPath && UrlPolicy::IsDeadAdNetwork(url)) {
        Log(0, "That ad network is gone, so the game goes on without its ad: " + address);
        SwfNetworkRequestPlan plan;
        plan.route = SwfNetworkRoute::DeadAdNetwork;
        StartNetworkRequest(context, std::move(plan));
        return;
    }

    // 6. What the address is.
    Uri uri;
    const bool isFile = Uri::TryCreate(url, UriKind::Absolute, uri) && uri.IsFile();
    const bool isPost = method == u"POST";
    const std::string& siteFolder = gameFilesRoot;
    const bool hasSite = !siteFolder.empty();
    const std::string uriLocalPath = isFile ? Utf16ToUtf8(uri.GetLocalPath()) : std::string();
    const std::string filePath = isFile && hasSite ? uriLocalPath : std::string();
    // A file the movie may not read counts as missing, so it cannot be told from one.
    const bool fileVisible = isFile && LocalFileExists(uriLocalPath) && IsInsideGameFolders(uriLocalPath);
    auto archivePathOfFile = [&]() -> std::string {
        if (fileVisible) return std::string();
        return ArchivePathForMissingFile(siteFolder, pageUrl, filePath);
    };

    // 7. A server script of the game's site.
    bool scriptInSite = false;
    if (!localPath && hasSite && UrlPolicy::IsServerScriptPath(url)) {
        scriptInSite = !isFile || !SiteRelativePath(siteFolder, filePath).empty() || !archivePathOfFile().empty();
    }
    std::string queryText;
    std::string postText;
    if (scriptInSite) {
        // 8.1 The interpreter's input.
        const std::string cut = address.substr(0, address.find('#'));
        const size_t question = cut.find('?');
        if (question != std::string::npos) queryText = cut.substr(question + 1);
        if (isPost && body) {
            const std::u16string type = StringUtil::Trim(contentType);
            if (type.empty() || type.find(u"x-www-form-urlencoded") != std::u16string::npos) {
                postText.assign(body->begin(), body->end());
            }
        }
        // 8.2 The script's own file.
        std::optional<std::string> scriptFile;
        if (isFile) {
            if (IsInsideGameFolders(filePath)) scriptFile = filePath;
        } else {
            scriptFile = Storage::MapUrlIntoSiteFolder(siteFolder, address);
        }
        std::optional<std::string> page;
        std::vector<uint8_t> source;
        if (scriptFile && ReadWhole(*scriptFile, MaxServerScriptBytes, source) &&
            UrlPolicy::IsServerScriptSource(url, source.data(), source.size()) && serverScriptRunner) {
            page = serverScriptRunner(std::string(source.begin(), source.end()), queryText, postText, isPost);
        }
        if (page) {
            // 8.3
            Log(0, "Answered by Flashpoint's stand-in for the game's server: " + address);
            SwfNetworkRequestPlan plan;
            plan.route = SwfNetworkRoute::MemoryAnswer;
            plan.memoryAnswer = std::make_shared<const std::vector<uint8_t>>(page->begin(), page->end());
            StartNetworkRequest(context, std::move(plan));
            return;
        }
        if (isFile) {
            // 8.4
            Log(0, "The game's server is a script Vorbelin cannot run: " + address);
            SwfNetworkRequestPlan plan;
            plan.route = SwfNetworkRoute::UnrunnableScript;
            StartNetworkRequest(context, std::move(plan));
            return;
        }
    }

    // 9. The archive mirror's copy.
    std::string mirror;
    if (!localPath && hasSite && (method == u"GET" || scriptInSite)) {
        const std::string sitePath = isFile ? archivePathOfFile() : Storage::UrlToSitePath(address);
        if (!sitePath.empty()) mirror = MirrorBase + PercentEncodeSitePath(sitePath);
    }

    // 10. A local file.
    if (!localPath && isFile && mirror.empty()) {
        if (!fileVisible) {
            SwfNetworkRequestPlan plan;
            plan.route = SwfNetworkRoute::Failure;
            plan.failureMessage = Utf8ToUtf16FromString("Could not find file '" + uriLocalPath + "'.");
            StartNetworkRequest(context, std::move(plan));
            return;
        }
        localPath = uriLocalPath;
    }
    if (localPath) {
        SwfNetworkRequestPlan plan;
        plan.route = SwfNetworkRoute::LocalFile;
        plan.localPath = std::move(*localPath);
        StartNetworkRequest(context, std::move(plan));
        return;
    }

    // 11. HTTP: the archive mirror first, then the site, then the web archive for a dead link.
    SwfNetworkRequestPlan plan;
    plan.route = SwfNetworkRoute::Http;
    plan.request = BuildHttpRequest(address, isPost, body, contentType, headers);
    const std::optional<std::string> webArchive =
        isFile ? std::nullopt : UrlPolicy::ArchiveFallbackUrl(url, method);
    if (!mirror.empty() || webArchive) {
        SwfNetworkRescue rescue;
        rescue.request = plan.request;
        rescue.runServerScript = serverScriptRunner;
        if (!mirror.empty()) {
            rescue.reportRequestAddress = true;
            rescue.serverScriptCheck = scriptInSite;
            rescue.scriptRequestText = queryText;
            rescue.scriptFormText = postText;
            rescue.scriptFlag = isPost;
            if (!isFile) {
                rescue.candidates.push_back(
                    SwfFallbackCandidate{address, false, "Not in the Flashpoint Archive, asking the site: "});
            }
        }
        if (webArchive) {
            rescue.candidates.push_back(
                SwfFallbackCandidate{*webArchive, true, "Dead link, asking the Internet Archive: "});
        }
        plan.rescue = std::move(rescue);
    }
    if (!mirror.empty()) {
        HttpRequest toMirror;
        toMirror.method = "GET";
        toMirror.url = mirror;
        toMirror.headers.emplace_back("User-Agent", ArchiveUserAgent);
        plan.request = std::move(toMirror);
        Log(0, "Not in the game's files, asking the Flashpoint Archive: " + mirror);
    }
    StartNetworkRequest(context, std::move(plan));
}

}  // namespace Core
