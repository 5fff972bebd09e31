#include "avm2/Avm2Builtins.h"

#include <string>

#include "avm2/Avm2Class.h"
#include "avm2/Avm2Runtime.h"

namespace {

struct BuiltinClass {
    const char16_t* name;
    const char16_t* base;
    bool dynamic;
};

// Bases come before the classes that extend them.
constexpr BuiltinClass BuiltinClasses[] = {
    {u"Object", nullptr, true},
    {u"Error", u"Object", true},
    {u"TypeError", u"Error", true},
    {u"ReferenceError", u"Error", true},
    {u"ArgumentError", u"Error", true},
    {u"RangeError", u"Error", true},
    {u"flash.events::EventDispatcher", u"Object", false},
    {u"flash.events::Event", u"Object", false},
    {u"flash.display::DisplayObject", u"flash.events::EventDispatcher", false},
    {u"flash.display::InteractiveObject", u"flash.display::DisplayObject", false},
    {u"flash.display::DisplayObjectContainer", u"flash.display::InteractiveObject", false},
    {u"flash.display::Sprite", u"flash.display::DisplayObjectContainer", false},
    {u"flash.display::MovieClip", u"flash.display::Sprite", true},
    {u"flash.display::Stage", u"flash.display::DisplayObjectContainer", false},
    {u"flash.display::Loader", u"flash.display::DisplayObjectContainer", false},
    {u"flash.display::Shape", u"flash.display::DisplayObject", false},
    {u"flash.display::Bitmap", u"flash.display::DisplayObject", false},
    {u"flash.display::SimpleButton", u"flash.display::InteractiveObject", false},
    {u"flash.display::LoaderInfo", u"flash.events::EventDispatcher", false},
    {u"flash.text::TextField", u"flash.display::InteractiveObject", false},
    {u"flash.text::StaticText", u"flash.display::DisplayObject", false},
    {u"flash.media::Video", u"flash.display::DisplayObject", false},
};

}  // namespace

void Avm2Builtins::InstallAll(Avm2Runtime& machine) {
    for (const BuiltinClass& entry : BuiltinClasses) {
        const std::u16string name = entry.name;
        auto found = machine.classesByName.find(Avm2Runtime::ClassDomainKey{0, name});
        if (found != machine.classesByName.end()) continue;
        Avm2Class* base = nullptr;
        if (entry.base) {
            auto baseFound = machine.classesByName.find(Avm2Runtime::ClassDomainKey{0, entry.base});
            if (baseFound != machine.classesByName.end()) base = baseFound->second;
        }
        machine.DefineClass(Avm2Class::New(name, base, entry.dynamic));
    }
}
