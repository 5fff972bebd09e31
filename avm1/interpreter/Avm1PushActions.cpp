// ConstantPool installs the strings later Push records name by index; Push places literal
// values on the stack. A malformed record ends in one warning and leaves the pool or the
// stack as it was.

#include <bit>
#include <cstring>

#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "base/gc/GcString.h"

void Avm1Interpreter::ConstantPoolAction(Avm1Frame* frame, int32_t payloadOffset, int32_t payloadLength) {
    const std::vector<uint8_t>& code = *frame->code;
    if (payloadLength < 2) {
        Warn("ConstantPool payload is missing its entry count.");
        return;
    }
    const int32_t count = ReadPayloadU16(code, payloadOffset);
    if (count > payloadLength - 2) {
        Warn("ConstantPool declares " + std::to_string(count) + " strings in only " + std::to_string(payloadLength - 2) +
             " bytes.");
        return;
    }
    const int32_t end = payloadOffset + payloadLength;
    std::vector<GcString*> entries;
    entries.reserve(static_cast<size_t>(count));
    // The collector runs only between frames, so the strings need no pin while they wait here.
    int32_t at = payloadOffset + 2;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t terminator = FindPayloadEnd(code, at, end - at);
        if (terminator >= end) {
            Warn("ConstantPool string " + std::to_string(i) + " is not null-terminated.");
            return;
        }
        entries.push_back(GcString::FromString(DecodePayloadString(code, at, terminator - at)));
        at = terminator + 1;
    }
    Avm1ConstantPool* pool = Avm1ConstantPool::Create(std::move(entries));
    frame->constantPool = pool;
    constantPool_ = pool;
}

Avm1Value Avm1Interpreter::GetConstant(Avm1Frame* frame, int32_t index) {
    Avm1ConstantPool* pool = frame ? frame->constantPool : nullptr;
    if (pool && index >= 0 && index < pool->Size()) return Avm1Value::FromGcString(pool->At(index));
    Warn("Constant pool index " + std::to_string(index) + " is out of range.");
    return Avm1Value::Undefined();
}

void Avm1Interpreter::PushAction(Avm1Frame* frame, int32_t payloadOffset, int32_t payloadLength) {
    const std::vector<uint8_t>& code = *frame->code;
    Avm1ExecutionState& stack = *state_;
    const int32_t height = stack.top;
    const int32_t end = payloadOffset + payloadLength;
    int32_t at = payloadOffset;
    auto fail = [&](const std::string& message) {
        stack.Truncate(height);
        Warn(message);
    };
    while (at < end) {
        const uint8_t type = code[static_cast<size_t>(at)];
        const int32_t data = at + 1;
        const int32_t room = end - data;
        if (type > 9) {
            fail("Push encountered unknown value type " + std::to_string(type) + "; the rest of the record was skipped.");
            return;
        }
        static constexpr int32_t Sizes[10] = {0, 4, 0, 0, 1, 1, 8, 4, 1, 2};
        if (room < Sizes[type]) {
            fail("Push value " + std::to_string(type) + " is truncated; the entire action was ignored.");
            return;
        }
        switch (type) {
            case 0: {
                const int32_t terminator = FindPayloadEnd(code, data, room);
                if (terminator >= end) {
                    fail("Push value 0 is truncated; the entire action was ignored.");
                    return;
                }
                stack.Push(Avm1Value::FromString(DecodePayloadString(code, data, terminator - data)));
                at = terminator + 1;
                continue;
            }
            case 1: {
                const float single = std::bit_cast<float>(static_cast<uint32_t>(ReadPayloadI32(code, data)));
                stack.Push(Avm1Value::FromNumber(single));
                break;
            }
            case 2: stack.Push(Avm1Value::Null()); break;
            case 3: stack.Push(Avm1Value::Undefined()); break;
            case 4: stack.Push(GetRegister(frame, code[static_cast<size_t>(data)])); break;
            case 5: stack.Push(Avm1Value::FromBoolean(code[static_cast<size_t>(data)] != 0)); break;
            case 6: {
                const uint64_t high = static_cast<uint32_t>(ReadPayloadI32(code, data));
                const uint64_t low = static_cast<uint32_t>(ReadPayloadI32(code, data + 4));
                stack.Push(Avm1Value::FromNumber(std::bit_cast<double>((high << 32) | low)));
                break;
            }
            case 7: stack.Push(Avm1Value::FromNumber(ReadPayloadI32(code, data))); break;
            case 8: stack.Push(GetConstant(frame, code[static_cast<size_t>(data)])); break;
            case 9: stack.Push(GetConstant(frame, ReadPayloadU16(code, data))); break;
            default: break;
        }
        at = data + Sizes[type];
    }
}
