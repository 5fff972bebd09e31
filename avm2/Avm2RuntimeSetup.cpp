#include <string>
#include <utility>

#include "avm2/Avm2Class.h"
#include "avm2/Avm2Object.h"
#include "avm2/Avm2Runtime.h"
#include "avm2/Avm2Value.h"
#include "base/prefs/Capabilities.h"

void Avm2Runtime::RegisterAbc(std::shared_ptr<const std::vector<uint8_t>> bytes, std::u16string name, uint32_t flags,
                              int32_t movieId) {
    if (!bytes || bytes->empty()) return;
    registeredAbc.push_back(RegisteredAbc{std::move(bytes), std::move(name), flags, movieId});
    // A copy: the reader may register further blocks.
    const RegisteredAbc block = registeredAbc.back();
    if (abcReader) abcReader(*this, block);
}

void Avm2Runtime::QueueScriptInitializer(std::function<void()> initializer) {
    if (initializer) pendingScriptInitializers.push_back(std::move(initializer));
}

int32_t Avm2Runtime::RunPendingScriptInitializers() {
    int32_t ran = 0;
    while (!pendingScriptInitializers.empty()) {
        // Taken out first, so an initialiser that throws does not run again.
        std::function<void()> initializer = std::move(pendingScriptInitializers.front());
        pendingScriptInitializers.erase(pendingScriptInitializers.begin());
        initializer();
        ++ran;
    }
    return ran;
}

void Avm2Runtime::SetStage(Stage* stageObject) { stage = stageObject; }

std::u16string Avm2Runtime::CapabilitiesVersion() const {
    const auto number = [](int32_t value) {
        const std::string digits = std::to_string(value);
        return std::u16string(digits.begin(), digits.end());
    };
    const std::string platform = Capabilities::VersionString();
    return std::u16string(platform.begin(), platform.end()) + u" " + number(playerMajorVersion) + u"," + number(playerMinorVersion) +
           u",0,0";
}

bool Avm2Runtime::HasEventListener(Avm2Object* target, const std::u16string& type) const {
    if (!target) return false;
    for (const EventListener& listener : eventListeners)
        if (listener.target == target && listener.type == type && listener.listener) return true;
    return false;
}

Avm2Object* Avm2Runtime::CreateRootLoaderInfo() {
    if (rootLoaderInfo) return rootLoaderInfo;
    const std::u16string name = u"flash.display::LoaderInfo";
    Avm2Class* loaderInfoClass = FindClass(name);
    if (!loaderInfoClass) {
        loaderInfoClass = Avm2Class::New(name);
        DefineClass(loaderInfoClass);
    }
    rootLoaderInfo = ConstructObject(loaderInfoClass, {});
    rootLoaderInfo->SetPublicProperty(u"__url", Avm2Value::FromString(rootAddress));
    rootLoaderInfo->SetPublicProperty(u"__bytesTotal", Avm2Value::FromNumber(static_cast<double>(byteTotal)));
    rootLoaderInfo->SetPublicProperty(u"__bytesLoaded", Avm2Value::FromNumber(0));
    return rootLoaderInfo;
}

void Avm2Runtime::SendRootLoaderEvents() {
    if (!rootLoaderInfo || rootLoaderEventsSent) return;
    rootLoaderEventsSent = true;
    Avm2Object* info = rootLoaderInfo;
    const double total = static_cast<double>(byteTotal);
    info->SetPublicProperty(u"__bytesLoaded", Avm2Value::FromNumber(total));
    info->SetPublicProperty(u"__bytesTotal", Avm2Value::FromNumber(total));
    for (const char16_t* type : {u"progress", u"init", u"complete"}) {
        Avm2Object* event = NewEvent(type, false);
        event->SetPublicProperty(u"target", Avm2Value::FromObject(info));
        if (std::u16string(type) == u"progress") {
            event->SetPublicProperty(u"bytesLoaded", Avm2Value::FromNumber(total));
            event->SetPublicProperty(u"bytesTotal", Avm2Value::FromNumber(total));
        }
        // By index and bounded by the count at dispatch time: a listener may add listeners.
        const size_t count = eventListeners.size();
        for (size_t i = 0; i < count; ++i) {
            if (eventListeners[i].target != info || eventListeners[i].type != type) continue;
            std::function<void(Avm2Object*)> listener = eventListeners[i].listener;
            if (listener) listener(event);
        }
    }
}
