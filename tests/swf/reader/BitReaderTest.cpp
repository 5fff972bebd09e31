#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "base/core/Exception.h"
#include "swf/SwfBitReader.h"
#include "tests/swf/reader/ReaderTestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

template <class F>
void ExpectReadError(F&& read, const std::string& message) {
    try {
        read();
        ADD_FAILURE() << "expected SwfReadException \"" << message << "\"";
    } catch (const SwfReadException& e) {
        EXPECT_EQ(std::string(e.what()), message);
        EXPECT_STREQ(e.TypeName(), "SwfReadException");
    }
}

template <class E, class F>
void ExpectArgumentError(F&& call, const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "expected an argument exception \"" << message << "\"";
    } catch (const E& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

// The bits of a byte string as '0' and '1' characters, most significant bit first.
std::string BitString(const Bytes& bytes) {
    std::string bits;
    for (uint8_t b : bytes) {
        for (int i = 7; i >= 0; --i) bits.push_back((b >> i) & 1 ? '1' : '0');
    }
    return bits;
}

const Bytes kPattern = {0xB3, 0x5C, 0xF0, 0x0F, 0xAA, 0x55, 0x12, 0x34, 0x80, 0x01, 0xC7, 0x6E};

// Each row is a sequence of widths read one after another from kPattern.
const std::vector<std::vector<int>> kWidthSequences = {
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {3, 7, 5, 9, 2, 13, 4, 1},
    {7, 32, 17, 8, 6},
    {5, 32, 32, 1},
    {32, 32, 31},
    {0, 4, 0, 12, 0, 20, 24},
    {8, 8, 16, 24, 32},
    {11, 11, 11, 11, 11, 11, 11, 11},
};

void ExpectBitsMatch(SwfBitReader reader, const std::vector<int>& widths, const std::string& bits) {
    const int32_t base = reader.Position();
    size_t consumed = 0;
    for (int n : widths) {
        const std::string field = bits.substr(consumed, n);
        const uint32_t expected = n == 0 ? 0 : static_cast<uint32_t>(std::stoul(field, nullptr, 2));
        ASSERT_EQ(reader.ReadUB(n), expected) << "width " << n << " at bit " << consumed;
        consumed += n;
        EXPECT_EQ(reader.Position(), base + static_cast<int32_t>(consumed / 8));
        EXPECT_EQ(reader.BitOffset(), static_cast<int32_t>(consumed % 8));
    }
}

TEST(SwfBitReaderBits, UnsignedFieldsReadMostSignificantBitFirstAcrossByteBoundaries) {
    const std::string bits = BitString(kPattern);
    for (const auto& widths : kWidthSequences) {
        size_t total = 0;
        for (int n : widths) total += n;
        const size_t usedBytes = (total + 7) / 8;
        // Room to spare: every read can take the 8-byte load.
        Bytes padded = kPattern;
        padded.resize(kPattern.size() + 8, 0xFF);
        ExpectBitsMatch(SwfBitReader(MakeBuffer(padded)), widths, bits);
        // Window cut right after the last field: the reads near its end go bit by bit.
        ExpectBitsMatch(SwfBitReader(MakeBuffer(kPattern), 0, usedBytes), widths, bits);
        // The same window inside a larger buffer: offsets stay absolute.
        Bytes shifted(5, 0xEE);
        shifted.insert(shifted.end(), kPattern.begin(), kPattern.end());
        ExpectBitsMatch(SwfBitReader(MakeBuffer(shifted), 5, usedBytes), widths, bits);
    }
}

TEST(SwfBitReaderBits, FastAndBitByBitPathsAgreeOnEveryWidthAndOffset) {
    for (int offset = 0; offset < 8; ++offset) {
        for (int n = 1; n <= 32; ++n) {
            const size_t need = (offset + n + 7) / 8;
            Bytes exact(kPattern.begin(), kPattern.begin() + need);
            Bytes padded = kPattern;
            padded.resize(16, 0xA5);
            SwfBitReader slow(MakeBuffer(exact));
            SwfBitReader fast(MakeBuffer(padded));
            slow.ReadUB(offset);
            fast.ReadUB(offset);
            EXPECT_EQ(slow.ReadUB(n), fast.ReadUB(n)) << "offset " << offset << " width " << n;
            EXPECT_EQ(slow.Position(), fast.Position());
            EXPECT_EQ(slow.BitOffset(), fast.BitOffset());
        }
    }
}

TEST(SwfBitReaderBits, SignedFieldsAreTwosComplementOfTheirWidth) {
    struct Case {
        Bytes bytes;
        int width;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {{0x80}, 3, -4},
        {{0x60}, 3, 3},
        {{0x80}, 1, -1},
        {{0x7F}, 1, 0},
        {{0x80, 0x00}, 9, -256},
        {{0x7F, 0x80}, 9, 255},
        {{0x80, 0x00, 0x00, 0x01}, 32, -2147483647},
        {{0x80, 0x00, 0x00, 0x00}, 32, INT32_MIN},
        {{0x7F, 0xFF, 0xFF, 0xFF}, 32, INT32_MAX},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 32, -1},
        {{0xFF, 0xFF, 0xFF, 0xFE}, 31, -1},
        {{0x80, 0x00, 0x00, 0x00}, 31, -1073741824},
    };
    for (const Case& c : cases) {
        SwfBitReader reader(MakeBuffer(c.bytes));
        EXPECT_EQ(reader.ReadSB(c.width), c.expected) << testing::PrintToString(c.bytes) << " width " << c.width;
    }
    SwfBitReader all(MakeBuffer({0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(all.ReadUB(32), 4294967295u);
}

TEST(SwfBitReaderBits, ZeroWidthReadsNothingEvenAtTheWindowEnd) {
    SwfBitReader reader(MakeBuffer({0xAB}));
    reader.ReadUB(3);
    EXPECT_EQ(reader.ReadUB(0), 0u);
    EXPECT_EQ(reader.ReadSB(0), 0);
    EXPECT_EQ(reader.Position(), 0);
    EXPECT_EQ(reader.BitOffset(), 3);
    reader.ReadUB(5);
    ASSERT_EQ(reader.Position(), reader.WindowEnd());
    EXPECT_EQ(reader.ReadUB(0), 0u);
    EXPECT_EQ(reader.ReadSB(0), 0);
    EXPECT_EQ(reader.Position(), 1);
    EXPECT_EQ(reader.BitOffset(), 0);
}

TEST(SwfBitReaderBits, WidthOutsideZeroToThirtyTwoIsAFormatError) {
    for (int n : {-1, 33, 64, INT_MIN}) {
        SwfBitReader reader(MakeBuffer(Bytes(16, 0xFF)));
        const std::string message = "Invalid unsigned bit width " + std::to_string(n) + ".";
        ExpectReadError([&] { reader.ReadUB(n); }, message);
        ExpectReadError([&] { reader.ReadSB(n); }, message);
        EXPECT_EQ(reader.Position(), 0);
    }
}

TEST(SwfBitReaderBits, ReadingPastTheWindowNamesTheWindowEnd) {
    // Window [2, 3) in a longer buffer: a 12-bit read has only 8 bits.
    SwfBitReader reader(MakeBuffer(Bytes(10, 0x55)), 2, 1);
    ExpectReadError([&] { reader.ReadUB(12); }, "Bit read past end of window at 3.");
    EXPECT_EQ(reader.Position(), 3);  // left where the failing step left it
    SwfBitReader partial(MakeBuffer(Bytes(10, 0x55)), 4, 2);
    partial.ReadUB(13);
    ExpectReadError([&] { partial.ReadSB(4); }, "Bit read past end of window at 6.");
}

TEST(SwfBitReaderBytes, MultiByteValuesAreLittleEndian) {
    SwfBitReader reader(MakeBuffer({0xAB, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80,
                                    0x3F, 0x00, 0x00, 0x20, 0xC1}));
    EXPECT_EQ(reader.ReadU8(), 0xAB);
    EXPECT_EQ(reader.ReadU16(), 0x1234);
    EXPECT_EQ(reader.ReadU32(), 0x12345678u);
    EXPECT_EQ(static_cast<int32_t>(reader.ReadU32()), -2);
    EXPECT_EQ(reader.ReadFloat(), 1.0f);
    EXPECT_EQ(reader.ReadFloat(), -10.0f);
    EXPECT_EQ(reader.Position(), reader.WindowEnd());
}

TEST(SwfBitReaderBytes, ByteReadsAlignToTheNextWholeByte) {
    SwfBitReader reader(MakeBuffer({0xE0, 0x34, 0x12, 0xAB, 0xCD, 0x07}));
    EXPECT_EQ(reader.ReadUB(3), 7u);
    EXPECT_EQ(reader.ReadU16(), 0x1234);
    EXPECT_EQ(reader.Position(), 3);
    EXPECT_EQ(reader.ReadUB(8), 0xABu);
    EXPECT_EQ(reader.ReadU8(), 0xCD);  // already aligned: nothing is skipped
    reader.ReadUB(1);
    reader.Align();
    EXPECT_EQ(reader.Position(), 6);
    EXPECT_EQ(reader.BitOffset(), 0);
    reader.Align();
    EXPECT_EQ(reader.Position(), 6);
}

TEST(SwfBitReaderBytes, ReadsExactlyToTheWindowEndSucceedAndOnePastFailsWithAbsolutePositions) {
    const SwfBitReader window(MakeBuffer(Bytes(12, 0x11)), 3, 4);  // [3, 7)
    struct Case {
        int skip;
        std::function<void(SwfBitReader&)> read;
        std::string message;
    };
    const std::vector<Case> cases = {
        {4, [](SwfBitReader& r) { r.ReadU8(); }, "Read of 1 byte(s) at 7 exceeds window end 7."},
        {3, [](SwfBitReader& r) { r.ReadU16(); }, "Read of 2 byte(s) at 6 exceeds window end 7."},
        {1, [](SwfBitReader& r) { r.ReadU32(); }, "Read of 4 byte(s) at 4 exceeds window end 7."},
        {1, [](SwfBitReader& r) { r.ReadFloat(); }, "Read of 4 byte(s) at 4 exceeds window end 7."},
        {4, [](SwfBitReader& r) { r.ReadEncodedU32(); }, "Read of 1 byte(s) at 7 exceeds window end 7."},
        {2,
         [](SwfBitReader& r) {
             Bytes out;
             r.ReadBytes(3, out);
         },
         "Read of 3 byte(s) at 5 exceeds window end 7."},
        {0, [](SwfBitReader& r) { r.ReadBlock(5); }, "Read of 5 byte(s) at 3 exceeds window end 7."},
        {0, [](SwfBitReader& r) { r.ReadBlock(int64_t{1} << 40); },
         "Read of 1099511627776 byte(s) at 3 exceeds window end 7."},
    };
    for (const Case& c : cases) {
        SwfBitReader reader = window;
        reader.Skip(c.skip);
        ExpectReadError([&] { c.read(reader); }, c.message);
        EXPECT_EQ(reader.Position(), 3 + c.skip);
    }
    SwfBitReader exact = window;
    EXPECT_EQ(exact.ReadU32(), 0x11111111u);
    EXPECT_EQ(exact.Remaining(), 0);
    SwfBitReader aligned = window;
    aligned.Skip(2);
    aligned.ReadUB(1);
    ExpectReadError([&] { aligned.ReadU16(); }, "Read of 2 byte(s) at 6 exceeds window end 7.");
}

TEST(SwfBitReaderBytes, EncodedU32TakesSevenBitsPerByteForAtMostFiveBytes) {
    struct Case {
        Bytes bytes;
        uint32_t expected;
        int consumed;
    };
    const std::vector<Case> cases = {
        {{0x00, 0x99}, 0, 1},
        {{0x7F, 0x99}, 127, 1},
        {{0x80, 0x01, 0x99}, 128, 2},
        {{0xFF, 0x7F, 0x99}, 16383, 2},
        {{0x80, 0x80, 0x01}, 16384, 3},
        {{0xE5, 0x8E, 0x26}, 624485, 3},
        {{0xFF, 0xFF, 0xFF, 0x7F}, 0x0FFFFFFF, 4},
        {{0x80, 0x80, 0x80, 0x80, 0x0F}, 0xF0000000u, 5},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x99}, 0xFFFFFFFFu, 5},  // bits above 31 drop out
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 0xFFFFFFFFu, 5},  // the fifth byte ends it whatever its top bit
        {{0x81, 0x80, 0x80, 0x80, 0x10}, 1, 5},
    };
    for (const Case& c : cases) {
        SwfBitReader reader(MakeBuffer(c.bytes));
        EXPECT_EQ(reader.ReadEncodedU32(), c.expected) << testing::PrintToString(c.bytes);
        EXPECT_EQ(reader.Position(), c.consumed) << testing::PrintToString(c.bytes);
    }
    SwfBitReader cut(MakeBuffer({0x80, 0x80}));
    ExpectReadError([&] { cut.ReadEncodedU32(); }, "Read of 1 byte(s) at 2 exceeds window end 2.");
}

