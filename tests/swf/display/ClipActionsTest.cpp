#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "swf/SwfTags.h"
#include "tests/support/swfwriter/PlaceWriter.h"
#include "tests/swf/display/DisplayTestSupport.h"

namespace {

using DisplayTest::ReaderOver;
using DisplayTest::Warnings;
using Flags = SwfClipEventFlags;

std::vector<uint8_t> ClipActionBytes(const TestSwf::ClipActions& actions) {
    TestSwf::BitWriter w;
    TestSwf::WriteClipActions(w, actions);
    return w.Take();
}

struct Read {
    SwfClipActionList records;
    uint32_t allEventFlags = 0;
    int32_t left = 0;
};

Read ReadList(const std::vector<uint8_t>& bytes, const SwfPlaceContext& context) {
    SwfBitReader reader = ReaderOver(bytes);
    Read out;
    out.records = SwfPlaceReader::ReadClipActions(reader, out.allEventFlags, context);
    out.left = reader.Remaining();
    return out;
}

std::vector<uint8_t> Bytes(const SwfByteBlock& block) {
    return block ? *block : std::vector<uint8_t>{};
}

TEST(ClipActions, RecordsReadBackWithActiveFlagsKeyCodesAndActionBytes) {
    TestSwf::ClipActions written;
    written.allEventFlags = Flags::Load | Flags::EnterFrame | Flags::KeyPress | Flags::Construct;
    written.records = {
        {Flags::EnterFrame | Flags::MouseDown, std::nullopt, {0x06, 0x07, 0x00}, std::nullopt},
        {Flags::KeyPress | Flags::Press, uint8_t{13}, {0x81, 0x01, 0x00, 0x05, 0x00}, std::nullopt},
        {Flags::Construct, std::nullopt, {}, std::nullopt},
    };
    Warnings warnings;
    Read read = ReadList(ClipActionBytes(written), warnings.Context(6));

    EXPECT_EQ(read.allEventFlags, 0x60003u);
    EXPECT_EQ(read.left, 0) << "the terminator is consumed";
    ASSERT_EQ(read.records.size(), 3u);
    EXPECT_EQ(read.records[0]->eventFlags, 0x12u);
    EXPECT_EQ(read.records[0]->activeFlags, 0x2u) << "mouseDown is not among the clip's event flags";
    EXPECT_EQ(read.records[0]->keyCode, 0);
    EXPECT_EQ(Bytes(read.records[0]->actions), (std::vector<uint8_t>{0x06, 0x07, 0x00}));
    EXPECT_EQ(read.records[1]->eventFlags, 0x20400u);
    EXPECT_EQ(read.records[1]->activeFlags, 0x20000u);
    EXPECT_EQ(read.records[1]->keyCode, 13);
    EXPECT_EQ(Bytes(read.records[1]->actions), (std::vector<uint8_t>{0x81, 0x01, 0x00, 0x05, 0x00}));
    EXPECT_EQ(read.records[2]->eventFlags, 0x40000u);
    EXPECT_EQ(read.records[2]->actions, nullptr) << "a record of size 0 has no action block";
    EXPECT_TRUE(warnings.Lines().empty());
}

TEST(ClipActions, VersionFiveAndBelowUseSixteenBitFlags) {
    TestSwf::ClipActions written;
    written.eventBytes = 2;
    written.allEventFlags = Flags::Load | Flags::EnterFrame;
    written.records = {{Flags::EnterFrame, std::nullopt, {0x07, 0x00}, std::nullopt}};
    const std::vector<uint8_t> bytes = ClipActionBytes(written);
    ASSERT_EQ(bytes, (std::vector<uint8_t>{0, 0, 3, 0, 2, 0, 2, 0, 0, 0, 7, 0, 0, 0}));

    for (int32_t version : {1, 3, 5}) {
        Warnings warnings;
        Read read = ReadList(bytes, warnings.Context(version));
        EXPECT_EQ(read.allEventFlags, 3u);
        ASSERT_EQ(read.records.size(), 1u) << "version " << version;
        EXPECT_EQ(read.records[0]->eventFlags, 2u);
        EXPECT_EQ(Bytes(read.records[0]->actions), (std::vector<uint8_t>{7, 0}));
        EXPECT_EQ(read.left, 0);
        EXPECT_TRUE(warnings.Lines().empty());
    }

    // The same bytes in a version 6 movie: AllEventFlags takes 03 00 02 00, the record's
    // flags 02 00 00 00, and its size field 07 00 00 00 finds nothing left.
    Warnings warnings;
    Read read = ReadList(bytes, warnings.Context(6));
    EXPECT_EQ(read.allEventFlags, 0x20003u);
    EXPECT_TRUE(read.records.empty());
    EXPECT_EQ(warnings.Lines(), (std::vector<std::string>{"ClipActionRecord declares 7 byte(s), but only 0 remain."}));
}

TEST(ClipActions, MissingTerminatorEndsTheListQuietly) {
    for (int eventBytes : {2, 4}) {
        TestSwf::ClipActions written;
        written.eventBytes = eventBytes;
        written.allEventFlags = Flags::Load;
        written.records = {{Flags::Load, std::nullopt, {0x00}, std::nullopt}};
        written.terminator = false;
        std::vector<uint8_t> bytes = ClipActionBytes(written);
        const int32_t version = eventBytes == 2 ? 5 : 6;
        for (size_t extra = 0; extra < static_cast<size_t>(eventBytes); ++extra) {
            SCOPED_TRACE("flag bytes " + std::to_string(eventBytes) + ", stray " + std::to_string(extra));
            Warnings warnings;
            Read read = ReadList(bytes, warnings.Context(version));
            ASSERT_EQ(read.records.size(), 1u);
            EXPECT_EQ(Bytes(read.records[0]->actions), (std::vector<uint8_t>{0x00}));
            EXPECT_EQ(read.left, static_cast<int32_t>(extra));
            EXPECT_TRUE(warnings.Lines().empty());
            bytes.push_back(0xFF);  // fewer bytes than a flags field never start a record
        }
    }
}

TEST(ClipActions, TruncatedRecordsWarnOnceAndKeepEarlierRecords) {
    const TestSwf::ClipAction good{Flags::Load, std::nullopt, {0x07, 0x00}, std::nullopt};
    struct Case {
        const char* what;
        std::vector<uint8_t> tail;  // bytes after one good record
        std::string warning;
    } cases[] = {
        {"flags then nothing", {0x01, 0, 0, 0}, "ClipActionRecord is missing its ActionRecordSize field."},
        {"flags then a partial size",
         {0x01, 0, 0, 0, 5, 0, 0},
         "ClipActionRecord is missing its ActionRecordSize field."},
        {"size beyond the tag",
         {0x01, 0, 0, 0, 100, 0, 0, 0, 1, 2, 3},
         "ClipActionRecord declares 100 byte(s), but only 3 remain."},
        {"size of 4 GiB - 1",
         {0x01, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1},
         "ClipActionRecord declares 4294967295 byte(s), but only 1 remain."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSwf::ClipActions written;
        written.allEventFlags = Flags::Load;
        written.records = {good};
        written.terminator = false;
        std::vector<uint8_t> bytes = ClipActionBytes(written);
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());

        Warnings warnings;
        Read read = ReadList(bytes, warnings.Context(9));
        ASSERT_EQ(read.records.size(), 1u);
        EXPECT_EQ(Bytes(read.records[0]->actions), (std::vector<uint8_t>{0x07, 0x00}));
        EXPECT_EQ(warnings.Lines(), std::vector<std::string>{c.warning});
    }
}

TEST(ClipActions, KeyPressRecordWithoutKeyCodeIsDroppedAndReadingGoesOn) {
    TestSwf::ClipActions written;
    written.allEventFlags = Flags::KeyPress | Flags::Unload;
    written.records = {
        {Flags::KeyPress, std::nullopt, {}, std::nullopt},  // size 0: no key-code byte
        {Flags::Unload, std::nullopt, {0x00}, std::nullopt},
    };
    Warnings warnings;
    Read read = ReadList(ClipActionBytes(written), warnings.Context(7));
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0]->eventFlags, Flags::Unload);
    EXPECT_EQ(read.left, 0);
    EXPECT_EQ(warnings.Lines(), (std::vector<std::string>{"keyPress ClipActionRecord has no key-code byte."}));
}

