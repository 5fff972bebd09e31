#include "avm1/interpreter/Avm1Profiler.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/core/Exception.h"
#include "base/gc/GcHeap.h"

namespace {

bool ReadTimingSwitch() {
    const char* value = std::getenv("VORBELIN_AVM1_TIMING");
    return value && std::strcmp(value, "1") == 0;
}

}  // namespace

bool Avm1Profiler::enabled = ReadTimingSwitch();
std::unordered_map<std::u16string, std::shared_ptr<Avm1Profiler::Entry>> Avm1Profiler::entries_;
std::vector<std::shared_ptr<Avm1Profiler::Entry>> Avm1Profiler::order_;
std::array<int64_t, Avm1Profiler::MaxDepth> Avm1Profiler::childTime_{};
std::array<int64_t, Avm1Profiler::MaxDepth> Avm1Profiler::childAllocations_{};
int32_t Avm1Profiler::depth_ = 0;
std::array<int64_t, Avm1Profiler::ActionCodes> Avm1Profiler::actionTime_{};
std::array<int64_t, Avm1Profiler::ActionCodes> Avm1Profiler::actionCount_{};
std::array<int64_t, Avm1Profiler::ActionCodes> Avm1Profiler::actionAllocations_{};

void Avm1Profiler::Enter() noexcept {
    if (depth_ >= 0 && depth_ < MaxDepth) {
        childTime_[static_cast<size_t>(depth_)] = 0;
        childAllocations_[static_cast<size_t>(depth_)] = 0;
    }
    ++depth_;
}

void Avm1Profiler::Leave(const std::u16string& key, int64_t elapsedNs, int64_t allocations) {
    --depth_;
    int64_t childNs = 0;
    int64_t childAllocations = 0;
    if (depth_ >= 0 && depth_ < MaxDepth) {
        childNs = childTime_[static_cast<size_t>(depth_)];
        childAllocations = childAllocations_[static_cast<size_t>(depth_)];
    }
    // The caller's level learns what this call took, so its own self figures leave it out.
    if (depth_ > 0 && depth_ - 1 < MaxDepth) {
        childTime_[static_cast<size_t>(depth_ - 1)] += elapsedNs;
        if (allocations > 0) childAllocations_[static_cast<size_t>(depth_ - 1)] += allocations;
    }
    Account(key, elapsedNs, allocations);
    auto found = entries_.find(key);
    if (found == entries_.end()) throw ArgumentException("The given key was not present in the dictionary.");
    Entry& entry = *found->second;
    entry.selfNs += elapsedNs - childNs;
    const int64_t ownAllocations = std::max<int64_t>(allocations, 0) - childAllocations;
    if (ownAllocations > 0) entry.selfAllocations += ownAllocations;
}

void Avm1Profiler::Account(const std::u16string& key, int64_t elapsedNs, int64_t allocations) {
    std::shared_ptr<Entry>& slot = entries_[key];
    if (!slot) {
        slot = std::make_shared<Entry>();
        slot->key = key;
        order_.push_back(slot);
    }
    slot->totalNs += elapsedNs;
    slot->calls += 1;
    if (allocations > 0) slot->allocations += allocations;
}

void Avm1Profiler::AccountAction(uint8_t code, int64_t elapsedNs, int64_t allocations) noexcept {
    actionTime_[code] += elapsedNs;
    actionCount_[code] += 1;
    actionAllocations_[code] += allocations;
}

int64_t Avm1Profiler::AllocationCount() noexcept {
    return static_cast<int64_t>(GcHeap::Instance().Registrations());
}

int64_t Avm1Profiler::NowNanoseconds() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Avm1Profiler::Reset() {
    actionTime_.fill(0);
    actionCount_.fill(0);
    actionAllocations_.fill(0);
    entries_.clear();
    order_.clear();
    depth_ = 0;
}

const Avm1Profiler::Entry* Avm1Profiler::Find(const std::u16string& key) {
    auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : found->second.get();
}

Avm1Profiler::CallScope::CallScope(std::u16string key) : key_(std::move(key)) {
    Enter();
    start_ = NowNanoseconds();
    allocations_ = AllocationCount();
}

Avm1Profiler::CallScope::~CallScope() {
    Leave(key_, NowNanoseconds() - start_, AllocationCount() - allocations_);
}
