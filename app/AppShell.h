#pragma once
// The application's side of the player shell: the window the host gives, the focus and
// minimised state the application passes on, and the movie-frame total the frame pacing
// compares. The player lays the stage out to the window itself. Areas without an
// implementation yet (library, overlays, tools, storage, session records) keep the
// shell's defaults.

#include <atomic>
#include <cstdint>

#include "player/controller/SwfPlayerShell.h"

class SWFPlayer;

namespace Platform {
class Host;
}

class AppShell final : public SwfPlayerShell {
public:
    AppShell(Platform::Host* host, SWFPlayer* player) : host_(host), player_(player) {}

    SWFPlayer* Player() const { return player_; }
    void SetFocused(bool focused) { focused_ = focused; }
    void SetMinimized(bool minimized) { minimized_ = minimized; }

    bool GetWindowSize(int32_t& width, int32_t& height) override;
    bool HasApplicationFocus() override { return focused_; }
    bool IsMinimized() override { return minimized_; }
    void AddPerformanceUpdate(double seconds, int32_t frames) override;
    int64_t PrivateBytes() override;

private:
    Platform::Host* host_;
    SWFPlayer* player_;
    bool focused_ = true;
    bool minimized_ = false;
};