TEST(ClipActions, KeyCodeAloneLeavesNoActionBlock) {
    TestSwf::ClipActions written;
    written.allEventFlags = Flags::KeyPress;
    written.records = {{Flags::KeyPress, uint8_t{0x25}, {}, std::nullopt}};
    Read read = ReadList(ClipActionBytes(written), {});
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0]->keyCode, 0x25);
    EXPECT_EQ(read.records[0]->actions, nullptr);
}

TEST(ClipActions, ShorterDeclaredSizeEndsTheRecordThere) {
    // The record claims 1 byte of its 3; the next flags are read right after that byte.
    TestSwf::ClipActions written;
    written.allEventFlags = 0xFFFFFFFF;
    written.records = {{Flags::Data, std::nullopt, {0xAA, 0x00, 0x00}, 1u}};
    written.terminator = false;
    std::vector<uint8_t> bytes = ClipActionBytes(written);
    // After 0xAA, "00 00" + two more zero bytes make the terminator.
    bytes.insert(bytes.end(), {0x00, 0x00});
    Read read = ReadList(bytes, {});
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(Bytes(read.records[0]->actions), (std::vector<uint8_t>{0xAA}));
    EXPECT_EQ(read.records[0]->activeFlags, Flags::Data);
    EXPECT_EQ(read.left, 0);
}

