#include "avm1/interpreter/Avm1Interpreter.h"

#include <chrono>
#include <cmath>
#include <typeinfo>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/builtins/Avm1IntervalBuiltins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/interpreter/Avm1ThrownException.h"
#include "avm1/objects/Avm1Function.h"
#include "base/core/Exception.h"
#include "base/core/PerfZone.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcRoot.h"
#include "base/gc/GcTracer.h"
#include "base/text/Utf.h"
#include "base/threading/LargeStackRunner.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObjectContainer.h"
#include "player/diagnostics/SwfDiagnostics.h"

std::atomic<int64_t> Avm1Interpreter::excludedTimeNanoseconds{0};

namespace {

Avm1Context* NewStandaloneContext() {
    Avm1Context* context = GcNew<Avm1Context>(8, nullptr, nullptr);
    Avm1Builtins::InstallAll(context);
    return context;
}

int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

MovieClip* NearestClip(DisplayObject* object) {
    for (DisplayObject* at = object; at; at = at->GetParent())
        if (MovieClip* clip = at->AsMovieClip()) return clip;
    return nullptr;
}

constexpr int32_t MaxStackCapacity = 1 << 30;

// The object model has no interpreter of its own: a lookup that loops stops the script of
// the context that ran it.
void HaltContextOnPrototypeLoop(Avm1Context* context) {
    if (context && context->interpreter) context->interpreter->HaltOnPrototypeLoop();
}

}  // namespace

// ---- execution state ----

Avm1Interpreter::Avm1ExecutionState* Avm1Interpreter::Avm1ExecutionState::Create() {
    return GcNew<Avm1ExecutionState>();
}

void Avm1Interpreter::Avm1ExecutionState::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    const int32_t live = top > highWater ? top : highWater;
    for (int32_t i = 0; i < live && i < static_cast<int32_t>(stack.size()); ++i) stack[static_cast<size_t>(i)].Trace(tracer);
    for (const Avm1Value& value : registers) value.Trace(tracer);
}

Avm1Value Avm1Interpreter::Avm1ExecutionState::Pop() noexcept {
    if (top <= 0) return Avm1Value::Undefined();
    --top;
    return stack[static_cast<size_t>(top)];
}

void Avm1Interpreter::Avm1ExecutionState::Push(const Avm1Value& value) {
    const int32_t capacity = static_cast<int32_t>(stack.size());
    if (top >= capacity) {
        const int32_t grown = capacity < MaxStackCapacity ? capacity * 2 : 2147483647;
        if (top >= grown || capacity >= MaxStackCapacity)
            throw OutOfMemoryException("The AVM1 operand stack exceeded its maximum capacity.");
        stack.resize(static_cast<size_t>(grown));
    }
    stack[static_cast<size_t>(top)] = value;
    ++top;
    RaiseHighWater();
}

void Avm1Interpreter::Avm1ExecutionState::Reserve(int32_t n) {
    int64_t capacity = static_cast<int64_t>(stack.size());
    while (capacity - top < n) {
        if (capacity >= MaxStackCapacity) throw OutOfMemoryException("The AVM1 operand stack exceeded its maximum capacity.");
        capacity *= 2;
    }
    if (capacity != static_cast<int64_t>(stack.size())) stack.resize(static_cast<size_t>(capacity));
}

void Avm1Interpreter::Avm1ExecutionState::Truncate(int32_t n) {
    if (n >= top) return;
    if (n < 0) throw ArgumentOutOfRangeException("Specified argument was out of the range of valid values.");
    for (int32_t i = n; i < top; ++i) stack[static_cast<size_t>(i)] = Avm1Value::Undefined();
    top = n;
}

void Avm1Interpreter::Avm1ExecutionState::Reset() {
    const int32_t live = top > highWater ? top : highWater;
    for (int32_t i = 0; i < live && i < static_cast<int32_t>(stack.size()); ++i)
        stack[static_cast<size_t>(i)] = Avm1Value::Undefined();
    top = 0;
    highWater = 0;
}

// ---- construction ----

