#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "library/gameapp/GameAppManifest.h"
#include "tests/support/swfwriter/ExeWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string Manifest(const std::string& members) {
    return "{\n  \"format\": \"vorbelin.game-app\",\n  \"version\": 1" + members + "\n}\n";
}

const std::string kGoodMembers =
    ",\n  \"title\": \"Caf\\u00e9 Run\",\n  \"movieName\": \"cafe.swf\",\n  \"saveId\": \"1234567890\",\n"
    "  \"width\": 640,\n  \"height\": 480,\n  \"address\": \"https://example.org/g\",\n"
    "  \"flashVars\": \"a=1&b=2\"";

// The members of a good manifest with one member replaced (or added).
std::string With(const std::string& key, const std::string& value) {
    std::string members = ",\n  \"title\": \"T\",\n  \"movieName\": \"m.swf\",\n  \"saveId\": \"42\",\n"
                          "  \"width\": 800,\n  \"height\": 600";
    return Manifest(members + ",\n  \"" + key + "\": " + value);
}

class GameAppFile : public testing::Test {
protected:
    std::string path;
    Bytes program = TestSwf::FakeProgram(TestSwf::ProgramFormat::Elf, 300);
    Bytes movie = Bytes{'F', 'W', 'S', 10, 20, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

    void SetUp() override {
        char pattern[] = "/tmp/vorbelin-gameapp-XXXXXX";
        int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        path = pattern;
    }
    void TearDown() override { std::remove(path.c_str()); }

    void Write(const Bytes& bytes) {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
        EXPECT_EQ(written, bytes.size());
        std::fclose(file);
    }
    void WriteApp(const std::string& manifest, const TestSwf::GameTrailer& trailer = {}) {
        Write(TestSwf::MakeGameApp(program, movie, ToBytes(manifest), trailer));
    }
    // The text the reader throws; empty when it returns.
    std::string ThrownText() {
        try {
            ReadGameAppManifest(path);
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return {};
    }
};

TEST_F(GameAppFile, AGoodAppGivesItsManifestAndTheMovieAtItsPlace) {
    WriteApp(Manifest(kGoodMembers));
    std::optional<GameAppManifest> manifest = ReadGameAppManifest(path);
    ASSERT_TRUE(manifest.has_value());
    EXPECT_EQ(manifest->title, "Caf\xC3\xA9 Run");
    EXPECT_EQ(manifest->movieName, "cafe.swf");
    EXPECT_EQ(manifest->saveId, "1234567890");
    EXPECT_EQ(manifest->address, "https://example.org/g");
    EXPECT_EQ(manifest->flashVars, "a=1&b=2");
    EXPECT_EQ(manifest->width, 640);
    EXPECT_EQ(manifest->height, 480);
    EXPECT_EQ(manifest->movieOffset, int64_t(program.size()));
    EXPECT_EQ(manifest->movieSize, int64_t(movie.size()));

    Bytes read = {9, 9, 9};
    ASSERT_TRUE(ReadGameAppMovie(path, *manifest, read));
    EXPECT_EQ(read, movie);
}

TEST_F(GameAppFile, AFileWithoutATrailerIsNoGameApp) {
    Bytes magicOnly = ToBytes("Vorbelin.Game.v1");
    Bytes almost = ToBytes(std::string(15, 'x') + "Vorbelin.Game.v1");  // 31 bytes
    Bytes lowerCase = TestSwf::MakeGameApp(program, movie, ToBytes(Manifest(kGoodMembers)),
                                           {.text = "vorbelin.game.v1"});
    for (const Bytes& bytes : {Bytes{}, program, magicOnly, almost, lowerCase}) {
        SCOPED_TRACE(bytes.size());
        Write(bytes);
        EXPECT_FALSE(ReadGameAppManifest(path).has_value());
    }
    EXPECT_FALSE(ReadGameAppManifest(path + ".missing").has_value());
    EXPECT_FALSE(ReadGameAppManifest("/tmp").has_value());
}

TEST_F(GameAppFile, TrailerFieldsOutsideTheirRangesOrTheFileAreDamage) {
    const std::string manifest = Manifest(kGoodMembers);
    const uint64_t movieSize = movie.size();
    const uint64_t fits = program.size() + movieSize;  // the largest movie size the file holds
    struct Case {
        const char* name;
        TestSwf::GameTrailer trailer;
    } cases[] = {
        {"format 2", {.format = 2}},
        {"format 0", {.format = 0}},
        {"movie size 0", {.movieLength = 0}},
        {"movie size 7", {.movieLength = 7}},
        {"movie size over 512 MiB", {.movieLength = 536870913}},
        {"movie size wraps the sum", {.movieLength = ~uint64_t(0)}},
        {"movie reaches before the file", {.movieLength = fits + 1}},
        {"manifest size 0", {.manifestLength = 0}},
        {"manifest size over 64 KiB", {.manifestLength = 65537}},
        {"manifest size at the top", {.manifestLength = 0xFFFFFFFFu}},
        {"manifest shorter than written", {.manifestLength = uint32_t(manifest.size() - 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteApp(manifest, c.trailer);
        EXPECT_EQ(ThrownText(), "The game inside this app is damaged.");
    }
    // The movie may reach back to the start of the file.
    WriteApp(manifest, {.movieLength = fits});
    std::optional<GameAppManifest> whole = ReadGameAppManifest(path);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->movieOffset, 0);
}

TEST_F(GameAppFile, ManifestsThatBreakTheirRulesAreDamage) {
    std::string longId(33, '1');
    std::string longName(256, 'n');
    const std::string damaged[] = {
        "not json",
        Manifest(kGoodMembers) + "x",
        "{\"format\": \"vorbelin.game-app\", \"version\": 1",
        std::string(600, '[') + std::string(600, ']'),
        With("format", "\"vorbelin.game\""),
        With("version", "2"),
        With("version", "\"1\""),
        With("version", "0.5"),
        With("movieName", "\"..\""),
        With("movieName", "\".\""),
        With("movieName", "\"a/b.swf\""),
        With("movieName", "\"a\\\\b.swf\""),
        With("movieName", "\"c:g.swf\""),
        With("movieName", "\"a\\u0000.swf\""),
        With("movieName", "\"" + longName + "\""),
        With("movieName", "7"),
        With("title", "\"A\\u0000B\""),
        With("saveId", "\"12a\""),
        With("saveId", "\"\""),
        With("saveId", "\"" + longId + "\""),
        With("saveId", "42"),
        With("width", "63"),
        With("width", "4097"),
        With("height", "\"600\""),
        With("height", "1e300"),
        Manifest(",\n  \"movieName\": \"m.swf\",\n  \"saveId\": \"1\",\n  \"width\": 800"),
    };
    for (const std::string& text : damaged) {
        SCOPED_TRACE(text.substr(0, 120));
        WriteApp(text);
        EXPECT_EQ(ThrownText(), "The game inside this app is damaged.");
    }
}

TEST_F(GameAppFile, ManifestValuesAtTheEdgesOfTheirRulesAreAccepted) {
    std::string longestId(32, '-');
    std::string longestName(255, 'n');
    struct Case {
        std::string text;
        std::string movieName, saveId, title;
        int32_t width, height;
    } cases[] = {
        {With("saveId", "\"" + longestId + "\""), "m.swf", longestId, "T", 800, 600},
        {With("movieName", "\"" + longestName + "\""), longestName, "42", "T", 800, 600},
        {With("width", "64.9"), "m.swf", "42", "T", 64, 600},
        {With("height", "4096"), "m.swf", "42", "T", 800, 4096},
        {With("version", "1.75"), "m.swf", "42", "T", 800, 600},
        // No title at all is an empty one; the last of repeated members counts.
        {Manifest(",\n  \"movieName\": \"a.swf\", \"movieName\": \"b.swf\", \"saveId\": \"9\", \"width\": 100, "
                  "\"height\": 100"),
         "b.swf", "9", "", 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 120));
        WriteApp(c.text);
        std::optional<GameAppManifest> manifest = ReadGameAppManifest(path);
        ASSERT_TRUE(manifest.has_value());
        EXPECT_EQ(manifest->movieName, c.movieName);
        EXPECT_EQ(manifest->saveId, c.saveId);
        EXPECT_EQ(manifest->title, c.title);
        EXPECT_EQ(manifest->width, c.width);
        EXPECT_EQ(manifest->height, c.height);
        EXPECT_EQ(manifest->flashVars, "");
    }
}

TEST_F(GameAppFile, AMovieOutsideItsSizeRangeOrTheFileIsNotRead) {
    WriteApp(Manifest(kGoodMembers));
    std::optional<GameAppManifest> good = ReadGameAppManifest(path);
    ASSERT_TRUE(good.has_value());
    struct Case {
        const char* name;
        int64_t offset, size;
    } cases[] = {
        {"size 0", good->movieOffset, 0},
        {"size over 512 MiB", 0, 536870913},
        {"negative offset", -1, good->movieSize},
        {"past the end", good->movieOffset, 100000},
        {"offset past the end", int64_t(1) << 40, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameAppManifest manifest = *good;
        manifest.movieOffset = c.offset;
        manifest.movieSize = c.size;
        Bytes read;
        EXPECT_FALSE(ReadGameAppMovie(path, manifest, read));
    }
    Bytes read;
    EXPECT_FALSE(ReadGameAppMovie(path + ".missing", *good, read));
}

TEST(UrlEncode, KeepsTheUnreservedBytesAndEncodesEveryOther) {
    struct Case {
        std::string text, encoded;
    } cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b+c", "a%20b%2Bc"},
        {"x=1&y=/?#", "x%3D1%26y%3D%2F%3F%23"},
        {"%", "%25"},
        {"caf\xC3\xA9", "caf%C3%A9"},
        {std::string("\0\x7F\xFF", 3), "%00%7F%FF"},
    };
    for (const Case& c : cases) EXPECT_EQ(UrlEncode(c.text), c.encoded) << c.text;
}

}  // namespace
