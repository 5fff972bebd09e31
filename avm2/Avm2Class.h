#pragma once
// AS3 classes, their instance traits and functions as the runtime's display bindings
// see them, and the native exception that carries a thrown AS3 value. The byte-code
// machine fills these from ABC; until then their builders are native code.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "avm2/Avm2Value.h"
#include "base/core/Exception.h"
#include "base/gc/GcHeap.h"

class Avm2Object;

// A callable AS3 function.
class Avm2Function : public GcObject {
public:
    using Body = std::function<Avm2Value(const Avm2Value& thisValue, std::span<const Avm2Value> arguments)>;

    static Avm2Function* New(Body body);
    explicit Avm2Function(Body body) : body(std::move(body)) {}

    // Calls the body; one without a body answers undefined.
    static Avm2Value Call(Avm2Function* function, const Avm2Value& thisValue, std::span<const Avm2Value> arguments);

    Body body;
};

// One instance trait of a class. Kinds follow the ABC trait kinds.
struct Avm2Trait {
    enum : uint8_t { Slot = 0, Method = 1, Getter = 2, Setter = 3, Function = 5, Const = 6 };

    std::u16string name;
    uint8_t kind = Slot;
    // An accessor's halves; a getter-only property has no setter.
    Avm2Function* getter = nullptr;
    Avm2Function* setter = nullptr;
};

class Avm2Class : public GcObject {
public:
    // Runs when an instance is constructed, after the instance is bound to its display
    // object. May throw Avm2Exception.
    using Constructor = std::function<void(Avm2Object* instance, std::span<const Avm2Value> arguments)>;

    static Avm2Class* New(std::u16string qualifiedName, Avm2Class* baseClass = nullptr, bool dynamic = false);
    Avm2Class(std::u16string qualifiedName, Avm2Class* baseClass, bool dynamic)
        : qualifiedName(std::move(qualifiedName)), baseClass(baseClass), dynamic(dynamic) {}

    void Trace(GcTracer& tracer) override;

    // The trait of that name declared by the class or one of its bases, nearest first;
    // null when none (or no class).
    static const Avm2Trait* FindInstanceTraitByName(const Avm2Class* cls, std::u16string_view name);
    static bool IsSameOrSubclassOf(const Avm2Class* cls, const Avm2Class* other);
    // The same, by qualified name ("flash.display::BitmapData").
    static bool IsSameOrSubclassOf(const Avm2Class* cls, std::u16string_view qualifiedName);

    Avm2Class& AddTrait(Avm2Trait trait);
    // A new, unconstructed instance: made by the nearest class of the chain that has an
    // allocator (native classes such as BitmapData), else a plain object.
    static Avm2Object* Allocate(const Avm2Class* cls);

    std::u16string qualifiedName;
    Avm2Class* baseClass = nullptr;
    // Instances take properties that no trait declares. Not inherited: a subclass of a
    // dynamic class is sealed unless declared dynamic itself.
    bool dynamic = false;
    std::vector<Avm2Trait> instanceTraits;
    Constructor constructor;
    // Makes the instances of a class with native state; inherited by subclasses.
    std::function<Avm2Object*()> allocate;
};

// A thrown AS3 value crossing native frames. Not traced: it lives only while it
// unwinds, and no collection runs meanwhile.
class Avm2Exception : public Exception {
public:
    Avm2Exception(Avm2Value value, const std::string& message) : Exception(message), value(std::move(value)) {}
    const char* TypeName() const noexcept override { return "Avm2Exception"; }

    Avm2Value value;
};
