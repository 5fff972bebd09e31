#pragma once
// The AVM1 interpreter as the runtime sees it: its context, the update boundary that
// brackets every batch of script work, and the entry that runs one action block for a
// target clip.
//
// This build has no byte-code machine yet: ExecuteOnLargeStack runs nothing by itself
// and only hands the block to `executeHook` when one is installed (tests record with it).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/gc/GcObject.h"
#include "swf/SwfByteBlock.h"

class Avm1Context;
class DisplayObject;
class SwfDiagnostics;

class Avm1Interpreter : public GcObject {
public:
    using ExecuteHook = std::function<void(const SwfByteBlock& actions, DisplayObject* target, GcObject* extra)>;

    // A null context gets a new one.
    explicit Avm1Interpreter(Avm1Context* context = nullptr);
    // The machine of one movie: script problems go to `diagnostics` (may be empty).
    Avm1Interpreter(Avm1Context* context, std::shared_ptr<SwfDiagnostics> diagnostics);

    void Trace(GcTracer& tracer) override;

    Avm1Context* GetContext() const noexcept { return context_; }

    // Nestable; the outermost BeginUpdate records the clock. EndUpdate without a matching
    // BeginUpdate throws InvalidOperationException.
    void BeginUpdate();
    void EndUpdate();
    int32_t UpdateDepth() const noexcept { return updateDepth_; }
    // Steady-clock nanoseconds taken by the outermost BeginUpdate.
    int64_t UpdateStartNanoseconds() const noexcept { return updateStart_; }

    // Runs `actions` with `target` as the target clip; script errors travel as exceptions.
    void ExecuteOnLargeStack(const SwfByteBlock& actions, DisplayObject* target, GcObject* extra);

    // Advances the setInterval and setTimeout timers by one frame's milliseconds. No
    // timers exist before the builtins that create them.
    void AdvanceIntervals(double milliseconds);
    // Clears the per-frame state (the context's blocked time of the frame).
    void ResetFrameState();

    ExecuteHook executeHook;
    std::shared_ptr<SwfDiagnostics> diagnostics;

    // Ahead-of-time compilation (the JIT front end, Avm1BackgroundCompile.cpp): queues the
    // block under its label ("[timeline]" for timeline warm-up); empty blocks are ignored.
    // No compiler exists yet, so queued blocks only wait here, in order.
    struct BackgroundCompileRequest {
        SwfByteBlock actions;
        std::string label;
    };
    void QueueBackgroundCompile(const SwfByteBlock& actions, std::string_view label);
    std::vector<BackgroundCompileRequest> backgroundCompileQueue;

private:
    Avm1Context* context_ = nullptr;
    int32_t updateDepth_ = 0;
    int64_t updateStart_ = 0;
};