Avm1Interpreter::Avm1Interpreter(Avm1Context* context) : context_(context ? context : NewStandaloneContext()) {
    state_ = Avm1ExecutionState::Create();
    constantPool_ = Avm1ConstantPool::Create({});
    context_->interpreter = this;
    Avm1Object::prototypeLoopHandler = &HaltContextOnPrototypeLoop;
}

Avm1Interpreter::Avm1Interpreter(Avm1Context* context, std::shared_ptr<SwfDiagnostics> diagnosticsArgument)
    : Avm1Interpreter(context) {
    diagnostics = diagnosticsArgument ? std::move(diagnosticsArgument) : std::make_shared<SwfDiagnostics>();
}

void Avm1Interpreter::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    tracer.Mark(context_);
    tracer.Mark(state_);
    tracer.Mark(constantPool_);
    for (Avm1Frame* frame : frameStack_) tracer.Mark(frame);
    tracer.Mark(currentFrame_);
    for (Avm1Frame* frame : freeFrames_) tracer.Mark(frame);
    for (Avm1ActivationObject* activation : freeActivations_) tracer.Mark(activation);
    tracer.Mark(runningNative_);
    for (const auto& entry : enumerationNames_) entry.second.Trace(tracer);
    for (const Avm1Value& name : typeNames_) name.Trace(tracer);
    for (const auto& entry : decodedCodes_)
        if (entry.second.decoded) entry.second.decoded->Trace(tracer);
}

void Avm1Interpreter::Warn(const std::string& message) {
    if (diagnostics) diagnostics->ReportWarning(SwfDiagnostics::Category::Avm1, message);
}

void Avm1Interpreter::ReportPlayerWarning(const std::u16string& text) {
    // The player prints these for the content of its own era only.
    if (diagnostics && context_->GetRootSwfVersion() < 7) diagnostics->ReportPlayerWarning(text);
}

void Avm1Interpreter::Error(const std::string& message) {
    if (diagnostics) diagnostics->ReportError(SwfDiagnostics::Category::Avm1, message);
}

// ---- update boundaries ----

void Avm1Interpreter::BeginUpdate() {
    if (updateDepth_ == 0) {
        updateStart_ = SteadyNanoseconds();
        double now = context_->wallClock ? context_->wallClock() : 0.0;
        if (!std::isfinite(now)) now = 0.0;
        updateStartMilliseconds_ = now;
        excludedMark_ = excludedTimeNanoseconds.load();
        context_->ResetGetTimerCalls();
    }
    ++updateDepth_;
}

void Avm1Interpreter::EndUpdate() {
    if (updateDepth_ <= 0)
        throw InvalidOperationException("AVM1 update execution boundary ended without a matching begin.");
    --updateDepth_;
    if (updateDepth_ == 0) context_->ResetGetTimerCalls();
}

void Avm1Interpreter::StartMovieFrame() {
    context_->ResetGetTimerCalls();
    if (!state_->inUse) {
        state_->Reset();
        state_->frameReset = 1;
    }
}

void Avm1Interpreter::ResetFrameState() {
    context_->blockedMilliseconds = 0;
    StartMovieFrame();
}

Avm1Interpreter::Avm1ExecutionState* Avm1Interpreter::AcquireExecutionState() {
    Avm1ExecutionState* previous = nullptr;
    if (state_->inUse) {
        previous = state_;
        state_ = Avm1ExecutionState::Create();
    }
    if (!state_->frameReset) state_->Reset();
    for (Avm1Value& value : state_->registers) value = Avm1Value::Undefined();
    state_->inUse = 1;
    return previous;
}

void Avm1Interpreter::ReleaseExecutionState(Avm1ExecutionState* previous) {
    if (!state_->frameReset) state_->Reset();
    for (Avm1Value& value : state_->registers) value = Avm1Value::Undefined();
    state_->inUse = 0;
    if (previous) state_ = previous;
}

// ---- entry ----

