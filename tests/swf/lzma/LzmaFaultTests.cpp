// Damaged and unusual input: property faults, windows, distances that reach before the
// output, end markers, cut matches, missing tail bytes, truncation and flipped bits.

#include "swf/compress/Lzma.h"
#include "swf/SwfReadException.h"

#include "base/core/Exception.h"
#include "tests/swf/lzma/LzmaTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

std::vector<uint8_t> DecodeAll(const std::vector<uint8_t>& props, const std::vector<uint8_t>& stream,
                               int32_t outputSize, LzmaDecodeReport* report = nullptr) {
    return Lzma::Decode(props.data(), int32_t(props.size()), stream.data(), int32_t(stream.size()), 0,
                        int32_t(stream.size()), outputSize, report);
}

std::string SwfReadMessage(const std::function<void()>& action) {
    try {
        action();
    } catch (const SwfReadException& e) {
        EXPECT_STREQ(e.TypeName(), "SwfReadException");
        return e.what();
    }
    return "(no exception)";
}

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> v;
    for (int b : values)
        v.push_back(uint8_t(b));
    return v;
}

TEST(LzmaArguments, PropertyAndSizeFaultsAreReportedBeforeAnyDecodingInTheirOrder) {
    struct Case {
        const char* name;
        std::vector<uint8_t> props;
        bool nullProps;
        int32_t outputSize;
        const char* message;
    };
    const char* shortBlock = "LZMA property block is shorter than five bytes.";
    const Case cases[] = {
        {"four bytes even for an empty output", Bytes({0x5D, 0, 0, 1}), false, 0, shortBlock},
        {"empty block", {}, false, 10, shortBlock},
        {"null block", {}, true, 10, shortBlock},
        {"short block wins over a negative size", Bytes({0xFF, 0, 0, 0}), false, -1, shortBlock},
        {"negative size", Bytes({0x5D, 0, 0, 1, 0}), false, -1, "Negative LZMA output size."},
        {"negative size wins over a bad byte", Bytes({0xE1, 0, 0, 1, 0}), false, -5, "Negative LZMA output size."},
        {"first invalid byte", Bytes({0xE1, 0, 0, 1, 0}), false, 10, "Invalid LZMA properties byte 0xE1."},
        {"invalid byte with an empty output", Bytes({0xE1, 0, 0, 1, 0}), false, 0, "Invalid LZMA properties byte 0xE1."},
        {"largest byte", Bytes({0xFF, 0, 0, 1, 0}), false, 10, "Invalid LZMA properties byte 0xFF."},
        {"upper-case hex", Bytes({0xEA, 0, 0, 1, 0}), false, 10, "Invalid LZMA properties byte 0xEA."},
    };
    const std::vector<uint8_t> input(64, 0);
    for (const Case& c : cases) {
        const uint8_t* props = c.nullProps ? nullptr : c.props.data();
        EXPECT_EQ(SwfReadMessage([&] {
                      Lzma::Decode(props, int32_t(c.props.size()), input.data(), 64, 0, 64, c.outputSize);
                  }),
                  c.message)
            << c.name;
    }
}

TEST(LzmaArguments, EveryPropertiesByteBelow225IsAccepted) {
    for (int byte : {0x00, 0x5D, 0x2C, 0xE0}) {
        const uint32_t lc = byte % 9, lp = (byte / 9) % 5, pb = byte / 45;
        LzmaTest::StreamWriter w(lc, lp, pb);
        for (char ch : std::string("accepted properties, accepted"))
            w.Literal(uint8_t(ch));
        w.Match(10, 8);
        const std::vector<uint8_t> stream = w.Finish();
        std::vector<uint8_t> props = w.Properties();
        ASSERT_EQ(props[0], byte);
        EXPECT_TRUE(DecodeAll(props, stream, int32_t(w.Expected().size())) == w.Expected()) << byte;
    }
}

TEST(LzmaArguments, EmptyOutputReturnsAtOnceWithoutTouchingTheInput) {
    const std::vector<uint8_t> props = Bytes({0x5D, 0, 0, 1, 0});
    LzmaDecodeReport report;
    report.bytesConsumed = 99;
    // A null input that claims 1000 bytes and a negative start would both fail if read.
    EXPECT_TRUE(Lzma::Decode(props.data(), 5, nullptr, 1000, -7, 100, 0, &report).empty());
    EXPECT_EQ(report.bytesConsumed, 0);
    EXPECT_TRUE(report.clean);
}

