#include "audio/movie/SwfSoundEnvelopeFilter.h"

#include <algorithm>

#include "audio/mixer/AudioMixer.h"

std::shared_ptr<SwfSoundEnvelopeFilter> SwfSoundEnvelopeFilter::Add(const std::shared_ptr<GameObject>& gameObject) {
    auto filter = std::make_shared<SwfSoundEnvelopeFilter>();
    gameObject->AddComponent(filter);
    return filter;
}

std::shared_ptr<SwfSoundEnvelopeFilter> SwfSoundEnvelopeFilter::Find(const std::shared_ptr<GameObject>& gameObject) {
    if (!gameObject) return nullptr;
    for (const auto& component : gameObject->GetComponents())
        if (auto filter = std::dynamic_pointer_cast<SwfSoundEnvelopeFilter>(component)) return filter;
    return nullptr;
}

void SwfSoundEnvelopeFilter::SetEnvelope(const std::vector<SwfSoundEnvelopePoint>* points, int32_t rate) {
    if (!points || points->empty()) {
        Reset();
        return;
    }
    const int64_t r = std::max(1, rate);
    auto definition = std::make_shared<EnvelopeDefinition>();
    for (const SwfSoundEnvelopePoint& point : *points) {
        int64_t position = r * static_cast<int64_t>(point.position44) / 44100;
        if (!definition->positions.empty()) position = std::max(position, definition->positions.back());
        definition->positions.push_back(position);
        definition->left.push_back(std::max(0.0f, point.leftLevel / 32768.0f));
        definition->right.push_back(std::max(0.0f, point.rightLevel / 32768.0f));
    }
    AudioMixer::Lock lock;
    position_ = 0;
    pointIndex_ = 0;
    previousPointPosition_ = 0;
    previousLeft_ = currentLeft_ = definition->left[0];
    previousRight_ = currentRight_ = definition->right[0];
    definition_ = std::move(definition);
    SetEnabled(true);
}

void SwfSoundEnvelopeFilter::Reset() {
    AudioMixer::Lock lock;
    definition_.reset();
    position_ = 0;
    pointIndex_ = 0;
    previousPointPosition_ = 0;
    previousLeft_ = previousRight_ = currentLeft_ = currentRight_ = 1.0f;
    SetEnabled(false);
}

void SwfSoundEnvelopeFilter::Process(float* interleaved, int32_t floatCount, int32_t channels) {
    const std::shared_ptr<const EnvelopeDefinition> definition = definition_;
    if (!definition || !interleaved || channels < 1 || floatCount < 1) return;
    const uint32_t frames = static_cast<uint32_t>(floatCount) / static_cast<uint32_t>(channels);
    if (frames == 0) return;
    const auto count = static_cast<int32_t>(definition->positions.size());
    float left = currentLeft_;
    float right = currentRight_;
    for (uint32_t k = 0; k < frames; ++k) {
        while (pointIndex_ < count && position_ > definition->positions[static_cast<size_t>(pointIndex_)]) {
            previousLeft_ = definition->left[static_cast<size_t>(pointIndex_)];
            previousRight_ = definition->right[static_cast<size_t>(pointIndex_)];
            previousPointPosition_ = definition->positions[static_cast<size_t>(pointIndex_)];
            ++pointIndex_;
        }
        if (pointIndex_ >= count) {
            left = previousLeft_;
            right = previousRight_;
        } else {
            const auto next = static_cast<size_t>(pointIndex_);
            const int64_t p = definition->positions[next];
            if (p > previousPointPosition_) {
                const float t = static_cast<float>(position_ - previousPointPosition_) /
                                static_cast<float>(p - previousPointPosition_);
                left = previousLeft_ + (definition->left[next] - previousLeft_) * t;
                right = previousRight_ + (definition->right[next] - previousRight_) * t;
            } else {
                left = definition->left[next];
                right = definition->right[next];
            }
        }
        float* frame = interleaved + static_cast<size_t>(k) * channels;
        if (channels == 1) {
            frame[0] *= (left + right) * 0.5f;
        } else {
            frame[0] *= left;
            frame[1] *= right;
            const float average = (left + right) * 0.5f;
            for (int32_t c = 2; c < channels; ++c) frame[c] *= average;
        }
        ++position_;
    }
    currentLeft_ = left;
    currentRight_ = right;
}