std::vector<Avm1Object*> Avm1Interpreter::BuildClipScopeChain(Avm1Context* context, DisplayObject* clip,
                                                             Avm1Object* extra) {
    std::vector<Avm1Object*> chain;
    Avm1BuiltinSet* set = context->GetBuiltinSetFor(context->GetSwfVersionOf(NearestClip(clip)));
    if (set && set->global) chain.push_back(set->global);
    if (Avm1Object* object = clip ? context->WrapDisplayObject(clip) : nullptr) chain.push_back(object);
    if (extra) chain.push_back(extra);
    return chain;
}

bool Avm1Interpreter::IsTargetRemoved(DisplayObject* clip) const {
    if (!clip) return false;
    MovieClip* own = clip->AsMovieClip();
    if (own && own->removed) return true;
    if (context_->playerVersion >= 10) return false;
    for (DisplayObject* at = clip; at; at = at->GetParent())
        if (MovieClip* movieClip = at->AsMovieClip(); movieClip && movieClip->removedByScript) return true;
    return false;
}

int32_t Avm1Interpreter::GetRecursionLimit() const {
    return context_->maxRecursionDepth < 0 ? 0 : context_->maxRecursionDepth;
}

void Avm1Interpreter::ExecuteOnLargeStack(const SwfByteBlock& actions, DisplayObject* target, GcObject* extra) {
    if (executeHook) {
        executeHook(actions, target, extra);
        return;
    }
    PerfZone zone(PerfZoneKind::Avm1Script);
    if (halted_ || !actions || actions->empty() || !target) return;
    const int32_t depth = nestingDepth_;
    if (depth > 0) {
        const int32_t limit = GetRecursionLimit();
        if (depth >= limit) {
            Error("Nested script execution exceeded the movie's recursion limit (" + std::to_string(limit) +
                  "); the block was abandoned. This usually means a clip event re-enters itself.");
            return;
        }
        if (depth >= 16 && !LargeStackRunner::HasStackRoom()) {
            if (LargeStackRunner::CanGoDeeper()) {
                std::function<void()> job = [this, &actions, target, extra] { ExecuteBlock(actions, target, extra); };
                LargeStackRunner::Run(job);
            } else {
                Error("Nested script execution exhausted the native stack; the block was abandoned as at the "
                      "recursion limit.");
            }
            return;
        }
    }
    ExecuteBlock(actions, target, extra);
}

void Avm1Interpreter::ExecuteBlock(const SwfByteBlock& actions, DisplayObject* target, GcObject* extra) {
    Avm1ExecutionState* previous = AcquireExecutionState();
    ++nestingDepth_;
    Avm1Frame* frame = Avm1Frame::Create();
    // Pinned while it runs: nothing else holds a frame that is not yet on the frame stack.
    GcRoot<Avm1Frame> pin(frame);
    frame->code = actions;
    frame->end = static_cast<int32_t>(actions->size());
    frame->swfVersion = context_->GetSwfVersionOf(NearestClip(target));
    frame->name = u"[timeline]";
    frame->stackBase = state_->top;
    frame->sourceClip = target;
    frame->targetClip = target;
    frame->haltOnTargetRemoval = IsTargetRemoved(target) ? 0 : 1;
    DisplayObject* eventObject = dynamic_cast<DisplayObject*>(extra);
    frame->thisValue = Avm1Value::FromObject(context_->WrapDisplayObject(eventObject ? eventObject : target));
    frame->eventCode = eventObject ? 1 : 0;
    frame->constantPool = constantPool_;
    frame->scopeChain = BuildClipScopeChain(context_, target, nullptr);
    try {
        Run(frame);
    } catch (const Avm1ThrownException& thrown) {
        ReportUncaughtException(thrown.value);
    } catch (const Exception& failure) {
        Error("AVM1 execution failed at offset " + std::to_string(frame->pc) + ": " + failure.TypeName() + ": " +
              failure.what());
    } catch (const std::exception& failure) {
        Error("AVM1 execution failed at offset " + std::to_string(frame->pc) + ": Exception: " + failure.what());
    }
    --nestingDepth_;
    ReleaseExecutionState(previous);
}

