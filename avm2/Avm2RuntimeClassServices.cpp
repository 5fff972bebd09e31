#include <exception>

#include "avm2/Avm2Class.h"
#include "avm2/Avm2Object.h"
#include "avm2/Avm2Runtime.h"
#include "avm2/Avm2Value.h"
#include "base/core/Exception.h"
#include "base/text/Utf.h"
#include "display/object/DisplayObject.h"
#include "host/log/Log.h"

namespace {

// Runs the constructor bodies base first. Bounded like IsSameOrSubclassOf.
void RunConstructors(Avm2Class* definition, Avm2Object* instance, const std::vector<Avm2Value>& arguments) {
    std::vector<Avm2Class*> chain;
    for (Avm2Class* c = definition; c && chain.size() < 4096; c = c->baseClass) chain.push_back(c);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if ((*it)->constructor) (*it)->constructor(instance, arguments);
}

}  // namespace

void Avm2Runtime::DefineClass(Avm2Class* definition, int32_t movieId) {
    if (!definition) throw ArgumentNullException("definition");
    classesByName[ClassDomainKey{movieId, definition->qualifiedName}] = definition;
    heldObjects.push_back(definition);
}

void Avm2Runtime::AddPendingScript(const std::u16string& qualifiedName, std::function<void()> initializer) {
    pendingScripts[qualifiedName] = std::move(initializer);
}

Avm2Class* Avm2Runtime::FindClass(const std::u16string& qualifiedName) {
    auto script = pendingScripts.find(qualifiedName);
    if (script != pendingScripts.end()) {
        // Taken out first: a script runs once even when it throws or looks itself up.
        std::function<void()> initializer = std::move(script->second);
        pendingScripts.erase(script);
        if (initializer) initializer();
    }
    auto found = classesByName.find(ClassDomainKey{0, qualifiedName});
    return found == classesByName.end() ? nullptr : found->second;
}

Avm2Class* Avm2Runtime::FindClassForMovie(int32_t movieId, const std::u16string& qualifiedName) {
    if (movieId != 0) {
        auto found = classesByName.find(ClassDomainKey{movieId, qualifiedName});
        if (found != classesByName.end()) return found->second;
    }
    return FindClass(qualifiedName);
}

Avm2Object* Avm2Runtime::ConstructObject(Avm2Class* definition, const std::vector<Avm2Value>& arguments) {
    if (!definition) throw ArgumentNullException("definition");
    Avm2Object* instance = Avm2Class::Allocate(definition);
    instance->instanceClass = definition;
    heldObjects.push_back(instance);
    RunConstructors(definition, instance, arguments);
    return instance;
}

Avm2Object* Avm2Runtime::ConstructDisplayObject(Avm2Class* definition, DisplayObject* object,
                                                const std::vector<Avm2Value>& arguments) {
    if (!definition) throw ArgumentNullException("definition");
    if (!object) throw ArgumentNullException("object");
    Avm2Object* instance = Avm2Object::New();
    instance->instanceClass = definition;
    instance->references.push_back(object);
    heldObjects.push_back(instance);
    displayObjectWrappers[object] = instance;
    RunConstructors(definition, instance, arguments);
    return instance;
}

bool Avm2Runtime::TryGetDisplayObjectWrapper(DisplayObject* object, Avm2Object*& wrapper) const {
    auto found = displayObjectWrappers.find(object);
    wrapper = found == displayObjectWrappers.end() ? nullptr : found->second;
    return wrapper != nullptr;
}

