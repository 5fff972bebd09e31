#include "render/renderer/StageQuality.h"

#include <array>

#include "gfx/gl/GlGraphics.h"

namespace Rendering {
namespace {

// -1 before the GL device has started: nothing to remember yet.
int32_t DeviceMaxSamples()
{
    const auto& device = Gfx::OpenGl::GraphicsDeviceInfo::Get();
    return device.IsStarted() ? device.GetMaxMsaaSamples() : -1;
}

MaxSamplesQuery gQuery = &DeviceMaxSamples;
// Resolved counts of the levels 2, 4 and 8; 0 until first asked.
std::array<int32_t, 3> gResolved{};

int32_t LevelOf(int32_t requested) { return requested >= 8 ? 8 : requested >= 4 ? 4 : 2; }

}  // namespace

int32_t SampleCountForQuality(std::u16string_view quality)
{
    if (quality == u"LOW") return 1;
    if (quality == u"MEDIUM") return 2;
    if (quality == u"8X8" || quality == u"16X16") return 8;
    return 4;
}

int32_t ClampMsaaSamplesTo(int32_t requested, int32_t deviceMaximum)
{
    if (requested < 2) return 1;
    int32_t level = LevelOf(requested);
    while (level > deviceMaximum && level != 1) level /= 2;
    return level;
}

int32_t ClampMsaaSamples(int32_t requested)
{
    if (requested < 2) return 1;
    const int32_t level = LevelOf(requested);
    int32_t& entry = gResolved[level == 2 ? 0 : level == 4 ? 1 : 2];
    if (entry != 0) return entry;
    const int32_t maximum = gQuery();
    // Asked before the device exists, the answer is 1 but is not kept.
    if (maximum < 0) return ClampMsaaSamplesTo(level, 0);
    entry = ClampMsaaSamplesTo(level, maximum);
    return entry;
}

void SetMaxSamplesQuery(MaxSamplesQuery query)
{
    gQuery = query != nullptr ? query : &DeviceMaxSamples;
    gResolved = {};
}

}  // namespace Rendering