TEST(SwfBitReaderBytes, ReadBytesReplacesTheVectorAndLeavesItAloneOnFailure) {
    SwfBitReader reader(MakeBuffer({1, 2, 3, 4, 5}));
    Bytes out = {9, 9, 9, 9, 9, 9, 9};
    reader.ReadBytes(3, out);
    EXPECT_EQ(out, (Bytes{1, 2, 3}));
    reader.ReadBytes(0, out);
    EXPECT_TRUE(out.empty());
    out = {7};
    EXPECT_THROW(reader.ReadBytes(3, out), SwfReadException);
    EXPECT_EQ(out, Bytes{7});
    ExpectArgumentError<ArgumentOutOfRangeException>([&] { reader.ReadBytes(-1, out); },
                                                     "Specified argument was out of the range of valid values. "
                                                     "(Parameter 'count')");
    reader.ReadBytes(2, out);
    EXPECT_EQ(out, (Bytes{4, 5}));
}

TEST(SwfBitReaderWindow, ConstructionRejectsMissingBytesAndBadCounts) {
    const std::string nullMessage = "Value cannot be null. (Parameter 'data')";
    const std::string outside = "Reader window lies outside the buffer.";
    ExpectArgumentError<ArgumentNullException>([] { SwfBitReader r{SwfByteBlock()}; }, nullMessage);
    ExpectArgumentError<ArgumentNullException>([] { SwfBitReader r(SwfByteBlock(), 0, 0); }, nullMessage);
    ExpectArgumentError<ArgumentNullException>([] { SwfBitReader r(static_cast<const uint8_t*>(nullptr), 4); },
                                               nullMessage);
    const uint8_t bytes[3] = {1, 2, 3};
    ExpectArgumentError<ArgumentOutOfRangeException>([&] { SwfBitReader r(bytes, -1); }, outside);
    const SwfBitReader empty(static_cast<const uint8_t*>(nullptr), 0);
    EXPECT_EQ(empty.Remaining(), 0);
    ExpectArgumentError<ArgumentNullException>([&] { empty.Window(0, 1); }, nullMessage);

    SwfBitReader borrowed(bytes, 3);
    EXPECT_EQ(borrowed.Buffer(), nullptr);
    EXPECT_EQ(borrowed.ReadU16(), 0x0201);
    EXPECT_EQ(borrowed.Window(2, 1).ReadU8(), 3);
}