std::u16string Avm2Runtime::ErrorCatalogText(int32_t errorId, const std::vector<std::u16string>& arguments) {
    std::u16string pattern;
    switch (errorId) {
        case 1009: pattern = u"Cannot access a property or method of a null object reference."; break;
        case 1027: pattern = u"Type Coercion failed: %1 is not a %2."; break;
        case 1065: pattern = u"Variable %1 is not defined."; break;
        case 2023: pattern = u"Class %1 must inherit from Sprite to link to the root."; break;
        default: break;
    }
    std::u16string text = u"Error #";
    const std::string id = std::to_string(errorId);
    text.append(id.begin(), id.end());
    if (pattern.empty()) return text;
    text += u": ";
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] >= u'1' && pattern[i + 1] <= u'3') {
            const size_t index = static_cast<size_t>(pattern[i + 1] - u'1');
            if (index < arguments.size()) text += arguments[index];
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

Avm2Object* Avm2Runtime::NewErrorObject(const std::u16string& className, int32_t errorId,
                                        const std::vector<std::u16string>& arguments) {
    const std::u16string message = ErrorCatalogText(errorId, arguments);
    Avm2Class* errorClass = FindClass(className);
    Avm2Object* error = errorClass ? ConstructObject(errorClass, {Avm2Value::FromString(message)}) : Avm2Object::New();
    if (!errorClass) heldObjects.push_back(error);
    error->SetPublicProperty(u"message", Avm2Value::FromString(message));
    error->SetPublicProperty(u"errorID", Avm2Value::FromNumber(errorId));
    error->SetPublicProperty(u"name", Avm2Value::FromString(className));
    return error;
}

void Avm2Runtime::ReportUncaughtError(const Avm2Value& thrown) {
    ++uncaughtErrorCount;
    LogError("Uncaught AS3 error: %s", Utf16ToUtf8(SafeErrorText(thrown)).c_str());
}

std::u16string Avm2Runtime::SafeErrorText(const Avm2Value& thrown) noexcept {
    try {
        // Errors read as their class's local name and message, as Error.toString gives them.
        if (Avm2Object* object = thrown.AsObject()) {
            const Avm2Value message = object->GetPublicProperty(u"message");
            if (message.kind == Avm2Value::Kind::String) {
                std::u16string name = u"Error";
                if (object->instanceClass) {
                    const std::u16string& qualified = object->instanceClass->qualifiedName;
                    const size_t colons = qualified.rfind(u"::");
                    name = colons == std::u16string::npos ? qualified : qualified.substr(colons + 2);
                } else if (const Avm2Value n = object->GetPublicProperty(u"name"); n.kind == Avm2Value::Kind::String) {
                    name = n.text;
                }
                return message.text.empty() ? name : name + u": " + message.text;
            }
        }
        return thrown.ToString();
    } catch (...) {
        return u"error";
    }
}

void Avm2Runtime::TraceThrownError(const Avm2Exception& exception) {
    if (traceSink) traceSink(SafeErrorText(exception.value));
}

Avm2Object* Avm2Runtime::NewEvent(const std::u16string& type, bool bubbles) {
    Avm2Class* eventClass = FindClass(u"flash.events::Event");
    Avm2Object* event = Avm2Object::New();
    event->instanceClass = eventClass;
    event->SetPublicProperty(u"type", Avm2Value::FromString(type));
    if (bubbles) event->SetPublicProperty(u"__bubbles", Avm2Value::FromBoolean(true));
    return event;
}

void Avm2Runtime::AddEventListener(Avm2Object* target, const std::u16string& type,
                                   std::function<void(Avm2Object* event)> listener) {
    if (!target) throw ArgumentNullException("target");
    heldObjects.push_back(target);
    eventListeners.push_back(EventListener{target, type, std::move(listener)});
}

void Avm2Runtime::DispatchEventByName(DisplayObject* object, const std::u16string& type, bool bubbles) {
    Avm2Object* target = nullptr;
    if (!object || !TryGetDisplayObjectWrapper(object, target)) return;
    Avm2Object* event = NewEvent(type, bubbles);
    event->SetPublicProperty(u"target", Avm2Value::FromObject(target));
    // By index and bounded by the count at dispatch time: a listener may add listeners.
    const size_t count = eventListeners.size();
    for (size_t i = 0; i < count; ++i) {
        if (eventListeners[i].target != target || eventListeners[i].type != type) continue;
        std::function<void(Avm2Object*)> listener = eventListeners[i].listener;
        if (listener) listener(event);
    }
}
