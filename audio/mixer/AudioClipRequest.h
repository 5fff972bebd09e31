#pragma once
// MP3 bytes that the caller already holds, decoded into an AudioClip off the main thread.
// Nothing is fetched: sending a request only queues it for the one process-wide worker,
// which decodes the sent requests one at a time in the order sent. The caller polls the
// request (done flag, result, error text) and then takes the clip from its handler.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/mixer/AudioClip.h"
#include "audio/mixer/CompressedMp3.h"

class DownloadHandler {
public:
    virtual ~DownloadHandler() = default;
};

class DodadWebRequest;

class DownloadHandlerAudioClip : public DownloadHandler {
public:
    // Turns a successful request's data into a clip once; later calls return the same
    // clip. None before completion or after a failure. ArgumentNullException for no
    // request, InvalidOperationException when its handler is of another kind.
    static std::shared_ptr<AudioClip> GetContent(const std::shared_ptr<DodadWebRequest>& request);

    bool compressed = false;
    // Keep the sound as MP3 data decoded while it plays instead of decoding it whole.
    bool stream = false;

private:
    std::shared_ptr<AudioClip> clip_;
};

class DodadWebRequest : public std::enable_shared_from_this<DodadWebRequest> {
public:
    // Result codes.
    static constexpr int32_t InProgress = 0;
    static constexpr int32_t Success = 1;
    static constexpr int32_t Aborted = 2;
    static constexpr int32_t DecodeFailed = 4;
    // The one audio type that decodes.
    static constexpr int32_t AudioTypeMpeg = 13;

    static std::shared_ptr<DodadWebRequest> CreateForAudioClip(std::vector<uint8_t> bytes, int32_t audioType);

    // Queues the request. InvalidOperationException when it was sent before.
    void Send();
    // Completes a sent request as aborted (unless it is complete); the worker stops at
    // the next MP3 frame.
    void Abort();
    // Abort, then let go of the handler and of any decoded data.
    void Dispose();

    bool IsDone() const { return done_.load(std::memory_order_acquire); }
    int32_t GetResult() const;
    std::string GetError() const;
    std::shared_ptr<DownloadHandler> GetDownloadHandler() const { return handler_; }

    // The worker's part.
    void Run();

private:
    friend class DownloadHandlerAudioClip;
    friend class DodadWebRequestWorker;

    DodadWebRequest() = default;
    // The first completion wins.
    void Complete(int32_t result, const std::string& text);

    std::shared_ptr<DownloadHandler> handler_;
    std::vector<uint8_t> data_;
    int32_t audioType_ = 0;
    bool stream_ = false;
    std::atomic<bool> sent_{false};
    std::atomic<bool> abort_{false};
    std::atomic<bool> done_{false};
    mutable std::mutex lock_;
    int32_t result_ = InProgress;
    std::string error_;
    std::vector<float> samples_;
    int32_t channels_ = 0;
    int32_t sampleRate_ = 0;
    std::shared_ptr<CompressedMp3> compressed_;
};

// The process-wide worker thread of the requests; made on the first send, shut down at
// process exit (queued requests then complete as aborted).
class DodadWebRequestWorker {
public:
    static DodadWebRequestWorker& Instance();
    ~DodadWebRequestWorker();
    void Enqueue(std::shared_ptr<DodadWebRequest> request);

private:
    DodadWebRequestWorker() = default;
    void Loop();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<DodadWebRequest>> queue_;
    std::thread thread_;
    bool stop_ = false;
};
