#pragma once
// One running action block: its code and window, the program counter, the scope chain, the
// constant pool and the clips it acts on. Frames of frame actions and frame calls are made
// new each time; the interpreter's Run steps them.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "avm1/objects/Avm1Object.h"
#include "avm1/values/Avm1Value.h"
#include "base/gc/GcObject.h"
#include "swf/SwfByteBlock.h"

class Avm1Function;
class DisplayObject;
class GcString;

// The strings of one ConstantPool action, in record order; never changed once built.
class Avm1ConstantPool : public GcObject {
public:
    static Avm1ConstantPool* Create(std::vector<GcString*> entries);
    void Trace(GcTracer& tracer) override;

    int32_t Size() const noexcept { return static_cast<int32_t>(entries_.size()); }
    GcString* At(int32_t index) const noexcept { return entries_[static_cast<size_t>(index)]; }

private:
    std::vector<GcString*> entries_;
};

// The locals of one script call: parameters without a register, "arguments", "super" and
// the variables the body defines. It is the innermost scope entry of the call. Recycled
// after the call unless a function defined inside captured it.
class Avm1ActivationObject : public Avm1Object {
public:
    static Avm1ActivationObject* Create();
    // Member caches and fast writes apply to activations as to plain objects.
    bool TryGetCachePath(const std::u16string& name, Avm1Context* context, Avm1Value& value) override;
    bool TrySetFast(const std::u16string& name, const Avm1Value& value, Avm1Context* context) override;
    bool IsCacheable() const noexcept override { return true; }
};

class Avm1Frame : public GcObject {
public:
    static constexpr int32_t WholeBlock = std::numeric_limits<int32_t>::min();
    static constexpr int64_t NoCallTag = std::numeric_limits<int64_t>::max();

    static Avm1Frame* Create();
    void Trace(GcTracer& tracer) override;

    int32_t CodeSize() const noexcept { return code ? static_cast<int32_t>(code->size()) : 0; }
    // Moves the pc over up to `count` records inside the window; returns the new pc.
    int32_t SkipActions(int32_t count);

    SwfByteBlock code;
    int32_t entryOffset = 0;
    int32_t end = 0;
    int32_t pc = 0;
    int32_t windowStart = WholeBlock;
    int32_t swfVersion = 0;
    std::u16string name;
    int32_t stackBase = 0;
    std::vector<Avm1Object*> scopeChain;
    int32_t withDepth = 0;
    std::vector<Avm1Value> registers;
    Avm1ConstantPool* constantPool = nullptr;
    Avm1Value thisValue{};
    Avm1Function* function = nullptr;
    int64_t callTag = NoCallTag;
    DisplayObject* sourceClip = nullptr;
    DisplayObject* targetClip = nullptr;
    uint8_t eventCode = 0;
    uint8_t haltOnTargetRemoval = 0;
    uint8_t halted = 0;
    uint8_t exitRequested = 0;
    Avm1ActivationObject* activation = nullptr;
    // A function defined here (or a load) keeps the activation alive past the call.
    uint8_t activationCaptured = 0;
    int32_t superDepth = -1;
    uint8_t constructing = 0;
    Avm1Value returnValue{};
    // Clears every per-call field for the free-frame list.
    void Clear();
};
