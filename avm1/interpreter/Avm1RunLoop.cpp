// The run loop, the dispatch over action codes, the payload readers every handler uses,
// and the actions that only rearrange the stack, store a register or move the pc.

#include <algorithm>
#include <cstdio>

#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/interpreter/Avm1Profiler.h"
#include "avm1/objects/Avm1ActionNames.h"
#include "base/text/Utf.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/SwfLegacyText.h"

namespace {

std::string Hex2(uint8_t code) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", code);
    return text;
}

// Restores the frame stack, the current frame and the update boundary on every way out of Run.
class RunScope {
public:
    RunScope(Avm1Interpreter& interpreter, std::vector<Avm1Frame*>& stack, Avm1Frame* frame)
        : interpreter_(interpreter), stack_(stack), previous_(interpreter.CurrentFrame()) {
        if (interpreter.UpdateDepth() == 0) {
            interpreter.BeginUpdate();
            openedBoundary_ = true;
        }
        stack_.push_back(frame);
        interpreter.SetCurrentFrame(frame);
    }
    ~RunScope() noexcept(false) {
        interpreter_.SetCurrentFrame(previous_);
        stack_.pop_back();
        if (openedBoundary_) interpreter_.EndUpdate();
    }

private:
    Avm1Interpreter& interpreter_;
    std::vector<Avm1Frame*>& stack_;
    Avm1Frame* previous_;
    bool openedBoundary_ = false;
};

constexpr int32_t ActionsPerTimeCheck = 2000;

}  // namespace

void Avm1Interpreter::Run(Avm1Frame* frame) {
    if (halted_ || !frame) return;
    RunScope scope(*this, frameStack_, frame);
    if (!frame->code) return;
    // Held for the whole run: handlers may replace the frame's code.
    const SwfByteBlock held = frame->code;
    const std::vector<uint8_t>& bytes = *held;
    const int32_t size = static_cast<int32_t>(bytes.size());
    // Timing measures every action in the raw step.
    DecodedCode* decoded = Avm1Profiler::enabled ? nullptr : GetDecodedCode(held);
    while (frame->pc < frame->end && frame->pc >= frame->windowStart && !frame->halted && !halted_) {
        if (++actionCounter_ >= ActionsPerTimeCheck) {
            actionCounter_ = 0;
            const int32_t limit = context_->GetScriptTimeoutSeconds();
            if (ElapsedScriptMilliseconds() >= 1000.0 * (limit < 0 ? 0 : limit)) {
                HaltOnTimeout(frame);
                break;
            }
        }
        const int32_t p = frame->pc;
        if (p < 0 || p >= size) break;
        if (decoded) {
            const int32_t step = StepDecoded(frame, decoded, bytes, 0);
            if (step < 0) break;
            if (step > 0) {
                if (frame->exitRequested) {
                    frame->exitRequested = 0;
                    break;
                }
                continue;
            }
        }
        const uint8_t code = bytes[static_cast<size_t>(p)];
        frame->pc = p + 1;
        if (code == 0x00) break;
        int32_t length = 0;
        if (code >= 0x80) {
            if (frame->end - p < 3) break;
            length = bytes[static_cast<size_t>(p) + 1] | (bytes[static_cast<size_t>(p) + 2] << 8);
            frame->pc = p + 3;
        }
        if (static_cast<int64_t>(frame->pc) + length > frame->end) {
            Warn("Action 0x" + Hex2(code) + " at " + std::to_string(p) + " declares a body past the end of its block.");
            break;
        }
        const int32_t payload = frame->pc;
        frame->pc += length;
        if (Avm1Profiler::enabled) [[unlikely]]
            TimedDispatch(frame, code, payload, length);
        else
            Dispatch(frame, code, payload, length);
        if (frame->exitRequested) {
            frame->exitRequested = 0;
            break;
        }
        if (frame->pc < 0 || frame->pc > frame->CodeSize()) {
            Warn("Action 0x" + Hex2(code) + " at " + std::to_string(p) + " jumped outside the bytecode buffer.");
            break;
        }
    }
}

void Avm1Interpreter::TimedDispatch(Avm1Frame* frame, uint8_t code, int32_t payloadOffset, int32_t payloadLength) {
    // Also accounted when the action throws.
    struct ActionTimer {
        uint8_t code;
        int64_t start = Avm1Profiler::NowNanoseconds();
        int64_t allocations = Avm1Profiler::AllocationCount();
        ~ActionTimer() {
            Avm1Profiler::AccountAction(code, Avm1Profiler::NowNanoseconds() - start,
                                        Avm1Profiler::AllocationCount() - allocations);
        }
    } timer{code};
    Dispatch(frame, code, payloadOffset, payloadLength);
}

