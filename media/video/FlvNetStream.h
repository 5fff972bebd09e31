#pragma once
// One NetStream playback engine as the frame loop drives it. Least form: the playing state,
// the buffered bytes and the stream clock that Advance moves; demuxing and decoding come
// with the stream playback subsystem.

#include <cstdint>

#include "base/gc/GcObject.h"

class FlvNetStream : public GcObject {
public:
    bool IsPlaying() const noexcept { return playing; }
    bool HasBufferedData() const noexcept { return bufferedBytes > 0; }
    // Moves the stream clock of a playing engine by the elapsed milliseconds.
    static void Advance(FlvNetStream* engine, double elapsedMilliseconds) {
        if (engine && engine->playing && elapsedMilliseconds > 0) engine->timeMilliseconds += elapsedMilliseconds;
    }

    bool playing = false;
    int64_t bufferedBytes = 0;
    double timeMilliseconds = 0.0;
};
