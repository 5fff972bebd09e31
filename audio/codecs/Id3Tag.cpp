#include "audio/codecs/Id3Tag.h"

#include "audio/codecs/Mp3FrameScan.h"
#include "base/text/Utf.h"

namespace Audio {

namespace {

int64_t BigEndian32(const ByteView& view, int64_t at) {
    const uint32_t value = (static_cast<uint32_t>(view.At(at)) << 24) | (static_cast<uint32_t>(view.At(at + 1)) << 16) |
                           (static_cast<uint32_t>(view.At(at + 2)) << 8) | view.At(at + 3);
    return static_cast<int32_t>(value);  // a set top bit makes it negative
}

int64_t Syncsafe28(const ByteView& view, int64_t at) {
    return (static_cast<int64_t>(view.At(at) & 0x7F) << 21) | (static_cast<int64_t>(view.At(at + 1) & 0x7F) << 14) |
           (static_cast<int64_t>(view.At(at + 2) & 0x7F) << 7) | (view.At(at + 3) & 0x7F);
}

void CheckRange(const ByteView& view, int64_t start, int64_t count) {
    if (start < 0 || count < 0 || start + count > view.length)
        throw ArgumentOutOfRangeException("Specified argument was out of the range of valid values.");
}

std::u16string Utf16(const ByteView& view, int64_t start, int64_t count, bool bigEndian) {
    CheckRange(view, start, count);
    std::u16string text;
    text.reserve(static_cast<size_t>(count / 2 + 1));
    bool pending = false;
    char16_t high = 0;
    int64_t at = start;
    for (; at + 1 < start + count; at += 2) {
        const uint8_t a = view.At(at);
        const uint8_t b = view.At(at + 1);
        const char16_t unit = bigEndian ? static_cast<char16_t>((a << 8) | b) : static_cast<char16_t>((b << 8) | a);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (pending) text.push_back(u'\uFFFD');
            pending = true;
            high = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (pending) {
                text.push_back(high);
                text.push_back(unit);
                pending = false;
            } else {
                text.push_back(u'\uFFFD');
            }
        } else {
            if (pending) text.push_back(u'\uFFFD');
            pending = false;
            text.push_back(unit);
        }
    }
    if (pending) text.push_back(u'\uFFFD');
    if (count % 2 != 0) text.push_back(u'\uFFFD');
    return text;
}

std::u16string Latin1(const ByteView& view, int64_t start, int64_t count) {
    if (count > 2147483591) throw OutOfMemoryException("Array dimensions exceeded supported range.");
    if (count < 0) throw OverflowException("Arithmetic operation resulted in an overflow.");
    std::u16string text;
    text.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) text.push_back(view.At(start + i));
    return text;
}

std::u16string Ascii(const ByteView& view, int64_t at, int count) {
    std::u16string id;
    for (int i = 0; i < count; ++i) {
        const uint8_t c = view.At(at + i);
        id.push_back(c >= 0x80 ? u'?' : static_cast<char16_t>(c));
    }
    return id;
}

std::u16string MapVersion2Id(const std::u16string& id) {
    static const std::pair<const char16_t*, const char16_t*> kMap[] = {
        {u"TT2", u"TIT2"}, {u"TP1", u"TPE1"}, {u"TAL", u"TALB"}, {u"TRK", u"TRCK"},
        {u"TYE", u"TYER"}, {u"TCO", u"TCON"}, {u"COM", u"COMM"},
    };
    for (const auto& [from, to] : kMap) {
        if (id == from) return to;
    }
    if (!id.empty() && id[0] == u'T') return id + u" ";
    return {};
}

// Without trailing NUL and space characters.
std::u16string TrimV1(std::u16string text) {
    while (!text.empty() && (text.back() == 0 || text.back() == u' ')) text.pop_back();
    return text;
}

}  // namespace

std::u16string Id3Tag::DecodeText(const ByteView& view, int32_t encoding, int64_t start, int64_t count) {
    if (count <= 0) return {};
    std::u16string text;
    if (encoding == 1) {
        if (count >= 2 && view.At(start) == 0xFE && view.At(start + 1) == 0xFF) text = Utf16(view, start + 2, count - 2, true);
        else if (count >= 2 && view.At(start) == 0xFF && view.At(start + 1) == 0xFE) text = Utf16(view, start + 2, count - 2, false);
        else text = Utf16(view, start, count, false);
    } else if (encoding == 2) {
        text = Utf16(view, start, count, true);
    } else if (encoding == 3) {
        CheckRange(view, start, count);
        text = Utf8ToUtf16(view.data + start, static_cast<size_t>(count));
    } else {
        text = Latin1(view, start, count);
    }
    if (size_t nul = text.find(u'\0'); nul != std::u16string::npos) text.resize(nul);
    return text;
}