TEST(ClipActions, CutOffHeaderThrows) {
    for (const std::vector<uint8_t>& bytes :
         {std::vector<uint8_t>{}, std::vector<uint8_t>{0}, std::vector<uint8_t>{0, 0, 1, 0, 0}}) {
        SwfBitReader reader = ReaderOver(bytes);
        uint32_t all = 0;
        EXPECT_THROW(SwfPlaceReader::ReadClipActions(reader, all, SwfPlaceContext{8, false, nullptr}), SwfReadException)
            << bytes.size() << " byte(s)";
    }
}

TEST(ClipActions, WarningsNeedNoDiagnostics) {
    TestSwf::ClipActions written;
    written.records = {{Flags::Load, std::nullopt, {1}, 50u}};
    Read read = ReadList(ClipActionBytes(written), SwfPlaceContext{8, false, nullptr});
    EXPECT_TRUE(read.records.empty());
}

TEST(ClipActions, PlacementsStoreTheListAndAllEventFlags) {
    TestSwf::Place place;
    place.characterId = 3;
    TestSwf::ClipActions written;
    written.allEventFlags = Flags::EnterFrame;
    written.records = {{Flags::EnterFrame, std::nullopt, {0x00}, std::nullopt}};

    for (int32_t code : {SwfTags::PlaceObject2, SwfTags::PlaceObject3}) {
        const std::vector<uint8_t> body = code == SwfTags::PlaceObject2 ? TestSwf::PlaceObject2Body(place, written)
                                                                        : TestSwf::PlaceObject3Body(place, {}, written);
        auto command = DisplayTest::ReadWhole(code, body, SwfPlaceContext{6, false, nullptr});
        EXPECT_TRUE(command->hasClipActions);
        ASSERT_NE(command->extension, nullptr);
        EXPECT_EQ(command->extension->allEventFlags, Flags::EnterFrame);
        ASSERT_EQ(command->extension->clipActions.size(), 1u);
        EXPECT_EQ(command->extension->clipActions[0]->activeFlags, Flags::EnterFrame);
    }

    // An empty list with no event flags leaves the command without an extension.
    TestSwf::ClipActions empty;
    auto command = DisplayTest::ReadWhole(SwfTags::PlaceObject2, TestSwf::PlaceObject2Body(place, empty),
                                          SwfPlaceContext{6, false, nullptr});
    EXPECT_TRUE(command->hasClipActions);
    EXPECT_EQ(command->extension, nullptr);
}

TEST(ClipActions, PlacementKeepsRecordsReadBeforeATruncatedOne) {
    TestSwf::Place place;
    place.characterId = 3;
    TestSwf::ClipActions written;
    written.allEventFlags = Flags::Load | Flags::Unload;
    written.records = {
        {Flags::Load, std::nullopt, {0x00}, std::nullopt},
        {Flags::Unload, std::nullopt, {0x00}, 9u},
    };
    written.terminator = false;
    Warnings warnings;
    SwfBitReader reader = ReaderOver(TestSwf::PlaceObject2Body(place, written));
    auto command = SwfPlaceReader::ReadPlaceObject2(reader, warnings.Context(6));
    EXPECT_EQ(reader.Remaining(), 1) << "the reader stops at the size field";
    ASSERT_NE(command->extension, nullptr);
    ASSERT_EQ(command->extension->clipActions.size(), 1u);
    EXPECT_EQ(command->extension->clipActions[0]->eventFlags, Flags::Load);
    EXPECT_EQ(warnings.Lines(), (std::vector<std::string>{"ClipActionRecord declares 9 byte(s), but only 1 remain."}));
}

}  // namespace
