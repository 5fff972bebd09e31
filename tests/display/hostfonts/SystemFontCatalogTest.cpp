#include "display/fonts/SystemFontCatalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>

#include "base/core/Exception.h"
#include "tests/display/hostfonts/HostFontTestSupport.h"

namespace {

using HostFontTest::CatalogFace;
using HostFontTest::FixedFontSource;
using HostFontTest::FontFolder;
using HostFontTest::MacName;
using HostFontTest::ScopedFontSource;
using HostFontTest::WindowsName;
using Rendering::SystemFontCatalog;
using Table = SystemFontCatalog::FamilyTable;

std::vector<std::string> FacePaths(const Table& table, const std::u16string& family) {
    std::vector<std::string> paths;
    if (const auto* faces = table.FindValue(family)) {
        for (const auto& face : *faces) paths.push_back(face.path);
    }
    return paths;
}

std::vector<std::u16string> Families(const Table& table) {
    std::vector<std::u16string> names;
    for (const auto& [name, faces] : table) names.push_back(name);
    return names;
}

TEST(FontCatalogScan, RecognisesFontFilePathsByExtension) {
    const struct {
        const char* path;
        bool font;
    } cases[] = {
        {"/fonts/Arial.TTF", true}, {"a.otf", true},          {"c:\\x\\y.TtC", true},  {"/fonts/x.otc", false},
        {"/fonts.d/file", false},  {"/a/b.ttf2", false},     {"noextension", false}, {"/x/.ttf", true},
    };
    for (const auto& c : cases) EXPECT_EQ(Rendering::IsFontFilePath(c.path), c.font) << c.path;
}

TEST(FontCatalogScan, FilesAFaceUnderEachFamilyNameOnceTrimmed) {
    FontFolder folder;
    const std::string path = folder.Write(
        "a.ttf", CatalogFace({WindowsName(u"Test Family"), MacName("TEST FAMILY"), WindowsName(std::u16string_view(u"  Padded\0\0", 10), 16),
                              WindowsName(u"   "), MacName("Roman", 1)},
                             0x21, 900, 300, 1000));
    Table table;
    Rendering::ScanFontFile(path, table);
    EXPECT_EQ(Families(table), (std::vector<std::u16string>{u"Test Family", u"Padded"}));
    const auto* faces = table.FindValue(u"test family");
    ASSERT_NE(faces, nullptr);
    ASSERT_EQ(faces->size(), 1u);
    EXPECT_EQ((*faces)[0].style, 3);
    EXPECT_FLOAT_EQ((*faces)[0].ascent, 0.9f);
    EXPECT_FLOAT_EQ((*faces)[0].descent, 0.3f);
    EXPECT_EQ((*faces)[0].path, path);
    EXPECT_EQ((*faces)[0].directoryOffset, 0);
}

TEST(FontCatalogScan, RejectsFacesWithoutTheTablesOrMetricsItNeeds) {
    FontFolder folder;
    const auto names = std::vector<OpenTypeTest::NameRecord>{WindowsName(u"F")};
    const struct {
        const char* name;
        OpenTypeTest::Bytes bytes;
        bool filed;
    } cases[] = {
        {"os2-78.ttf", CatalogFace(names, 0, 800, 200, 1000, 78), true},
        {"os2-77.ttf", CatalogFace(names, 0, 800, 200, 1000, 77), false},
        {"upem0.ttf", CatalogFace(names, 0, 800, 200, 0), false},
        {"ascent0.ttf", CatalogFace(names, 0, 0, 200), false},
        {"nohead.ttf", OpenTypeTest::Sfnt({{"OS/2", OpenTypeTest::Os2({})}, {"name", OpenTypeTest::Name(names)}}), false},
    };
    for (const auto& c : cases) {
        Table table;
        Rendering::ScanFontFile(folder.Write(c.name, c.bytes), table);
        EXPECT_EQ(table.Count(), c.filed ? 1 : 0) << c.name;
    }
}

TEST(FontCatalogScan, ReadsAtMostSixtyFourFacesOfACollection) {
    std::vector<OpenTypeTest::Bytes> faces;
    for (int i = 0; i < 65; ++i) {
        const std::string name = "F" + std::to_string(i);
        faces.push_back(CatalogFace({WindowsName(std::u16string(name.begin(), name.end()))}, 0));
    }
    std::vector<uint32_t> directories;
    FontFolder folder;
    Table table;
    Rendering::ScanFontFile(folder.Write("many.ttc", OpenTypeTest::Collection(faces, &directories)), table);
    ASSERT_EQ(table.Count(), 64);
    EXPECT_EQ(table.FindValue(u"F64"), nullptr);
    EXPECT_EQ((*table.FindValue(u"F5"))[0].directoryOffset, directories[5]);
}

TEST(FontCatalogScan, ACollectionWhoseOffsetsRunOutFilesNothing) {
    OpenTypeTest::Writer w;
    w.Tag("ttcf").U32(0x00010000).U32(100).U32(0).U32(0);
    FontFolder folder;
    const std::string path = folder.Write("cut.ttc", w.bytes);
    Table table;
    EXPECT_THROW(Rendering::ScanFontFile(path, table), EndOfStreamException);
    EXPECT_EQ(table.Count(), 0);
    EXPECT_THROW(Rendering::ScanFontFile(folder.Path() + "/absent.ttf", table), IOException);
}

TEST(FontCatalogScan, EveryTruncationOfAFileFailsCleanlyOrFilesWhatIsWhole) {
    const OpenTypeTest::Bytes face = CatalogFace({WindowsName(u"Whole"), MacName("Whole")}, 0);
    const OpenTypeTest::Bytes collection = OpenTypeTest::Collection({face, CatalogFace({WindowsName(u"Second")}, 1)});
    FontFolder folder;
    for (const OpenTypeTest::Bytes* bytes : {&face, &collection}) {
        // Every 7th length: cuts inside each header, table record and table.
        for (size_t length = 0; length < bytes->size(); length += 7) {
            const std::string path = folder.Write("cut.ttc", OpenTypeTest::Bytes(bytes->begin(), bytes->begin() + length));
            Table table;
            try {
                Rendering::ScanFontFile(path, table);
            } catch (const IOException&) {
                // EndOfStreamException: the file ended inside something that was needed.
            }
            for (const auto& [name, faces] : table) {
                EXPECT_TRUE(name == u"Whole" || name == u"Second") << length;
                for (const auto& entry : faces) EXPECT_FLOAT_EQ(entry.ascent, 0.8f) << length;
            }
        }
    }
}

TEST(FontCatalogScan, KeepsOtherFilesWhenOneIsBrokenAndFilesFamiliesInScanOrder) {
    FontFolder folder;
    auto source = std::make_shared<FixedFontSource>();
    const OpenTypeTest::Bytes good = CatalogFace({WindowsName(u"Same")}, 0);
    source->files = {folder.Write("1.ttf", good), folder.Write("broken.ttf", OpenTypeTest::Bytes(good.begin(), good.begin() + 40)),
                     folder.Path() + "/missing.ttf", folder.Write("2.otf", good)};
    ScopedFontSource scope(source);
    const Table table = SystemFontCatalog::Scan(true);
    EXPECT_EQ(FacePaths(table, u"same"), (std::vector<std::string>{source->files[0], source->files[3]}));
    EXPECT_EQ(SystemFontCatalog::Find(table, u"SAME"), 0);
    EXPECT_EQ(SystemFontCatalog::Find(table, u"Other"), -1);
}

TEST(FontCatalogPlatformFaces, FilesTheFacesNearestRegularAndBoldUnderTheListedFamily) {
    FontFolder folder;
    const std::string light = folder.Write("light.ttf", CatalogFace({WindowsName(u"Own Name")}, 0));
    const std::string book = folder.Write("book.ttf", CatalogFace({WindowsName(u"Own Name")}, 0));
    const std::string heavy = folder.Write("heavy.ttf", CatalogFace({WindowsName(u"Own Name")}, 0));
    const std::string semi = folder.Write("semi.ttf", CatalogFace({WindowsName(u"Own Name")}, 0x1));
    auto source = std::make_shared<FixedFontSource>();
    source->faces = {{"Listed", light, 0, 300, false}, {"Listed", book, 0, 400, false},
                     {"Listed", heavy, 0, 700, false}, {"Solo", semi, 0, 600, false},
                     {"Listed", heavy, 3, 700, true}};
    ScopedFontSource scope(source);
    const Table table = SystemFontCatalog::Scan(true);
    const auto* listed = table.FindValue(u"Listed");
    ASSERT_NE(listed, nullptr);
    ASSERT_EQ(listed->size(), 2u);  // the italic record names a face a single font lacks
    EXPECT_EQ((*listed)[0].path, book);
    EXPECT_EQ((*listed)[0].style, 0);
    EXPECT_EQ((*listed)[1].path, heavy);
    EXPECT_EQ((*listed)[1].style, 1);
    const auto* solo = table.FindValue(u"Solo");
    ASSERT_NE(solo, nullptr);
    ASSERT_EQ(solo->size(), 1u);
    EXPECT_EQ((*solo)[0].style, 1);  // the listed style, not the file's italic bit
    EXPECT_EQ(table.FindValue(u"Own Name"), nullptr);

    source->failListing = true;
    EXPECT_EQ(SystemFontCatalog::Scan(true).Count(), 0) << "no platform faces when listing the files failed";
}

TEST(FontCatalogChoice, TakesTheFirstListedFamilyAndItsNearestStyle) {
    Table table;
    for (int style : {0, 1, 2}) SystemFontCatalog::Add(table, u"Three", {style, 0.8f, 0.2f, "three" + std::to_string(style), 0});
    SystemFontCatalog::Add(table, u"Italics", {2, 0.8f, 0.2f, "italic", 0});
    SystemFontCatalog::Add(table, u"Italics", {3, 0.8f, 0.2f, "bolditalic", 0});
    SystemFontCatalog::Add(table, u"Empty", {});
    table.FindValue(u"Empty")->clear();
    const struct {
        std::vector<std::u16string> families;
        bool bold, italic;
        const char* path;  // nullptr: not found
    } cases[] = {
        {{u"Three"}, true, true, "three0"},
        {{u"Three"}, false, true, "three2"},
        {{u"Three"}, true, false, "three1"},
        {{u"three"}, false, false, "three0"},
        {{u" \u3000Three\t "}, false, false, "three0"},
        {{u"Unknown", u"Three"}, false, true, "three2"},
        {{u"Italics", u"Three"}, false, false, "italic"},
        {{u"Italics"}, true, false, "italic"},
        {{u"Empty", u"", u"Italics"}, true, true, "bolditalic"},
        {{u"Unknown"}, false, false, nullptr},
    };
    for (const auto& c : cases) {
        SystemFontCatalog::Entry entry;
        const bool found = SystemFontCatalog::FindFaceIn(table, c.families, c.bold, c.italic, entry);
        EXPECT_EQ(found, c.path != nullptr);
        if (found && c.path) {
            EXPECT_EQ(entry.path, c.path);
        }
    }
}

TEST(FontCatalogProcess, IsBuiltOnceAndListsTheMachinesFamiliesAndStyles) {
    if (!HostFontTest::HaveDejaVu()) GTEST_SKIP() << "fonts-dejavu-core missing";
    HostFontTest::UseMachineFonts();
    std::shared_ptr<const Table> first, second;
    std::thread a([&] { first = SystemFontCatalog::Get(); });
    std::thread b([&] { second = SystemFontCatalog::Get(); });
    a.join();
    b.join();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(SystemFontCatalog::Get(), first);

    const auto* dejavu = first->FindValue(u"DejaVu Sans");
    ASSERT_NE(dejavu, nullptr);
    std::set<int32_t> styles;
    for (const auto& face : *dejavu) styles.insert(face.style);
    EXPECT_EQ(styles, (std::set<int32_t>{0, 1, 2, 3}));

    std::string path;
    int64_t directory = -1;
    ASSERT_TRUE(SystemFontCatalog::FindFontFile({u"no such family", u"dejavu sans"}, true, false, path, directory));
    EXPECT_EQ(std::filesystem::path(path).filename(), "DejaVuSans-Bold.ttf");
    EXPECT_EQ(directory, 0);
    float ascent = 0, descent = 0;
    ASSERT_TRUE(SystemFontCatalog::GetFamilyMetrics({u"DejaVu Sans"}, false, false, ascent, descent));
    EXPECT_GT(ascent, 0.5f);
    EXPECT_GT(descent, 0.1f);
    EXPECT_FALSE(SystemFontCatalog::FindFontFile({u"no such family"}, false, false, path, directory));

    const std::vector<std::u16string> families = SystemFontCatalog::ListFamilies();
    EXPECT_NE(std::find(families.begin(), families.end(), u"DejaVu Sans"), families.end());
    EXPECT_NE(std::find(families.begin(), families.end(), u"DejaVu Serif"), families.end());
    for (const auto& name : families) EXPECT_NE(first->FindValue(name), nullptr);
}

TEST(FontCatalogProcess, WarmUpReturnsAtOnceAndLeavesTheSameCatalogue) {
    HostFontTest::UseMachineFonts();
    const auto catalogue = SystemFontCatalog::Get();
    SystemFontCatalog::WarmUpAsync();
    EXPECT_EQ(SystemFontCatalog::Get(), catalogue);
}

}  // namespace