void Avm1Interpreter::Dispatch(Avm1Frame* frame, uint8_t code, int32_t payloadOffset, int32_t payloadLength) {
    switch (code) {
        // Arithmetic, comparison, logical, bitwise and string actions.
        case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F: case 0x10: case 0x11: case 0x12:
        case 0x13: case 0x14: case 0x15: case 0x18: case 0x21: case 0x29: case 0x31: case 0x32: case 0x33:
        case 0x35: case 0x36: case 0x37: case 0x3F: case 0x47: case 0x48: case 0x49: case 0x4A: case 0x4B:
        case 0x50: case 0x51: case 0x60: case 0x61: case 0x62: case 0x63: case 0x64: case 0x65: case 0x66:
        case 0x67: case 0x68:
            ValueAction(frame, code);
            return;
        // Stack, register and branch actions.
        case 0x17: case 0x4C: case 0x4D: case 0x87: case 0x99: case 0x9D:
            StackAction(frame, code, payloadOffset, payloadLength);
            return;
        case 0x88: {
            const SwfByteBlock hold = frame->code;
            ConstantPoolAction(frame, payloadOffset, payloadLength);
            return;
        }
        case 0x96: {
            const SwfByteBlock hold = frame->code;
            PushAction(frame, payloadOffset, payloadLength);
            return;
        }
        // Timeline, movie, URL and trace actions; frame calls.
        case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: case 0x09: case 0x20: case 0x26: case 0x30:
        case 0x34: case 0x81: case 0x83: case 0x8A: case 0x8B: case 0x8C: case 0x8D: case 0x9A: case 0x9E:
            TimelineAction(frame, code, payloadOffset, payloadLength);
            return;
        // Variables, members and display properties by index; deletion and enumeration.
        case 0x1C: case 0x1D: case 0x22: case 0x23: case 0x3A: case 0x3B: case 0x3C: case 0x41: case 0x46:
        case 0x55: case 0x4E: case 0x4F:
            VariableAction(frame, code, payloadOffset);
            return;
        // Object literals, type actions and Extends.
        case 0x2B: case 0x2C: case 0x42: case 0x43: case 0x44: case 0x45: case 0x54: case 0x69:
            TypeAction(frame, code);
            return;
        // Exceptions and scopes.
        case 0x2A: case 0x8F: case 0x94:
            ExceptionAction(frame, code, payloadOffset, payloadLength);
            return;
        // Sprite actions (Avm1ClipActions.cpp).
        case 0x24: case 0x25: case 0x27: case 0x28: SpriteAction(frame, code); return;
        case 0x9F: GotoFrame2(frame, payloadOffset, payloadLength); return;
        // Calls, construction and return.
        case 0x3D: case 0x3E: case 0x40: case 0x52: case 0x53:
            CallAction(frame, code);
            return;
        // Function definitions.
        case 0x8E: case 0x9B: {
            const SwfByteBlock hold = frame->code;
            DefineFunctionAction(frame, hold, payloadOffset, payloadLength, code == 0x8E ? 1 : 0);
            return;
        }
        default:
            UndefinedAction(code, payloadOffset);
            return;
    }
}

void Avm1Interpreter::UndefinedAction(uint8_t code, int32_t payloadOffset) {
    const int32_t offset = payloadOffset - (code < 0x80 ? 1 : 3);
    if (diagnostics)
        diagnostics->ReportInfo(SwfDiagnostics::Category::Avm1,
                                "Undefined AVM1 action 0x" + Hex2(code) + " at offset " + std::to_string(offset) +
                                    " was skipped, as Zarad Uzevad skips it.");
}

// ---- payload readers ----

int32_t Avm1Interpreter::ReadPayloadU16(const std::vector<uint8_t>& code, int32_t offset) noexcept {
    if (offset < 0 || static_cast<int64_t>(offset) + 1 >= static_cast<int64_t>(code.size())) return 0;
    return code[static_cast<size_t>(offset)] | (code[static_cast<size_t>(offset) + 1] << 8);
}

int32_t Avm1Interpreter::ReadPayloadI32(const std::vector<uint8_t>& code, int32_t offset) noexcept {
    if (offset < 0 || static_cast<int64_t>(offset) + 3 >= static_cast<int64_t>(code.size())) return 0;
    const size_t at = static_cast<size_t>(offset);
    return static_cast<int32_t>(static_cast<uint32_t>(code[at]) | (static_cast<uint32_t>(code[at + 1]) << 8) |
                                (static_cast<uint32_t>(code[at + 2]) << 16) | (static_cast<uint32_t>(code[at + 3]) << 24));
}

int32_t Avm1Interpreter::FindPayloadEnd(const std::vector<uint8_t>& code, int32_t offset, int32_t limit) noexcept {
    const int64_t bound64 = std::min<int64_t>(static_cast<int64_t>(offset) + limit, static_cast<int64_t>(code.size()));
    const int32_t bound = static_cast<int32_t>(bound64);
    for (int32_t at = offset < 0 ? 0 : offset; at < bound; ++at)
        if (code[static_cast<size_t>(at)] == 0) return at;
    return bound;
}

