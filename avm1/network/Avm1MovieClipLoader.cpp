// The AVM1 MovieClipLoader class: loadClip, unloadClip and getProgress over the context's
// movie-load queue, whose events reach the loader's listeners (the loader listens to
// itself).

#include <cmath>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/interpreter/Avm1Frame.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/loading/Avm1MovieLoadQueue.h"
#include "avm1/loading/Avm1MovieLoading.h"
#include "avm1/network/Avm1NetworkBuiltins.h"
#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "base/gc/GcHeap.h"
#include "display/movieclip/MovieClip.h"

namespace {

using Arguments = std::vector<Avm1Value>;

class MovieClipLoaderObject final : public Avm1Object {
public:
    bool IsBuiltinInstance() const noexcept override { return true; }
};

MovieClipLoaderObject* NewLoaderObject() {
    return GcNew<MovieClipLoaderObject>();
}

// A level number: not NaN, within 0 .. 2^31 - 1, floored.
bool TryLevelNumber(const Avm1Value& value, int32_t& level) {
    if (!value.IsNumber()) return false;
    const double number = value.GetNumber();
    if (std::isnan(number) || number < 0 || number > 2147483647.0) return false;
    level = static_cast<int32_t>(std::floor(number));
    return true;
}

// The clip a loadClip, unloadClip or getProgress target names; levels are made only with
// `createLevels`.
MovieClip* ResolveClipTarget(Avm1Context* context, const Avm1Value& target, bool createLevels) {
    int32_t level = 0;
    if (TryLevelNumber(target, level))
        return createLevels ? Avm1MovieLoading::GetOrCreateLevel(context, level)
                            : (context->GetLevel(level) ? context->GetLevel(level)->AsMovieClip() : nullptr);
    if (target.IsString()) {
        DisplayObject* found = context->interpreter ? context->interpreter->ResolveTargetOrSelf(target) : nullptr;
        return found ? found->AsMovieClip() : nullptr;
    }
    if (auto* wrapper = dynamic_cast<Avm1MovieClipObject*>(target.AsObject())) return wrapper->ResolveClip();
    return nullptr;
}

bool HasListenerFor(Avm1Context* context, Avm1Object* object, const std::u16string& name) {
    if (!object || name.empty()) return false;
    auto* listeners = dynamic_cast<Avm1Array*>(object->GetMember(u"_listeners", context).AsObject());
    if (!listeners) listeners = dynamic_cast<Avm1Array*>(object->GetMember(u"__listeners", context).AsObject());
    if (!listeners) return false;
    const int32_t length = Avm1Value::ToInt32(listeners->GetMember(u"length", context), context);
    for (int32_t i = 0; i < length; ++i) {
        Avm1Object* listener = listeners->GetMember(Avm1Value::IndexToName(i), context).AsObject();
        if (listener && dynamic_cast<Avm1Function*>(listener->GetMember(name, context).AsObject())) return true;
    }
    return false;
}

DisplayObject* RunningSourceClip(Avm1Context* context) {
    if (context->interpreter)
        if (Avm1Frame* frame = context->interpreter->CurrentFrame()) return frame->sourceClip;
    return nullptr;
}

void DefineHidden(Avm1Context* context, Avm1Object* object, const std::u16string& name, Avm1Native body) {
    Avm1Function* function = Avm1Builtins::CreateNativeFunction(context, name, std::move(body));
    object->SetOwnMember(name, Avm1Value::FromObject(function), context);
    object->MarkDontEnum(name, context);
}

}  // namespace

