#pragma once
// Completions that network threads hand to the main thread. Entries are ordered by the
// network key of the request that posted them, then by arrival; unkeyed entries sort
// after all keyed ones. Every operation expects the owner's networkResultsLock held.

#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <utility>

class NetworkResultQueue {
public:
    using Completion = std::function<void()>;

    static constexpr int64_t UnkeyedKey = INT64_MAX;

    struct Entry {
        Completion completion;
        int64_t sequence = 0;
    };

    // Keyed by the calling thread's current network key when one is set.
    // Both posts refuse keys of requests registered before the last Clear: a callback
    // that raced a cancel-all must not reach the movie. A refused completion is handed
    // back (empty when queued), so the caller can destroy it after unlocking.
    [[nodiscard]] Completion Post(Completion completion);
    // finalForKey: the request's last post, so its counter is forgotten afterwards.
    [[nodiscard]] Completion PostKeyed(int64_t key, Completion completion, bool finalForKey);

    // Hands out the key of a newly registered request (1 for the first).
    int64_t DrawKey() noexcept { return ++keyCounter; }

    // Moves the first entry (lowest key, then earliest) out.
    bool TakeFirst(int64_t& key, int64_t& sequence, Completion& completion);
    // Moves out the entry of this key with this sequence, when it is there.
    bool TakeMatching(int64_t key, int64_t sequence, Completion& completion);

    // Forgets the waiting entries and the per-key counters; the key, order and sequence
    // counters go on, so later keys and sequences never repeat earlier ones. The
    // removed completions are moved into dropped, for the caller to destroy unlocked.
    void Clear(std::map<std::pair<int64_t, int64_t>, Entry>* dropped = nullptr);

    bool Empty() const noexcept { return results.empty(); }
    size_t Count() const noexcept { return results.size(); }
    bool HasKeyCounter(int64_t key) const { return keyCounters.count(key) != 0; }

    // The calling thread's current network key; 0 is none.
    static int64_t CurrentNetworkKey() noexcept;
    static void SetCurrentNetworkKey(int64_t key) noexcept;

    // Sets the thread's current key for a scope, restoring the earlier one after.
    class KeyScope {
    public:
        explicit KeyScope(int64_t key) noexcept : saved(CurrentNetworkKey()) { SetCurrentNetworkKey(key); }
        ~KeyScope() { SetCurrentNetworkKey(saved); }
        KeyScope(const KeyScope&) = delete;
        KeyScope& operator=(const KeyScope&) = delete;

    private:
        int64_t saved;
    };

private:
    std::map<std::pair<int64_t, int64_t>, Entry> results;
    std::unordered_map<int64_t, int64_t> keyCounters;
    int64_t keyCounter = 0;
    int64_t orderCounter = 0;
    int64_t sequenceCounter = 0;
    // Keys below this belong to requests disowned by a Clear.
    int64_t firstLiveKey = 1;
};
