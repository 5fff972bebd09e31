#include <gtest/gtest.h>

#include "player/network/HttpEventCodec.h"

namespace {

using HttpEventCodec::DecodeResult;
using HttpEventCodec::Event;
using HttpEventCodec::Kind;

DecodeResult DecodeBytes(const std::vector<uint8_t>& bytes, Event& event) {
    SwfRecordSession::HttpEventReader reader(bytes);
    return HttpEventCodec::Decode(reader, event);
}

TEST(HttpEventCodec, HeadRoundTripsWithNegativeAndErrorValues) {
    HttpResponseHead head;
    head.status = 404;
    head.statusText = "Not Found";
    head.finalUrl = "http://h/x";
    head.headers = {{"Content-Type", "text/html"}, {"Set-Cookie", "a"}, {"Set-Cookie", "b"}};
    head.contentLength = -1;
    const std::vector<uint8_t> bytes = HttpEventCodec::EncodeHead(head);
    // Zig-zag: 404 is stored as 808, -1 as 1 (the payload's last byte).
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 0xA8);
    EXPECT_EQ(bytes[2], 0x06);
    EXPECT_EQ(bytes.back(), 1);
    Event event;
    ASSERT_EQ(DecodeBytes(bytes, event), DecodeResult::Ok);
    EXPECT_EQ(event.kind, Kind::Head);
    EXPECT_EQ(event.head.status, 404);
    EXPECT_EQ(event.head.statusText, "Not Found");
    EXPECT_EQ(event.head.finalUrl, "http://h/x");
    EXPECT_EQ(event.head.headers, head.headers);
    EXPECT_EQ(event.head.contentLength, -1);
}

TEST(HttpEventCodec, DataProgressAndDoneRoundTrip) {
    const std::string text = "chunk";
    Event event;
    // The bytes of a data event point into the reader's block, so the reader stays.
    SwfRecordSession::HttpEventReader reader(HttpEventCodec::EncodeData(reinterpret_cast<const uint8_t*>(text.data()), 5));
    ASSERT_EQ(HttpEventCodec::Decode(reader, event), DecodeResult::Ok);
    ASSERT_EQ(event.count, 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(event.bytes), 5), text);

    ASSERT_EQ(DecodeBytes(HttpEventCodec::EncodeProgress(300, -1), event), DecodeResult::Ok);
    EXPECT_EQ(event.first, 300);
    EXPECT_EQ(event.second, -1);

    const std::vector<uint8_t> done = HttpEventCodec::EncodeDone(HttpOutcome::TimedOut, "");
    EXPECT_EQ(done, (std::vector<uint8_t>{4, 2, 0}));  // an empty message is a zero count
    ASSERT_EQ(DecodeBytes(done, event), DecodeResult::Ok);
    EXPECT_EQ(event.outcome, HttpOutcome::TimedOut);
    EXPECT_EQ(event.message, "");
}

TEST(HttpEventCodec, ExtremeZigZagValuesSurvive) {
    for (int64_t value : {INT64_MIN, INT64_MAX, int64_t(0), int64_t(-64), int64_t(63)}) {
        Event event;
        ASSERT_EQ(DecodeBytes(HttpEventCodec::EncodeProgress(value, -value - 1), event), DecodeResult::Ok);
        EXPECT_EQ(event.first, value);
        EXPECT_EQ(event.second, -value - 1);
    }
}

TEST(HttpEventCodec, TruncatedOrUnknownPayloadsAreReportedNotRead) {
    HttpResponseHead head;
    head.statusText = "OK";
    head.headers = {{"A", "B"}};
    const std::vector<uint8_t> full = HttpEventCodec::EncodeHead(head);
    for (size_t cut = 0; cut < full.size(); ++cut) {
        Event event;
        EXPECT_EQ(DecodeBytes(std::vector<uint8_t>(full.begin(), full.begin() + cut), event), DecodeResult::Damaged)
            << cut;
    }
    Event event;
    EXPECT_EQ(DecodeBytes({9, 1, 2}, event), DecodeResult::UnknownKind);
    // A data event claiming more bytes than the record holds.
    EXPECT_EQ(DecodeBytes({2, 0xFF, 0xFF, 0x03, 'a'}, event), DecodeResult::Damaged);
    // A header count far beyond what follows.
    EXPECT_EQ(DecodeBytes({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, event), DecodeResult::Damaged);
}

}  // namespace
