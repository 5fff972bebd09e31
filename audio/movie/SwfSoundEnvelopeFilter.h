#pragma once
// The sound envelope of a SWF start record applied, left and right apart, to what a voice
// plays: points at output-frame positions with linear ramps between them. Configured on
// the main thread under the audio lock; processed on the audio thread inside the render.

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/mixer/AudioObjects.h"
#include "swf/media/SwfSoundRecords.h"

class SwfSoundEnvelopeFilter : public MonoBehaviour, public IAudioFilter {
public:
    struct EnvelopeDefinition {
        std::vector<int64_t> positions;  // output frames, non-decreasing
        std::vector<float> left;
        std::vector<float> right;
    };

    SwfSoundEnvelopeFilter() { SetEnabled(true); }

    // Points at 44100 Hz become output frames at `rate`; none resets the filter.
    void SetEnvelope(const std::vector<SwfSoundEnvelopePoint>* points, int32_t rate);
    void Reset();
    void Process(float* interleaved, int32_t floatCount, int32_t channels) override;

    float CurrentLeft() const { return currentLeft_; }
    float CurrentRight() const { return currentRight_; }

    static std::shared_ptr<SwfSoundEnvelopeFilter> Add(const std::shared_ptr<GameObject>& gameObject);
    static std::shared_ptr<SwfSoundEnvelopeFilter> Find(const std::shared_ptr<GameObject>& gameObject);

private:
    std::shared_ptr<const EnvelopeDefinition> definition_;
    int64_t position_ = 0;
    int32_t pointIndex_ = 0;
    int64_t previousPointPosition_ = 0;
    float previousLeft_ = 1.0f;
    float previousRight_ = 1.0f;
    float currentLeft_ = 1.0f;
    float currentRight_ = 1.0f;
};
