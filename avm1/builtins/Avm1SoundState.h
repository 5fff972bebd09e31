#pragma once
// The native side of AVM1 Sound objects, shared by the class (Avm1SoundClass.cpp) and its
// loading, ID3 and completion half (Avm1SoundLoading.cpp): the per-object state, the
// volume and pan transforms, and the record one installation of the class shares.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "avm1/builtins/Avm1RuntimeBuiltins.h"
#include "base/gc/GcObject.h"
#include "base/gc/GcWeakTable.h"

class AudioClip;
class Avm1Context;
class Avm1Object;
class DisplayObject;
class IDisposableHandle;
class SwfAudioManager;
class SwfSoundChannel;

// Volume and the four-way channel mix, in percent. Only volume, ll and rr reach the mix.
struct Avm1SoundTransform {
    int32_t volume = 100;
    int32_t ll = 100;
    int32_t rl = 0;
    int32_t lr = 0;
    int32_t rr = 100;

    // ll exactly 100: |rr| - 100; else 100 - |ll|.
    int32_t Pan() const noexcept;
    // Pan / 100, clamped to [-1, 1].
    float MixPan() const noexcept;
    // |volume| / 100, clamped to [0, 1].
    float VolumeFactor() const noexcept;
};

template<>
struct GcHoldsNoManagedObjects<Avm1SoundTransform> : std::true_type {};

class Avm1SoundState : public GcObject {
public:
    struct PendingStart {
        float offset = 0;
        int32_t loops = 1;
    };

    void Trace(GcTracer& tracer) override;
    // Stops every channel this object started (no completion), keeping the last one's
    // position for getPosition.
    void StopAllChannels();

    SwfAudioManager* attachedService = nullptr;
    uint16_t attachedSoundId = 0;
    SwfSoundChannel* lastChannel = nullptr;
    std::optional<std::u16string> targetPath;
    bool external = false;
    bool loading = false;
    bool checkPolicyFile = false;
    bool streaming = false;
    bool autoStart = false;
    int32_t loadGeneration = 0;
    int64_t bytesLoaded = 0;
    int64_t bytesTotal = 0;
    std::shared_ptr<IDisposableHandle> decodeHandle;
    std::shared_ptr<AudioClip> decodedClip;
    std::vector<PendingStart> pendingStarts;
    double durationMs = 0;
    Avm1Object* id3 = nullptr;
    std::shared_ptr<Avm1SoundTransform> ownTransform = std::make_shared<Avm1SoundTransform>();
    std::vector<SwfSoundChannel*> channels;
    double lastStoppedPositionMs = 0;
};

namespace Avm1RuntimeBuiltins {

// What one installation of the Sound class shares: its natives, its shutdown handler and
// the callbacks still pending hold it.
class Sound : public std::enable_shared_from_this<Sound> {
public:
    Sound(Avm1Context* context, SwfAudioManager* service, std::shared_ptr<SwfMovieAccessor> accessor);

    Avm1SoundState* FindState(Avm1Object* object) const;
    Avm1SoundState* FindState(const Avm1Value& value) const;
    Avm1SoundState* GetOrCreateState(Avm1Object* object);
    std::shared_ptr<Avm1SoundTransform> GetOrCreateClipTransform(DisplayObject* object);
    // The transform the state controls: its own (external), its target's, or the global
    // one; null without state or when the target does not resolve.
    std::shared_ptr<Avm1SoundTransform> GetTransform(Avm1Context* context, Avm1SoundState* state);
    void ApplyTransform(Avm1SoundState* state, const std::shared_ptr<Avm1SoundTransform>& transform);
    // The gain query of the service: the product of the volume factors and the sum of the
    // pans of the object and its parents that have a transform.
    std::array<float, 2> GetClipGain(DisplayObject* object) const;
    SwfSoundChannel* StartExternal(Avm1Object* object, Avm1SoundState* state, float offset, int32_t loops);
    Avm1Value GetDuration(Avm1Object* object) const;
    Avm1Value GetPosition(Avm1Object* object) const;
    // The display object a target path names from the running code; null when it names
    // nothing or no code can resolve it.
    DisplayObject* ResolveTarget(Avm1Context* context, const std::u16string& path) const;
    // The resolved target when the state has one (null: stop), else the clip the running
    // code acts on, else the root. `resolved` is false when a target did not resolve.
    DisplayObject* SearchBase(Avm1Context* context, Avm1SoundState* state, bool& resolved) const;

    // ---- loading, ID3 and completion (Avm1SoundLoading.cpp) ----
    void LoadSound(Avm1Context* context, Avm1Object* object, Avm1SoundState* state, const std::u16string& url,
                   bool streaming);
    void CancelLoad(Avm1SoundState* state);
    void ResetExternal(Avm1SoundState* state);
    void FireOnLoad(Avm1Context* context, Avm1Object* object, bool success);
    void FailLoad(Avm1Context* context, Avm1Object* object, Avm1SoundState* state, int32_t generation,
                  const std::u16string& url, const std::string& error);
    void ApplyId3(Avm1Context* context, Avm1Object* object, Avm1SoundState* state, const std::vector<uint8_t>& bytes);
    void EnsureTimeProperties(Avm1Object* object);
    void WatchCompletion(SwfSoundChannel* channel, Avm1Object* object, Avm1SoundState* state);
    void DispatchCompletion(Avm1Object* object, Avm1SoundState* state, SwfSoundChannel* channel);
    void Shutdown();
    // Duration in milliseconds of the Layer III frames of MP3 bytes; 0 when none.
    static double Mp3DurationMs(const std::vector<uint8_t>& bytes);

    Avm1Context* context = nullptr;
    SwfAudioManager* service = nullptr;
    std::shared_ptr<SwfMovieAccessor> accessor;
    std::shared_ptr<GcWeakTable<Avm1Object, Avm1SoundState*>> states;
    std::shared_ptr<Avm1SoundTransform> globalTransform;
    std::shared_ptr<GcWeakTable<DisplayObject, std::shared_ptr<Avm1SoundTransform>>> clipTransforms;
};

}  // namespace Avm1RuntimeBuiltins
