#pragma once
// A host that answers from its fields and records what the application asks of it,
// and writer-made movies saved to temporary files for "-swf".

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/Host.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace AppTest {

class FakeHost : public Platform::Host {
public:
    int width = 64;
    int height = 48;
    float displayScale = 1.0f;
    double time = 0;
    bool quit = false;
    bool wantsCap = false;
    int linkHandlerRegistrations = 0;
    std::vector<float> movieRates;
    std::vector<float> caps;
    std::vector<bool> vsyncs;
    std::vector<std::function<void()>> posted;
    std::string storageFolder = "/fake/storage";
    std::string localeName = "en-US";
    int localeQueries = 0;
    int audioRate = 0;
    // Paths given to WriteFileAtomic, in order; the files are not written.
    std::vector<std::string> writes;
    // Called inside WriteFileAtomic, on the caller's thread.
    std::function<void(const std::string&)> onWrite;

    int GetStoreKind() override { return 0; }
    int GetWindowWidth() override { return width; }
    int GetWindowHeight() override { return height; }
    float GetDisplayScale() override { return displayScale; }
    double GetTime() override { return time; }
    void RequestQuit() override { quit = true; }
    std::string GetStorageFolder() override { return storageFolder; }
    std::string GetLocaleName() override {
        ++localeQueries;
        return localeName;
    }
    int GetAudioSampleRate() override { return audioRate; }
    bool WriteFileAtomic(const std::string& path, const uint8_t*, size_t) override {
        if (onWrite) onWrite(path);
        writes.push_back(path);
        return true;
    }
    std::string GetTempFolder() override { return "/fake/temp"; }
    std::string GetExtraFolderA() override { return "/fake/a"; }
    std::string GetExtraFolderB() override { return "/fake/b"; }
    void RegisterLinkHandler() override { ++linkHandlerRegistrations; }
    void SetMovieFrameRate(float rate) override { movieRates.push_back(rate); }
    double SetFrameRateCap(float rate) override {
        caps.push_back(rate);
        return rate > 0 ? 1.0 / rate : 0.0;
    }
    void SetVSync(bool on) override { vsyncs.push_back(on); }
    bool WantsFrameRateCap() override { return wantsCap; }
    void PostToMainThread(std::function<void()> work) override { posted.push_back(std::move(work)); }
    // Pointer-lock requests, in order.
    std::vector<bool> pointerLocks;
    void SetPointerLock(bool locked) override { pointerLocks.push_back(locked); }
};

// A movie of width x height pixels at `fps`: background (10, 20, 30) and a red
// rectangle over its top-left quarter, on a two-frame timeline.
inline std::vector<uint8_t> QuarterMovie(int32_t width = 640, int32_t height = 480, double fps = 24) {
    TestSwf::SwfBuilder builder;
    builder.Version(8).FrameSizePixels(width, height).FrameRate(fps);
    TestSwf::TagStream& tags = builder.Tags();
    tags.SetBackgroundColor(10, 20, 30);
    tags.DefineShape(1, {0, width * 10, 0, height * 10}, {255, 0, 0, 255});
    tags.PlaceObject2(TestSwf::Place{.depth = 1, .characterId = 1, .name = "square"});
    tags.ShowFrame();
    tags.ShowFrame();
    tags.End();
    return builder.Build();
}

// A file under the temporary folder, removed again with the object.
class TempFile {
public:
    explicit TempFile(const std::vector<uint8_t>& bytes) {
        char name[] = "/tmp/vorbelin-app-test-XXXXXX";
        const int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        if (fd >= 0) close(fd);
        path_ = name;
        std::ofstream out(path_, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() { std::remove(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// A fresh folder under the temporary folder, removed again with everything in it.
class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/vorbelin-app-dir-XXXXXX";
        const char* made = mkdtemp(name);
        EXPECT_NE(made, nullptr);
        path_ = made ? made : "";
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    // Names of the entries below the folder, relative to it, sorted.
    std::vector<std::string> Contents() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path_))
            names.push_back(std::filesystem::relative(entry.path(), path_).string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};

}  // namespace AppTest