TEST(LzmaArguments, WindowsThatClaimBytesTheArrayLacksThrowIndexOutOfRange) {
    LzmaTest::StreamWriter w(3, 0, 2);
    for (int i = 0; i < 200; ++i)
        w.Literal(uint8_t(i * 7));
    const std::vector<uint8_t> stream = w.Finish();
    const std::vector<uint8_t> props = w.Properties();
    const int32_t n = int32_t(stream.size());

    struct Case {
        const char* name;
        int32_t arrayLength, start, length;
    };
    const Case cases[] = {
        {"negative start", n, -1, n},
        {"array one byte shorter than the window", n - 1, 0, n},
        {"array two bytes shorter than the window", n - 2, 0, n},
        {"window starting past the array", n, n + 3, 10},
    };
    for (const Case& c : cases) {
        try {
            Lzma::Decode(props.data(), 5, stream.data(), c.arrayLength, c.start, c.length, 200);
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const IndexOutOfRangeException& e) {
            EXPECT_STREQ(e.what(), "Index was outside the bounds of the array.") << c.name;
            EXPECT_STREQ(e.TypeName(), "IndexOutOfRangeException");
        }
    }
}

TEST(LzmaArguments, WindowsEndingBeforeTheStreamSupplyZerosAndStopAfterFourOfThem) {
    const std::vector<uint8_t> props = Bytes({0x5D, 0, 0, 1, 0});
    const std::vector<uint8_t> stream(64, 0);
    LzmaDecodeReport report;
    struct Case {
        int32_t start, length;
    };
    // Empty and negative windows: the five range-coder start bytes are all supplied zeros.
    for (Case c : {Case{0, 0}, Case{10, -3}, Case{-1, 0}}) {
        EXPECT_TRUE(Lzma::Decode(props.data(), 5, stream.data(), 64, c.start, c.length, 1000, &report).empty());
        EXPECT_EQ(report.bytesConsumed, 0);
        EXPECT_FALSE(report.clean);
    }
    // A window of only the unexamined first byte: the four code bytes are supplied zeros,
    // which is still within the allowance, so a zero code decodes zero literals until the
    // fifth supplied byte.
    const std::vector<uint8_t> first = Lzma::Decode(props.data(), 5, stream.data(), 64, 0, 1, 1000, &report);
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(report.bytesConsumed, 1);
    EXPECT_FALSE(report.clean);

    // All-zero input decodes as zero literals; once the window is spent the supply ends it
    // long before the 16 MiB asked for.
    const std::vector<uint8_t> out = Lzma::Decode(props.data(), 5, stream.data(), 64, 0, 64, 1 << 24, &report);
    EXPECT_GT(out.size(), 0u);
    EXPECT_LT(out.size(), 10000u);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(report.bytesConsumed, 64);
    EXPECT_FALSE(report.clean);
}

TEST(LzmaFaults, DistancesReachingBeforeTheOutputThrowWithTheirMessages) {
    struct Case {
        const char* name;
        std::function<void(LzmaTest::StreamWriter&)> write;
        const char* message;
    };
    const Case cases[] = {
        {"long repeat first", [](auto& w) { w.Rep(0, 2); }, "LZMA match distance 0 exceeds 0 decoded bytes."},
        {"repeat of rep2 first", [](auto& w) { w.Rep(2, 9); }, "LZMA match distance 0 exceeds 0 decoded bytes."},
        {"short repeat first", [](auto& w) { w.ShortRep(); },
         "LZMA short repeat references data before output start."},
        {"match one past the start",
         [](auto& w) {
             w.Literal('a');
             w.Literal('b');
             w.Match(2, 3);
         },
         "LZMA match distance 2 exceeds 2 decoded bytes."},
        {"reverse-tree distance",
         [](auto& w) {
             for (int i = 0; i < 10; ++i) w.Literal(uint8_t('0' + i));
             w.Match(100, 5);
         },
         "LZMA match distance 100 exceeds 10 decoded bytes."},
        {"direct-bit distance after valid matches",
         [](auto& w) {
             for (int i = 0; i < 10; ++i) w.Literal(uint8_t('0' + i));
             w.Match(9, 20);
             w.ShortRep();
             w.Match(1000000, 5);
         },
         "LZMA match distance 1000000 exceeds 31 decoded bytes."},
        {"largest distance below the marker",
         [](auto& w) {
             w.Literal('z');
             w.Match(0xFFFFFFFEu, 2);
         },
         "LZMA match distance 4294967294 exceeds 1 decoded bytes."},
    };
    for (const Case& c : cases) {
        LzmaTest::StreamWriter w(3, 0, 2);
        c.write(w);
        for (int i = 0; i < 20; ++i)  // more symbols after the fault are never reached
            w.Literal('!');
        const std::vector<uint8_t> stream = w.Finish();
        EXPECT_EQ(SwfReadMessage([&] { DecodeAll(w.Properties(), stream, 1000); }), c.message) << c.name;
    }
}

