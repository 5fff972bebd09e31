#pragma once
// How a movie's stage quality becomes anti-alias samples: the quality text asks
// for a count, and the device decides how many it can give.

#include <cstdint>
#include <string_view>

namespace Rendering {

// "LOW" 1, "MEDIUM" 2, "8X8" and "16X16" 8, anything else 4 (exact, case-sensitive).
int32_t SampleCountForQuality(std::u16string_view quality);

// 1 for a request below 2; otherwise the level 2, 4 or 8 the request reaches, halved
// while above the device's maximum sample count. Each level asks the device once per
// process. Main thread (the GL context's thread).
int32_t ClampMsaaSamples(int32_t requested);

// The halving rule alone, for a given device maximum (0: the device gave nothing).
int32_t ClampMsaaSamplesTo(int32_t requested, int32_t deviceMaximum);

// Where ClampMsaaSamples reads the device maximum (a negative answer: no device
// yet, nothing kept); null restores the GL device's answer. Forgets the levels
// resolved so far.
using MaxSamplesQuery = int32_t (*)();
void SetMaxSamplesQuery(MaxSamplesQuery query);

}  // namespace Rendering
