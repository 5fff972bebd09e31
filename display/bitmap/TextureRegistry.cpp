#include "display/bitmap/TextureRegistry.h"

#include <mutex>
#include <unordered_map>
#include <vector>

#include "display/bitmap/SwfBitmapSurface.h"
#include "gfx/Texture.h"

namespace {

struct LogicalSize {
    std::weak_ptr<Gfx::Texture> texture;
    int32_t width = 0;
    int32_t height = 0;
};

struct SurfaceEntry {
    std::weak_ptr<Gfx::Texture> texture;
    std::shared_ptr<SwfBitmapSurface> surface;
};

template <class Entry>
struct Registry {
    std::mutex mutex;
    std::unordered_map<const Gfx::Texture*, Entry> entries;

    // An entry is the texture's own only while its weak reference still leads to it.
    static bool Holds(const Entry& entry, const Gfx::Texture* texture) {
        std::shared_ptr<Gfx::Texture> alive = entry.texture.lock();
        return alive && alive.get() == texture;
    }

    // Callers hold the mutex. Dead entries move to `out`, so that what they hold is
    // destroyed after the mutex is released (a surface's destruction may come back here).
    void PurgeLockedInto(std::vector<Entry>& out) {
        for (auto it = entries.begin(); it != entries.end();) {
            if (it->second.texture.expired()) {
                out.push_back(std::move(it->second));
                it = entries.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Callers hold the mutex.
    void PurgeLocked() {
        std::erase_if(entries, [](const auto& item) { return item.second.texture.expired(); });
    }
};

Registry<LogicalSize>& Sizes() {
    static Registry<LogicalSize> registry;
    return registry;
}

Registry<SurfaceEntry>& Surfaces() {
    static Registry<SurfaceEntry> registry;
    return registry;
}

int32_t LogicalEdge(const Gfx::Texture* texture, bool width) {
    if (!texture) return 0;
    Registry<LogicalSize>& registry = Sizes();
    {
        std::lock_guard lock(registry.mutex);
        auto found = registry.entries.find(texture);
        if (found != registry.entries.end() && Registry<LogicalSize>::Holds(found->second, texture)) {
            return width ? found->second.width : found->second.height;
        }
    }
    return width ? texture->GetWidth() : texture->GetHeight();
}

}  // namespace

void TextureRegistry::Register(const std::shared_ptr<Gfx::Texture>& texture, int32_t logicalWidth,
                               int32_t logicalHeight) {
    if (!texture) return;
    Registry<LogicalSize>& registry = Sizes();
    std::lock_guard lock(registry.mutex);
    registry.PurgeLocked();
    registry.entries[texture.get()] = LogicalSize{texture, logicalWidth, logicalHeight};
}

int32_t TextureRegistry::LogicalWidth(const Gfx::Texture* texture) {
    return LogicalEdge(texture, true);
}

int32_t TextureRegistry::LogicalHeight(const Gfx::Texture* texture) {
    return LogicalEdge(texture, false);
}

void TextureRegistry::PurgeExpired() {
    Registry<LogicalSize>& registry = Sizes();
    std::lock_guard lock(registry.mutex);
    registry.PurgeLocked();
}

size_t TextureRegistry::Count() {
    Registry<LogicalSize>& registry = Sizes();
    std::lock_guard lock(registry.mutex);
    return registry.entries.size();
}

void TextureSurfaceRegistry::Register(const std::shared_ptr<Gfx::Texture>& texture,
                                      std::shared_ptr<SwfBitmapSurface> surface) {
    if (!texture || !surface) return;
    Registry<SurfaceEntry>& registry = Surfaces();
    std::shared_ptr<SwfBitmapSurface> replaced;  // released after the lock
    std::vector<SurfaceEntry> purged;
    {
        std::lock_guard lock(registry.mutex);
        registry.PurgeLockedInto(purged);
        SurfaceEntry& entry = registry.entries[texture.get()];
        replaced = std::move(entry.surface);
        entry = SurfaceEntry{texture, std::move(surface)};
    }
}

std::shared_ptr<SwfBitmapSurface> TextureSurfaceRegistry::Find(const Gfx::Texture* texture) {
    if (!texture) return {};
    Registry<SurfaceEntry>& registry = Surfaces();
    std::shared_ptr<SwfBitmapSurface> dropped;  // a surface's destruction may reach the registry again
    std::lock_guard lock(registry.mutex);
    auto found = registry.entries.find(texture);
    if (found == registry.entries.end()) return {};
    if (Registry<SurfaceEntry>::Holds(found->second, texture)) return found->second.surface;
    if (found->second.texture.expired()) {
        dropped = std::move(found->second.surface);
        registry.entries.erase(found);
    }
    return {};
}

void TextureSurfaceRegistry::PurgeExpired() {
    Registry<SurfaceEntry>& registry = Surfaces();
    std::vector<SurfaceEntry> purged;
    std::lock_guard lock(registry.mutex);
    registry.PurgeLockedInto(purged);
}

size_t TextureSurfaceRegistry::Count() {
    Registry<SurfaceEntry>& registry = Surfaces();
    std::lock_guard lock(registry.mutex);
    return registry.entries.size();
}
