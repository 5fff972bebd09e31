#include "app/AppShell.h"

#include "app/VorbelinApp.h"
#include "base/core/ProcessCounters.h"
#include "host/Host.h"
#include "player/controller/SWFPlayer.h"

bool AppShell::GetWindowSize(int32_t& width, int32_t& height) {
    if (host_ == nullptr) return false;
    width = host_->GetWindowWidth();
    height = host_->GetWindowHeight();
    return width > 0 && height > 0;
}

void AppShell::AddPerformanceUpdate(double, int32_t frames) {
    if (frames > 0) MovieFramesRun.fetch_add(static_cast<uint64_t>(frames), std::memory_order_relaxed);
}

int64_t AppShell::PrivateBytes() {
    const int64_t bytes = ProcessMemoryProbe();
    return bytes > 0 ? bytes : -1;
}
