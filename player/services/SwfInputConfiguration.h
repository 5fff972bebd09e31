#pragma once
// The player's switches for the input manager of a movie.

#include <memory>

struct SwfInputConfiguration {
    static std::shared_ptr<SwfInputConfiguration> CreateDefault() { return std::make_shared<SwfInputConfiguration>(); }

    bool keyboardEnabled = true;
    bool pointerEnabled = true;
    bool wheelEnabled = true;
    bool touchEnabled = true;
};
