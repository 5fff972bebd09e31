#pragma once
// The process-wide registry of video decoder factories, keyed by FLV video codec id.
// Filled by RegisterAll before its first lookup; guarded by one mutex held for each
// lookup and each registration. Factories run outside the lock.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "media/video/IVideoDecoder.h"

class SwfVideoCodecs {
public:
    // Returns a new decoder owned exclusively by the caller.
    using Factory = std::function<std::unique_ptr<IVideoDecoder>()>;

    // A new decoder for the codec, or empty when no factory is registered for it.
    static std::unique_ptr<IVideoDecoder> Create(int32_t codecId);
    // Adds or replaces the factory of a codec; an empty factory removes it. The built-in
    // factories are registered first, so a factory registered here is never overwritten.
    static void Register(int32_t codecId, Factory factory);
    // Registers the built-in decoders. Runs once per process, before the first lookup or
    // registration; calling it again does nothing.
    static void RegisterAll();

    // The codec's name in messages: "Unknown" (0), "SorensonH263", "ScreenVideo", "VP6",
    // "VP6Alpha", "ScreenVideoV2", "Avc" (2 to 7); any other id in decimal.
    static std::string DisplayName(int32_t codecId);
};
