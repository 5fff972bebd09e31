#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/core/Exception.h"
#include "host/linux/StandalonePackage.h"
#include "tests/host/files/HostTestSupport.h"

namespace {

const std::vector<uint8_t> kBody(40, 0xAB);

// A configuration that the reader accepts, with `extra` members appended; a repeated
// key takes the last value, so `extra` can override any of them.
std::string Config(const std::string& extra = "") {
    return "{\"format\":\"vorbelin.standalone-swf\",\"version\":1,\"bodySize\":40,\"compression\":\"F\","
           "\"declaredLength\":48,\"swfVersion\":9,\"width\":640,\"height\":480,\"title\":\"My Game\","
           "\"movieName\":\"game.swf\",\"saveId\":\"12-34\"" +
           extra + "}";
}

ResourceBytes Block(const std::string& text) { return {reinterpret_cast<const uint8_t*>(text.data()), text.size()}; }
ResourceBytes Block(const std::vector<uint8_t>& bytes) { return {bytes.data(), bytes.size()}; }

std::optional<StandaloneGameConfig> Read(const std::string& config, const std::vector<uint8_t>& body = kBody) {
    return ReadStandaloneGameConfig(Block(config), Block(body));
}

std::string FailureOf(const std::string& config, const std::vector<uint8_t>& body = kBody) {
    try {
        Read(config, body);
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return "";
}

TEST(StandaloneConfig, ReadsEveryFieldOfAValidConfiguration) {
    std::optional<StandaloneGameConfig> config = Read(Config(",\"fullscreen\":true,\"compression\":\"Z\""));
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->title, "My Game");
    EXPECT_EQ(config->movieName, "game.swf");
    EXPECT_EQ(config->saveId, "12-34");
    EXPECT_EQ(config->movieBody, kBody.data());  // not copied
    EXPECT_EQ(config->movieBodySize, 40u);
    EXPECT_EQ(config->declaredLength, 48u);
    EXPECT_EQ(config->swfVersion, 9);
    EXPECT_EQ(config->signature, 'Z');
    EXPECT_EQ(config->width, 640);
    EXPECT_EQ(config->height, 480);
    EXPECT_TRUE(config->fullscreen);

    // Missing or wrongly-typed optional members take their defaults.
    config = Read(Config(",\"fullscreen\":1,\"title\":7,\"unknown\":[1,{\"a\":null}]"));
    ASSERT_TRUE(config.has_value());
    EXPECT_FALSE(config->fullscreen);
    EXPECT_EQ(config->title, "");
}

TEST(StandaloneConfig, AcceptsOrRefusesEachCheckedValue) {
    const std::string invalid = "The standalone game package is invalid.";
    struct Case {
        const char* extra;
        bool accepted;
    } cases[] = {
        {",\"version\":1.0", true},
        {",\"version\":1.9", true},
        {",\"version\":2", false},
        {",\"version\":\"1\"", false},
        {",\"version\":1e300", false},
        {",\"bodySize\":40.5", true},
        {",\"bodySize\":41", false},
        {",\"bodySize\":-40", false},
        {",\"format\":\"vorbelin.standalone-SWF\"", false},
        {",\"compression\":\"c\"", false},
        {",\"compression\":\"CW\"", false},
        {",\"declaredLength\":8", true},
        {",\"declaredLength\":7", false},
        {",\"declaredLength\":268435456", true},
        {",\"declaredLength\":268435457", false},
        {",\"declaredLength\":1e30", false},  // out of range converts to 0
        {",\"swfVersion\":255", true},
        {",\"swfVersion\":256", false},
        {",\"swfVersion\":0.9", false},
        {",\"width\":64,\"height\":4096", true},
        {",\"width\":63", false},
        {",\"height\":4097", false},
        {",\"movieName\":\"\"", false},
        {",\"movieName\":\".\"", false},
        {",\"movieName\":\"..\"", false},
        {",\"movieName\":\"...\"", true},
        {",\"movieName\":\"a/b.swf\"", false},
        {",\"movieName\":\"a\\\\b.swf\"", false},
        {",\"movieName\":\"c:game.swf\"", false},
        {",\"movieName\":\"a\\u0000b\"", false},
        {",\"title\":\"a\\u0000b\"", false},
        {",\"title\":\"Caf\\u00e9 \\ud83d\\ude00\"", true},
        {",\"saveId\":\"2024-01\"", true},
        {",\"saveId\":\"12345678901234567890123456789012\"", true},
        {",\"saveId\":\"123456789012345678901234567890123\"", false},
        {",\"saveId\":\"12_34\"", false},
        {",\"saveId\":\"\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        EXPECT_EQ(FailureOf(Config(c.extra)), c.accepted ? "" : invalid);
    }
    EXPECT_EQ(FailureOf("[1,2]"), invalid);
    EXPECT_EQ(FailureOf("\"text\""), invalid);
    std::string withoutVersion = Config();
    withoutVersion.replace(withoutVersion.find("\"version\":1,"), 12, "");
    EXPECT_EQ(FailureOf(withoutVersion), invalid);
}

TEST(StandaloneConfig, KeepsTheTitleTextDecodedFromItsEscapes) {
    auto config = Read(Config(",\"title\":\"Caf\\u00e9 \\ud83d\\ude00 \\\"q\\\" \\/\""));
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->title, "Caf\xC3\xA9 \xF0\x9F\x98\x80 \"q\" /");
}

TEST(StandaloneConfig, ReportsAnIncompletePackageByTheSizesOfItsTwoParts) {
    const std::string incomplete = "The standalone game package is incomplete.";
    std::string config = Config();
    EXPECT_FALSE(ReadStandaloneGameConfig(ResourceBytes{}, ResourceBytes{}).has_value());
    auto failure = [](ResourceBytes a, ResourceBytes b) {
        try {
            ReadStandaloneGameConfig(a, b);
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    EXPECT_EQ(failure(Block(config), ResourceBytes{}), incomplete);
    EXPECT_EQ(failure(ResourceBytes{}, Block(kBody)), incomplete);
    std::string huge = Config(",\"pad\":\"" + std::string(8192, 'x') + "\"");
    EXPECT_EQ(failure(Block(huge), Block(kBody)), incomplete);
    // The size alone decides; the bytes past the limit are never touched.
    EXPECT_EQ(failure(Block(config), ResourceBytes{kBody.data(), MaxStandaloneMovieBodySize + 1}), incomplete);
}

TEST(StandaloneConfig, PassesTheJsonReadersOwnErrorForMalformedText) {
    for (const char* text : {"{", "{\"format\":}", "{} x", "{\"a\":01}", "{\"a\":\"\\x\"}", "{\"a\":\"\\ud800\"}",
                             "{\"a\":tru}", "{\"a\":\"line\nbreak\"}", "{\"a\":1.}", "{\"a\":-}", "{'a':1}"}) {
        SCOPED_TRACE(text);
        try {
            Read(text);
            ADD_FAILURE() << "accepted";
        } catch (const ArgumentException& error) {
            EXPECT_EQ(std::string(error.what()), "JSON parse error: Invalid value.");
        }
    }
    std::string deep = std::string(600, '[') + std::string(600, ']');
    EXPECT_THROW(Read(deep), ArgumentException);
    std::string fine = "{\"n\":" + std::string(500, '[') + std::string(500, ']') + "}";
    EXPECT_EQ(FailureOf(fine), "The standalone game package is invalid.");  // parsed, then checked
}

TEST(StandaloneMovie, RebuildsTheHeaderFromTheConfiguration) {
    const uint8_t body[] = {1, 2, 3};
    StandaloneGameConfig config;
    config.signature = 'C';
    config.swfVersion = 10;
    config.declaredLength = 100000;
    config.movieBody = body;
    config.movieBodySize = sizeof body;
    EXPECT_EQ(BuildStandaloneMovie(config), (std::vector<uint8_t>{0x43, 0x57, 0x53, 0x0A, 0xA0, 0x86, 0x01, 0x00, 1, 2, 3}));
}

// --- Appended bundles --------------------------------------------------------------

const std::vector<uint8_t> kProgram = {0x7F, 'E', 'L', 'F', 1, 2, 3, 4, 5, 6};

std::vector<uint8_t> PackageBytes(const std::string& text) { return {text.begin(), text.end()}; }

std::string Text(ResourceBytes block) {
    return block.data ? std::string(reinterpret_cast<const char*>(block.data), block.size) : "<missing>";
}

TEST(ResourceBundle, ReadsBackWhatWasAppendedAndLeavesTheProgramInFront) {
    std::vector<uint8_t> file = AppendResourceBundle(kProgram, {{"A", PackageBytes("alpha")}, {"#1000", {}}, {"Long name", PackageBytes("xyz")}});
    ASSERT_TRUE(std::equal(kProgram.begin(), kProgram.end(), file.begin()));
    ResourceBundle bundle;
    std::string error;
    ASSERT_EQ(ParseResourceBundle(file.data(), file.size(), bundle, error), BundleParseResult::Read);
    EXPECT_EQ(error, "");
    EXPECT_EQ(bundle.start, kProgram.size());
    ASSERT_EQ(bundle.entries.size(), 3u);
    EXPECT_EQ(bundle.entries[0].name, "A");
    EXPECT_EQ(std::string(file.begin() + std::ptrdiff_t(bundle.entries[0].offset),
                          file.begin() + std::ptrdiff_t(bundle.entries[0].offset + bundle.entries[0].size)),
              "alpha");
    EXPECT_EQ(bundle.entries[1].size, 0u);
    EXPECT_EQ(bundle.entries[2].name, "Long name");

    // Appending again replaces the bundle instead of stacking a second one.
    std::vector<uint8_t> again = AppendResourceBundle(file, {{"B", PackageBytes("beta")}});
    ASSERT_EQ(ParseResourceBundle(again.data(), again.size(), bundle, error), BundleParseResult::Read);
    EXPECT_EQ(bundle.start, kProgram.size());
    ASSERT_EQ(bundle.entries.size(), 1u);
    EXPECT_EQ(bundle.entries[0].name, "B");
}

TEST(ResourceBundle, FindsNoBundleInAPlainProgramOrAnEmptyOne) {
    ResourceBundle bundle;
    std::string error;
    EXPECT_EQ(ParseResourceBundle(kProgram.data(), kProgram.size(), bundle, error), BundleParseResult::NoBundle);
    EXPECT_EQ(ParseResourceBundle(nullptr, 0, bundle, error), BundleParseResult::NoBundle);
    std::vector<uint8_t> empty = AppendResourceBundle({}, {});
    EXPECT_EQ(ParseResourceBundle(empty.data(), empty.size(), bundle, error), BundleParseResult::Read);
    EXPECT_TRUE(bundle.entries.empty());
    EXPECT_EQ(bundle.start, 0u);
}

void PutU64At(std::vector<uint8_t>& bytes, size_t at, uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

TEST(ResourceBundle, ReportsEachWayABundleCanBeDamaged) {
    const std::vector<uint8_t> good = AppendResourceBundle(kProgram, {{"A", PackageBytes("alpha")}, {"B", PackageBytes("beta")}});
    const size_t trailer = good.size() - ResourceBundleTrailerSize;
    const size_t start = kProgram.size();
    const size_t directory = start + 9;  // after "alpha" and "beta"
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* reason;
    } cases[] = {
        {"bundle longer than the file", [&](auto& b) { PutU64At(b, trailer + 24, trailer + 1); }, "longer than the file"},
        {"huge bundle length", [&](auto& b) { PutU64At(b, trailer + 24, UINT64_MAX); }, "longer than the file"},
        {"directory past the bundle", [&](auto& b) { PutU64At(b, trailer + 16, UINT64_MAX - 3); }, "outside the bundle"},
        {"directory too short for its count", [&](auto& b) { PutU64At(b, trailer + 16, trailer - start - 2); }, "truncated"},
        {"huge count", [&](auto& b) { b[directory + 3] = 0x7F; }, "more resources"},
        {"count one too many", [&](auto& b) { b[directory] = 3; }, ""},
        {"count one too few", [&](auto& b) { b[directory] = 1; }, "bytes after its last entry"},
        {"empty name", [&](auto& b) { b[directory + 4] = 0; }, "bad length"},
        {"name longer than the directory", [&](auto& b) { b[directory + 4] = 0xFF; b[directory + 5] = 0xFF; }, ""},
        {"resource past the data", [&](auto& b) { PutU64At(b, directory + 9, 5); PutU64At(b, directory + 17, 5); }, "outside the bundle"},
        {"resource size wraps", [&](auto& b) { PutU64At(b, directory + 17, UINT64_MAX); }, "outside the bundle"},
        {"repeated name", [&](auto& b) { b[directory + 29] = 'A'; }, "appears twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        ResourceBundle bundle;
        std::string error;
        EXPECT_EQ(ParseResourceBundle(bytes.data(), bytes.size(), bundle, error), BundleParseResult::Damaged);
        EXPECT_NE(error.find("The program's appended resources are damaged: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(bundle.entries.empty());
    }
}

TEST(ResourceBundle, RefusesToWriteNamesItCouldNotReadBack) {
    EXPECT_THROW(AppendResourceBundle(kProgram, {{"", {}}}), ArgumentException);
    EXPECT_THROW(AppendResourceBundle(kProgram, {{std::string(1025, 'n'), {}}}), ArgumentException);
    EXPECT_THROW(AppendResourceBundle(kProgram, {{"A", {}}, {"A", {1}}}), ArgumentException);
}

// --- Exporting and the round trip through a program file -----------------------------

std::vector<uint8_t> Swf(char signature, uint8_t version, size_t bodySize) {
    std::vector<uint8_t> swf = {uint8_t(signature), 'W', 'S', version};
    uint32_t length = uint32_t(bodySize + 8);
    for (int i = 0; i < 4; ++i) swf.push_back(uint8_t(length >> (8 * i)));
    for (size_t i = 0; i < bodySize; ++i) swf.push_back(uint8_t(i * 7));
    return swf;
}

StandaloneExportSettings Settings() {
    StandaloneExportSettings settings;
    settings.title = "A \"quoted\" title\twith tab";
    settings.movieName = "Game.swf";
    settings.saveId = "2024-5";
    settings.width = 800;
    settings.height = 600;
    settings.fullscreen = true;
    return settings;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(StandaloneExport, AnExportedProgramFileGivesBackTheGameUnchanged) {
    HostTest::ScratchFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    // A program that already carries an index keeps it; an earlier game does not survive.
    std::vector<uint8_t> program = AppendResourceBundle(
        kProgram, {{ResourceIndexName, PackageBytes("1000\t3\tA.txt\r\n")}, {"#1000", PackageBytes("abc")},
                   {StandaloneMovieResourceName, PackageBytes("old game")}});
    std::vector<uint8_t> swf = Swf('C', 10, 300);
    std::vector<uint8_t> exported;
    std::string error;
    ASSERT_TRUE(ExportStandalonePlayer(program, swf, Settings(), exported, error)) << error;
    ASSERT_TRUE(std::equal(kProgram.begin(), kProgram.end(), exported.begin()));
    WriteFile(folder / "player", exported);

    ProgramImage image;
    ASSERT_TRUE(image.Open(folder / "player"));
    EXPECT_TRUE(image.HasBundle());
    EXPECT_EQ(Text(image.Find(StandaloneHostResourceName)), "1");
    EXPECT_EQ(Text(image.Find(ResourceIndexName)), "1000\t3\tA.txt\r\n");
    EXPECT_EQ(Text(image.Find("#1000")), "abc");
    std::optional<StandaloneGameConfig> config =
        ReadStandaloneGameConfig(image.Find(StandaloneConfigResourceName), image.Find(StandaloneMovieResourceName));
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->title, Settings().title);
    EXPECT_EQ(config->movieName, "Game.swf");
    EXPECT_EQ(config->saveId, "2024-5");
    EXPECT_EQ(config->width, 800);
    EXPECT_EQ(config->height, 600);
    EXPECT_TRUE(config->fullscreen);
    EXPECT_EQ(BuildStandaloneMovie(*config), swf);
}

TEST(StandaloneExport, RefusesWhatTheReaderWouldRefuse) {
    std::vector<uint8_t> out = {42};
    std::string error;
    EXPECT_FALSE(ExportStandalonePlayer(kProgram, PackageBytes("GIF89a..."), Settings(), out, error));
    EXPECT_EQ(error, "The movie is not a SWF file.");
    EXPECT_FALSE(ExportStandalonePlayer(kProgram, Swf('F', 8, 0), Settings(), out, error));
    EXPECT_EQ(error, "The movie is not a SWF file.");

    struct Case {
        const char* name;
        std::function<void(StandaloneExportSettings&)> change;
    } cases[] = {
        {"small width", [](auto& s) { s.width = 10; }},
        {"path in the movie name", [](auto& s) { s.movieName = "../Game.swf"; }},
        {"letters in the save id", [](auto& s) { s.saveId = "abc"; }},
        {"NUL in the title", [](auto& s) { s.title = std::string("a\0b", 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandaloneExportSettings settings = Settings();
        c.change(settings);
        EXPECT_FALSE(ExportStandalonePlayer(kProgram, Swf('F', 8, 20), settings, out, error));
        EXPECT_EQ(error, "The standalone game package is invalid.");
    }
    std::vector<uint8_t> badVersion = Swf('F', 0, 20);
    EXPECT_FALSE(ExportStandalonePlayer(kProgram, badVersion, Settings(), out, error));
    EXPECT_EQ(out, (std::vector<uint8_t>{42}));
}

TEST(StandaloneHostMark, IsCarriedOnlyByProgramsThatRegisterIt) {
    // The test program links no mark of its own.
    EXPECT_FALSE(IsStandaloneHostProgram());
    static const uint8_t mark[] = {'1'};
    RegisterLinkedResource(StandaloneHostResourceName, mark, 0);
    EXPECT_FALSE(IsStandaloneHostProgram());  // an empty block does not count
    RegisterLinkedResource(StandaloneHostResourceName, mark, sizeof mark);
    EXPECT_TRUE(IsStandaloneHostProgram());
    EXPECT_EQ(ReadStandaloneGameConfig(), std::nullopt);  // a host, but no game in it
}

}  // namespace

namespace {

TEST(ResourceFolderPacking, GivesEveryFileANumberedResourceAndAnIndexThatFindsIt) {
    HostTest::ScratchFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    std::filesystem::create_directories(folder / "UI/Icons");
    HostTest::WriteText(folder / "UI/Main.uxml", "<ui/>");
    HostTest::WriteText(folder / "UI/Icons/Play.png", "png");
    HostTest::WriteText(folder / "Empty.txt", "");

    std::vector<NamedResource> resources;
    std::string error;
    ASSERT_TRUE(CollectResourceFolder(folder.Path(), 1000, resources, error)) << error;
    std::vector<uint8_t> file = AppendResourceBundle(kProgram, resources);
    HostTest::ScratchFolder out;
    WriteFile(out / "program", file);
    ProgramImage image;
    ASSERT_TRUE(image.Open(out / "program"));

    ResourceIndex index;
    ParseResourceIndex(Text(image.Find(ResourceIndexName)), index);
    ASSERT_EQ(index.size(), 3u);
    struct Case {
        const char* path;
        const char* content;
    } cases[] = {{"ui/main.uxml", "<ui/>"}, {"UI/Icons/Play.png", "png"}, {"Empty.txt", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto found = index.find(NormalizeResourcePath(c.path));
        ASSERT_NE(found, index.end());
        EXPECT_GE(found->second.resourceId, 1000);
        EXPECT_EQ(found->second.declaredSize, std::strlen(c.content));
        EXPECT_EQ(Text(image.Find(ResourceIdName(found->second.resourceId))), c.content);
    }

    EXPECT_FALSE(CollectResourceFolder(folder / "Missing", 1000, resources, error));
    EXPECT_NE(error.find("Cannot read the resource folder"), std::string::npos) << error;
    EXPECT_FALSE(CollectResourceFolder(folder.Path(), 65534, resources, error));  // 3 files, 2 ids left
    HostTest::WriteText(folder / "Bad\nName", "x");
    EXPECT_FALSE(CollectResourceFolder(folder.Path(), 1000, resources, error));
    EXPECT_NE(error.find("line break"), std::string::npos) << error;
}

}  // namespace
