#pragma once
// A timeline's stream sound gathered at once: the blocks' bytes joined, the sample at which
// each frame's block begins (the sound service keeps sound and frames in step with it), and
// for ADPCM, whose blocks only decode one by one, the decoded sound itself.

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/codecs/SwfSoundDecoding.h"
#include "base/core/Dictionary.h"

class SwfTimeline;
struct SwfSoundStreamHeader;

class SwfStreamingSound {
public:
    // Empty when the timeline has no stream sound to play.
    static std::shared_ptr<SwfStreamingSound> Decode(const SwfTimeline* timeline,
                                                     const std::shared_ptr<SwfSoundStreamHeader>& header);

    // The time at which that frame's block begins; false (and 0) when it has none.
    bool TryGetBlockTime(int32_t frameIndex, float& seconds) const;

    std::shared_ptr<SwfSoundStreamHeader> streamHeader;
    std::shared_ptr<const std::vector<uint8_t>> streamBytes;
    std::shared_ptr<DecodedSound> decodedSound;
    Dictionary<int32_t, int32_t> blockStarts;
    int32_t totalSamples = 0;
};
