#pragma once
// A test movie's sounds played frame by frame: the fixture walks the main timeline as the
// runtime does (StartSound records, then the frame's stream block), renders one frame of
// output from the process-wide mixer at 44100 Hz and runs the manager's per-frame update.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "audio/SwfAudioManager.h"
#include "audio/mixer/AudioMixer.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcRoot.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/SwfMovie.h"
#include "swf/SwfParser.h"
#include "swf/SwfTimeline.h"
#include "swf/media/SwfSoundRecords.h"
#include "tests/support/swfwriter/MediaWriter.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace MovieSoundTest {

using namespace TestSwf;

constexpr int32_t kRate = 44100;
constexpr int32_t kFps = 10;
constexpr int32_t kFrameSamples = kRate / kFps;

// 16-bit mono 44.1 kHz PCM sound of `frames` samples at a constant level.
inline Sound ConstantSound(uint16_t id, int32_t frames, float level, bool stereo = false) {
    Sound sound;
    sound.id = id;
    sound.format = 3;
    sound.rateBits = 3;
    sound.is16Bit = true;
    sound.isStereo = stereo;
    sound.sampleCount = static_cast<uint32_t>(frames);
    const auto value = static_cast<int16_t>(std::lround(level * 32767));
    for (int32_t i = 0; i < frames * (stereo ? 2 : 1); ++i) {
        sound.data.push_back(static_cast<uint8_t>(value & 0xFF));
        sound.data.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
    }
    return sound;
}

// Mean absolute level of each side over the second half of one frame's block (the
// mixer's gain ramp sits at the start of a change).
struct Level {
    float left = 0;
    float right = 0;
    float Both() const { return std::max(left, right); }
};

class MovieSoundTestBase : public testing::Test {
protected:
    void SetUp() override {
        AudioMixer& mixer = AudioMixer::Instance();
        mixer.SetSpeed(1.0);
        mixer.SetPaused(false);
        mixer.SetOutputRate(kRate);
        diagnostics_ = std::make_shared<SwfDiagnostics>();
        diagnostics_->verbosity = 0;  // records warnings so the tests can read them
    }
    void TearDown() override {
        if (manager_) manager_->Dispose();
        manager_.Clear();
        Render();
    }

    // A fresh manager and diagnostics for the next case of a table.
    void Restart() {
        TearDown();
        SetUp();
    }

    // Parses the movie and makes its manager.
    void Load(SwfBuilder& builder) {
        builder.FrameRate(kFps);
        SwfParser parser(diagnostics_);
        const std::vector<uint8_t> bytes = builder.Build();
        movie_ = parser.Parse(bytes);
        ASSERT_TRUE(movie_);
        manager_ = GcRoot<SwfAudioManager>(GcNew<SwfAudioManager>(movie_, diagnostics_));
        streamKey_ = GcRoot<GcObject>(GcNew<GcObject>());
    }

    // Enters `frame` of the main timeline, renders it and updates the manager.
    Level RunFrame(int32_t frame) {
        const auto& frames = movie_->mainTimeline->frames;
        if (frame >= 0 && static_cast<size_t>(frame) < frames.size() && frames[static_cast<size_t>(frame)]) {
            const SwfFrame& entered = *frames[static_cast<size_t>(frame)];
            for (const auto& command : entered.startSounds)
                manager_->StartTimelineSound(command->soundId, command->soundInfo);
            if (entered.soundStreamBlock) {
                manager_->StartStreamVoice(streamKey_.Get(), movie_->mainTimeline);
                manager_->PlayStreamAtFrame(streamKey_.Get(), frame);
            }
        }
        const Level level = Render();
        manager_->Update(1.0f / kFps);
        return level;
    }
    std::vector<Level> RunFrames(int32_t first, int32_t count) {
        std::vector<Level> levels;
        for (int32_t f = first; f < first + count; ++f) levels.push_back(RunFrame(f));
        return levels;
    }

    static Level Render(int32_t frames = kFrameSamples) {
        std::vector<float> block(2 * static_cast<size_t>(frames));
        AudioMixer::Instance().Render(kRate, block.data(), frames);
        Level level;
        const int32_t from = frames / 2;
        for (int32_t i = from; i < frames; ++i) {
            level.left += std::fabs(block[2 * static_cast<size_t>(i)]);
            level.right += std::fabs(block[2 * static_cast<size_t>(i) + 1]);
        }
        level.left /= static_cast<float>(frames - from);
        level.right /= static_cast<float>(frames - from);
        return level;
    }

    int32_t Warnings(const std::string& text) const {
        return diagnostics_->IssueCount(SwfDiagnostics::Category::Audio, text);
    }

    std::shared_ptr<SwfDiagnostics> diagnostics_;
    std::shared_ptr<SwfMovie> movie_;
    GcRoot<SwfAudioManager> manager_;
    // Stands for the movie clip that plays the main timeline's stream.
    GcRoot<GcObject> streamKey_;
};

}  // namespace MovieSoundTest
