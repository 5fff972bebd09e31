#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio/codecs/Id3Tag.h"

using Audio::ByteView;
using Audio::Id3Tag;

namespace {

using Bytes = std::vector<uint8_t>;
using Fields = Id3Tag::Fields;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes Syncsafe(uint32_t v) {
    return {static_cast<uint8_t>((v >> 21) & 0x7F), static_cast<uint8_t>((v >> 14) & 0x7F),
            static_cast<uint8_t>((v >> 7) & 0x7F), static_cast<uint8_t>(v & 0x7F)};
}

Bytes Big32(uint32_t v) {
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v)};
}

// A frame of the tag's version: id, size, (flags,) body.
Bytes Id3Frame(int version, const std::string& id, const Bytes& body) {
    const uint32_t size = static_cast<uint32_t>(body.size());
    if (version == 2)
        return Cat({Text(id), {static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)}, body});
    return Cat({Text(id), version >= 4 ? Syncsafe(size) : Big32(size), {0, 0}, body});
}

Bytes Id3v2(int version, const Bytes& frames, uint8_t flags = 0, size_t padding = 0) {
    return Cat({Text("ID3"), {static_cast<uint8_t>(version), 0, flags},
                Syncsafe(static_cast<uint32_t>(frames.size() + padding)), frames, Bytes(padding, 0)});
}

// The 128-byte ID3v1 tag: fields padded with `fill`.
Bytes Id3v1(const std::string& title, const Bytes& comment, uint8_t fill = 0) {
    Bytes tag = Text("TAG");
    auto field = [&](const Bytes& value, size_t width) {
        Bytes padded = value;
        padded.resize(width, fill);
        tag.insert(tag.end(), padded.begin(), padded.end());
    };
    field(Text(title), 30);
    field(Text("Artist"), 30);
    field(Text("Album"), 30);
    field(Text("1999"), 4);
    field(comment, 30);
    tag.push_back(12);  // genre, not read
    return tag;
}

Fields Read(const Bytes& bytes) { return Id3Tag::Read(bytes.data(), static_cast<int32_t>(bytes.size())); }

Bytes Utf16Le(const std::u16string& s) {
    Bytes out;
    for (char16_t c : s) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
}

Bytes Utf16Be(const std::u16string& s) {
    Bytes out;
    for (char16_t c : s) {
        out.push_back(static_cast<uint8_t>(c >> 8));
        out.push_back(static_cast<uint8_t>(c));
    }
    return out;
}

TEST(Id3TagFields, Version2Point3And4FramesGiveTheirTexts) {
    const Bytes v3 = Id3v2(3, Cat({Id3Frame(3, "TIT2", Cat({{0}, Text("Song")})),
                                  Id3Frame(3, "TXXX", Cat({{0}, Text("desc"), {0}, Text("value")})),
                                  Id3Frame(3, "TPE1", Cat({{1, 0xFF, 0xFE}, Utf16Le(u"Ab")})),
                                  Id3Frame(3, "TALB", Cat({{1, 0xFE, 0xFF}, Utf16Be(u"Cd")})),
                                  Id3Frame(3, "TCON", Cat({{1}, Utf16Le(u"Ef")})),
                                  Id3Frame(3, "APIC", Text("picture bytes")),
                                  Id3Frame(3, "COMM", Cat({{0}, Text("eng"), Text("about"), {0}, Text("Hello")})),
                                  Id3Frame(3, "TRCK", Cat({{0}, Text("3"), {0}, Text("9")})),
                                  Id3Frame(3, "TYER", {0})}),
                           0, 20);
    EXPECT_EQ(Read(v3), (Fields{{u"TIT2", u"Song"},
                                {u"TPE1", u"Ab"},
                                {u"TALB", u"Cd"},
                                {u"TCON", u"Ef"},
                                {u"COMM", u"Hello"},
                                {u"TRCK", u"3"},
                                {u"TYER", u""}}));

    // Version 4: syncsafe frame sizes (a 200-byte text needs the second byte), UTF-8.
    const std::string longText(199, 'x');
    const Bytes v4 = Id3v2(4, Cat({Id3Frame(4, "TIT2", Cat({{3}, Text("Caf\xC3\xA9")})),
                                  Id3Frame(4, "TPE2", Cat({{2}, Utf16Be(u"Gh")})),
                                  Id3Frame(4, "TIT3", Cat({{0}, Text(longText)}))}));
    EXPECT_EQ(Read(v4), (Fields{{u"TIT2", u"Caf\u00E9"}, {u"TPE2", u"Gh"}, {u"TIT3", std::u16string(199, u'x')}}));
}

