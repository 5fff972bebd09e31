// Arithmetic, comparison, logical, bitwise and string actions, and the operator routines
// they share. B is popped first (the value on top), A second; the order in which operands
// are converted shows through valueOf and toString and is kept per action.

#include <cmath>
#include <limits>

#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/interpreter/Avm1ThrownException.h"
#include "avm1/objects/Avm1Object.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Code-unit order; a proper prefix orders first.
bool TextLess(const std::u16string& a, const std::u16string& b) noexcept { return a < b; }

Avm1Value ToPrimitiveOf(const Avm1Value& value, Avm1Context* context) {
    Avm1Object* object = value.AsObject();
    return object ? object->ToPrimitive(context) : value;
}

}  // namespace

double Avm1Interpreter::ToNumberOf(const Avm1Value& value) {
    if (value.IsBoolean() || value.IsNumber()) return value.GetNumber();
    return Avm1Value::ToNumber(value, context_);
}

Avm1Value Avm1Interpreter::AddValues(const Avm1Value& left, const Avm1Value& right) {
    const Avm1Value b = ToPrimitiveOf(right, context_);
    const Avm1Value a = ToPrimitiveOf(left, context_);
    if (a.IsString()) {
        if (b.IsString()) return Avm1Value::Concat(a, b);
        return Avm1Value::ConcatText(a, Avm1Value::ConvertToString(b, context_), false);
    }
    if (b.IsString()) return Avm1Value::ConcatText(b, Avm1Value::ConvertToString(a, context_), true);
    const double x = ToNumberOf(a);
    return Avm1Value::FromNumber(x + ToNumberOf(b));
}

Avm1Value Avm1Interpreter::LessThan(const Avm1Value& left, const Avm1Value& right) {
    Avm1Value x = left;
    if (Avm1Object* object = x.AsObject()) x = object->ValueOf(context_);
    if (x.Kind() == Avm1ValueKind::Object && (!x.AsObject() || !x.AsObject()->IsPathReference()))
        return Avm1Value::FromBoolean(false);
    Avm1Value y = right;
    if (Avm1Object* object = y.AsObject()) y = object->ValueOf(context_);
    if (y.Kind() == Avm1ValueKind::Object && (!y.AsObject() || !y.AsObject()->IsPathReference()))
        return Avm1Value::FromBoolean(false);
    if (x.IsString() && y.IsString()) {
        const std::u16string& a = x.AsString();
        const std::u16string& b = y.AsString();
        if (a.empty()) return Avm1Value::FromBoolean(false);
        if (b.empty()) return Avm1Value::FromBoolean(true);
        return Avm1Value::FromBoolean(TextLess(a, b));
    }
    const double a = ToNumberOf(x);
    const double b = ToNumberOf(y);
    if (std::isnan(a) || std::isnan(b)) return Avm1Value::Undefined();
    return Avm1Value::FromBoolean(a < b);
}

std::u16string Avm1Interpreter::CharFromCode(int32_t code) {
    if (code == 0) return {};
    if (RunningVersion() < 6) return std::u16string(1, static_cast<char16_t>(code & 0xFF));
    if (code >= 0xD800 && code <= 0xDFFF) return std::u16string(1, u'\xFFFD');
    return std::u16string(1, static_cast<char16_t>(code));
}

std::u16string Avm1Interpreter::Substring(const std::u16string& text, int32_t index, int32_t count) {
    if (text.empty()) return {};
    const int32_t length = static_cast<int32_t>(text.size());
    const int32_t start = index <= 1 ? 0 : (index - 1 > length ? length : index - 1);
    if (count < 0 || count > length - start) count = length - start;
    if (count <= 0) return {};
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(count));
}

Avm1Value Avm1Interpreter::ExecuteTernaryAction(uint8_t code, const Avm1Value& string, const Avm1Value& index,
                                                const Avm1Value& count) {
    if (code != 0x15 && code != 0x35) return Avm1Value::Undefined();
    const int32_t n = Avm1Value::ToInt32(count, context_);
    const int32_t i = Avm1Value::ToInt32(index, context_);
    const std::u16string text = Avm1Value::ToString(string, context_);
    return Avm1Value::FromString(Substring(text, i, n));
}