TEST(SwfBitReaderWindow, WindowsMustLieInsideTheWholeBuffer) {
    const SwfBitReader reader(MakeBuffer(Bytes(10, 0)), 2, 3);
    struct Case {
        int64_t start, length;
        bool valid;
    };
    const std::vector<Case> cases = {
        {0, 10, true},
        {10, 0, true},
        {3, 7, true},
        {0, 0, true},
        {3, 8, false},
        {11, 0, false},
        {-1, 1, false},
        {0, -1, false},
        {INT64_MAX, 1, false},
        {1, INT64_MAX, false},
        {INT32_MAX, INT32_MAX, false},
    };
    for (const Case& c : cases) {
        if (c.valid) {
            // Validated against the buffer, not against the parent's window [2, 5).
            const SwfBitReader w = reader.Window(c.start, c.length);
            EXPECT_EQ(w.WindowStart(), c.start);
            EXPECT_EQ(w.WindowEnd(), c.start + c.length);
            EXPECT_EQ(w.Position(), c.start);
            SwfBitReader set = reader;
            set.ReadUB(3);
            set.SetWindow(c.start, c.length);
            EXPECT_EQ(set.Position(), c.start);
            EXPECT_EQ(set.BitOffset(), 0);
        } else {
            ExpectArgumentError<ArgumentOutOfRangeException>([&] { reader.Window(c.start, c.length); },
                                                             "Reader window lies outside the buffer.");
            SwfBitReader set = reader;
            EXPECT_THROW(set.SetWindow(c.start, c.length), ArgumentOutOfRangeException);
            EXPECT_EQ(set.WindowStart(), 2);
            EXPECT_EQ(set.WindowEnd(), 5);
        }
    }
    EXPECT_EQ(reader.Window(0, 10).Buffer(), reader.Buffer());  // shares the owner
}

