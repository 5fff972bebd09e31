// Whatever the two encoders write reads back exactly: raw DEFLATE and its zlib container
// through zlib and our inflate, the 13-byte-header LZMA form through liblzma and our
// decoder, and both inside movie files ("CWS", "ZWS") through the movie header reader.
// Inputs: the third-party movie corpus (files and bodies) and seeded random data of
// every kind.

#include "swf/SwfParser.h"
#include "swf/compress/Deflate.h"
#include "swf/compress/Inflate.h"
#include "swf/compress/Lzma.h"

#include "tests/support/corpus/Corpus.h"
#include "tests/support/swfwriter/Compress.h"
#include "tests/swf/encoders/EncoderOracles.h"
#include "tests/swf/inflate/ZlibOracle.h"
#include "tests/swf/lzma/LzmaTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

std::string FirstDifference(const Bytes& got, const Bytes& want) {
    if (got.size() != want.size())
        return "size " + std::to_string(got.size()) + " instead of " + std::to_string(want.size());
    const auto at = std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin();
    return "first difference at " + std::to_string(at);
}

#define EXPECT_SAME_BYTES(got, want)                                                 \
    do {                                                                             \
        const Bytes& got_ = (got);                                                   \
        const Bytes& want_ = (want);                                                 \
        EXPECT_TRUE(got_ == want_) << #got ": " << FirstDifference(got_, want_);     \
    } while (0)

// Every reader of every encoding must give the input back.
void ExpectAllFormsReadBack(const Bytes& input) {
    const int32_t count = static_cast<int32_t>(input.size());

    const Bytes raw = Deflate::Compress(input, 0, count);
    EXPECT_NO_THROW(EXPECT_SAME_BYTES(EncoderOracle::ZlibInflateRaw(raw, input.size()), input));
    int32_t status = -1;
    EXPECT_SAME_BYTES(Inflate::Decompress(raw, 0, static_cast<int32_t>(raw.size()), 0, 0, status), input);
    EXPECT_EQ(status, Inflate::StatusComplete);

    const Bytes zlib = EncoderOracle::ZlibContainer(raw, input.data(), input.size());
    EXPECT_NO_THROW(EXPECT_SAME_BYTES(EncoderOracle::ZlibInflate(zlib, 15, input.size()), input));
    status = -1;
    EXPECT_SAME_BYTES(Inflate::DecompressZlib(zlib, 0, status), input);
    EXPECT_EQ(status, Inflate::StatusComplete);

    const Bytes lzma = Lzma::EncodeVector(input, 0, count);
    EXPECT_NO_THROW(EXPECT_SAME_BYTES(EncoderOracle::LiblzmaAlone(lzma), input));
    LzmaDecodeReport report;
    const int32_t streamLength = static_cast<int32_t>(lzma.size()) - Lzma::EncodedHeaderSize;
    EXPECT_SAME_BYTES(Lzma::Decode(lzma.data(), 5, lzma.data(), static_cast<int32_t>(lzma.size()),
                                   Lzma::EncodedHeaderSize, streamLength, count, &report),
                      input);
    EXPECT_TRUE(report.clean);
    // A size of 0 is answered before any input is read.
    EXPECT_EQ(report.bytesConsumed, count == 0 ? 0 : streamLength);
}

void PutU32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A movie file around `body` (what follows the 8-byte file header), compressed by our
// encoders as a movie writer would.
Bytes CwsMovie(uint8_t version, const Bytes& body) {
    Bytes file = {'C', 'W', 'S', version};
    PutU32(file, static_cast<uint32_t>(body.size() + 8));
    const Bytes raw = Deflate::Compress(body, 0, static_cast<int32_t>(body.size()));
    const Bytes zlib = EncoderOracle::ZlibContainer(raw, body.data(), body.size());
    file.insert(file.end(), zlib.begin(), zlib.end());
    return file;
}

