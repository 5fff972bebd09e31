#pragma once
// The AMF0 form of AVM1 values, used by Flash Remoting, NetConnection calls, RTMP commands,
// LocalConnection messages and SharedObject.getSize.
//
// The reader bounds every read by the bytes left and throws InvalidDataException with one
// of four fixed messages on malformed input; it may create objects and arrays through the
// context and run the Date and XML constructors found on `_global`. The writer never fails
// on values: what AMF0 cannot carry (functions as members, display objects, values nested
// too deeply) becomes undefined or is left out, and getters of members are not called.

#include <cstdint>
#include <string>
#include <vector>

#include "avm1/values/Avm1Value.h"

class Avm1Context;
class Avm1Object;

class Avm1Amf0Reader {
public:
    // Values nest at most this deep (depths 0 to 256 are read).
    static constexpr int32_t MaxDepth = 256;

    Avm1Amf0Reader(const uint8_t* bytes, int64_t count, Avm1Context* context);

    // One value; callers start at depth 0 and read `position` afterwards.
    Avm1Value ReadValue(int32_t depth);

    uint8_t ReadU8();
    int32_t ReadU16();
    // Big-endian, unsigned, returned in a signed 32-bit integer.
    int32_t ReadU32();
    double ReadDouble();
    // A 16-bit length and that many UTF-8 bytes.
    std::u16string ReadString();
    std::u16string ReadUtf8(int64_t count);

    int32_t position = 0;

private:
    void Require(int64_t count) const;
    void ReadMembers(Avm1Object* object, int32_t depth);
    Avm1Value Construct(const char16_t* className, const Avm1Value& argument);

    const uint8_t* bytes_ = nullptr;
    int64_t count_ = 0;
    Avm1Context* context_ = nullptr;
    std::vector<Avm1Object*> references_;
};

class Avm1Amf0Writer {
public:
    static constexpr int32_t MaxDepth = 256;
    // An array writes at most this many undefined elements past its last index member: its
    // length may claim two billion elements that nobody stored, and a packet read back from
    // such a write makes every element it lists.
    static constexpr int32_t MaxTrailingHoles = 1 << 16;

    // Appends one value (the top-level write at depth 0).
    void WriteValue(const Avm1Value& value, Avm1Context* context);

    void WriteU8(uint8_t value) { buffer.push_back(value); }
    void WriteU16(uint32_t value);
    void WriteU32(uint32_t value);
    void WriteDouble(double value);
    // UTF-8 with a 16-bit length; text longer than 65535 bytes is cut there.
    void WriteString(const std::u16string& text);

    // The size SharedObject.getSize reports for a data object.
    static int32_t MeasureSharedObject(const std::u16string& name, Avm1Object* data, Avm1Context* context);

    std::vector<uint8_t> buffer;

private:
    void WriteTopLevel(const Avm1Value& value, int32_t depth, Avm1Context* context);
    void WriteTopLevelArray(Avm1Object* object, int32_t depth, Avm1Context* context);
    void WriteNested(const Avm1Value& value, int32_t depth, std::vector<Avm1Object*>& table, bool noStrictArrays,
                     Avm1Context* context);
    void WriteMembers(Avm1Object* object, int32_t depth, std::vector<Avm1Object*>& table, bool noStrictArrays,
                      Avm1Context* context);
    void WritePrimitive(const Avm1Value& value, Avm1Context* context);
    void WriteObjectHeader(Avm1Object* object, Avm1Context* context);
    // XML nodes and Dates are written by value, never as references.
    bool TryWriteByValue(Avm1Object* object, Avm1Context* context);
    void WriteObjectEnd();
};