bool Id3Tag::CommentText(const ByteView& view, int64_t d, int64_t s, std::u16string& text) {
    if (s < 4) return false;
    const int32_t encoding = view.At(d);
    const int64_t end = d + s;
    int64_t q = d + 4;
    int64_t textStart;
    if (encoding == 1 || encoding == 2) {
        if (d + 5 >= end) return false;
        for (;;) {
            if (view.At(q) == 0 && view.At(q + 1) == 0) break;
            q += 2;
            if (q + 1 >= end) return false;
        }
        textStart = q + 2;
    } else {
        if (d + 4 >= end) return false;
        while (view.At(q) != 0) {
            if (++q >= end) return false;
        }
        textStart = q + 1;
    }
    text = DecodeText(view, encoding, textStart, end - textStart);
    return true;
}

bool Id3Tag::ReadV2(const ByteView& view, Fields& fields) {
    if (view.length <= 9 || view.At(0) != 'I' || view.At(1) != 'D' || view.At(2) != '3') return false;
    const int version = view.At(3);
    const int64_t tagEnd = std::min<int64_t>(10 + Syncsafe28(view, 6), view.length);
    int64_t pos = 10;
    if ((view.At(5) & 0x40) != 0 && version > 2 && tagEnd >= 14) {
        const int64_t skip = version < 4 ? BigEndian32(view, 10) + 4 : Syncsafe28(view, 10);
        pos = 10 + std::max<int64_t>(skip, 0);
    }
    const int64_t h = version == 2 ? 6 : 10;
    while (pos + h <= tagEnd) {
        if (view.At(pos) == 0) break;
        std::u16string id = Ascii(view, pos, version == 2 ? 3 : 4);
        int64_t size;
        if (version == 2) size = (view.At(pos + 3) << 16) | (view.At(pos + 4) << 8) | view.At(pos + 5);
        else if (version < 4) size = BigEndian32(view, pos + 4);
        else size = Syncsafe28(view, pos + 4);
        if (size <= 0) break;
        const int64_t data = pos + h;
        if (data + size > tagEnd) break;
        if (version == 2) id = MapVersion2Id(id);
        if (!id.empty() && id[0] == u'T' && id != u"TXXX") {
            fields.emplace_back(id, DecodeText(view, view.At(data), data + 1, size - 1));
        } else if (id == u"COMM") {
            std::u16string text;
            if (CommentText(view, data, size, text)) fields.emplace_back(u"COMM", std::move(text));
        }
        pos = data + size;
    }
    return true;
}

void Id3Tag::ReadV1(const ByteView& view, Fields& fields) {
    if (view.length < 128) return;
    const int64_t base = view.length - 128;
    if (view.At(base) != 'T' || view.At(base + 1) != 'A' || view.At(base + 2) != 'G') return;
    auto field = [&](const char16_t* id, int64_t first, int64_t last) {
        std::u16string text = TrimV1(Latin1(view, base + first, last - first + 1));
        if (!text.empty()) fields.emplace_back(id, std::move(text));
    };
    field(u"TIT2", 3, 32);
    field(u"TPE1", 33, 62);
    field(u"TALB", 63, 92);
    field(u"TYER", 93, 96);
    const bool v11 = view.At(base + 125) == 0 && view.At(base + 126) != 0;
    field(u"COMM", 97, v11 ? 124 : 126);
    if (v11) {
        const std::string track = std::to_string(view.At(base + 126));
        fields.emplace_back(u"TRCK", std::u16string(track.begin(), track.end()));
    }
}

Id3Tag::Fields Id3Tag::Read(const uint8_t* data, int32_t length) {
    Fields fields;
    if (data == nullptr || length <= 0) return fields;
    const ByteView view{data, length};
    if (!ReadV2(view, fields)) ReadV1(view, fields);
    return fields;
}

bool Id3Tag::Locate(const uint8_t* data, int32_t length, int32_t& sampleRate, int64_t& sampleCount) {
    sampleRate = 0;
    sampleCount = 0;
    if (data == nullptr || length < 4) return false;
    int64_t pos = 0;
    if (length >= 10 && data[0] == 'I' && data[1] == 'D' && data[2] == '3') {
        const ByteView view{data, length};
        pos = Syncsafe28(view, 6) + ((data[5] & 0x10) != 0 ? 20 : 10);
    }
    bool counted = false;
    while (pos + 4 <= length) {
        const int32_t frameLength = Mp3FrameScan::FrameLength(data, length, pos);
        if (frameLength > 4) {
            int32_t rate = 0;
            const int32_t samples = Mp3FrameScan::FrameSamples(data + pos, rate);
            if (!counted) sampleRate = rate;
            else if (rate != sampleRate) break;
            counted = true;
            sampleCount += samples;
            pos += frameLength;
        } else {
            if (counted) break;
            ++pos;
        }
    }
    return sampleRate > 0 && sampleCount > 0;
}

}  // namespace Audio
