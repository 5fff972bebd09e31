#include "gfx/gl/GlFunctions.h"

#include <array>
#include <cstddef>

namespace Gfx::OpenGl::GL {

namespace {

struct EntrySlot {
    const char* name;
    void (*store)(void* address);
};

// reinterpret_cast from object to function pointer is conditionally supported;
// every platform this runs on supports it (the resolver hands out code addresses).
#define VORBELIN_GL_SLOT(type, fn) \
    EntrySlot{#fn, [](void* address) { fn = reinterpret_cast<type>(address); }},
constexpr std::array kSlots{VORBELIN_GL_ENTRY_POINTS(VORBELIN_GL_SLOT)};
#undef VORBELIN_GL_SLOT

static_assert(kSlots.size() == static_cast<size_t>(EntryPointCount), "entry-point table and count disagree");

}  // namespace

const char* LoadEntryPoints(EntryPointResolver resolver)
{
    if (resolver == nullptr) return kSlots[0].name;
    for (const EntrySlot& slot : kSlots) {
        void* address = resolver(slot.name);
        if (address == nullptr) return slot.name;
        slot.store(address);
    }
    return nullptr;
}

const char* EntryPointName(int32_t index) noexcept
{
    if (index < 0 || index >= EntryPointCount) return nullptr;
    return kSlots[static_cast<size_t>(index)].name;
}

}  // namespace Gfx::OpenGl::GL
