#pragma once
// AVM1 function objects: native functions around a callable, and script functions whose
// body is action bytes that a DefineFunction or DefineFunction2 record points at. Every
// caller runs a function through InvokeAsScriptFrame, which hands script bodies to the
// interpreter's CallScriptFunction; Construct is the `new` operator and ConstructExisting
// runs a class constructor on an object that already exists.
//
// VORBELIN_AVM1_PROFILE=1 counts calls per function and logs the busiest ones at 2000 calls
// and then every 20000.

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

    // DefineFunction2 flag bits.
    static constexpr uint32_t PreloadThis = 0x001;
    static constexpr uint32_t SuppressThis = 0x002;
    static constexpr uint32_t PreloadArguments = 0x004;
    static constexpr uint32_t SuppressArguments = 0x008;
    static constexpr uint32_t PreloadSuper = 0x010;
    static constexpr uint32_t SuppressSuper = 0x020;
    static constexpr uint32_t PreloadRoot = 0x040;
    static constexpr uint32_t PreloadParent = 0x080;
    static constexpr uint32_t PreloadGlobal = 0x100;

    struct Parameter {
        std::u16string name;
        // 0: the parameter is a variable of the activation object.
        int32_t registerNumber = 0;
    };

    bool IsNative() const noexcept { return static_cast<bool>(nativeBody); }
    // A parameter held in the activation object is named exactly "this"; the variable
    // `this` then reads it. Cached after the first answer.
    bool DeclaresThisParameter();
    // Whether a call through a super object must give this function a `super` of its own.
    bool NeedsSuperObject() const noexcept;
    // The profile key: "native <name>", or "<name>@<body start>"; kept once computed.
    const std::u16string& GetDisplayName();
    // The call-count profiler's count of one call; nothing while it is off.
    void CountCall();
    // Calls the function; `superDepth` below 0 gives the frame no super object. Exceptions
    // of the body pass out unchanged.
    Avm1Value InvokeAsScriptFrame(Avm1Context* context, const Avm1Value& thisValue,
                                  const std::vector<Avm1Value>& arguments, int32_t superDepth = -1);
    // `new` with the arguments.
    Avm1Value Construct(Avm1Context* context, const std::vector<Avm1Value>& arguments);
    // Runs the function as the constructor of an object that already exists.
    void ConstructExisting(Avm1Context* context, Avm1Object* object, const std::vector<Avm1Value>& arguments);
    // Records this function as the instance's constructor: "__constructor__" (hidden from
    // SWF 5 code) and, before SWF 7, "constructor".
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
    std::vector<Parameter> parameters;
    uint32_t registerCount = 0;
    uint32_t flags = 0;
    // The constant pool in force where the function was defined.
    GcObject* constantPool = nullptr;
    // SWF version of the defining code; 0 or less lets the context decide.
    int32_t swfVersion = 0;
    // The scope chain captured at definition, outermost first.
    std::vector<GcObject*> scopeChain;
    GcObject* definingClip = nullptr;
    // The context's root generation at definition: a later root movie changes the version.
    int32_t rootGeneration = 0;
    // The object that last received the function as a plain member.
    GcObject* holder = nullptr;
    bool isFunction2 = false;
    bool actsAsCaller = false;
    NativeBody nativeBody;
    bool argumentSafe = false;
    Code code;
    uint32_t bodyStart = 0;
    uint32_t bodyLength = 0;
    // 0 not yet known, 1 yes, 2 no.
    uint8_t thisParameterState = 0;
    std::u16string displayName;
};
