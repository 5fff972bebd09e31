// Throw, Try and With. Try and With run their blocks as nested runs of the same frame over
// a narrower window (RunBlock), so registers, locals and the operand stack are shared with
// the code around them. A thrown script value travels as Avm1ThrownException through every
// nested run and native in between; only Try catches it.

#include <algorithm>
#include <functional>

#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1Variables.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/interpreter/Avm1ThrownException.h"
#include "avm1/objects/Avm1Object.h"
#include "base/threading/LargeStackRunner.h"

namespace {

constexpr uint8_t TryHasCatch = 0x01;
constexpr uint8_t TryHasFinally = 0x02;
constexpr uint8_t TryCatchInRegister = 0x04;
constexpr int32_t TryFixedPayload = 8;
constexpr int32_t TryNameOffset = 7;
// With blocks nest at most this deep; a deeper one is skipped.
constexpr int32_t MaxWithDepth = 13;

// Puts the frame's window back on every way out of a nested run.
class WindowScope {
public:
    explicit WindowScope(Avm1Frame* frame) : frame_(frame), end_(frame->end), windowStart_(frame->windowStart) {}
    ~WindowScope() {
        frame_->end = end_;
        frame_->windowStart = windowStart_;
    }

private:
    Avm1Frame* frame_;
    int32_t end_;
    int32_t windowStart_;
};

// Takes a With entry off the scope chain on every way out of its block.
class WithScope {
public:
    WithScope(Avm1Frame* frame, Avm1Object* scope) : frame_(frame), size_(frame->scopeChain.size()) {
        frame->scopeChain.push_back(scope);
        ++frame->withDepth;
    }
    ~WithScope() {
        --frame_->withDepth;
        if (frame_->scopeChain.size() > size_) frame_->scopeChain.resize(size_);
    }

private:
    Avm1Frame* frame_;
    size_t size_;
};

}  // namespace

void Avm1Interpreter::ExceptionAction(Avm1Frame* frame, uint8_t code, int32_t payloadOffset, int32_t payloadLength) {
    switch (code) {
        case 0x2A:  // Throw
            ExecuteUnaryAction(frame, code, state_->Pop());
            return;
        case 0x8F: {  // Try
            const SwfByteBlock hold = frame->code;
            TryAction(frame, hold, payloadOffset, payloadLength);
            return;
        }
        case 0x94:  // With
            WithAction(frame, payloadOffset, payloadLength);
            return;
        default: return;
    }
}

int32_t Avm1Interpreter::RunBlock(Avm1Frame* frame, int32_t start, int32_t end) {
    {
        WindowScope window(frame);
        frame->pc = start;
        frame->end = end;
        frame->windowStart = start;
        if (LargeStackRunner::HasStackRoom()) {
            Run(frame);
        } else if (LargeStackRunner::CanGoDeeper()) {
            // Try blocks nest without a limit of their own: deep nesting goes on with a
            // fresh stack, and past the deepest helper the script stops.
            std::function<void()> job = [this, frame] { Run(frame); };
            LargeStackRunner::Run(job);
        } else {
            HaltWithMessage("Nested Try and With blocks exhausted the native stack.");
        }
    }
    return frame->halted || halted_ ? -1 : frame->pc;
}

