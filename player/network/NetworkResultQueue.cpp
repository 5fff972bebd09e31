#include "player/network/NetworkResultQueue.h"

namespace {
thread_local int64_t currentNetworkKey = 0;
}

int64_t NetworkResultQueue::CurrentNetworkKey() noexcept { return currentNetworkKey; }
void NetworkResultQueue::SetCurrentNetworkKey(int64_t key) noexcept { currentNetworkKey = key; }

NetworkResultQueue::Completion NetworkResultQueue::Post(Completion completion) {
    const int64_t key = currentNetworkKey;
    if (key != 0) return PostKeyed(key, std::move(completion), false);
    const int64_t sequence = ++sequenceCounter;
    results.emplace(std::make_pair(UnkeyedKey, ++orderCounter), Entry{std::move(completion), sequence});
    return nullptr;
}

NetworkResultQueue::Completion NetworkResultQueue::PostKeyed(int64_t key, Completion completion, bool finalForKey) {
    if (key < firstLiveKey && key != UnkeyedKey) return completion;
    int64_t& counter = keyCounters[key];
    const int64_t sequence = ++counter;
    results.emplace(std::make_pair(key, ++orderCounter), Entry{std::move(completion), sequence});
    if (finalForKey) keyCounters.erase(key);
    return nullptr;
}

bool NetworkResultQueue::TakeFirst(int64_t& key, int64_t& sequence, Completion& completion) {
    if (results.empty()) return false;
    auto first = results.begin();
    key = first->first.first;
    sequence = first->second.sequence;
    completion = std::move(first->second.completion);
    results.erase(first);
    return true;
}

bool NetworkResultQueue::TakeMatching(int64_t key, int64_t sequence, Completion& completion) {
    auto at = results.lower_bound(std::make_pair(key, INT64_MIN));
    for (; at != results.end() && at->first.first == key; ++at) {
        if (at->second.sequence != sequence) continue;
        completion = std::move(at->second.completion);
        results.erase(at);
        return true;
    }
    return false;
}

void NetworkResultQueue::Clear(std::map<std::pair<int64_t, int64_t>, Entry>* dropped) {
    if (dropped) {
        dropped->merge(results);
    }
    results.clear();
    keyCounters.clear();
    firstLiveKey = keyCounter + 1;
}