// "ZWS", version, file length, then the stream's length, its five property bytes and the
// stream: the encoder's form with the uint64 size dropped (the file length has it).
Bytes ZwsMovie(uint8_t version, const Bytes& body) {
    const Bytes encoded = Lzma::EncodeVector(body, 0, static_cast<int32_t>(body.size()));
    Bytes file = {'Z', 'W', 'S', version};
    PutU32(file, static_cast<uint32_t>(body.size() + 8));
    PutU32(file, static_cast<uint32_t>(encoded.size() - Lzma::EncodedHeaderSize));
    file.insert(file.end(), encoded.begin(), encoded.begin() + 5);
    file.insert(file.end(), encoded.begin() + Lzma::EncodedHeaderSize, encoded.end());
    return file;
}

// The body of a corpus movie as the system libraries read it.
Bytes OracleBody(const Bytes& file) {
    const std::span<const uint8_t> bytes(file);
    switch (file.at(0)) {
        case 'F':
            return {file.begin() + 8, file.end()};
        case 'C':
            return TestSwf::ZlibDecompress(bytes.subspan(8));
        default: {
            const uint32_t length = file[4] | file[5] << 8 | file[6] << 16 | static_cast<uint32_t>(file[7]) << 24;
            return TestSwf::LzmaDecompressRaw(bytes.subspan(12, 5), bytes.subspan(17), length - 8);
        }
    }
}

TEST(EncoderRoundTrip, CorpusMoviesAndTheirBodiesReadBackFromEveryEncoding) {
    const auto movies = TestCorpus::Movies();
    if (movies.empty())
        GTEST_SKIP() << "the movie corpus (../shared/corpus) is absent";
    for (const auto& path : movies) {
        SCOPED_TRACE(path.string());
        const Bytes file = TestCorpus::ReadFile(path);
        ASSERT_GE(file.size(), 8u);
        {
            SCOPED_TRACE("file");
            ExpectAllFormsReadBack(file);
        }
        SCOPED_TRACE("body");
        const Bytes body = OracleBody(file);
        ExpectAllFormsReadBack(body);

        // The same movie recompressed by our encoders: the header reader gives the body
        // back, and so do the system libraries from the file's own fields.
        const Bytes cws = CwsMovie(file[3], body);
        const SwfHeaderResult fromCws = SwfParser::ReadHeader(cws);
        EXPECT_SAME_BYTES(*fromCws.body, body);
        EXPECT_SAME_BYTES(TestSwf::ZlibDecompress(std::span<const uint8_t>(cws).subspan(8)), body);
        const Bytes zws = ZwsMovie(file[3], body);
        const SwfHeaderResult fromZws = SwfParser::ReadHeader(zws);
        EXPECT_SAME_BYTES(*fromZws.body, body);
        const std::span<const uint8_t> zwsBytes(zws);
        EXPECT_SAME_BYTES(TestSwf::LzmaDecompressRaw(zwsBytes.subspan(12, 5), zwsBytes.subspan(17), body.size()),
                          body);
    }
}

TEST(EncoderRoundTrip, RandomInputsOfEveryKindReadBackFromEveryEncoding) {
    ExpectAllFormsReadBack({});
    std::mt19937 rng(20240611);
    for (int i = 0; i < 60; ++i) {
        // Mostly small sizes, where the edges of the coders are; now and then large ones.
        const size_t size = i % 10 == 9 ? 100000 + rng() % 300000 : rng() % (i < 30 ? 64 : 20000);
        const uint32_t seed = rng();
        const uint32_t kind = rng() % 7;
        SCOPED_TRACE("case " + std::to_string(i) + " kind " + std::to_string(kind) + " size " + std::to_string(size));
        Bytes input;
        switch (kind) {
            case 0: input = zlib_oracle::RandomBytes(size, seed); break;
            case 1: input = zlib_oracle::Text(size, seed); break;
            case 2: input = zlib_oracle::Repetitive(size, seed); break;
            case 3: input = zlib_oracle::Skewed(size, seed); break;
            case 4: input = zlib_oracle::Mixed(size, seed); break;
            case 5: input = LzmaTest::MixedData(size, seed); break;
            default:  // few distinct bytes: short matches everywhere
                input = zlib_oracle::RandomBytes(size, seed);
                for (uint8_t& b : input)
                    b &= 3;
                break;
        }
        ExpectAllFormsReadBack(input);
    }
}

}  // namespace
