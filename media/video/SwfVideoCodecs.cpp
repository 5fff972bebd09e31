#include "media/video/SwfVideoCodecs.h"

#include <mutex>
#include <unordered_map>

namespace {

struct Registry {
    std::mutex lock;
    std::unordered_map<int32_t, SwfVideoCodecs::Factory> factories;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

void Store(int32_t codecId, SwfVideoCodecs::Factory factory) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    if (factory)
        registry.factories[codecId] = std::move(factory);
    else
        registry.factories.erase(codecId);
}

void RegisterBuiltIns() {
    // Order 2, 4, 5, 3, 6, 7: Sorenson Spark, VP6, VP6 with alpha, Screen Video, Screen
    // Video 2, AVC. None of these decoders is built yet; each is stored here, in this
    // order, as it lands. Until then every codec id answers no decoder.
}

std::once_flag registerAllOnce;

}  // namespace

void SwfVideoCodecs::RegisterAll() { std::call_once(registerAllOnce, RegisterBuiltIns); }

void SwfVideoCodecs::Register(int32_t codecId, Factory factory) {
    RegisterAll();
    Store(codecId, std::move(factory));
}

std::unique_ptr<IVideoDecoder> SwfVideoCodecs::Create(int32_t codecId) {
    RegisterAll();
    Factory factory;
    {
        Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> guard(registry.lock);
        auto it = registry.factories.find(codecId);
        if (it == registry.factories.end()) return nullptr;
        factory = it->second;
    }
    return factory();
}

std::string SwfVideoCodecs::DisplayName(int32_t codecId) {
    switch (codecId) {
        case 0: return "Unknown";
        case 2: return "SorensonH263";
        case 3: return "ScreenVideo";
        case 4: return "VP6";
        case 5: return "VP6Alpha";
        case 6: return "ScreenVideoV2";
        case 7: return "Avc";
        default: return std::to_string(codecId);
    }
}
