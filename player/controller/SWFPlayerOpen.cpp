// Opening movie files, the start-up choice made from the command line once the opening
// sequence has ended, and the pending tasks polled every frame.

#include <cctype>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "base/core/Exception.h"
#include "base/text/Utf.h"
#include "base/uri/Uri.h"
#include "host/Host.h"
#include "host/files/HostFiles.h"
#include "host/log/Log.h"
#include "player/controller/SWFPlayer.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/exe/SwfExecutable.h"

namespace {

bool EqualsIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool EndsWithIgnoringAsciiCase(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && EqualsIgnoringAsciiCase(text.substr(text.size() - suffix.size()), suffix);
}

std::string FileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// A path as an absolute path; relative paths are taken from the working folder.
std::string AbsolutePathOf(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    if (error) throw IOException(error.message());
    return absolute.string();
}

bool IsExistingFile(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(std::filesystem::path(path), error) && !error;
}

// The file address of an absolute local path. The address parser reads rooted paths as
// site-relative, so the scheme is written out; the three characters that would end the
// path part of an address are escaped first.
std::string FileAddressOf(const std::string& fullPath) {
    std::string escaped;
    escaped.reserve(fullPath.size() + 8);
    for (char c : fullPath) {
        if (c == '%') escaped += "%25";
        else if (c == '#') escaped += "%23";
        else if (c == '?') escaped += "%3F";
        else escaped += c;
    }
    std::string text = fullPath.empty() || fullPath[0] != '/' ? escaped : "file://" + escaped;
    Uri address;
    if (!Uri::TryCreate(Utf8ToUtf16FromString(text), UriKind::Absolute, address))
        throw ArgumentException("Invalid URI: The format of the URI could not be determined.");
    return Utf16ToUtf8(address.GetAbsoluteUri());
}

}  // namespace

std::optional<std::string> SWFPlayer::FindOption(const std::vector<std::string>& args, const std::string& option) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (!EqualsIgnoringAsciiCase(args[i], option)) continue;
        if (i + 1 < args.size()) return args[i + 1];
        return std::nullopt;
    }
    return std::nullopt;
}

// ---- opening a file ----

void SWFPlayer::OpenMovieFile(const std::string& path, const std::optional<std::string>& saveIdValue) {
    // 1. and 2. Desktop-application packages need the package layer, which this build
    // does not have: such a package is reported as one that could not be unpacked.
    if (EndsWithIgnoringAsciiCase(path, ".air") && IsExistingFile(path)) {
        const std::string error = "That AIR game could not be unpacked.";
        LogWarning("%s", ("[Vorbelin AIR] " + path + ": " + error).c_str());
        if (diagnostics) diagnostics->ReportError(SwfDiagnostics::Category::Parser, error);
        return;
    }
    // 3. and 4.
    const std::string swfPath = SwfExecutable::ResolveMovieFile(path);
    if (!IsExistingFile(swfPath)) {
        if (diagnostics) diagnostics->ReportError(SwfDiagnostics::Category::Parser, "SWF file not found: " + path);
        return;
    }
    // 5. and 6.
    std::string fullPath;
    try {
        fullPath = AbsolutePathOf(swfPath);
    } catch (const std::exception& failure) {
        if (diagnostics) {
            diagnostics->ReportError(SwfDiagnostics::Category::Parser,
                                     "Could not read '" + swfPath + "': " + failure.what());
        }
        return;
    }
    airAppFolder.clear();
    airDescriptorText.clear();
    // 7. and 8.
    int64_t stopwatch = StartLoadTimer();
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    const bool read = host ? host->ReadFile(fullPath, *bytes) : Platform::Files::ReadFile(fullPath, *bytes);
    if (read) {
        // 9.
        if (SwfExecutable::ExtractSwf(*bytes)) {
            LogInfo("%s", ("Opened the movie inside the Flash projector " + FileNameOf(fullPath) + " (" +
                           std::to_string(bytes->size()) + " bytes).")
                              .c_str());
        }
    }
    LogLoadPhase(stopwatch, "read file");
    // The native code generator sets itself up on first use in this build.
    LogLoadPhase(stopwatch, "native JIT");
    if (!read) {
        // 10.
        if (diagnostics) {
            diagnostics->ReportError(SwfDiagnostics::Category::Parser,
                                     "Could not read '" + swfPath + "': Could not read the file '" + fullPath + "'.");
        }
        return;
    }
    LoadUrl(std::move(bytes), fullPath, saveIdValue);
}