void Avm1Interpreter::ReportUncaughtException(const Avm1Value& value) {
    std::u16string text;
    if (value.IsString()) {
        text = value.AsString();
    } else {
        try {
            text = Avm1Value::ConvertToString(value, context_);
        } catch (const Avm1ThrownException&) {
            text = u"[type Object]";
        }
    }
    Warn("Uncaught ActionScript exception: " + Utf16ToUtf8(text));
    if (diagnostics) diagnostics->WriteTrace(u"Warning: Uncaught exception, " + text);
}

// ---- limits and halting ----

double Avm1Interpreter::ElapsedScriptMilliseconds() const {
    double now = context_->wallClock ? context_->wallClock() : 0.0;
    if (!std::isfinite(now)) now = 0.0;
    const double excluded = static_cast<double>(excludedTimeNanoseconds.load() - excludedMark_) * 1000.0 / 1e9;
    return now - updateStartMilliseconds_ - excluded;
}

std::string Avm1Interpreter::ScriptName(Avm1Frame* frame) const {
    if (!frame) return "[unknown]";
    if (!frame->name.empty()) return Utf16ToUtf8(frame->name);
    if (!frame->function) return "[unknown]";
    return frame->function->name.empty() ? std::string("[anonymous]") : Utf16ToUtf8(frame->function->name);
}

void Avm1Interpreter::HaltOnTimeout(Avm1Frame* frame) {
    if (halted_) return;
    halted_ = 1;
    const std::string target =
        frame && frame->sourceClip ? Utf16ToUtf8(frame->sourceClip->GetTargetPath()) : std::string("[no target]");
    Error("Script '" + ScriptName(frame) + "' exceeded the movie's " +
          std::to_string(context_->GetScriptTimeoutSeconds()) + "-second ScriptLimits timeout at action offset " +
          std::to_string(frame ? frame->pc : 0) + " on " + target + " (getTimer reads " +
          std::to_string(context_->getTimerCalls) + ", compatibility offset " + std::to_string(context_->getTimerBump) +
          "ms) and AVM1 was halted.");
}

void Avm1Interpreter::HaltNeverEnding(Avm1Frame* frame, const std::string& reason) {
    if (halted_) return;
    halted_ = 1;
    Error("Script '" + ScriptName(frame) + "' never ends in Flash (" + reason +
          ") and AVM1 was halted, as Flash's script timeout would.");
}

void Avm1Interpreter::HaltWithMessage(const std::string& message) {
    if (halted_) return;
    halted_ = 1;
    Error(message + " AVM1 was halted.");
}

void Avm1Interpreter::HaltOnPrototypeLoop() { HaltWithMessage(Avm1Object::PrototypeLoopMessage); }

void Avm1Interpreter::HaltOnXmlCycle() { HaltWithMessage("XML.toString wrote a node that contains itself."); }

// ---- the frame being run ----

void Avm1Interpreter::SetCurrentFrame(Avm1Frame* frame) {
    currentFrame_ = frame;
    if (context_->interpreter == this) context_->runningSwfVersion = frame && frame->swfVersion > 0 ? frame->swfVersion : 0;
}

int32_t Avm1Interpreter::GetCurrentFrameSwfVersion() const noexcept {
    if (frameDepth_ > 0) return frameSwfVersion_;
    return currentFrame_ ? currentFrame_->swfVersion : 0;
}

int32_t Avm1Interpreter::GetCurrentSwfVersion() const {
    const int32_t version = GetCurrentFrameSwfVersion();
    if (version > 0) return version;
    if (currentFrame_ && currentFrame_->targetClip) return context_->GetSwfVersionOf(NearestClip(currentFrame_->targetClip));
    return context_->defaultSwfVersion;
}

void Avm1Interpreter::EnterFrame(int32_t swfVersion) {
    outerFrameVersions_.push_back(frameSwfVersion_);
    frameSwfVersion_ = swfVersion;
    ++frameDepth_;
}

void Avm1Interpreter::LeaveFrame() {
    if (frameDepth_ <= 0) return;
    --frameDepth_;
    frameSwfVersion_ = outerFrameVersions_.back();
    outerFrameVersions_.pop_back();
}

void Avm1Interpreter::AdvanceIntervals(double milliseconds, std::function<void()> afterPass) {
    Avm1IntervalBuiltins::Advance(context_, milliseconds, afterPass);
}
