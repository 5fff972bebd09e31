// Linked only into `vorbelin-host`: the resource that makes the program a standalone
// host (a launched, headless or exported player) instead of the game library. Its
// content is not read; only a size above 0 counts.

#include <cstdint>

#include "host/linux/StandalonePackage.h"

namespace {

const uint8_t kStandaloneHostMark[] = {'1'};

// Runs before `main`, so the entry sees the resource on its first look-up.
[[maybe_unused]] const bool kRegistered = [] {
    RegisterLinkedResource(StandaloneHostResourceName, kStandaloneHostMark, sizeof kStandaloneHostMark);
    return true;
}();

}  // namespace