Avm1Value Avm1Interpreter::ExecuteBinaryAction(Avm1Frame* frame, uint8_t code, const Avm1Value& a, const Avm1Value& b) {
    switch (code) {
        case 0x13: {  // StringEquals: b's text first
            const std::u16string tb = Avm1Value::ToString(b, context_);
            const std::u16string ta = Avm1Value::ToString(a, context_);
            return Avm1Value::FromBoolean(ta == tb);
        }
        case 0x21:  // StringAdd
            if (a.IsString() && b.IsString()) return Avm1Value::Concat(a, b);
            if (a.IsString()) return Avm1Value::ConcatText(a, Avm1Value::ToString(b, context_), false);
            if (b.IsString()) return Avm1Value::ConcatText(b, Avm1Value::ConvertToString(a, context_), true);
            {
                const std::u16string tb = Avm1Value::ToString(b, context_);
                const std::u16string ta = Avm1Value::ToString(a, context_);
                return Avm1Value::FromString(ta + tb);
            }
        case 0x29: {  // StringLess: b's text first
            const std::u16string tb = Avm1Value::ToString(b, context_);
            const std::u16string ta = Avm1Value::ToString(a, context_);
            return Avm1Value::FromBoolean(TextLess(ta, tb));
        }
        case 0x68: {  // StringGreater: a's text first
            const std::u16string ta = Avm1Value::ToString(a, context_);
            const std::u16string tb = Avm1Value::ToString(b, context_);
            return Avm1Value::FromBoolean(TextLess(tb, ta));
        }
        case 0x65: {  // BitURShift
            const int32_t count = Avm1Value::ToInt32(b, context_);
            const int32_t value = Avm1Value::ToInt32(a, context_);
            const uint32_t shifted = static_cast<uint32_t>(value) >> (count & 31);
            const int32_t version = FrameVersion(frame);
            if (version == 8 || version == 9 || context_->playerVersion < 10)
                return Avm1Value::FromNumber(static_cast<int32_t>(shifted));
            return Avm1Value::FromNumber(shifted);
        }
        case 0x3A:  // Delete: b names the member of a
            return Avm1Value::FromBoolean(DeleteMemberOf(frame, a, b));
        case 0x2B:  // CastOp: a is the constructor, b the object
            return CastValue(a, b);
        case 0x54:  // InstanceOf: a is the object, b the constructor
            return Avm1Value::FromBoolean(InstanceOf(a, b));
        case 0x69:  // Extends: b is the superclass, converted first
            if (Avm1Object* superclass = ToObjectOrBlank(b)) ExtendClass(ToObjectOrBlank(a), superclass);
            return Avm1Value::Undefined();
        default: return Avm1Value::Undefined();
    }
}