TEST(Id3TagFields, Version2IdsAreMappedToFourCharacters) {
    const Bytes v2 = Id3v2(2, Cat({Id3Frame(2, "TT2", Cat({{0}, Text("Title")})),
                                  Id3Frame(2, "TXX", Cat({{0}, Text("description"), {0}, Text("value")})),
                                  Id3Frame(2, "PIC", Text("picture")),
                                  Id3Frame(2, "COM", Cat({{0}, Text("eng"), {0}, Text("Note")})),
                                  Id3Frame(2, "TP1", Cat({{0}, Text("Artist")}))}));
    EXPECT_EQ(Read(v2), (Fields{{u"TIT2", u"Title"}, {u"TXX ", u"description"}, {u"COMM", u"Note"}, {u"TPE1", u"Artist"}}));
}

TEST(Id3TagFields, CommentsNeedTheirDescriptionTerminator) {
    struct Case {
        Bytes body;
        Fields expected;
        const char* what;
    } cases[] = {
        {Cat({{0}, Text("eng"), Text("no terminator")}), {}, "ISO-8859-1 without a terminator"},
        {Cat({{0}, Text("eng"), {0}}), {{u"COMM", u""}}, "an empty description and no text"},
        {Cat({{1}, Text("eng"), Utf16Le(u"d"), {0, 0}, {0xFF, 0xFE}, Utf16Le(u"Txt")}), {{u"COMM", u"Txt"}}, "UTF-16"},
        {Cat({{1}, Text("eng"), Utf16Le(u"desc")}), {}, "UTF-16 without a terminator"},
        {Cat({{2}, Text("eng"), {0, 0}, Utf16Be(u"Be")}), {{u"COMM", u"Be"}}, "UTF-16 big-endian, empty description"},
        {Cat({{0}, Text("en")}), {}, "shorter than four bytes"},
    };
    for (const Case& c : cases) EXPECT_EQ(Read(Id3v2(3, Id3Frame(3, "COMM", c.body))), c.expected) << c.what;
}

TEST(Id3TagFields, AMalformedFrameEndsTheWalkKeepingEarlierPairs) {
    const Bytes title = Id3Frame(3, "TIT2", Cat({{0}, Text("Kept")}));
    Bytes tooLong = Id3Frame(3, "TPE1", Cat({{0}, Text("Lost")}));
    tooLong[7] = 200;  // runs past the tag's end
    Bytes negative = Id3Frame(3, "TPE1", Cat({{0}, Text("Lost")}));
    negative[4] = 0x80;
    const Bytes zeroSize = Cat({Text("TPE1"), Big32(0), {0, 0}});
    const Bytes after = Id3Frame(3, "TALB", Cat({{0}, Text("Lost")}));
    for (const Bytes& bad : {tooLong, negative, zeroSize}) {
        EXPECT_EQ(Read(Id3v2(3, Cat({title, bad, after}))), (Fields{{u"TIT2", u"Kept"}}));
    }
    // Padding ends the walk too.
    EXPECT_EQ(Read(Id3v2(3, Cat({title, Bytes(12, 0), after}))), (Fields{{u"TIT2", u"Kept"}}));
    // A tag whose declared size runs past the data is read up to the data's end.
    Bytes cut = Id3v2(3, Cat({title, after}));
    cut.resize(cut.size() - 3);
    EXPECT_EQ(Read(cut), (Fields{{u"TIT2", u"Kept"}}));
}