void SWFPlayer::LoadUrl(Bytes bytes, const std::string& path, const std::optional<std::string>& saveIdValue) {
    auto report = [&](const std::exception& failure) {
        if (diagnostics) {
            diagnostics->ReportError(SwfDiagnostics::Category::Parser,
                                     "Could not read '" + path + "': " + failure.what());
        }
    };
    std::string fullPath;
    std::string url;
    // 1. to 3. and 5.
    try {
        fullPath = AbsolutePathOf(path);
        moviePath = fullPath;
        url = FileAddressOf(fullPath);
    } catch (const IOException& failure) {
        report(failure);
        return;
    } catch (const ArgumentException& failure) {
        report(failure);
        return;
    } catch (const NotSupportedException& failure) {
        report(failure);
        return;
    }
    // 4.
    LoadBytesInternal(std::move(bytes), FileNameOf(fullPath), url, saveIdValue, true, false);
}

// ---- start-up choice ----

void SWFPlayer::StartAfterOpening() {
    // No direct-start movie path exists in this build (launch benchmarks and the wallpaper
    // mode would set one), so the library case never waits for the opening.
    if (showLibrary || !shell->IsBootFilmPlaying()) {
        StartFromOptions();
        return;
    }
    AddPendingTask([this]() {
        if (shell->IsBootFilmPlaying()) return true;
        StartFromOptions();
        return false;
    });
}

void SWFPlayer::StartFromOptions() {
    // 1.
    if (const std::optional<std::string> source = FindOption(arguments, "-vorbelin-embedded-source")) {
        auto bytes = std::make_shared<std::vector<uint8_t>>();
        if (host && host->ReadResource("Standalone/Movie", *bytes)) {
            LoadUrl(std::move(bytes), *source, FindOption(arguments, "-vorbelin-save-id"));
        } else {
            LogError("Could not read the embedded Flash game.");
        }
        return;
    }
    // 2. Input records are not part of this build.
    if (const std::optional<std::string> record = FindOption(arguments, "-vorbelin-play-record")) {
        LogError("%s", ("Could not play the record " + *record + ": input records are not available in this build.")
                           .c_str());
        return;
    }
    // 3. (Launch benchmarks are not part of this build.) The application's own "-swf"
    // option names a movie file to open instead of the library.
    if (const std::optional<std::string> file = FindOption(arguments, "-swf")) {
        OpenMovieFile(*file, FindOption(arguments, "-vorbelin-save-id"));
        return;
    }
    // 4. and 5.
    if (showLibrary) {
        EnsureLibrary();
        return;
    }
    if (startMovie && startMovie->bytes && !startMovie->bytes->empty()) LoadSwfAsset(startMovie);
}

void SWFPlayer::EnsureLibrary() { shell->ShowLibrary(); }

// ---- pending tasks ----

void SWFPlayer::AddPendingTask(std::function<bool()> task) {
    if (!task) return;
    if (task()) pendingTasks.push_back(std::move(task));
}

void SWFPlayer::RunPendingTasks() {
    std::vector<std::function<bool()>> current = std::move(pendingTasks);
    pendingTasks.clear();
    std::vector<std::function<bool()>> kept;
    kept.reserve(current.size());
    for (std::function<bool()>& task : current) {
        bool again = false;
        // A failing task is dropped so that the others keep running in later frames.
        try {
            again = task();
        } catch (const std::exception& failure) {
            LogError("A pending start-up task failed: %s", failure.what());
        }
        if (again) kept.push_back(std::move(task));
    }
    for (std::function<bool()>& added : pendingTasks) kept.push_back(std::move(added));
    pendingTasks = std::move(kept);
}
