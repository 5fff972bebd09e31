#include "audio/mixer/AudioClipRequest.h"

#include "base/core/Exception.h"

namespace {

constexpr const char* kAborted = "Request aborted";
constexpr const char* kDecodePrefix = "Unable to decode audio: ";

}  // namespace

std::shared_ptr<DodadWebRequest> DodadWebRequest::CreateForAudioClip(std::vector<uint8_t> bytes, int32_t audioType) {
    std::shared_ptr<DodadWebRequest> request(new DodadWebRequest());
    request->data_ = std::move(bytes);
    request->audioType_ = audioType;
    request->handler_ = std::make_shared<DownloadHandlerAudioClip>();
    return request;
}

void DodadWebRequest::Send() {
    if (sent_.exchange(true))
        throw InvalidOperationException(
            "DodadWebRequest has already been sent; its original configuration cannot be changed.");
    if (auto* handler = dynamic_cast<DownloadHandlerAudioClip*>(handler_.get())) stream_ = handler->stream;
    DodadWebRequestWorker::Instance().Enqueue(shared_from_this());
}

void DodadWebRequest::Abort() {
    abort_.store(true, std::memory_order_release);
    if (sent_.load(std::memory_order_acquire)) Complete(Aborted, kAborted);
}

void DodadWebRequest::Dispose() {
    Abort();
    handler_.reset();
    std::vector<float> samples;
    std::shared_ptr<CompressedMp3> compressed;
    {
        std::lock_guard<std::mutex> hold(lock_);
        samples.swap(samples_);
        compressed = std::move(compressed_);
    }
}

int32_t DodadWebRequest::GetResult() const {
    std::lock_guard<std::mutex> hold(lock_);
    return result_;
}

std::string DodadWebRequest::GetError() const {
    std::lock_guard<std::mutex> hold(lock_);
    return error_;
}

void DodadWebRequest::Complete(int32_t result, const std::string& text) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (done_.load(std::memory_order_acquire)) return;
        result_ = result;
        error_ = text;
        // Set under the lock so that a second completion racing this one sees it; the
        // poller reads the flag without the lock and then the fields under it.
        done_.store(true, std::memory_order_release);
    }
}

void DodadWebRequest::Run() {
    if (abort_.load(std::memory_order_acquire)) {
        Complete(Aborted, kAborted);
        return;
    }
    if (audioType_ != AudioTypeMpeg) {
        Complete(DecodeFailed, "the host codec decodes MPEG audio only");
        return;
    }
    try {
        std::string reason;
        if (stream_) {
            std::shared_ptr<CompressedMp3> data = CompressedMp3::Create(std::move(data_), reason, &abort_);
            if (data) {
                std::lock_guard<std::mutex> hold(lock_);
                channels_ = data->Channels();
                sampleRate_ = data->SampleRate();
                compressed_ = std::move(data);
            }
        } else {
            std::vector<float> pcm;
            int32_t channels = 0;
            int32_t rate = 0;
            if (CompressedMp3::DecodeAll(data_, pcm, channels, rate, reason, &abort_)) {
                std::lock_guard<std::mutex> hold(lock_);
                samples_ = std::move(pcm);
                channels_ = channels;
                sampleRate_ = rate;
            } else if (reason.empty()) {
                reason = "no MP3 frame could be decoded";
            }
        }
        std::vector<uint8_t>().swap(data_);
        if (abort_.load(std::memory_order_acquire)) {
            Complete(Aborted, kAborted);
            return;
        }
        bool success;
        {
            std::lock_guard<std::mutex> hold(lock_);
            success = compressed_ != nullptr || !samples_.empty();
        }
        if (success) Complete(Success, "");
        else Complete(DecodeFailed, kDecodePrefix + reason);
    } catch (const std::exception& e) {
        Complete(DecodeFailed, std::string(kDecodePrefix) + e.what());
    }
}

std::shared_ptr<AudioClip> DownloadHandlerAudioClip::GetContent(const std::shared_ptr<DodadWebRequest>& request) {
    if (!request) throw ArgumentNullException("request");
    auto handler = std::dynamic_pointer_cast<DownloadHandlerAudioClip>(request->handler_);
    if (!handler) throw InvalidOperationException("The request has no DownloadHandlerAudioClip.");
    if (handler->clip_) return handler->clip_;
    if (!request->IsDone() || request->GetResult() != DodadWebRequest::Success) return nullptr;
    std::shared_ptr<CompressedMp3> compressed;
    std::vector<float> samples;
    int32_t channels = 0;
    int32_t rate = 0;
    {
        std::lock_guard<std::mutex> hold(request->lock_);
        compressed = std::move(request->compressed_);
        request->compressed_.reset();
        samples.swap(request->samples_);
        channels = request->channels_;
        rate = request->sampleRate_;
    }
    if (compressed) handler->clip_ = AudioClip::CreateCompressed("", std::move(compressed));
    else if (!samples.empty()) handler->clip_ = AudioClip::CreateFromFloat("", std::move(samples), channels, rate);
    return handler->clip_;
}

DodadWebRequestWorker& DodadWebRequestWorker::Instance() {
    // A function-local static: made once even under concurrent first sends, shut down
    // when the process exits.
    static DodadWebRequestWorker worker;
    return worker;
}

void DodadWebRequestWorker::Enqueue(std::shared_ptr<DodadWebRequest> request) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
        queue_.push_back(std::move(request));
    }
    wake_.notify_one();
}

void DodadWebRequestWorker::Loop() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [this] { return !queue_.empty() || stop_; });
        if (queue_.empty()) return;  // stopping, and nothing left
        std::shared_ptr<DodadWebRequest> request = std::move(queue_.front());
        queue_.pop_front();
        hold.unlock();
        request->Run();
        request.reset();
        hold.lock();
    }
}

DodadWebRequestWorker::~DodadWebRequestWorker() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
        for (const auto& request : queue_) request->abort_.store(true, std::memory_order_release);
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
        else thread_.join();
    }
    queue_.clear();
}