TEST(Id3TagFields, TheExtendedHeaderIsSkipped) {
    const Bytes title = Id3Frame(3, "TIT2", Cat({{0}, Text("After")}));
    // Version 3: a 6-byte size field value plus its own 4 bytes.
    EXPECT_EQ(Read(Id3v2(3, Cat({Big32(6), Bytes(6, 0xAA), title}), 0x40)), (Fields{{u"TIT2", u"After"}}));
    // Version 4: the syncsafe size counts the whole extended header.
    EXPECT_EQ(Read(Id3v2(4, Cat({Syncsafe(6), {1, 0}, title}), 0x40)), (Fields{{u"TIT2", u"After"}}));
}

TEST(Id3TagFields, Version1IsReadOnlyWithoutAVersion2Header) {
    Bytes comment = Text("Nice");
    Bytes v11 = comment;
    v11.resize(30, 0);
    v11[29] = 7;  // ID3v1.1: byte 125 zero, byte 126 the track
    const Bytes audio(300, 0x55);
    EXPECT_EQ(Read(Cat({audio, Id3v1(std::string("Ab\0cd", 5), v11)})),
              (Fields{{u"TIT2", std::u16string(u"Ab\0cd", 5)},
                      {u"TPE1", u"Artist"},
                      {u"TALB", u"Album"},
                      {u"TYER", u"1999"},
                      {u"COMM", u"Nice"},
                      {u"TRCK", u"7"}}));
    // Byte 126 zero: a 30-byte comment and no track; an all-space title gives no pair.
    Bytes noTrack(28, 'c');
    noTrack.resize(30, 0);
    EXPECT_EQ(Read(Cat({audio, Id3v1("", noTrack, ' ')})),
              (Fields{{u"TPE1", u"Artist"}, {u"TALB", u"Album"}, {u"TYER", u"1999"}, {u"COMM", std::u16string(28, u'c')}}));
    // Byte 125 not zero: the comment runs to byte 126.
    EXPECT_EQ(Read(Cat({audio, Id3v1("T", Bytes(30, 'c'))}))[4],
              (std::pair<std::u16string, std::u16string>{u"COMM", std::u16string(30, u'c')}));
    // An ID3v2 tag with nothing readable hides the ID3v1 tag.
    EXPECT_EQ(Read(Cat({Id3v2(3, Bytes(20, 0)), audio, Id3v1("Title", comment)})), Fields{});
    EXPECT_EQ(Id3Tag::Read(nullptr, 100), Fields{});
}

TEST(Id3TagText, Utf16SurrogatesAndOddCounts) {
    struct Case {
        Bytes bytes;
        int32_t encoding;
        std::u16string expected;
        const char* what;
    } cases[] = {
        {Utf16Le(u"\xD800" u"A"), 1, u"\uFFFD" u"A", "a lone high surrogate before a letter"},
        {Utf16Le(u"\xD83D\xDE00"), 1, u"\xD83D\xDE00", "a pair"},
        {Utf16Le(u"\xDE00" u"B"), 1, u"\uFFFD" u"B", "a lone low surrogate"},
        {Utf16Le(u"\xD800\xD801\xDC00"), 1, u"\uFFFD\xD801\xDC00", "a high surrogate replaced by another"},
        {Cat({Utf16Le(u"Ab"), {0x43}}), 1, u"Ab\uFFFD", "an odd count"},
        {Cat({Utf16Le(u"Z"), Utf16Le(u"\xD800")}), 1, u"Z\uFFFD", "a high surrogate at the end"},
        {Utf16Be(u"Hi"), 2, u"Hi", "big-endian"},
        {{0xE9, 0x41}, 0, u"\u00E9" u"A", "ISO-8859-1"},
        {{0xE9, 0x41}, 7, u"\u00E9" u"A", "an unknown encoding is ISO-8859-1"},
        {{0xC3, 0x28}, 3, u"\uFFFD(", "bad UTF-8"},
    };
    for (const Case& c : cases) {
        const ByteView view{c.bytes.data(), static_cast<int32_t>(c.bytes.size())};
        EXPECT_EQ(Id3Tag::DecodeText(view, c.encoding, 0, static_cast<int64_t>(c.bytes.size())), c.expected) << c.what;
    }
}