Avm1Value Avm1Interpreter::ExecuteUnaryAction(Avm1Frame* frame, uint8_t code, const Avm1Value& value) {
    switch (code) {
        case 0x14:
        case 0x31:  // StringLength, MBStringLength
            return Avm1Value::FromNumber(value.IsString() ? Avm1Value::StringLength(value)
                                                          : static_cast<double>(Avm1Value::ToString(value, context_).size()));
        case 0x32:
        case 0x36: {  // CharToAscii, MBCharToAscii
            const std::u16string text = Avm1Value::ToString(value, context_);
            if (text.empty()) return Avm1Value::FromNumber(0);
            const char16_t unit = text[0];
            if (FrameVersion(frame) >= 6) return Avm1Value::FromNumber(unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
            return Avm1Value::FromNumber(unit & 0xFF);
        }
        case 0x33:
        case 0x37:  // AsciiToChar, MBAsciiToChar
            return Avm1Value::FromString(CharFromCode(Avm1Value::ToInt32(value, context_) & 0xFFFF));
        case 0x4B:  // ToString
            if (value.IsString()) return value;
            return Avm1Value::FromString(Avm1Value::ToString(value, context_));
        case 0x26:  // Trace
            TraceValue(frame, value);
            return Avm1Value::Undefined();
        case 0x20:  // SetTarget2
            if (!value.IsUndefined()) SetTargetByName(frame, Avm1Value::ToString(value, context_));
            else if (FrameVersion(frame) >= 7) {
                ReportSetTargetFailure(frame, u"undefined");
            } else {
                SetTargetByName(frame, u"");
            }
            return Avm1Value::Undefined();
        case 0x44:  // TypeOf
            return TypeOfValue(value);
        case 0x45:  // TargetPath
            return TargetPathOf(value);
        case 0x2A:  // Throw
            throw Avm1ThrownException(value);
        default: return Avm1Value::Undefined();
    }
}

void Avm1Interpreter::ValueAction(Avm1Frame* frame, uint8_t code) {
    Avm1ExecutionState& stack = *state_;
    switch (code) {
        case 0x0A:
        case 0x0C: {  // Add, Multiply: a converted first
            const Avm1Value b = stack.Pop();
            const Avm1Value a = stack.Pop();
            const double x = ToNumberOf(a);
            const double y = ToNumberOf(b);
            stack.Push(Avm1Value::FromNumber(code == 0x0A ? x + y : x * y));
            return;
        }
        case 0x0B:
        case 0x3F: {  // Subtract, Modulo: b converted first
            const double y = ToNumberOf(stack.Pop());
            const double x = ToNumberOf(stack.Pop());
            stack.Push(Avm1Value::FromNumber(code == 0x0B ? x - y : std::fmod(x, y)));
            return;
        }
        case 0x0D: {  // Divide
            const double y = ToNumberOf(stack.Pop());
            const double x = ToNumberOf(stack.Pop());
            if (y != 0.0) {
                stack.Push(Avm1Value::FromNumber(x / y));
            } else if (RunningVersion() < 5) {
                stack.Push(Avm1Value::FromString(u"#ERROR#"));
            } else if (x == 0.0 || std::isnan(x)) {
                stack.Push(Avm1Value::FromNumber(NaN));
            } else {
                stack.Push(Avm1Value::FromNumber(x > 0 ? std::numeric_limits<double>::infinity()
                                                       : -std::numeric_limits<double>::infinity()));
            }
            return;
        }
        case 0x0E: {  // Equals (SWF 4): b converted first
            const double y = ToNumberOf(stack.Pop());
            const double x = ToNumberOf(stack.Pop());
            stack.Push(Avm1Value::FromBoolean(x == y));
            return;
        }
        case 0x0F: {  // Less (SWF 4): a converted first
            const Avm1Value b = stack.Pop();
            const Avm1Value a = stack.Pop();
            const double x = ToNumberOf(a);
            const double y = ToNumberOf(b);
            stack.Push(Avm1Value::FromBoolean(x < y));
            return;
        }
        case 0x10:
        case 0x11: {  // And, Or: both operands always evaluated
            const bool y = TruthOf(frame, stack.Pop());
            const bool x = TruthOf(frame, stack.Pop());
            stack.Push(Avm1Value::FromBoolean(code == 0x10 ? x && y : x || y));
            return;
        }
        case 0x12:  // Not, in place
            if (stack.top == 0) {
                stack.Push(Avm1Value::FromBoolean(true));
            } else {
                Avm1Value& top = stack.stack[static_cast<size_t>(stack.top) - 1];
                top = Avm1Value::FromBoolean(!TruthOf(frame, top));
            }
            return;
        case 0x13: case 0x21: case 0x29: case 0x65: case 0x68: {
            const Avm1Value b = stack.Pop();
            const Avm1Value a = stack.Pop();
            stack.Push(ExecuteBinaryAction(frame, code, a, b));
            return;
        }
        case 0x14: case 0x31: case 0x32: case 0x33: case 0x36: case 0x37: case 0x4B: {
            const Avm1Value value = stack.Pop();
            stack.Push(ExecuteUnaryAction(frame, code, value));
            return;
        }
        case 0x15:
        case 0x35: {  // StringExtract, MBStringExtract
            const Avm1Value count = stack.Pop();
            const Avm1Value index = stack.Pop();
            const Avm1Value string = stack.Pop();
            stack.Push(ExecuteTernaryAction(code, string, index, count));
            return;
        }
        case 0x18:  // ToInteger
            stack.Push(Avm1Value::FromNumber(Avm1Value::ToInt32(stack.Pop(), context_)));
            return;
        case 0x47: {  // Add2
            const Avm1Value b = ToPrimitiveOf(stack.Pop(), context_);
            const Avm1Value a = ToPrimitiveOf(stack.Pop(), context_);
            if (a.IsString() || b.IsString()) {
                if (a.IsString() && b.IsString()) {
                    stack.Push(Avm1Value::Concat(a, b));
                } else if (a.IsString()) {
                    stack.Push(Avm1Value::ConcatText(a, Avm1Value::ConvertToString(b, context_), false));
                } else {
                    stack.Push(Avm1Value::ConcatText(b, Avm1Value::ConvertToString(a, context_), true));
                }
                return;
            }
            const double x = ToNumberOf(a);
            const double y = ToNumberOf(b);
            stack.Push(Avm1Value::FromNumber(x + y));
            return;
        }
        case 0x48: {  // Less2
            const Avm1Value b = stack.Pop();
            const Avm1Value a = stack.Pop();
            stack.Push(LessThan(a, b));
            return;
        }
        case 0x67: {  // Greater: b < a
            const Avm1Value b = stack.Pop();
            const Avm1Value a = stack.Pop();
            stack.Push(LessThan(b, a));
            return;
        }
        case 0x49: {  // Equals2
            const Avm1Value b = stack.Pop();
            const Avm1Value a = stack.Pop();
            stack.Push(Avm1Value::FromBoolean(Avm1Value::LooseEquals(a, b, context_)));
            return;
        }
        case 0x66: {  // StrictEquals; two wrappers of one clip are the same clip
            const Avm1Value b = stack.Pop();
            const Avm1Value a = stack.Pop();
            bool equal = Avm1Value::StrictEquals(a, b);
            if (!equal && a.IsObject() && b.IsObject() && a.AsObject()->IsPathReference() &&
                b.AsObject()->IsPathReference())
                equal = a.AsObject()->ToString(context_) == b.AsObject()->ToString(context_);
            stack.Push(Avm1Value::FromBoolean(equal));
            return;
        }
        case 0x4A:  // ToNumber
            stack.Push(Avm1Value::FromNumber(ToNumberOf(stack.Pop())));
            return;
        case 0x50:
        case 0x51:  // Increment, Decrement
            stack.Push(Avm1Value::FromNumber(ToNumberOf(stack.Pop()) + (code == 0x50 ? 1.0 : -1.0)));
            return;
        case 0x60:
        case 0x61:
        case 0x62: {  // BitAnd, BitOr, BitXor: b converted first
            const int32_t y = Avm1Value::ToInt32(stack.Pop(), context_);
            const int32_t x = Avm1Value::ToInt32(stack.Pop(), context_);
            const int32_t result = code == 0x60 ? (x & y) : code == 0x61 ? (x | y) : (x ^ y);
            stack.Push(Avm1Value::FromNumber(result));
            return;
        }
        case 0x63:
        case 0x64: {  // BitLShift, BitRShift
            const int32_t count = Avm1Value::ToInt32(stack.Pop(), context_) & 31;
            const int32_t x = Avm1Value::ToInt32(stack.Pop(), context_);
            const int32_t result = code == 0x63 ? static_cast<int32_t>(static_cast<uint32_t>(x) << count) : (x >> count);
            stack.Push(Avm1Value::FromNumber(result));
            return;
        }
        default: return;
    }
}