TEST(LzmaFaults, EndMarkerBeforeTheOutputSizeReturnsTheDecodedBytes) {
    LzmaTest::StreamWriter w(3, 0, 2);
    for (char ch : std::string("abcabc"))
        w.Literal(uint8_t(ch));
    w.Match(2, 10);
    const std::vector<uint8_t> expected = w.Expected();
    w.EndMarker();
    w.Literal('x');  // after the marker: never decoded
    const std::vector<uint8_t> stream = w.Finish();

    LzmaDecodeReport report;
    EXPECT_TRUE(DecodeAll(w.Properties(), stream, 500, &report) == expected);
    EXPECT_FALSE(report.clean);
    EXPECT_LT(report.bytesConsumed, int32_t(stream.size()));
    EXPECT_GT(report.bytesConsumed, 5);

    // Stopping exactly at the marker's position never reads it.
    EXPECT_TRUE(DecodeAll(w.Properties(), stream, int32_t(expected.size()), &report) == expected);
    EXPECT_TRUE(report.clean);
}

TEST(LzmaFaults, OutputSizeCuttingAMatchIsNotCleanButOneBetweenSymbolsIs) {
    LzmaTest::StreamWriter w(3, 0, 2);
    for (char ch : std::string("abc"))
        w.Literal(uint8_t(ch));
    w.Match(2, 10);   // abcabcabca
    w.ShortRep();     // b
    w.Literal('!');
    const std::vector<uint8_t> stream = w.Finish();
    ASSERT_EQ(std::string(w.Expected().begin(), w.Expected().end()), "abcabcabcabcab!");

    struct Case {
        int32_t outputSize;
        const char* expected;
        bool clean;
    };
    for (Case c : {Case{1, "a", true}, Case{3, "abc", true}, Case{4, "abca", false}, Case{12, "abcabcabcabc", false},
                   Case{13, "abcabcabcabca", true}, Case{14, "abcabcabcabcab", true},
                   Case{15, "abcabcabcabcab!", true}}) {
        LzmaDecodeReport report;
        const std::vector<uint8_t> out = DecodeAll(w.Properties(), stream, c.outputSize, &report);
        EXPECT_EQ(std::string(out.begin(), out.end()), c.expected);
        EXPECT_EQ(report.clean, c.clean) << c.outputSize;
    }
}

TEST(LzmaFaults, MissingFinalZeroBytesStillDecodeButAreNotClean) {
    LzmaTest::StreamWriter w(3, 0, 2);
    const std::vector<uint8_t> data = LzmaTest::MixedData(3000, 91);
    for (size_t i = 0; i < data.size(); ++i) {
        if (i >= 64 && i + 1 < data.size() && data[i] == data[i - 64] && data[i + 1] == data[i - 63]) {
            w.Match(63, 2);
            ++i;
        } else {
            w.Literal(data[i]);
        }
    }
    const std::vector<uint8_t> stream = w.Finish(/*zeroTail=*/true);
    const int32_t n = int32_t(stream.size());
    ASSERT_TRUE(stream[n - 1] == 0 && stream[n - 2] == 0 && stream[n - 3] == 0);

    for (int32_t missing = 0; missing <= 3; ++missing) {
        LzmaDecodeReport report;
        const std::vector<uint8_t> out = Lzma::Decode(w.Properties().data(), 5, stream.data(), n - missing, 0,
                                                      n - missing, int32_t(w.Expected().size()), &report);
        EXPECT_TRUE(out == w.Expected()) << missing;
        EXPECT_EQ(report.clean, missing == 0) << missing;
        EXPECT_EQ(report.bytesConsumed, n - missing);
    }
}