TEST(Id3TagText, ReadsPastTheViewAreRefusedWithTheirExceptions) {
    const Bytes bytes = Text("abcd");
    const ByteView view{bytes.data(), 4};
    for (int32_t encoding : {1, 2, 3}) {
        try {
            Id3Tag::DecodeText(view, encoding, 2, 4);
            FAIL() << "no exception for encoding " << encoding;
        } catch (const ArgumentOutOfRangeException& e) {
            EXPECT_STREQ(e.what(), "Specified argument was out of the range of valid values.");
        }
    }
    try {
        Id3Tag::DecodeText(view, 0, 2, 4);
        FAIL() << "no exception";
    } catch (const IndexOutOfRangeException& e) {
        EXPECT_STREQ(e.what(), "Index was outside the bounds of the array.");
    }
    EXPECT_THROW(view.At(-1), IndexOutOfRangeException);
    EXPECT_THROW(view.At(4), IndexOutOfRangeException);
    EXPECT_EQ(view.At(3), 'd');
}

Bytes Mp3Frames(uint8_t b1, uint8_t b2, int length, int count) {
    Bytes frames;
    for (int i = 0; i < count; ++i) {
        Bytes frame(static_cast<size_t>(length), 0);
        frame[0] = 0xFF;
        frame[1] = b1;
        frame[2] = b2;
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    return frames;
}

TEST(Id3TagLocate, CountsTheFramesThatFollowTheTag) {
    const Bytes m1 = Mp3Frames(0xFB, 0x90, 417, 3);     // MPEG-1 44.1 kHz
    const Bytes m1at48 = Mp3Frames(0xFB, 0x94, 384, 2);  // MPEG-1 48 kHz
    const Bytes m2 = Mp3Frames(0xF3, 0x80, 208, 4);     // MPEG-2 22.05 kHz
    const Bytes layer2 = Mp3Frames(0xFD, 0x90, 522, 3);
    const Bytes tag = Id3v2(3, Id3Frame(3, "TIT2", Cat({{0}, Text("x")})), 0, 30);
    Bytes footer = Id3v2(4, Id3Frame(4, "TIT2", Cat({{0}, Text("x")})), 0x10);
    // The footer looks like a 48 kHz frame header: only skipping it gives 44.1 kHz.
    footer.insert(footer.end(), {0xFF, 0xFB, 0x94, 0x00, 0, 0, 0, 0, 0, 0});
    Bytes cutShort = Mp3Frames(0xFB, 0x90, 417, 2);
    cutShort.resize(417 + 10);
    struct Case {
        Bytes bytes;
        bool found;
        int32_t rate;
        int64_t samples;
        const char* what;
    } cases[] = {
        {Cat({tag, m1}), true, 44100, 3 * 1152, "after an ID3v2 tag"},
        {Cat({footer, m1}), true, 44100, 3 * 1152, "after a tag with a footer"},
        {Cat({Bytes(9, 0x00), m2}), true, 22050, 4 * 576, "junk before the first frame"},
        {Cat({m2, Bytes(9, 0x00), m2}), true, 22050, 4 * 576, "junk after a frame ends the scan"},
        {Cat({m1, m1at48}), true, 44100, 3 * 1152, "a change of rate ends the scan"},
        {cutShort, true, 44100, 2 * 1152, "a last frame cut short still counts"},
        {layer2, false, 0, 0, "Layer II"},
        {Mp3Frames(0xFB, 0x00, 300, 3), false, 0, 0, "free format"},
        {Bytes{0xFF, 0xFB, 0x90}, false, 0, 0, "three bytes"},
    };
    for (const Case& c : cases) {
        int32_t rate = -1;
        int64_t samples = -1;
        EXPECT_EQ(Id3Tag::Locate(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), rate, samples), c.found) << c.what;
        EXPECT_EQ(rate, c.rate) << c.what;
        EXPECT_EQ(samples, c.samples) << c.what;
    }
    int32_t rate = -1;
    int64_t samples = -1;
    EXPECT_FALSE(Id3Tag::Locate(nullptr, 100, rate, samples));
    EXPECT_EQ(rate, 0);
    EXPECT_EQ(samples, 0);
}

}  // namespace