std::u16string Avm1Interpreter::DecodePayloadString(const std::vector<uint8_t>& code, int32_t offset, int32_t length) {
    if (length <= 0 || offset < 0 || static_cast<int64_t>(offset) + length > static_cast<int64_t>(code.size())) return {};
    if (context_->GetSwfVersion() >= 6) return Utf8ToUtf16(code.data() + offset, static_cast<size_t>(length));
    return SwfLegacyText::Decode(code.data(), static_cast<size_t>(offset), static_cast<size_t>(length));
}

std::u16string Avm1Interpreter::ReadPayloadString(const std::vector<uint8_t>& code, int32_t offset, int32_t limit) {
    if (offset < 0 || offset >= static_cast<int32_t>(code.size()) || limit <= 0) return {};
    const int32_t stop = FindPayloadEnd(code, offset, limit);
    return DecodePayloadString(code, offset, stop - offset);
}

bool Avm1Interpreter::CheckPayloadLength(uint8_t code, int32_t length, int32_t required) {
    if (length >= required) return true;
    Warn(Avm1ActionName(code) + " has a " + std::to_string(length) + "-byte payload; at least " +
         std::to_string(required) + " bytes are required.");
    return false;
}

// ---- registers ----

Avm1Value Avm1Interpreter::GetRegister(Avm1Frame* frame, int32_t index) const {
    const int32_t locals = frame ? static_cast<int32_t>(frame->registers.size()) : 0;
    if (index >= 0 && index < locals) return frame->registers[static_cast<size_t>(index)];
    if (index >= 0 && index < 4 && (locals == 0 || context_->playerVersion > 10)) return state_->registers[index];
    return Avm1Value::Undefined();
}

void Avm1Interpreter::SetRegister(Avm1Frame* frame, int32_t index, const Avm1Value& value) {
    const int32_t locals = frame ? static_cast<int32_t>(frame->registers.size()) : 0;
    if (index >= 0 && index < locals) {
        frame->registers[static_cast<size_t>(index)] = value;
    } else if (index >= 0 && index <= 3 && (locals == 0 || context_->playerVersion > 10)) {
        state_->registers[index] = value;
    }
}

// ---- stack, register and branch actions ----

bool Avm1Interpreter::TruthOf(Avm1Frame* frame, const Avm1Value& value) {
    switch (value.Kind()) {
        case Avm1ValueKind::Undefined:
        case Avm1ValueKind::Null: return false;
        case Avm1ValueKind::Boolean:
        case Avm1ValueKind::Number: return value.GetNumber() != 0.0 && value.GetNumber() == value.GetNumber();
        case Avm1ValueKind::String: return Avm1Value::StringToBoolean(value, FrameVersion(frame));
        case Avm1ValueKind::Object: return true;
    }
    return false;
}

int32_t Avm1Interpreter::FrameVersion(Avm1Frame* frame) const {
    if (frame && frame->swfVersion > 0) return frame->swfVersion;
    return context_->GetSwfVersion();
}

int32_t Avm1Interpreter::RunningVersion() const {
    return context_->runningSwfVersion > 0 ? context_->runningSwfVersion : context_->GetSwfVersion();
}

void Avm1Interpreter::StackAction(Avm1Frame* frame, uint8_t code, int32_t payloadOffset, int32_t payloadLength) {
    Avm1ExecutionState& stack = *state_;
    switch (code) {
        case 0x17:  // Pop
            stack.Pop();
            return;
        case 0x4C:  // PushDuplicate
            if (stack.top == 0) {
                stack.Push(Avm1Value::Undefined());
                stack.Push(Avm1Value::Undefined());
            } else {
                const Avm1Value top = stack.stack[static_cast<size_t>(stack.top) - 1];
                stack.Push(top);
            }
            return;
        case 0x4D: {  // StackSwap
            const Avm1Value b = stack.Pop();
            const Avm1Value a = stack.Pop();
            stack.Push(b);
            stack.Push(a);
            return;
        }
        case 0x87: {  // StoreRegister
            if (!CheckPayloadLength(code, payloadLength, 1)) return;
            const int32_t index = (*frame->code)[static_cast<size_t>(payloadOffset)];
            const bool empty = stack.top == 0;
            const Avm1Value value = empty ? Avm1Value::Undefined() : stack.stack[static_cast<size_t>(stack.top) - 1];
            SetRegister(frame, index, value);
            if (empty) stack.Push(value);
            return;
        }
        case 0x99:  // Jump
            if (!CheckPayloadLength(code, payloadLength, 2)) return;
            frame->pc += static_cast<int16_t>(ReadPayloadU16(*frame->code, payloadOffset));
            return;
        case 0x9D: {  // If
            if (!CheckPayloadLength(code, payloadLength, 2)) return;
            const int16_t branch = static_cast<int16_t>(ReadPayloadU16(*frame->code, payloadOffset));
            if (TruthOf(frame, stack.Pop())) frame->pc += branch;
            return;
        }
        default: return;
    }
}
