#pragma once
// The AVM1 timing accounts: per script function its total and self time, calls and objects
// allocated, and per action code its time, executions and allocations. Only the script
// thread touches them, so nothing locks. While `enabled` is off nothing is measured and the
// call and action paths pay one flag test.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class Avm1Profiler {
public:
    struct Entry {
        std::u16string key;
        int64_t totalNs = 0;
        int64_t calls = 0;
        int64_t allocations = 0;
        int64_t selfNs = 0;
        int64_t selfAllocations = 0;
    };

    static constexpr int32_t MaxDepth = 1024;
    static constexpr int32_t ActionCodes = 256;

    // On when VORBELIN_AVM1_TIMING is exactly "1" at start-up; a tool may switch it.
    static bool enabled;

    static void Enter() noexcept;
    // Ends the call Enter began: its time and allocations go to the key's totals, and to its
    // self figures less what the calls it made took.
    static void Leave(const std::u16string& key, int64_t elapsedNs, int64_t allocations);
    static void Account(const std::u16string& key, int64_t elapsedNs, int64_t allocations);
    static void AccountAction(uint8_t code, int64_t elapsedNs, int64_t allocations) noexcept;
    // Objects the heap has registered so far.
    static int64_t AllocationCount() noexcept;
    static int64_t NowNanoseconds() noexcept;
    static void Reset();

    // In the order the keys were first seen.
    static const std::vector<std::shared_ptr<Entry>>& Entries() noexcept { return order_; }
    static const Entry* Find(const std::u16string& key);
    static int32_t Depth() noexcept { return depth_; }
    static int64_t ActionNanoseconds(uint8_t code) noexcept { return actionTime_[code]; }
    static int64_t ActionCount(uint8_t code) noexcept { return actionCount_[code]; }
    static int64_t ActionAllocations(uint8_t code) noexcept { return actionAllocations_[code]; }

    // Measures one call from construction to destruction, also when it unwinds.
    class CallScope {
    public:
        explicit CallScope(std::u16string key);
        ~CallScope();
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;

    private:
        std::u16string key_;
        int64_t start_;
        int64_t allocations_;
    };

private:
    static std::unordered_map<std::u16string, std::shared_ptr<Entry>> entries_;
    static std::vector<std::shared_ptr<Entry>> order_;
    static std::array<int64_t, MaxDepth> childTime_;
    static std::array<int64_t, MaxDepth> childAllocations_;
    static int32_t depth_;
    static std::array<int64_t, ActionCodes> actionTime_;
    static std::array<int64_t, ActionCodes> actionCount_;
    static std::array<int64_t, ActionCodes> actionAllocations_;
};
