#include "avm1/Avm1ClassRegistry.h"

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "base/gc/GcTracer.h"
#include "display/object/DisplayObject.h"
#include "swf/SwfCharacter.h"
#include "swf/media/SwfVideoCharacter.h"
#include "swf/text/SwfEditTextCharacter.h"

std::u16string Avm1ClassRegistry::FoldCase(const std::u16string& name) {
    std::u16string folded = name;
    for (char16_t& unit : folded)
        if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
    return folded;
}

Avm1Function* Avm1ClassRegistry::Find(int32_t swfVersion, const std::u16string& name) const {
    if (name.empty()) return nullptr;
    const bool exact = swfVersion >= FirstCaseSensitiveVersion;
    const auto& table = exact ? caseSensitive_ : caseInsensitive_;
    auto it = table.find(exact ? name : FoldCase(name));
    return it == table.end() ? nullptr : it->second;
}

bool Avm1ClassRegistry::Register(int32_t swfVersion, const std::u16string& name, Avm1Function* constructor) {
    if (name.empty()) return false;
    const bool exact = swfVersion >= FirstCaseSensitiveVersion;
    auto& table = exact ? caseSensitive_ : caseInsensitive_;
    std::u16string key = exact ? name : FoldCase(name);
    if (!constructor)
        table.erase(key);
    else
        table[std::move(key)] = constructor;
    return true;
}

void Avm1ClassRegistry::Trace(GcTracer& tracer) const {
    for (const auto& [name, constructor] : caseInsensitive_) tracer.Mark(constructor);
    for (const auto& [name, constructor] : caseSensitive_) tracer.Mark(constructor);
    for (Avm1Function* constructor : builtinReplacements_) tracer.Mark(constructor);
}

// ---- Avm1Context: registered classes ----

Avm1Function* Avm1Context::FindRegisteredClass(int32_t swfVersion, const std::u16string& name) const {
    return classRegistry.Find(swfVersion, name);
}

bool Avm1Context::RegisterClass(int32_t swfVersion, const std::u16string& name, Avm1Function* constructor) {
    return classRegistry.Register(swfVersion, name, constructor);
}

void Avm1Context::RunBuiltinClassConstructor(DisplayObject* object) {
    if (!object) return;
    // The kind follows what the object was built from: placed text fields and videos come
    // from their definitions, buttons are their own display class.
    const SwfCharacter* character = object->characterRef.get();
    Avm1Function* constructor = nullptr;
    if (object->AsButton())
        constructor = classRegistry.GetBuiltinReplacement(Avm1BuiltinClass::Button);
    else if (dynamic_cast<const SwfEditTextCharacter*>(character))
        constructor = classRegistry.GetBuiltinReplacement(Avm1BuiltinClass::TextField);
    else if (dynamic_cast<const SwfVideoCharacter*>(character))
        constructor = classRegistry.GetBuiltinReplacement(Avm1BuiltinClass::Video);
    if (!constructor) return;
    Avm1Object* self = WrapDisplayObject(object);
    if (Avm1Object* prototype = constructor->GetPrototypeObject())
        self->SetOwnMember(u"__proto__", Avm1Value::FromObject(prototype));
    constructor->InvokeAsScriptFrame(this, self, {});
}