TEST(SwfBitReaderWindow, SeekStaysInsideTheWindowIncludingItsEnd) {
    SwfBitReader reader(MakeBuffer(Bytes(10, 0)), 3, 4);
    reader.ReadUB(3);
    reader.Seek(7);
    EXPECT_EQ(reader.Position(), 7);
    EXPECT_EQ(reader.BitOffset(), 0);
    reader.Seek(3);
    EXPECT_EQ(reader.Position(), 3);
    ExpectReadError([&] { reader.Seek(8); }, "Seek to 8 outside window [3,7].");
    ExpectReadError([&] { reader.Seek(2); }, "Seek to 2 outside window [3,7].");
    ExpectReadError([&] { reader.Seek(-1); }, "Seek to -1 outside window [3,7].");
    EXPECT_EQ(reader.Position(), 3);
}

TEST(SwfBitReaderWindow, SkipAlignsAndClampsToTheWindowWithoutThrowing) {
    struct Case {
        int64_t count;
        int32_t expected;
    };
    // Window [3, 9); every case starts at 5 with 3 bits of that byte read.
    const std::vector<Case> cases = {
        {0, 6}, {2, 8}, {3, 9}, {4, 9}, {-1, 5}, {-3, 3}, {-1000, 3}, {INT64_MAX, 9}, {INT64_MIN, 3},
    };
    for (const Case& c : cases) {
        SwfBitReader reader(MakeBuffer(Bytes(12, 0)), 3, 6);
        reader.Seek(5);
        reader.ReadUB(3);
        reader.Skip(c.count);
        EXPECT_EQ(reader.Position(), c.expected) << c.count;
        EXPECT_EQ(reader.BitOffset(), 0);
    }
    SwfBitReader atStart(MakeBuffer(Bytes(12, 0)), 3, 6);
    atStart.Skip(-1000);
    EXPECT_EQ(atStart.Position(), 3);
}

TEST(SwfBitReaderWindow, CopiesReadIndependentlyOverTheSameBytes) {
    SwfBitReader a(MakeBuffer({1, 2, 3, 4}));
    a.ReadU8();
    SwfBitReader b = a;
    EXPECT_EQ(b.ReadU16(), 0x0302);
    EXPECT_EQ(a.Position(), 1);
    EXPECT_EQ(a.ReadU8(), 2);
    EXPECT_EQ(a.Data(), b.Data());
    EXPECT_EQ(a.Length(), 4);
}

}  // namespace
