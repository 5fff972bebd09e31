#include "storage/GamesFolders.h"

#include "base/core/Exception.h"
#include "base/text/Utf.h"
#include "base/uri/Uri.h"
#include "storage/StoragePaths.h"

namespace {

constexpr const char* WebOnly = "The browser games folder exists only in browser builds.";

// Runs the checks, then answers through the callback with a default result and
// whatever was thrown; the callback is released before the answer returns.
template <class Result>
void Answer(std::function<void(Result, std::exception_ptr)> done, const std::function<void()>& checks) {
    std::exception_ptr failure;
    try {
        checks();
    } catch (...) {
        failure = std::current_exception();
    }
    auto callback = std::move(done);
    if (callback) callback(Result{}, failure);
}

void CheckMaximum(uint32_t maxBytes) {
    if (maxBytes < 1 || maxBytes > WebGamesFolder::MaxReadBytes) throw ArgumentOutOfRangeException("maxBytes");
}

}  // namespace

void WebGamesFolder::Choose(const std::function<void(WebGamesFolderState, std::exception_ptr)>& done) {
    Answer<WebGamesFolderState>(done, [] { throw NotSupportedException(WebOnly); });
}

void WebGamesFolder::Scan(const std::function<void(WebGamesFolderScan, std::exception_ptr)>& done) {
    Answer<WebGamesFolderScan>(done, [] { throw NotSupportedException(WebOnly); });
}

void WebGamesFolder::ReadFile(const std::string& entry, uint32_t maxBytes,
                              const std::function<void(std::vector<uint8_t>, std::exception_ptr)>& done) {
    Answer<std::vector<uint8_t>>(done, [&] {
        if (!StoragePaths::IsWebFolderPath(entry)) {
            throw ArgumentException("A games-folder entry is required. (Parameter 'uri')");
        }
        CheckMaximum(maxBytes);
        throw NotSupportedException(WebOnly);
    });
}

std::string WebGamesFolder::MakeMovieUrl(const std::string& entry) {
    const size_t slash = entry.find('/');
    const std::string text = "file:///" + (slash == std::string::npos ? entry : entry.substr(slash));
    Uri uri;
    if (Uri::TryCreate(Utf8ToUtf16FromString(text), UriKind::Absolute, uri)) return Utf16ToUtf8(uri.GetAbsoluteUri());
    return text;
}

void AndroidGamesFolder::Choose(const std::function<void(AndroidGamesFolderSelection, std::exception_ptr)>& done) {
    Answer<AndroidGamesFolderSelection>(done, [] { throw NotSupportedException("Choose a folder on an Android device."); });
}

AndroidGamesFolderSelection AndroidGamesFolder::GetSelection() {
    AndroidGamesFolderSelection selection;
    selection.Message = "Android folder selection is not available on this platform.";
    return selection;
}

void AndroidGamesFolder::Scan(const std::string& folderUri, const std::shared_ptr<Cancellation>&,
                              const std::function<void(AndroidGamesFolderScan, std::exception_ptr)>& done) {
    Answer<AndroidGamesFolderScan>(done, [&] {
        StoragePaths::RequireContentUri(folderUri);
        throw NotSupportedException("Android document folders are only available on Android.");
    });
}

void AndroidGamesFolder::ReadDocument(const std::string& documentUri, uint32_t maxBytes,
                                      const std::shared_ptr<Cancellation>&,
                                      const std::function<void(std::vector<uint8_t>, std::exception_ptr)>& done) {
    Answer<std::vector<uint8_t>>(done, [&] {
        StoragePaths::RequireContentUri(documentUri);
        CheckMaximum(maxBytes);
        throw NotSupportedException("Android documents are only available on Android.");
    });
}
