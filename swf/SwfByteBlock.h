#pragma once
// Shared byte blocks and the per-thread cache that lets a second parse of the same bytes
// hand out the very block objects of the first (a sprite's action blocks collected before
// its timeline is parsed must be the ones the timeline later holds).

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// An immutable byte vector shared by everyone who holds it: movie buffers, action bytes,
// bitmap data and other tag payloads.
using SwfByteBlock = std::shared_ptr<const std::vector<uint8_t>>;

class SwfByteBlockCache {
public:
    // bufferId identifies the byte vector (by address) whose reads this cache serves; it is
    // compared, never dereferenced.
    explicit SwfByteBlockCache(const void* bufferId, bool recording = true)
        : bufferId_(bufferId), recording_(recording) {}

    const void* BufferId() const { return bufferId_; }
    bool IsRecording() const { return recording_; }
    void SetRecording(bool recording) { recording_ = recording; }

    // Null when nothing was recorded at start.
    SwfByteBlock Find(int32_t start) const;
    // The first block recorded at a position stays.
    void Record(int32_t start, const SwfByteBlock& block);
    // Recorded blocks in the order their positions were first recorded.
    void AppendBlocksInOrder(std::vector<SwfByteBlock>& out) const;
    size_t Count() const { return order_.size(); }

    // The calling thread's cache, or null. Install returns the one it replaces, which the
    // caller reinstalls when its parse is done (Scope does that).
    static SwfByteBlockCache* Current();
    static SwfByteBlockCache* Install(SwfByteBlockCache* cache);

    class Scope {
    public:
        explicit Scope(SwfByteBlockCache* cache) : previous_(Install(cache)) {}
        ~Scope() { Install(previous_); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        SwfByteBlockCache* previous_;
    };

private:
    struct PositionHash {
        size_t operator()(int32_t key) const noexcept;  // FNV-1a over the key's four bytes
    };

    const void* bufferId_;
    bool recording_;
    std::unordered_map<int32_t, SwfByteBlock, PositionHash> blocks_;
    std::vector<int32_t> order_;
};
