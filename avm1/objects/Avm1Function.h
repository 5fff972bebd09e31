#pragma once
// AVM1 function objects: native functions around a callable, and script functions whose
// body is action bytes (run by the interpreter). The call entry is InvokeAsScriptFrame;
// Construct is the `new` operator. This is the least form the context, the AMF0 codec and
// the runtime need: a script body runs only once the interpreter's call entry exists.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "avm1/objects/Avm1Object.h"

class Avm1Function : public Avm1Object {
public:
    // A native takes the context, the receiver and the arguments, and answers a value.
    using NativeBody = std::function<Avm1Value(Avm1Context* context, const Avm1Value& thisValue,
                                               const std::vector<Avm1Value>& arguments)>;
    using NewVeto = std::function<bool(Avm1Context* context, const std::vector<Avm1Value>& arguments)>;
    using Code = std::shared_ptr<const std::vector<uint8_t>>;

    // An empty callable throws ArgumentNullException ("native").
    explicit Avm1Function(NativeBody native);
    Avm1Function(bool argumentSafe, NativeBody native);
    // A script function over body bytes; a null code reference throws ("code").
    Avm1Function(Code code, uint32_t bodyStart, uint32_t bodyLength);

    void Trace(GcTracer& tracer) override;
    std::u16string GetClassName() const override { return u"Function"; }
    bool IsBuiltinInstance() const noexcept override { return true; }
    // A new own member named "prototype" (ignoring case) becomes DontEnum and DontDelete.
    void OnMemberAssigned(const std::u16string& name, Avm1Context* context) override;
    std::u16string GetDefaultString() override;

    bool IsNative() const noexcept { return static_cast<bool>(nativeBody); }
    // Calls the function; `superDepth` below 0 gives the frame no super object. Exceptions
    // of the body pass out unchanged.
    Avm1Value InvokeAsScriptFrame(Avm1Context* context, const Avm1Value& thisValue,
                                  const std::vector<Avm1Value>& arguments, int32_t superDepth = -1);
    // `new` with the arguments.
    Avm1Value Construct(Avm1Context* context, const std::vector<Avm1Value>& arguments);
    // Runs the function as the constructor of an object that already exists.
    void ConstructExisting(Avm1Context* context, Avm1Object* object, const std::vector<Avm1Value>& arguments);
    // Records this function as the instance's constructor ("__constructor__", hidden, and
    // "constructor" before SWF 6 style movies ask for it).
    void InitializeInstance(Avm1Object* object, Avm1Context* context);
    // The "prototype" member when it is an object, else null.
    Avm1Object* GetPrototypeObject(Avm1Context* context = nullptr) const;

    std::u16string name;
    NativeBody nativeNewBody;
    NewVeto newVeto;
    Avm1Object* nativePrototype = nullptr;
    NativeBody nativeConstructorBody;
    // Objects the native bodies use: their captures are invisible to the collector.
    std::vector<GcObject*> retained;
    GcObject* holder = nullptr;
    bool actsAsCaller = false;
    NativeBody nativeBody;
    bool argumentSafe = false;
    Code code;
    uint32_t bodyStart = 0;
    uint32_t bodyLength = 0;
    // SWF version of the defining code; 0 or less lets the context decide.
    int32_t swfVersion = 0;
};
