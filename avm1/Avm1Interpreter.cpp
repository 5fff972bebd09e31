#include "avm1/Avm1Interpreter.h"

#include <chrono>

#include "avm1/Avm1Context.h"
#include "base/core/Exception.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcTracer.h"

Avm1Interpreter::Avm1Interpreter(Avm1Context* context) : context_(context ? context : GcNew<Avm1Context>()) {}

Avm1Interpreter::Avm1Interpreter(Avm1Context* context, std::shared_ptr<SwfDiagnostics> diagnosticsArgument)
    : Avm1Interpreter(context) {
    diagnostics = std::move(diagnosticsArgument);
}

void Avm1Interpreter::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    tracer.Mark(context_);
}

void Avm1Interpreter::BeginUpdate() {
    if (updateDepth_ == 0)
        updateStart_ = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    ++updateDepth_;
}

void Avm1Interpreter::EndUpdate() {
    if (updateDepth_ <= 0) throw InvalidOperationException("EndUpdate without a matching BeginUpdate.");
    --updateDepth_;
}

void Avm1Interpreter::ExecuteOnLargeStack(const SwfByteBlock& actions, DisplayObject* target, GcObject* extra) {
    if (executeHook) executeHook(actions, target, extra);
}

void Avm1Interpreter::AdvanceIntervals(double) {}

void Avm1Interpreter::ResetFrameState() { context_->blockedMilliseconds = 0; }
