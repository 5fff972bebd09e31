#pragma once
// The process-wide frame times, advanced once per host frame by the
// application and read by the graphics layer's built-in uniforms (_Time,
// dodad_DeltaTime, ...). Main thread only; plain values.

#include <cstdint>

namespace Gfx {

struct FrameClock {
    // Longest step one frame may add to time, in seconds.
    static constexpr float MaxDeltaTime = 0.33333334f;

    int32_t frameCount = 0;  // the first frame sees 1
    double realtimeSinceStart = 0;  // host time - start time
    float realtimeSinceStartFloat = 0;
    double unscaledTime = 0;  // the same as realtimeSinceStart
    float unscaledTimeFloat = 0;
    float unscaledDeltaTime = 0;  // time since the previous frame, never negative, 0 in the first
    float deltaTime = 0;  // unscaledDeltaTime clamped to MaxDeltaTime
    float time = 0;  // sum of all deltaTime values

    static FrameClock& Get() noexcept;

    // One frame at host time hostTime (seconds; startTime is the host time
    // at start-up).
    void Advance(double hostTime, double startTime) noexcept;
    // Back to the state before the first frame.
    void Reset() noexcept;

private:
    bool hadFrame_ = false;
    double lastFrameTime_ = 0;
};

}  // namespace Gfx
