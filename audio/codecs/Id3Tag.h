#pragma once
// Read-only scans of a whole MP3 file held in memory: the text fields of its ID3 tag
// (ID3v2.2 to 2.4 text frames and comments, or else ID3v1 and 1.1), and the sampling rate
// and sample count of its Layer III frames. Every byte read stays inside the data; a
// malformed tag ends the walk and keeps what was found before.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "audio/codecs/ByteView.h"

namespace Audio {

class Id3Tag {
public:
    using Fields = std::vector<std::pair<std::u16string, std::u16string>>;

    // (frame id, text) pairs in tag order; ids are four characters ("TIT2", "COMM", ...).
    // The ID3v1 tag is read only when the data has no ID3v2 header.
    static Fields Read(const uint8_t* data, int32_t length);
    // Skips a leading ID3v2 tag and counts the Layer III frames that follow each other
    // at one sampling rate. True when a rate and a sample count above 0 were found.
    static bool Locate(const uint8_t* data, int32_t length, int32_t& sampleRate, int64_t& sampleCount);

    // The text of `count` bytes at `start` in an ID3 text encoding (0 ISO-8859-1, 1 UTF-16
    // with an optional byte-order mark, 2 UTF-16 big-endian, 3 UTF-8), cut at its first NUL.
    static std::u16string DecodeText(const ByteView& view, int32_t encoding, int64_t start, int64_t count);

private:
    static bool ReadV2(const ByteView& view, Fields& fields);
    static void ReadV1(const ByteView& view, Fields& fields);
    static bool CommentText(const ByteView& view, int64_t data, int64_t size, std::u16string& text);
};

}  // namespace Audio
