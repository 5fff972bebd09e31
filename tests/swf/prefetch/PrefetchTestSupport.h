#pragma once
// Fixtures of the read-ahead tests: game files written to a temporary folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/swfwriter/SwfBuilder.h"

namespace PrefetchTest {

namespace fs = std::filesystem;

class GameFiles : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("vorbelin-prefetch-" + std::to_string(::getpid()) + "-" +
                                               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const fs::path path = folder_ / name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    std::string Missing(const std::string& name) const { return (folder_ / name).string(); }

    fs::path folder_;
};

// Two frames and a binary payload, so the body is worth compressing.
inline std::vector<uint8_t> GameMovie(TestSwf::Compression compression, uint8_t seed = 1) {
    std::vector<uint8_t> data(2000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * seed + i / 7);
    TestSwf::SwfBuilder builder;
    builder.Version(9);
    builder.Tags()
        .SetBackgroundColor(seed, 2, 3)
        .FrameLabel("start")
        .ShowFrame()
        .DefineBinaryData(7, data)
        .ShowFrame()
        .End();
    return builder.Build({.compression = compression});
}

}  // namespace PrefetchTest
