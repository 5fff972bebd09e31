#include "swf/SwfBlockOrigins.h"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

struct Origin {
    std::weak_ptr<const std::vector<uint8_t>> block;
    SwfByteBlock source;
    int32_t start = 0;
};

constexpr size_t kInitialPurgeThreshold = 4096;

struct Registry {
    std::mutex mutex;
    std::unordered_map<const void*, Origin> entries;
    size_t purgeThreshold = kInitialPurgeThreshold;

    Registry() : entries(8) { entries.max_load_factor(1.0f); }

    // Caller holds the mutex. Sources move into released so that their buffers are freed
    // after the mutex is unlocked.
    void EraseExpired(std::vector<SwfByteBlock>& released) {
        for (auto it = entries.begin(); it != entries.end();) {
            if (it->second.block.expired()) {
                released.push_back(std::move(it->second.source));
                it = entries.erase(it);
            } else {
                ++it;
            }
        }
    }
};

// Never destroyed: blocks may still be read and released during static destruction.
Registry& Instance() {
    static Registry* const registry = new Registry;
    return *registry;
}

}  // namespace

void SwfBlockOrigins::Register(const SwfByteBlock& block, const SwfByteBlock& source, int32_t start) {
    if (!block) return;
    Registry& registry = Instance();
    std::vector<SwfByteBlock> released;
    std::lock_guard lock(registry.mutex);
    // Purging only at a threshold that doubles with the survivors keeps registration
    // amortised constant time.
    if (registry.entries.size() >= registry.purgeThreshold) {
        registry.EraseExpired(released);
        registry.purgeThreshold = 2 * registry.entries.size() + kInitialPurgeThreshold;
    }
    Origin& origin = registry.entries[block.get()];
    if (origin.source) released.push_back(std::move(origin.source));
    origin.block = block;
    origin.source = source;
    origin.start = start;
}

bool SwfBlockOrigins::Find(const SwfByteBlock& block, SwfByteBlock& source, int32_t& start) {
    if (!block) return false;
    Registry& registry = Instance();
    SwfByteBlock released;
    std::lock_guard lock(registry.mutex);
    const auto it = registry.entries.find(block.get());
    if (it == registry.entries.end()) return false;
    const SwfByteBlock live = it->second.block.lock();
    if (live != block) {
        // The registered block died and another now lives at its address.
        released = std::move(it->second.source);
        registry.entries.erase(it);
        return false;
    }
    source = it->second.source;
    start = it->second.start;
    return true;
}

void SwfBlockOrigins::PurgeExpired() {
    Registry& registry = Instance();
    std::vector<SwfByteBlock> released;
    std::lock_guard lock(registry.mutex);
    registry.EraseExpired(released);
}

size_t SwfBlockOrigins::Count() {
    Registry& registry = Instance();
    std::lock_guard lock(registry.mutex);
    return registry.entries.size();
}