void Avm1NetworkBuiltins::InstallMovieClipLoader(Avm1Context* context) {
    Avm1Object* global = context ? context->GetGlobalObject() : nullptr;
    if (!global) return;
    Avm1Object* prototype = Avm1Object::Create();
    if (Avm1Object* objectPrototype = context->GetObjectPrototype()) prototype->SetPrototype(objectPrototype);

    DefineHidden(context, prototype, u"loadClip",
                 [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
                     if (arguments.size() < 2) return Avm1Value::Undefined();
                     auto* loader = dynamic_cast<MovieClipLoaderObject*>(self.AsObject());
                     if (!loader || !arguments[0].IsString()) return Avm1Value::FromBoolean(false);
                     MovieClip* clip = ResolveClipTarget(ctx, arguments[1], true);
                     if (!clip) return Avm1Value::FromBoolean(false);
                     const bool errorListener = HasListenerFor(ctx, loader, u"onLoadError");
                     MovieClip* source = nullptr;
                     if (DisplayObject* running = RunningSourceClip(ctx)) source = running->AsMovieClip();
                     const std::u16string& url = arguments[0].AsString();
                     ctx->GetMovieLoadQueue()->Start(clip, url, url, 0, nullptr, u"", source, loader, errorListener);
                     return Avm1Value::FromBoolean(true);
                 });
    DefineHidden(context, prototype, u"unloadClip", [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        if (arguments.empty()) return Avm1Value::Undefined();
        MovieClip* clip = ResolveClipTarget(ctx, arguments[0], false);
        if (!clip) return Avm1Value::FromBoolean(false);
        ctx->UnloadClip(clip);
        return Avm1Value::FromBoolean(true);
    });
    DefineHidden(context, prototype, u"getProgress",
                 [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
                     if (arguments.empty()) return Avm1Value::Undefined();
                     const Avm1Value& target = arguments[0];
                     const bool wrapsClip = dynamic_cast<Avm1DisplayObjectWrapper*>(target.AsObject()) != nullptr;
                     if (!target.IsNumber() && !target.IsString() && !wrapsClip) return Avm1Value::Undefined();
                     MovieClip* clip = ResolveClipTarget(ctx, target, false);
                     Avm1Object* result = Avm1Object::Create();
                     if (!clip) return Avm1Value::FromObject(result);
                     auto [found, loaded, total] = ctx->GetMovieLoadQueue()->FindProgress(clip);
                     if (!found) {
                         loaded = total = ctx->getClipProgressBytes ? ctx->getClipProgressBytes(clip) : 0;
                     }
                     result->SetOwnMember(u"bytesLoaded", Avm1Value::FromNumber(static_cast<double>(loaded)), ctx);
                     result->SetOwnMember(u"bytesTotal", Avm1Value::FromNumber(static_cast<double>(total)), ctx);
                     return Avm1Value::FromObject(result);
                 });

    Avm1Function* function = Avm1Builtins::CreateNativeFunction(
        context, u"MovieClipLoader",
        [](Avm1Context*, const Avm1Value&, const Arguments&) { return Avm1Value::Undefined(); });
    const Avm1Function::NativeBody construct = [prototype](Avm1Context* ctx, const Avm1Value& self, const Arguments&) {
        Avm1Object* loader = dynamic_cast<MovieClipLoaderObject*>(self.AsObject());
        if (!loader) loader = NewLoaderObject();
        if (!loader->GetPrototype()) loader->SetPrototype(prototype);
        Avm1Array* listeners = ctx->CreateArray(0);
        listeners->SetMember(u"0", Avm1Value::FromObject(loader), ctx);
        loader->SetOwnMember(u"_listeners", Avm1Value::FromObject(listeners), ctx);
        loader->MarkDontEnum(u"_listeners", ctx);
        loader->SetForInHidden({u"_listeners"});
        return Avm1Value::FromObject(loader);
    };
    function->nativeNewBody = construct;
    function->nativeConstructorBody = construct;
    function->retained.push_back(prototype);
    function->nativePrototype = prototype;
    Avm1Builtins::InitializeBroadcaster(prototype, context, true);
    context->RegisterNativeFactory(prototype, [] { return static_cast<Avm1Object*>(NewLoaderObject()); });
    function->SetOwnMember(u"prototype", Avm1Value::FromObject(prototype), context);
    prototype->SetOwnMember(u"constructor", Avm1Value::FromObject(function), context);
    prototype->MarkDontEnum(u"constructor", context);
    for (const char16_t* name : {u"__proto__", u"_listeners", u"addListener", u"broadcastMessage", u"getProgress",
                                 u"loadClip", u"removeListener", u"unloadClip"})
        prototype->SetMemberMinVersion(name, 7, context);
    global->SetOwnMember(u"MovieClipLoader", Avm1Value::FromObject(function), context);
    global->MarkDontEnum(u"MovieClipLoader", context);
}
