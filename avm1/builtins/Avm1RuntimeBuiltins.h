#pragma once
// The builtins that need the runtime's services rather than the context alone: Key and
// Mouse over the movie's input manager, and Sound over its sound service. The runtime
// registers its services for a context (SetRuntimeServices) before it installs the
// builtins; InstallRuntime, called by the master installer for every builtin set, then
// installs Sound, Key and Mouse into the set being made. A context without registered
// services (a bare machine) gets none of the three.
//
// Files: Avm1KeyMouse.cpp (Key, Mouse, the event broadcast, the services),
// Avm1SoundClass.cpp (the Sound class and its playback), Avm1SoundLoading.cpp (loadSound,
// ID3, completion and shutdown).
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "avm1/natives/Avm1NativeCategory.h"
#include "avm1/values/Avm1Value.h"

class Avm1Context;
class Avm1Object;
class DisplayObject;
class SwfAudioManager;
class SwfInputManager;
class SwfMovie;

// The result of a sound lookup by linkage name: the service that owns the sound and its
// character id. Found when both are set.
struct SwfSoundBinding {
    SwfAudioManager* service = nullptr;
    uint16_t soundId = 0;
    bool Found() const noexcept { return service != nullptr && soundId != 0; }
};

// The runtime's view of its movies for the Sound class. Either function may be empty.
struct SwfMovieAccessor {
    std::shared_ptr<SwfMovie> movie;
    std::function<SwfSoundBinding(DisplayObject*, const std::u16string&)> resolveSound;
    std::function<void(DisplayObject*)> stopClipSounds;

    // resolveSound when set; else the movie's export of that name (exact, then ignoring
    // ASCII case) when it is a sound, bound to `service`; else nothing.
    SwfSoundBinding ResolveSound(DisplayObject* object, const std::u16string& name, SwfAudioManager* service) const;
};

namespace Avm1RuntimeBuiltins {

struct RuntimeServices {
    SwfInputManager* input = nullptr;  // not owned; lives until the runtime shuts down
    SwfAudioManager* audio = nullptr;  // not owned
    std::shared_ptr<SwfMovieAccessor> accessor;
};

// Registers the services that InstallRuntime hands to the installers of the context.
void SetRuntimeServices(Avm1Context* context, RuntimeServices services);
// Installs Sound, then Key, then Mouse with the registered services; nothing without.
void InstallRuntime(Avm1Context* context);

// Key and Mouse on _global of the active set; nothing for a null input manager.
void InstallKey(Avm1Context* context, SwfInputManager* input);
void InstallMouse(Avm1Context* context, SwfInputManager* input);
// The Sound class on _global of the active set; nothing without a sound service.
void InstallSound(Avm1Context* context, SwfAudioManager* service, std::shared_ptr<SwfMovieAccessor> accessor);

// A native method stored as a hidden own member of the target.
void DefineMethod(Avm1Object* target, const std::u16string& name, Avm1Native native, Avm1Context* context);

// Delivers a host event to the listeners of a global broadcaster ("Key", "Mouse",
// "Stage") of every builtin set that exists, the set of the root movie's version first.
void BroadcastEvent(Avm1Context* context, std::u16string_view objectName, std::u16string_view eventName,
                    const std::vector<Avm1Value>& arguments);

}  // namespace Avm1RuntimeBuiltins
