#include "avm1/interpreter/Avm1Frame.h"

#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcString.h"
#include "base/gc/GcTracer.h"
#include "avm1/context/Avm1Context.h"
#include "display/object/DisplayObject.h"

Avm1ConstantPool* Avm1ConstantPool::Create(std::vector<GcString*> entries) {
    Avm1ConstantPool* pool = GcNew<Avm1ConstantPool>();
    pool->entries_ = std::move(entries);
    return pool;
}

void Avm1ConstantPool::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    for (GcString* entry : entries_) tracer.Mark(entry);
}

Avm1Frame* Avm1Frame::Create() { return GcNew<Avm1Frame>(); }

void Avm1Frame::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    for (Avm1Object* scope : scopeChain) tracer.Mark(scope);
    for (const Avm1Value& value : registers) value.Trace(tracer);
    tracer.Mark(constantPool);
    thisValue.Trace(tracer);
    tracer.Mark(function);
    tracer.Mark(sourceClip);
    tracer.Mark(targetClip);
    tracer.Mark(activation);
    returnValue.Trace(tracer);
}

void Avm1Frame::Clear() {
    code.reset();
    entryOffset = end = pc = 0;
    windowStart = WholeBlock;
    swfVersion = 0;
    name.clear();
    stackBase = 0;
    scopeChain.clear();
    withDepth = 0;
    registers.clear();
    constantPool = nullptr;
    thisValue = Avm1Value::Undefined();
    function = nullptr;
    callTag = NoCallTag;
    sourceClip = targetClip = nullptr;
    eventCode = haltOnTargetRemoval = halted = exitRequested = 0;
    activation = nullptr;
    activationCaptured = 0;
    superDepth = -1;
    constructing = 0;
    returnValue = Avm1Value::Undefined();
}

Avm1ActivationObject* Avm1ActivationObject::Create() { return GcNew<Avm1ActivationObject>(); }

bool Avm1ActivationObject::TryGetCachePath(const std::u16string& name, Avm1Context* context, Avm1Value& value) {
    value = Avm1Value::Undefined();
    if (!_slotTable || _accessors || (context && context->GetSwfVersion() < 7) || name == u"__proto__") return false;
    const int32_t slot = _slotTable->FindSlot(name);
    if (slot < 0 || (_versionFlags && !IsVisibleToVersion(name, context))) return false;
    value = _slotTable->ValueAt(slot);
    return true;
}

bool Avm1ActivationObject::TrySetFast(const std::u16string& name, const Avm1Value& value, Avm1Context* context) {
    return TryWriteFast(name, value, context);
}

int32_t Avm1Frame::SkipActions(int32_t count) {
    const int32_t size = CodeSize();
    const int32_t limit = end < size ? end : size;
    for (int32_t i = 0; i < count && pc < limit; ++i) {
        const uint8_t action = (*code)[static_cast<size_t>(pc)];
        if (action < 0x80) {
            ++pc;
            continue;
        }
        if (limit - pc < 3) {
            pc = limit;
            break;
        }
        const int32_t length = (*code)[static_cast<size_t>(pc) + 1] | ((*code)[static_cast<size_t>(pc) + 2] << 8);
        if (limit - pc - 3 < length) {
            pc = limit;
            break;
        }
        pc += 3 + length;
    }
    return pc;
}
