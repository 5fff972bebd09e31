#pragma once
// Background MP3 decoding for one movie's sound manager. Event sounds (long MP3 sounds,
// and short ones whose decode on the main thread failed) and raw MP3 byte arrays (loaded
// files, timeline stream sound) become audio-clip requests on the process-wide request
// worker; Update, once per frame on the main thread, delivers finished clips, fails
// rejected or stale jobs and trims event sounds to their declared samples.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/mixer/AudioClip.h"
#include "base/core/Dictionary.h"
#include "base/core/HashSet.h"
#include "base/core/MulticastEvent.h"

class DodadWebRequest;
class SwfDiagnostics;
class SwfSoundCharacter;
struct SwfSoundInfo;

// Hash of shared references by the address they hold.
struct SharedAddressHash {
    template <class T>
    uint64_t operator()(const std::shared_ptr<T>& value) const noexcept {
        return std::hash<const void*>()(static_cast<const void*>(value.get()));
    }
};

class IDisposableHandle {
public:
    virtual ~IDisposableHandle() = default;
    virtual void Dispose() = 0;
};

namespace Audio {

class SwfMp3Loader {
public:
    // Jobs older than this fail.
    static constexpr double JobTimeLimitSeconds = 30.0;

    struct DecodeJob {
        std::shared_ptr<DodadWebRequest> request;
        std::string label;
        std::string clipName;
        uint16_t soundId = 0;
        bool isSound = false;
        std::function<void(std::shared_ptr<AudioClip>)> onDecoded;
        std::function<void(const std::string&)> onError;
        std::shared_ptr<AudioClip> clip;
        double startTime = 0;
        std::vector<uint8_t> mp3Frames;
        int32_t declaredRate = 0;
        int32_t seekSamples = 0;
        int32_t sampleCount = 0;
        bool streamAudio = false;
    };

    class RawDecodeCancellation : public IDisposableHandle {
    public:
        RawDecodeCancellation(std::weak_ptr<SwfMp3Loader*> loader, std::shared_ptr<DecodeJob> job)
            : loader_(std::move(loader)), job_(std::move(job)) {}
        void Dispose() override;

    private:
        std::weak_ptr<SwfMp3Loader*> loader_;
        std::shared_ptr<DecodeJob> job_;
    };

    using HeldStarts = std::vector<std::shared_ptr<SwfSoundInfo>>;

    explicit SwfMp3Loader(std::shared_ptr<SwfDiagnostics> diagnostics);
    ~SwfMp3Loader();
    SwfMp3Loader(const SwfMp3Loader&) = delete;
    SwfMp3Loader& operator=(const SwfMp3Loader&) = delete;

    bool BeginSound(const std::shared_ptr<SwfSoundCharacter>& sound);
    bool IsDecoding(uint16_t id) const { return soundsInFlight.Contains(id); }
    void HoldStart(uint16_t id, const std::shared_ptr<SwfSoundInfo>& info);
    bool HasHeldStarts(uint16_t id) const;
    void DropHeldStarts(uint16_t id) { heldStarts.Remove(id); }
    void ClearHeldStarts() { heldStarts.Clear(); }
    int32_t GetLeadInSamples(const std::shared_ptr<AudioClip>& clip) const;
    std::shared_ptr<IDisposableHandle> DecodeRaw(const std::string& name, const std::vector<uint8_t>& bytes,
                                                 std::function<void(std::shared_ptr<AudioClip>)> onDecoded,
                                                 std::function<void(const std::string&)> onError);
    void Update();
    void Dispose();
    bool HasJobs() const { return !jobs.empty(); }

    // Seconds on the frame clock that times the jobs; tests may replace it.
    static std::function<double()> frameClock;

    bool streamLongSounds = false;
    MulticastEvent<uint16_t, std::shared_ptr<AudioClip>> clipReady;
    MulticastEvent<uint16_t, std::shared_ptr<SwfSoundInfo>> heldStart;
    MulticastEvent<uint16_t, const HeldStarts*> decodeFailed;

private:
    void StartSoundJob(uint16_t id, std::vector<uint8_t> frames, bool streamAudio, int32_t rate, int32_t seek,
                       int32_t count);
    void CompleteJob(const std::shared_ptr<DecodeJob>& job);
    std::shared_ptr<AudioClip> CutClip(const DecodeJob& job, std::shared_ptr<AudioClip> clip);
    void SetLeadIn(const std::shared_ptr<AudioClip>& clip, int32_t start, int32_t length);
    void FailJob(const std::shared_ptr<DecodeJob>& job, const std::string& message);
    void RemoveJob(const std::shared_ptr<DecodeJob>& job, bool dropHeld);
    void CancelRawJob(const std::shared_ptr<DecodeJob>& job);
    void Warn(const std::string& text) const;
    static std::shared_ptr<AudioClip> DecodeFallback(const std::vector<uint8_t>& frames, const std::string& name);

    std::shared_ptr<SwfDiagnostics> diagnostics;
    HashSet<uint16_t> soundsInFlight;
    Dictionary<uint16_t, HeldStarts> heldStarts;
    HashSet<std::shared_ptr<DodadWebRequest>, SharedAddressHash> liveRequests;
    Dictionary<std::shared_ptr<AudioClip>, int32_t, SharedAddressHash> leadIns;
    std::vector<std::shared_ptr<DecodeJob>> jobs;
    bool disposed = false;
    std::shared_ptr<SwfMp3Loader*> lifetimeToken;
};

}  // namespace Audio
