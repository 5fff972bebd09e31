// The learned drawing order of a movie's shapes: recorded by builds on first use, kept in
// a small text file named after the movie's bytes, and read back by the next run's
// shape-ahead to plan those shapes first. The file comes from disk, so anything in it is
// normal input.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/crash/MonotonicClock.h"
#include "render/cache/SwfMeshCache.h"
#include "swf/SwfMovie.h"
#include "swf/shape/SwfShapeCharacter.h"
#include "tests/player/moviecontext/ShapeMovies.h"

namespace ShapeOrderTest {
namespace {

namespace fs = std::filesystem;
using MovieContextTest::ShapesMovie;
using Rendering::SwfMeshCache;

const std::string Header = "vorbelin shape order 1\n";

std::vector<uint16_t> PlanOf(const SwfMeshCache& cache) {
    std::vector<uint16_t> ids;
    for (const auto& entry : cache.meshList) ids.push_back(entry->character->id);
    return ids;
}

class ShapeOrderFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vorbelin-shape-order-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        folder = root + "/orders";  // made by the first save
        ::setenv("VORBELIN_SHAPE_ORDER_DIR", folder.c_str(), 1);
        movie = ShapesMovie({{1, 20}, {3, 20}, {5, 20}, {7, 20}, {9, 15}});
    }
    void TearDown() override {
        ::unsetenv("VORBELIN_SHAPE_ORDER_DIR");
        SwfMeshCache::SetTempFolder(std::string());
        SwfMeshCache::SetThreadClock(nullptr);
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    std::unique_ptr<SwfMeshCache> StartedCache(std::shared_ptr<SwfMovie> of = nullptr) {
        auto cache = std::make_unique<SwfMeshCache>(of ? of : movie, nullptr, nullptr, 2);
        cache->StartShapeAhead();
        return cache;
    }

    static void Draw(SwfMeshCache& cache, std::shared_ptr<SwfMovie> of, std::vector<uint16_t> ids) {
        for (uint16_t id : ids) {
            auto character = std::dynamic_pointer_cast<SwfShapeCharacter>(of->GetCharacter(id));
            ASSERT_NE(character, nullptr) << id;
            ASSERT_NE(cache.GetShapeMesh(character), nullptr) << id;
        }
    }

    std::string OrderPath() const { return folder + "/" + HashName(*movie); }

    static std::string HashName(const SwfMovie& of) {
        char name[32];
        std::snprintf(name, sizeof name, "%016llx.txt", static_cast<unsigned long long>(of.ContentHash()));
        return name;
    }

    void WriteOrderFile(const std::string& text) const {
        fs::create_directories(folder);
        std::ofstream(OrderPath(), std::ios::binary) << text;
    }

    std::optional<std::string> ReadOrderFile() const {
        std::ifstream in(OrderPath(), std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string root;
    std::string folder;
    std::shared_ptr<SwfMovie> movie;
};

TEST_F(ShapeOrderFile, TheOrderOfFirstBuildsIsSavedAndPlansTheNextRun) {
    std::unique_ptr<SwfMeshCache> first = StartedCache();
    EXPECT_EQ(first->ShapeOrderPath(), OrderPath());
    EXPECT_EQ(PlanOf(*first), (std::vector<uint16_t>{1, 3, 5, 7})) << "no file yet: definition order";

    Draw(*first, movie, {7, 9, 3, 7});
    EXPECT_EQ(first->orderList, (std::vector<uint16_t>{7, 3})) << "15 edges are not recorded; each id once";
    first->SaveShapeOrder();
    EXPECT_EQ(ReadOrderFile(), Header + "7\n3\n");

    std::unique_ptr<SwfMeshCache> second = StartedCache();
    EXPECT_EQ(second->orderList, (std::vector<uint16_t>{7, 3}));
    EXPECT_EQ(second->savedCount, 2);
    EXPECT_EQ(PlanOf(*second), (std::vector<uint16_t>{7, 3, 1, 5})) << "learned shapes first";

    // A loaded order is not written again until new ids are learned.
    fs::remove(OrderPath());
    second->SaveShapeOrder();
    EXPECT_FALSE(fs::exists(OrderPath()));

    // The destructor saves what is new.
    Draw(*second, movie, {1});
    second.reset();
    EXPECT_EQ(ReadOrderFile(), Header + "7\n3\n1\n");
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string(), HashName(*movie)) << "no temporary file is left";
}

TEST_F(ShapeOrderFile, BuildsBetweenFramesAreNotRecorded) {
    std::unique_ptr<SwfMeshCache> cache = StartedCache();
    cache->BetweenFrames(MonotonicNanoseconds() + 60'000'000'000, false);
    EXPECT_EQ(cache->builtCount, 4);
    EXPECT_TRUE(cache->orderList.empty());
}

TEST_F(ShapeOrderFile, OrderFilesAreReadLeniently) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<uint16_t> ids;
    };
    const std::vector<Case> cases = {
        {"lines ended by carriage return and line feed", "vorbelin shape order 1\r\n12\r\n7\r\n", {12, 7}},
        {"bad lines, ids above 65535 and repeats skipped", Header + "12\nabc\n70000\n  7\n12\n-3\n", {12, 7}},
        {"a first line that begins with the header", "vorbelin shape order 1 (old)\n4\n", {4}},
        {"signs, trailing text and a last line without its end", Header + "+9 x\n-0\n65535", {9, 0, 65535}},
        {"a number too long for any id", Header + "99999999999999999999\n5\n", {5}},
        {"the header alone", "vorbelin shape order 1", {}},
    };
    for (const Case& c : cases) {
        WriteOrderFile(c.text);
        std::unique_ptr<SwfMeshCache> cache = StartedCache();
        EXPECT_EQ(cache->orderList, c.ids) << c.name;
        EXPECT_EQ(cache->savedCount, int64_t(c.ids.size())) << c.name;
    }
}

TEST_F(ShapeOrderFile, AMalformedOrderFileIsIgnoredWithALogLineAndWrittenAnew) {
    std::string oversized = Header;
    while (oversized.size() <= SwfMeshCache::MaxShapeOrderFileBytes) oversized += "1\n";
    const char binaryText[] = "\x00\xff\x01vorbelin shape order 1\n3\n";
    const std::string binary(binaryText, sizeof binaryText - 1);
    for (const std::string& text : {std::string(), std::string("vorbelin shape order 2\n7\n"),
                                    std::string("vorbelin shape\n7\n"), binary, oversized}) {
        WriteOrderFile(text);
        testing::internal::CaptureStderr();
        std::unique_ptr<SwfMeshCache> cache = StartedCache();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(cache->orderList.empty()) << text.substr(0, 30);
        EXPECT_NE(log.find("Learned shape order ignored"), std::string::npos) << text.substr(0, 30);
        EXPECT_EQ(PlanOf(*cache), (std::vector<uint16_t>{1, 3, 5, 7}));

        Draw(*cache, movie, {5});
        cache->SaveShapeOrder();
        EXPECT_EQ(ReadOrderFile(), Header + "5\n") << "replaced by a good file";
    }
}

TEST_F(ShapeOrderFile, AFolderInPlaceOfTheFileIsNoOrderAndIsLeftAlone) {
    fs::create_directories(OrderPath());
    std::unique_ptr<SwfMeshCache> cache = StartedCache();
    EXPECT_TRUE(cache->orderList.empty());
    Draw(*cache, movie, {3});
    cache->SaveShapeOrder();
    EXPECT_TRUE(fs::is_directory(OrderPath()));
}

TEST_F(ShapeOrderFile, AFileOfManyIdsLoadsTheFirst4096AndRecordingAddsNoMore) {
    std::string text = Header;
    for (int32_t id = 10; id < 5010; ++id) text += std::to_string(id) + "\n";
    WriteOrderFile(text);

    std::unique_ptr<SwfMeshCache> cache = StartedCache();
    ASSERT_EQ(cache->orderList.size(), SwfMeshCache::MaxLearnedIds);
    EXPECT_EQ(cache->orderList.front(), 10);
    EXPECT_EQ(cache->orderList.back(), 10 + 4095);
    Draw(*cache, movie, {3});
    EXPECT_EQ(cache->orderList.size(), SwfMeshCache::MaxLearnedIds);
}

TEST_F(ShapeOrderFile, TheFileIsNamedAfterTheMoviesBytesInTheChosenFolder) {
    const std::string temp = root + "/temp";
    std::shared_ptr<SwfMovie> same = ShapesMovie({{1, 20}, {3, 20}, {5, 20}, {7, 20}, {9, 15}});
    std::shared_ptr<SwfMovie> other = ShapesMovie({{1, 20}});
    const SwfMeshCache cache(movie, nullptr, nullptr, 2);
    EXPECT_EQ(cache.ShapeOrderPath(), OrderPath());
    EXPECT_EQ(SwfMeshCache(same, nullptr, nullptr, 2).ShapeOrderPath(), OrderPath()) << "same bytes, same name";
    EXPECT_NE(SwfMeshCache(other, nullptr, nullptr, 2).ShapeOrderPath(), OrderPath());
    EXPECT_EQ(SwfMeshCache(std::make_shared<SwfMovie>(), nullptr, nullptr, 2).ShapeOrderPath(), "")
        << "a movie without bytes has no file";

    ::setenv("VORBELIN_SHAPE_ORDER_DIR", "", 1);
    EXPECT_EQ(cache.ShapeOrderPath(), "") << "no temporary folder either";
    SwfMeshCache::SetTempFolder(temp);
    EXPECT_EQ(cache.ShapeOrderPath(), temp + "/vorbelin-shapes/" + HashName(*movie));
    ::unsetenv("VORBELIN_SHAPE_ORDER_DIR");
    EXPECT_EQ(cache.ShapeOrderPath(), temp + "/vorbelin-shapes/" + HashName(*movie));
}

TEST_F(ShapeOrderFile, BetweenFramesSavesEveryFourSecondsAndOnlyWithThreeMillisecondsToSpare) {
    int64_t now = MonotonicNanoseconds();
    SwfMeshCache::SetThreadClock([&now] { return now; });
    std::unique_ptr<SwfMeshCache> cache = StartedCache();
    // Only the saving is watched here: no shape is built between frames.
    cache->StopShapeAhead();
    Draw(*cache, movie, {3});

    cache->BetweenFrames(now + 2'999'999, false);
    EXPECT_EQ(cache->savedCount, 0) << "a save is due, but not with 2 ms left";
    EXPECT_FALSE(ReadOrderFile().has_value());

    cache->BetweenFrames(now + 3'000'000, false);
    EXPECT_EQ(ReadOrderFile(), Header + "3\n");

    Draw(*cache, movie, {1});
    now += SwfMeshCache::ShapeOrderSaveIntervalNs;
    cache->BetweenFrames(now + 60'000'000'000, false);
    EXPECT_EQ(ReadOrderFile(), Header + "3\n") << "four seconds have not passed yet";

    now += 1;
    cache->BetweenFrames(now + 60'000'000'000, false);
    EXPECT_EQ(ReadOrderFile(), Header + "3\n1\n");
}

}  // namespace
}  // namespace ShapeOrderTest