void Avm1Interpreter::TryAction(Avm1Frame* frame, const SwfByteBlock& code, int32_t payloadOffset, int32_t payloadLength) {
    if (!code || payloadLength < TryFixedPayload || payloadOffset < 0 ||
        static_cast<int64_t>(payloadOffset) + payloadLength > static_cast<int64_t>(code->size())) {
        Warn("Try payload is missing its flags, sizes, or catch binding.");
        return;
    }
    const std::vector<uint8_t>& bytes = *code;
    const uint8_t flags = bytes[static_cast<size_t>(payloadOffset)];
    const int64_t trySize = ReadPayloadU16(bytes, payloadOffset + 1);
    const int64_t catchSize = ReadPayloadU16(bytes, payloadOffset + 3);
    const int64_t finallySize = ReadPayloadU16(bytes, payloadOffset + 5);
    int32_t catchRegister = -1;
    std::u16string catchName;
    if (flags & TryCatchInRegister) {
        catchRegister = bytes[static_cast<size_t>(payloadOffset) + TryNameOffset];
    } else {
        const int32_t nameStart = payloadOffset + TryNameOffset;
        const int32_t nameEnd = FindPayloadEnd(bytes, nameStart, payloadLength - TryNameOffset);
        if (nameEnd >= payloadOffset + payloadLength) {
            Warn("Try payload has an unterminated catch variable name.");
            return;
        }
        catchName = DecodePayloadString(bytes, nameStart, nameEnd - nameStart);
    }

    const int64_t tryStart = frame->pc;
    const int64_t tryEnd = tryStart + trySize;
    const int64_t catchEnd = flags & TryHasCatch ? tryEnd + catchSize : tryEnd;
    const int64_t constructEnd = tryStart + trySize + catchSize + finallySize;
    if (static_cast<int64_t>(payloadOffset) + payloadLength != tryStart || constructEnd > frame->end) {
        Warn("Try payload declares nested blocks past the end of its action buffer.");
        frame->pc = static_cast<int32_t>(std::min<int64_t>(constructEnd, frame->end));
        return;
    }
    const int32_t P = static_cast<int32_t>(tryStart);
    const int32_t T = static_cast<int32_t>(tryEnd);
    const int32_t F = static_cast<int32_t>(catchEnd);
    const int32_t E = static_cast<int32_t>(constructEnd);
    const int32_t G = static_cast<int32_t>(std::min<int64_t>(constructEnd, catchEnd + finallySize));

    frame->pc = E;
    const int32_t height = state_->top;
    int32_t result = -1;
    bool pending = false;
    Avm1Value pendingValue;
    bool caught = false;
    Avm1Value thrownValue;
    try {
        result = RunBlock(frame, P, T);
    } catch (const Avm1ThrownException& thrown) {
        caught = true;
        thrownValue = thrown.value;
    }
    if (caught) {
        if (flags & TryHasCatch) {
            state_->Truncate(height);
            if (flags & TryCatchInRegister) {
                SetRegister(frame, catchRegister, thrownValue);
            } else if (!catchName.empty()) {
                if (FrameVersion(frame) >= 5 && Avm1Variables::IsThisName(ScriptFrameOf(frame), catchName))
                    frame->thisValue = thrownValue;
                else
                    SetVariable(frame, catchName, thrownValue);
            }
            try {
                result = RunBlock(frame, T, F);
            } catch (const Avm1ThrownException& thrown) {
                pending = true;
                pendingValue = thrown.value;
            }
        } else {
            pending = true;
            pendingValue = thrownValue;
        }
    }

    if (halted_) return;
    if (pending) {
        if (!(flags & TryHasFinally)) throw Avm1ThrownException(pendingValue);
        frame->pc = E;
        RunBlock(frame, F, G);
        // A Return in the finally block discards the exception.
        if (!frame->halted && !halted_) throw Avm1ThrownException(pendingValue);
        return;
    }
    if (!frame->halted) {
        // Normal completion runs the finally block inline; a jump out skips it.
        frame->pc = result == T ? F : result;
        return;
    }
    if (flags & TryHasFinally) {
        const Avm1Value returned = frame->returnValue;
        frame->halted = 0;
        frame->returnValue = Avm1Value::Undefined();
        RunBlock(frame, F, G);
        // A Return in the finally block replaces the returned value.
        if (!frame->halted) {
            frame->halted = 1;
            frame->returnValue = returned;
        }
    }
}

void Avm1Interpreter::WithAction(Avm1Frame* frame, int32_t payloadOffset, int32_t payloadLength) {
    if (payloadLength < 2) {
        Warn("With payload is missing its block size.");
        return;
    }
    const int32_t size = ReadPayloadU16(*frame->code, payloadOffset);
    const Avm1Value value = state_->Pop();
    Avm1Object* scope = value.IsUndefinedOrNull() ? nullptr : ToObjectOrBlank(value);
    const int32_t start = frame->pc;
    const int32_t blockEnd = static_cast<int32_t>(std::min<int64_t>(frame->end, static_cast<int64_t>(start) + size));
    frame->pc = blockEnd;
    if (!scope || frame->withDepth >= MaxWithDepth) return;
    int32_t result = -1;
    {
        WithScope with(frame, scope);
        result = RunBlock(frame, start, blockEnd);
    }
    frame->pc = result >= 0 ? result : blockEnd;
}
