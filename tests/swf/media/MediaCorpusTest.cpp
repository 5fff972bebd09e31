// Third-party movies: every bitmap, sound and video tag of the movie becomes a
// character of its kind, with a size, rate or frames that make sense, and none of them
// is reported as malformed. The expected tags come from a walk of the tag stream made
// here, independent of the parser's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <utility>

#include "MediaTestSupport.h"
#include "swf/media/SwfBitmapCharacter.h"
#include "swf/media/SwfSoundRecords.h"
#include "swf/media/SwfVideoCharacter.h"
#include "tests/support/corpus/Corpus.h"

namespace {

namespace fs = std::filesystem;

enum class Kind { Bitmap, Sound, Video };

struct MediaTags {
    std::map<uint16_t, Kind> definitions;  // the last definition of each id
    std::set<std::pair<uint16_t, uint16_t>> videoFrames;
    size_t startSounds = 0;
    size_t streamHeads = 0;
};

uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// A tag stream of a decompressed body from pos to end, walked without the product's
// reader. Video frames are collected from sprite bodies too (that is where authoring
// tools put them); start sounds and stream headers only from the main stream.
void WalkTags(const std::vector<uint8_t>& body, size_t pos, size_t end, bool main, MediaTags& out) {
    while (pos + 2 <= end) {
        const uint16_t header = U16(body, pos);
        pos += 2;
        const uint16_t code = header >> 6;
        size_t length = header & 63;
        if (length == 63) {
            if (pos + 4 > end) break;
            length = U16(body, pos) | static_cast<size_t>(U16(body, pos + 2)) << 16;
            pos += 4;
        }
        if (code == 0) break;
        length = std::min(length, end - pos);
        const bool hasId = length >= 2;
        switch (code) {
            case 6:
            case 20:
            case 21:
            case 35:
            case 36:
            case 90:
                if (hasId) out.definitions[U16(body, pos)] = Kind::Bitmap;
                break;
            case 14:
                if (hasId) out.definitions[U16(body, pos)] = Kind::Sound;
                break;
            case 60:
                if (hasId) out.definitions[U16(body, pos)] = Kind::Video;
                break;
            case 61:
                if (length >= 4) {
                    const auto it = out.definitions.find(U16(body, pos));
                    if (it != out.definitions.end() && it->second == Kind::Video) {
                        out.videoFrames.insert({U16(body, pos), U16(body, pos + 2)});
                    }
                }
                break;
            case 15:
            case 89:
                if (main) ++out.startSounds;
                break;
            case 18:
            case 45:
                if (main) ++out.streamHeads;
                break;
            case 39:
                if (length >= 4) WalkTags(body, pos + 4, pos + length, false, out);
                break;
            default:
                break;
        }
        pos += length;
    }
}

MediaTags WalkMovie(const std::vector<uint8_t>& body) {
    MediaTags out;
    if (body.empty()) return out;
    const size_t rectBits = 5 + 4 * static_cast<size_t>(body[0] >> 3);
    WalkTags(body, (rectBits + 7) / 8 + 4, body.size(), true, out);
    return out;
}

bool IsMediaTag(const std::string& line) {
    for (const char* name :
         {"DefineBits", "DefineSound", "StartSound", "SoundStreamHead", "DefineVideoStream", "VideoFrame"}) {
        if (line.find(name) != std::string::npos) return true;
    }
    return false;
}

TEST(MediaCorpus, EveryBitmapSoundAndVideoOfTheCorpusReads) {
    const std::vector<fs::path> movies = TestCorpus::Movies();
    if (movies.empty()) GTEST_SKIP() << "No corpus at $VORBELIN_SOURCE_DIR/../shared/corpus; nothing to read.";
    size_t bitmaps = 0, sounds = 0, videos = 0, videoFrames = 0, startSounds = 0, streamHeads = 0;
    for (const fs::path& path : movies) {
        SCOPED_TRACE(path.string());
        auto diagnostics = std::make_shared<SwfDiagnostics>();
        diagnostics->verbosity = 2;
        SwfParser parser(diagnostics);
        testing::internal::CaptureStderr();
        std::shared_ptr<SwfMovie> movie;
        EXPECT_NO_THROW(movie = parser.Parse(TestCorpus::ReadFile(path)));
        testing::internal::GetCapturedStderr();
        if (!movie) continue;
        for (const std::string& line : diagnostics->IssueLines()) {
            EXPECT_FALSE(IsMediaTag(line)) << line;
        }

        const MediaTags expected = WalkMovie(*movie->body);
        for (const auto& [id, kind] : expected.definitions) {
            SCOPED_TRACE("character " + std::to_string(id));
            const std::shared_ptr<SwfCharacter> character = movie->GetCharacter(id);
            switch (kind) {
                case Kind::Bitmap: {
                    const auto bitmap = std::dynamic_pointer_cast<SwfBitmapCharacter>(character);
                    ASSERT_TRUE(bitmap);
                    ++bitmaps;
                    ASSERT_TRUE(bitmap->data);
                    EXPECT_FALSE(bitmap->data->empty());
                    EXPECT_GE(bitmap->format, SwfBitmapFormat::JpegWithTables);
                    EXPECT_LE(bitmap->format, SwfBitmapFormat::Lossless);
                    // Real images carry their size in a header the reader can find.
                    EXPECT_GT(bitmap->width, 0) << "format " << bitmap->format;
                    EXPECT_GT(bitmap->height, 0) << "format " << bitmap->format;
                    if (bitmap->format == SwfBitmapFormat::Lossless) {
                        EXPECT_GE(bitmap->losslessFormat, SwfLosslessFormat::ColorMapped);
                        EXPECT_LE(bitmap->losslessFormat, SwfLosslessFormat::Rgb32);
                        EXPECT_EQ(bitmap->data->at(0) & 0x0F, 0x08) << "zlib stream kept as it is";
                    }
                    break;
                }
                case Kind::Sound: {
                    const auto sound = std::dynamic_pointer_cast<SwfSoundCharacter>(character);
                    ASSERT_TRUE(sound);
                    ++sounds;
                    EXPECT_GT(sound->ByteCount(), 0);
                    EXPECT_GT(sound->sampleCount, 0u);
                    EXPECT_TRUE(sound->dataSlice.buffer == movie->body) << "sound data stays in the movie body";
                    const std::set<int32_t> rates = {5512, 8000, 11025, 16000, 22050, 44100};
                    EXPECT_TRUE(rates.count(sound->sampleRate)) << sound->sampleRate;
                    break;
                }
                case Kind::Video: {
                    const auto video = std::dynamic_pointer_cast<SwfVideoCharacter>(character);
                    ASSERT_TRUE(video);
                    ++videos;
                    EXPECT_GT(video->width, 0);
                    EXPECT_GT(video->height, 0);
                    break;
                }
            }
        }
        for (const auto& [streamId, frame] : expected.videoFrames) {
            const auto video = std::dynamic_pointer_cast<SwfVideoCharacter>(movie->GetCharacter(streamId));
            ASSERT_TRUE(video);
            const SwfByteBlock* payload = video->frames.FindValue(frame);
            ASSERT_TRUE(payload && *payload) << "stream " << streamId << " frame " << frame;
            EXPECT_FALSE((*payload)->empty());
            ++videoFrames;
        }
        size_t readStartSounds = 0;
        for (const auto& frame : movie->mainTimeline->frames) readStartSounds += frame->startSounds.size();
        EXPECT_EQ(readStartSounds, expected.startSounds);
        EXPECT_EQ(movie->mainSoundStreamHead != nullptr, expected.streamHeads > 0);
        startSounds += readStartSounds;
        streamHeads += expected.streamHeads;
    }
    std::cout << "[ corpus  ] " << bitmaps << " bitmaps, " << sounds << " sounds, " << videos << " videos with "
              << videoFrames << " frames, " << startSounds << " start sounds, " << streamHeads << " stream headers\n";
    // The corpus holds an image test, a sound test and a video test.
    EXPECT_GT(bitmaps, 0u);
    EXPECT_GT(sounds, 0u);
    EXPECT_GT(videos, 0u);
    EXPECT_GT(videoFrames, 0u);
}

}  // namespace
