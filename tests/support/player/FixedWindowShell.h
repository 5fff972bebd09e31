#pragma once
// A player shell for a host window of one fixed size, everything else headless. The
// player lays its stage and presentation out to its output size itself.

#include <cstdint>

#include "player/controller/SWFPlayer.h"
#include "player/controller/SwfPlayerShell.h"

class FixedWindowShell : public SwfPlayerShell {
public:
    FixedWindowShell(int32_t width, int32_t height) : width_(width), height_(height) {}

    // The player this shell serves; fixtures set it, the window answers do not need it.
    SWFPlayer* player = nullptr;

    bool GetWindowSize(int32_t& width, int32_t& height) override {
        width = width_;
        height = height_;
        return true;
    }

private:
    int32_t width_;
    int32_t height_;
};
