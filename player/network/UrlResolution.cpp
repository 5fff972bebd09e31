// SwfRuntime::ResolveUrl, MovieIdOf, MovieUrlOf and the application folder addresses.

#include "player/network/UrlResolution.h"

#include <filesystem>
#include <mutex>

#include "base/text/StringUtil.h"
#include "base/text/TextUtil.h"
#include "base/text/Utf.h"
#include "base/uri/Uri.h"
#include "display/object/DisplayObject.h"
#include "player/runtime/SwfRuntime.h"
#include "player/services/SwfMovieContext.h"

namespace Core {

namespace {

// Shared by every runtime of the process, workers included.
struct ApplicationFolders {
    std::mutex lock;
    std::u16string folder;
    std::u16string storage;
};

ApplicationFolders& AppFolders() {
    static ApplicationFolders folders;
    return folders;
}

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool TryParseBase(const std::u16string& base, Uri& out) {
    if (TextUtil::IsBlank(base)) return false;
    return Uri::TryCreate(StringUtil::Trim(base), UriKind::Absolute, out);
}

}  // namespace

// ---- text helpers ----

namespace UrlText {

bool StartsWithIgnoreCase(std::u16string_view text, std::u16string_view prefix) noexcept {
    return text.size() >= prefix.size() && StringUtil::EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

std::u16string_view CutQueryAndFragment(std::u16string_view text) noexcept {
    return text.substr(0, text.find_first_of(u"?#"));
}

}  // namespace UrlText

// ---- canonical text and application addresses ----

std::u16string CanonicalUriText(const Uri& uri) {
    UriBuilder builder(uri);
    builder.fragment.clear();
    if (uri.IsFile() && StringUtil::EqualsIgnoreCase(uri.GetHost(), u"localhost")) builder.host.clear();
    try {
        return builder.GetUri().GetAbsoluteUri();
    } catch (const UriFormatException&) {
        // Parts that do not print back into an address (a host the builder cannot write).
        return uri.GetAbsoluteUri();
    }
}

bool MapAppUrl(std::u16string_view address, std::u16string& mapped) {
    if (address.size() < 4 || (address[0] != u'a' && address[0] != u'A')) return false;
    ApplicationFolders& folders = AppFolders();
    std::lock_guard<std::mutex> hold(folders.lock);
    size_t prefix = 0;
    const std::u16string* base = nullptr;
    if (UrlText::StartsWithIgnoreCase(address, u"app-storage:")) {
        prefix = 12;
        base = &folders.storage;
    } else if (UrlText::StartsWithIgnoreCase(address, u"app:")) {
        prefix = 4;
        base = &folders.folder;
    } else {
        return false;
    }
    if (base->empty()) return false;
    while (prefix < address.size() && address[prefix] == u'/') ++prefix;
    mapped = *base + std::u16string(address.substr(prefix));
    return true;
}

void SetApplicationFolders(std::u16string folder, std::u16string storage) {
    ApplicationFolders& folders = AppFolders();
    std::lock_guard<std::mutex> hold(folders.lock);
    folders.folder = std::move(folder);
    folders.storage = std::move(storage);
}

// ---- resolution ----

std::u16string SwfRuntime::ResolveUrl(const std::u16string& base, const std::u16string& address) {
    if (TextUtil::IsBlank(address)) return std::u16string();
    const std::u16string trimmed = StringUtil::Trim(address);
    std::u16string t = trimmed;
    for (char16_t& c : t) {
        if (c == u'\\') c = u'/';
    }
    std::u16string mapped;
    if (MapAppUrl(t, mapped)) t = std::move(mapped);

    // Protocol-relative: the base's scheme when it is https, else http.
    if (t.size() >= 3 && t[0] == u'/' && t[1] == u'/' && t[2] != u'/' && trimmed.compare(0, 2, u"//") == 0) {
        const size_t hostEnd = t.find_first_of(u"/?#", 2);
        const std::u16string host = t.substr(2, hostEnd == std::u16string::npos ? std::u16string::npos : hostEnd - 2);
        std::u16string scheme = u"http";
        bool sameFileHost = false;
        Uri baseUri;
        if (TryParseBase(base, baseUri)) {
            if (baseUri.GetScheme() == u"https") scheme = u"https";
            sameFileHost = baseUri.IsFile() && !baseUri.GetHost().empty() &&
                           StringUtil::EqualsIgnoreCase(baseUri.GetHost(), host);
        }
        Uri uri;
        if (!sameFileHost && Uri::TryCreate(scheme + u":" + t, UriKind::Absolute, uri)) return CanonicalUriText(uri);
    }

    Uri uri;
    if (Uri::TryCreate(t, UriKind::Absolute, uri)) return CanonicalUriText(uri);

    Uri baseUri;
    if (TryParseBase(base, baseUri) && Uri::TryCreate(baseUri, t, uri)) return CanonicalUriText(uri);

    // A local path written as such.
    if ((!address.empty() && (address[0] == u'\\' || address[0] == u'/')) ||
        (address.size() >= 2 && address[1] == u':' && IsAsciiLetter(address[0]))) {
        std::u16string path;
        try {
            std::filesystem::path local(Utf16ToUtf8(t));
            local = std::filesystem::absolute(local).lexically_normal();
            path = Utf8ToUtf16FromString(local.generic_string());
        } catch (const std::exception&) {
            path.clear();
        }
        if (!path.empty()) {
            if (path[0] != u'/') path.insert(path.begin(), u'/');
            if (Uri::TryCreate(u"file://" + path, UriKind::Absolute, uri)) return uri.GetAbsoluteUri();
        }
        return t;
    }

    Uri relativeBase;
    if (Uri::TryCreate(RelativeBaseUrl, UriKind::Absolute, relativeBase) && Uri::TryCreate(relativeBase, t, uri)) {
        std::u16string text = uri.GetAbsolutePath() + uri.GetQuery();
        size_t first = 0;
        while (first < text.size() && text[first] == u'/') ++first;
        text.erase(0, first);
        return text.empty() ? t : text;
    }
    return t;
}

int32_t SwfRuntime::MovieIdOf(const DisplayObject* object) const {
    if (!object) return -1;
    return object->movieId;
}

std::u16string SwfRuntime::MovieUrlOf(const DisplayObject* object) const {
    const int32_t id = MovieIdOf(object);
    if (id >= 0) {
        const SwfMovieContext* context = FindMovieContext(id);
        if (context && !context->url.empty()) return context->url;
    }
    return movieUrl;
}

}  // namespace Core
