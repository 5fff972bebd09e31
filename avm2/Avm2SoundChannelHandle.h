#pragma once
// The AS3 face of one playing sound channel: four callbacks bound to the
// channel by the runtime, so the script side never holds the channel itself.

#include <functional>

#include "base/gc/GcHeap.h"

class Avm2SoundChannelHandle : public GcObject {
public:
    // `channel` is the managed object the callbacks are bound to; the handle keeps it
    // alive, since a callback cannot report what it captured to the collector.
    Avm2SoundChannelHandle(GcObject* channel, std::function<double()> position, std::function<bool()> isPlaying,
                           std::function<void()> stop, std::function<void(float, float)> setVolumeAndPan)
        : channel(channel), position(std::move(position)), isPlaying(std::move(isPlaying)), stop(std::move(stop)),
          setVolumeAndPan(std::move(setVolumeAndPan)) {}

    void Trace(GcTracer& tracer) override {
        GcObject::Trace(tracer);
        tracer.Mark(channel);
    }

    GcObject* channel = nullptr;
    std::function<double()> position;
    std::function<bool()> isPlaying;
    std::function<void()> stop;
    std::function<void(float volume, float pan)> setVolumeAndPan;
};
