#pragma once
// The AVM1 interpreter as the runtime and the context see it: its context, the update
// boundary that brackets every batch of script work, the entry that runs one action block
// for a target clip, the running frame's SWF version and target-path resolution.
//
// This build has no byte-code machine yet: ExecuteOnLargeStack hands the block to
// `executeHook` when one is installed (tests record with it), and otherwise runs only the
// GetURL actions of the block (getURL and fscommand); script functions answer undefined.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/gc/GcObject.h"
#include "swf/SwfByteBlock.h"

#include "avm1/values/Avm1Value.h"

class Avm1Context;
class Avm1Function;
class DisplayObject;
class SwfDiagnostics;

class Avm1Interpreter : public GcObject {
public:
    using ExecuteHook = std::function<void(const SwfByteBlock& actions, DisplayObject* target, GcObject* extra)>;

    // A null context gets a new one of SWF 8 with the builtins installed (a machine on its
    // own, for tools and tests). The context's interpreter becomes this one.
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

    // The frame being run, if any, and its SWF version (0 or less: the context decides).
    bool HasCurrentFrame() const noexcept { return frameDepth_ > 0; }
    int32_t GetCurrentFrameSwfVersion() const noexcept { return frameSwfVersion_; }
    // The version of the code being run, else the context's default.
    int32_t GetCurrentSwfVersion() const;
    // Enters and leaves a frame of the given SWF version (the run loop brackets each frame).
    void EnterFrame(int32_t swfVersion);
    void LeaveFrame();

    // The display object a target names, relative to `base`: a display object's script
    // object, or a path ("_root", "_parent", "_levelN", names joined by "." or "/", a
    // leading "/" for the root). An empty path names `base` when `emptyPathIsBase` is set.
    DisplayObject* ResolveTarget(const Avm1Value& target, DisplayObject* base, bool emptyPathIsBase);

    // Runs a script function's body: `scriptCallHook` when installed (tests record with
    // it), else undefined until the byte-code machine exists.
    Avm1Value CallScriptFunction(Avm1Function* function, const Avm1Value& thisValue,
                                 const std::vector<Avm1Value>& arguments, int32_t superDepth);
    using ScriptCallHook =
        std::function<Avm1Value(Avm1Function* function, const Avm1Value& thisValue, const std::vector<Avm1Value>& arguments)>;
    ScriptCallHook scriptCallHook;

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
    void RunUrlActions(const std::vector<uint8_t>& bytes, DisplayObject* target);

    Avm1Context* context_ = nullptr;
    int32_t frameDepth_ = 0;
    int32_t frameSwfVersion_ = 0;
    std::vector<int32_t> outerFrameVersions_;
    int32_t updateDepth_ = 0;
    int64_t updateStart_ = 0;
};
