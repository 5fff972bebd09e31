#include "gfx/FrameClock.h"

#include <algorithm>
#include <cmath>

namespace Gfx {

FrameClock& FrameClock::Get() noexcept
{
    static FrameClock clock;
    return clock;
}

void FrameClock::Advance(double hostTime, double startTime) noexcept
{
    realtimeSinceStart = hostTime - startTime;
    realtimeSinceStartFloat = static_cast<float>(realtimeSinceStart);
    unscaledTime = realtimeSinceStart;
    unscaledTimeFloat = realtimeSinceStartFloat;
    // A clock that is not a number counts as no time passing, not as poison for every later frame.
    const double step = hadFrame_ ? hostTime - lastFrameTime_ : 0.0;
    unscaledDeltaTime = std::isnan(step) || step < 0 ? 0.0f : static_cast<float>(step);
    hadFrame_ = true;
    lastFrameTime_ = hostTime;
    frameCount = static_cast<int32_t>(static_cast<uint32_t>(frameCount) + 1u);
    deltaTime = std::min(MaxDeltaTime, unscaledDeltaTime);
    time += deltaTime;
}

void FrameClock::Reset() noexcept
{
    *this = FrameClock{};
}

}  // namespace Gfx
