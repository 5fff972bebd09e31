// Any bytes parsed as a movie whose sounds are then played: DefineSound characters (PCM,
// MP3 and the formats that are refused), StartSound records with their loops, points and
// envelopes, and the main timeline's stream sound, rendered through the mixer frame by
// frame. Nothing may crash, hang or leak whatever the records and sound bytes hold.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/SwfAudioManager.h"
#include "audio/mixer/AudioMixer.h"
#include "base/core/Exception.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcRoot.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/SwfMovie.h"
#include "swf/SwfParser.h"
#include "swf/SwfTimeline.h"
#include "swf/media/SwfSoundRecords.h"

namespace {

constexpr size_t FramesToPlay = 12;
constexpr int32_t BlockFrames = 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto diagnostics = std::make_shared<SwfDiagnostics>();
    diagnostics->verbosity = 0;
    std::shared_ptr<SwfMovie> movie;
    try {
        SwfParser parser(diagnostics);
        movie = parser.Parse(std::span<const uint8_t>(data, size));
    } catch (const Exception&) {
        return 0;
    }
    if (!movie || !movie->mainTimeline) return 0;
    AudioMixer::Instance().SetOutputRate(44100);
    {
        GcRoot<SwfAudioManager> manager(GcNew<SwfAudioManager>(movie, diagnostics));
        GcRoot<GcObject> streamClip(GcNew<GcObject>());
        std::vector<float> block(2 * BlockFrames);
        const auto& frames = movie->mainTimeline->frames;
        for (size_t f = 0; f < FramesToPlay && f < frames.size(); ++f) {
            if (const std::shared_ptr<SwfFrame>& frame = frames[f]) {
                for (const auto& command : frame->startSounds)
                    if (command) manager->StartTimelineSound(command->soundId, command->soundInfo);
                if (frame->soundStreamBlock) {
                    manager->StartStreamVoice(streamClip.Get(), movie->mainTimeline);
                    manager->PlayStreamAtFrame(streamClip.Get(), static_cast<int32_t>(f));
                }
            }
            AudioMixer::Instance().Render(44100, block.data(), BlockFrames);
            manager->Update(1.0f / 24.0f);
        }
        manager->Dispose();
    }
    AudioMixer::Instance().Render(44100, std::vector<float>(2 * 16).data(), 16);
    GcHeap::Instance().Collect(false);
    return 0;
}