// Cutting the window anywhere equals replacing the rest with zeros, up to the point where
// the zero supply ends the decode: the cut result is a prefix of the padded one, and a
// fault met in the cut stream is met in the padded one too.
void CheckEveryPrefix(const std::vector<uint8_t>& props, const std::vector<uint8_t>& stream, int32_t outputSize) {
    const int32_t n = int32_t(stream.size());
    LzmaDecodeReport whole;
    const std::vector<uint8_t> wholeOut = DecodeAll(props, stream, outputSize, &whole);
    for (int32_t cut = 0; cut < n; ++cut) {
        std::vector<uint8_t> padded(stream.begin(), stream.begin() + cut);
        padded.resize(stream.size(), 0);
        LzmaDecodeReport cutReport, padReport;
        std::string cutError, padError;
        std::vector<uint8_t> cutOut, padOut;
        try {
            cutOut = Lzma::Decode(props.data(), 5, stream.data(), n, 0, cut, outputSize, &cutReport);
        } catch (const SwfReadException& e) {
            cutError = e.what();
        }
        try {
            padOut = DecodeAll(props, padded, outputSize, &padReport);
        } catch (const SwfReadException& e) {
            padError = e.what();
        }
        SCOPED_TRACE("cut at " + std::to_string(cut));
        if (!cutError.empty()) {
            EXPECT_EQ(cutError, padError);
            continue;
        }
        // Only bytes the whole decode never needed (an unread end marker) may be missing
        // from a clean decode.
        EXPECT_EQ(cutReport.clean, cut >= whole.bytesConsumed);
        if (cutReport.clean) {
            EXPECT_TRUE(cutOut == wholeOut);
        }
        EXPECT_LE(cutReport.bytesConsumed, cut);
        EXPECT_LE(cutOut.size(), size_t(outputSize));
        if (padError.empty()) {
            ASSERT_LE(cutOut.size(), padOut.size());
            EXPECT_TRUE(std::equal(cutOut.begin(), cutOut.end(), padOut.begin()));
        }
    }
}

TEST(LzmaFaults, EveryTruncationOfALiblzmaStreamBehavesLikeZeroPadding) {
    const std::vector<uint8_t> data = LzmaTest::MixedData(4000, 92);
    for (bool marker : {false, true}) {
        LzmaTest::EncoderSettings s;
        s.endMarker = marker;
        const LzmaTest::Encoded e = LzmaTest::EncodeWithLiblzma(data, s);
        CheckEveryPrefix(e.properties, e.stream, int32_t(data.size()));
    }
}

TEST(LzmaFaults, EveryTruncationOfAStreamWithEverySymbolKindBehavesLikeZeroPadding) {
    LzmaTest::StreamWriter w(2, 1, 1);
    std::mt19937 rng(93);
    for (int i = 0; i < 300; ++i)
        w.Literal(uint8_t(rng() % 7));
    for (int i = 0; i < 150; ++i) {
        switch (rng() % 6) {
        case 0: w.Literal(uint8_t(rng())); break;
        case 1: w.Match(rng() % 4, 2 + rng() % 20); break;
        case 2: w.Match(4 + rng() % 120, 2 + rng() % 200); break;
        case 3: w.Match(128 + rng() % 150, 2 + rng() % 9); break;
        case 4: w.Rep(rng() % 4, 2 + rng() % 30); break;
        default: w.ShortRep(); break;
        }
    }
    w.EndMarker();
    CheckEveryPrefix(w.Properties(), w.Finish(), int32_t(w.Expected().size()));
}

TEST(LzmaFaults, FlippedBitsGiveOutputOrAReadFaultNeverAnythingElse) {
    const std::vector<uint8_t> data = LzmaTest::MixedData(6000, 94);
    for (bool marker : {false, true}) {
        LzmaTest::EncoderSettings s;
        s.endMarker = marker;
        const LzmaTest::Encoded e = LzmaTest::EncodeWithLiblzma(data, s);
        const int32_t outputSize = int32_t(data.size());
        size_t faults = 0, changed = 0;
        for (size_t bit = 0; bit < e.stream.size() * 8; ++bit) {
            std::vector<uint8_t> damaged = e.stream;
            damaged[bit / 8] ^= uint8_t(1u << (bit % 8));
            LzmaDecodeReport report;
            try {
                const std::vector<uint8_t> out = DecodeAll(e.properties, damaged, outputSize, &report);
                ASSERT_LE(out.size(), size_t(outputSize));
                ASSERT_LE(report.bytesConsumed, int32_t(damaged.size()));
                changed += out != data;
            } catch (const SwfReadException& ex) {
                ++faults;
                ASSERT_EQ(std::string(ex.what()).rfind("LZMA ", 0), 0u) << ex.what();
            }
        }
        // The first byte is never examined, so its flips change nothing; most others do.
        EXPECT_GT(faults + changed, e.stream.size() * 8 / 2);
    }
}

}  // namespace
