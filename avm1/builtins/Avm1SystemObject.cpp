// System: the capabilities report of the emulated player, System.security, System.IME,
// System.Product, the clipboard and settings calls, and the global SoundCodec.

#include <cmath>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Frame.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "base/core/ProcessorInfo.h"
#include "base/prefs/Capabilities.h"
#include "base/prefs/ProcessServices.h"
#include "base/text/SwfCaseMapping.h"
#include "base/text/Utf.h"
#include "base/uri/Uri.h"
#include "display/movieclip/MovieClip.h"
#include "host/Host.h"
#include "player/diagnostics/SwfDiagnostics.h"

namespace Avm1Builtins {

namespace {

// The truth of a value under the running code's SWF version.
bool ScriptTruth(Avm1Context* context, const Avm1Value& value) {
    return Avm1Value::ToBoolean(value, context ? context->GetSwfVersion() : 7);
}

using Arguments = std::vector<Avm1Value>;
using Native = std::function<Avm1Value(Avm1Context*, const Avm1Value&, const Arguments&)>;

constexpr uint32_t kHidden = Avm1Object::DontEnum | Avm1Object::DontDelete | Avm1Object::ReadOnly;

Avm1Value Argument(const Arguments& arguments, size_t index) {
    return index < arguments.size() ? arguments[index] : Avm1Value::Undefined();
}

std::u16string TextOf(const Avm1Value& value, Avm1Context* context) {
    return Avm1Value::ConvertToString(value, context);
}

Avm1Value Text(std::u16string text) { return Avm1Value::FromString(std::move(text)); }
Avm1Value Utf8(const std::string& text) { return Avm1Value::FromString(Utf8ToUtf16FromString(text)); }

Avm1Object* PlainObject(Avm1Context* context) {
    Avm1Object* object = Avm1Object::Create();
    if (Avm1Object* prototype = context->GetObjectPrototype()) object->SetPrototype(prototype);
    return object;
}

// The current target of the running frame, else the root clip.
MovieClip* CurrentClip(Avm1Context* context) {
    if (context->interpreter)
        if (Avm1Frame* frame = context->interpreter->CurrentFrame())
            if (auto* clip = dynamic_cast<MovieClip*>(frame->targetClip)) return clip;
    return context->rootClip;
}

int32_t WindowSize(bool width) {
    Platform::Host* host = Platform::CurrentHost;
    const int size = host ? (width ? host->GetWindowWidth() : host->GetWindowHeight()) : 1;
    return size > 1 ? size : 1;
}

Avm1Function* DefineAccessorGetter(Avm1Object* object, const char16_t* name, Avm1Context* context, Native getter,
                                   Native setter = nullptr) {
    Avm1Function* get = CreateNativeFunction(context, name, std::move(getter));
    Avm1Function* set = setter ? CreateNativeFunction(context, name, std::move(setter)) : nullptr;
    object->DefineAccessor(name, get, set, context);
    return get;
}

Avm1Object* CreateCapabilities(Avm1Context* context) {
    Avm1Object* capabilities = PlainObject(context);
    const auto put = [&](const char16_t* name, const Avm1Value& value) { capabilities->SetOwnMember(name, value, context); };
    const std::u16string version = MakeVersionString(context);
    const int32_t width = WindowSize(true);
    const int32_t height = WindowSize(false);
    put(u"version", Text(version));
    put(u"os", Utf8(Capabilities::Os()));
    put(u"cpuArchitecture", Utf8(ProcessorBrandText()));
    put(u"language", Text(GetCapabilitiesLanguage()));
    put(u"screenResolutionX", Avm1Value::FromNumber(width));
    put(u"screenResolutionY", Avm1Value::FromNumber(height));
    put(u"screenDPI", Avm1Value::FromNumber(72));
    put(u"pixelAspectRatio", Avm1Value::FromNumber(1));
    put(u"screenColor", Text(u"color"));
    put(u"playerType", Text(u"StandAlone"));
    put(u"isDebugger", Avm1Value::FromBoolean(false));
    put(u"hasAudio", Avm1Value::FromBoolean(true));
    put(u"hasAccessibility", Avm1Value::FromBoolean(false));
    put(u"hasMP3", Avm1Value::FromBoolean(true));
    static const std::pair<const char16_t*, bool> kFlags[] = {
        {u"hasTLS", true},           {u"hasVideoEncoder", true},     {u"hasAudioEncoder", true},
        {u"hasStreamingAudio", true}, {u"hasStreamingVideo", true},  {u"hasEmbeddedVideo", true},
        {u"hasPrinting", true},      {u"hasScreenPlayback", true},   {u"hasScreenBroadcast", false},
        {u"avHardwareDisable", false}, {u"localFileReadDisable", false}, {u"windowlessDisable", false},
        {u"isEmbeddedInAcrobat", false}, {u"hasIME", true}};
    for (const auto& [name, value] : kFlags) put(name, Avm1Value::FromBoolean(value));
    put(u"maxLevelIDC", Text(u"5.1"));
    put(u"manufacturer", Utf8(Capabilities::Manufacturer()));

    std::u16string server = u"A=t&SA=t&SV=t&EV=t&MP3=t&AE=t&VE=t&ACC=f&PR=t&SP=t&SB=f&DEB=f&V=";
    server += Uri::EscapeDataString(version);
    server += u"&M=" + Uri::EscapeDataString(Utf8ToUtf16FromString(Capabilities::Manufacturer()));
    server += u"&R=" + Utf8ToUtf16FromString(std::to_string(width) + "x" + std::to_string(height));
    server += u"&DP=72&COL=color&AR=1.0&OS=" + Uri::EscapeDataString(Utf8ToUtf16FromString(Capabilities::Os()));
    server += u"&L=" + Utf8ToUtf16FromString(Capabilities::Language());
    server += u"&PT=StandAlone&AVD=f&LFD=f&WD=f";
    put(u"serverString", Text(server));

    DefineAccessorGetter(capabilities, u"playerType", context, [](Avm1Context* ctx, const Avm1Value&, const Arguments&) {
        return Text(GetPlayerType(ctx));
    });
    DefineAccessorGetter(capabilities, u"serverString", context, [server](Avm1Context* ctx, const Avm1Value&, const Arguments&) {
        std::u16string text = server;
        const size_t at = text.find(u"&PT=StandAlone&");
        if (text.size() >= 15 && at != std::u16string::npos) text.replace(at + 4, 10, GetPlayerType(ctx).substr(0, 10));
        return Text(text);
    });
    put(u"supports64BitProcesses", Avm1Value::FromBoolean(true));
    put(u"supports32BitProcesses", Avm1Value::FromBoolean(true));
    put(u"cpuAddressSize", Avm1Value::FromNumber(64));
    put(u"_internal", Avm1Value::FromNumber(0));
    capabilities->SetMemberAttributes(u"_internal", Avm1Object::DontEnum | Avm1Object::ReadOnly, 0, context);
    return capabilities;
}

Avm1Object* CreateSecurity(Avm1Context* context) {
    Avm1Object* security = PlainObject(context);
    const Native nothing = [](Avm1Context*, const Avm1Value&, const Arguments&) { return Avm1Value::Undefined(); };
    DefineMethod(context, security, u"allowDomain", [](Avm1Context*, const Avm1Value&, const Arguments& arguments) {
        return Avm1Value::FromBoolean(!arguments.empty());
    });
    DefineMethod(context, security, u"allowInsecureDomain", nothing);
    DefineMethod(context, security, u"loadPolicyFile", [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        const std::u16string url = TextOf(Argument(arguments, 0), ctx);
        MovieClip* clip = CurrentClip(ctx);
        bool accepted = false;
        if (ctx->policyFileResolver) {
            const std::u16string base = ctx->GetMovieUrl(clip).value_or(u"");
            std::u16string failure;
            try {
                accepted = ctx->policyFileResolver(url, base, clip, failure);
            } catch (const std::exception& error) {
                if (ctx->diagnostics)
                    ctx->diagnostics->ReportWarning(SwfDiagnostics::Category::Network,
                                                    std::string("System.security.loadPolicyFile host resolver failed: ") + error.what());
                accepted = false;
            }
        }
        if (!accepted && ctx->diagnostics)
            ctx->diagnostics->ReportWarning(SwfDiagnostics::Category::Network,
                                            "System.security.loadPolicyFile was not accepted by the host; no policy was fetched or applied.");
        return Avm1Value::Undefined();
    });
    for (const char16_t* name : {u"chooseLocalSwfPath", u"escapeDomain"})
        security->SetOwnMember(name, Avm1Value::FromObject(CreateNativeFunction(context, name, nothing)), context);
    Avm1Function* resolver = CreateNativeFunction(context, u"PolicyFileResolver", nothing);
    Avm1Object* resolverPrototype = PlainObject(context);
    resolverPrototype->SetOwnMember(u"constructor", Avm1Value::FromObject(resolver), context);
    resolverPrototype->MarkDontEnum(u"constructor", context);
    resolver->SetOwnMember(u"prototype", Avm1Value::FromObject(resolverPrototype), context);
    resolverPrototype->SetOwnMember(u"resolve", Avm1Value::FromObject(CreateNativeFunction(context, u"resolve", nothing)), context);
    InitializeBroadcaster(resolverPrototype, context, false);
    security->SetOwnMember(u"PolicyFileResolver", Avm1Value::FromObject(resolver), context);
    DefineAccessorGetter(security, u"sandboxType", context, [](Avm1Context* ctx, const Avm1Value&, const Arguments&) {
        return Text(GetSandboxType(ctx));
    });
    return security;
}

}  // namespace

std::u16string GetCapabilitiesLanguage() {
    std::u16string code;
    for (const char16_t c : std::u16string_view(u"en-US")) {
        if (c == u'-' || c == u'_') break;
        code += c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
    }
    return code;
}

std::u16string GetPlayerType(Avm1Context* context) {
    std::u16string url;
    if (context && context->rootClip) url = context->GetMovieUrl(context->rootClip).value_or(u"");
    return Utf8ToUtf16FromString(Capabilities::PlayerType(url));
}

std::u16string GetSandboxType(Avm1Context* context) {
    if (!context) return u"localWithFile";
    MovieClip* clip = CurrentClip(context);
    if (context->getSandboxType) {
        const auto type = static_cast<int32_t>(context->getSandboxType(clip));
        return type >= 0 && type <= 3 ? Avm1SandboxTypeName(static_cast<Avm1SandboxType>(type)) : u"localWithFile";
    }
    const std::optional<std::u16string> url = context->GetMovieUrl(clip);
    if (url) {
        Uri uri;
        if (Uri::TryCreate(*url, UriKind::Absolute, uri)) {
            const std::u16string scheme = SwfCaseMapping::ConvertCase(uri.GetScheme(), false);
            if (scheme == u"http" || scheme == u"https") return u"remote";
        }
    }
    return u"localWithFile";
}

Avm1Object* CreateIme(Avm1Context* context) {
    Avm1Object* ime = PlainObject(context);
    InitializeBroadcaster(ime, context, false);
    if (auto* listeners = dynamic_cast<Avm1Array*>(ime->GetOwnMemberValue(u"_listeners", context).AsObject()))
        listeners->SetConstructorObject(nullptr);
    static const char16_t* const kModes[8] = {u"UNKNOWN",  u"KOREAN",  u"JAPANESE_KATAKANA_HALF", u"JAPANESE_KATAKANA_FULL",
                                              u"JAPANESE_HIRAGANA", u"CHINESE", u"ALPHANUMERIC_HALF", u"ALPHANUMERIC_FULL"};
    for (const char16_t* mode : kModes) {
        ime->SetOwnMember(mode, Text(mode), context);
        ime->SetMemberAttributes(mode, kHidden, 0, context);
    }
    // The input-method bridge does not report availability yet, so every method answers
    // its fallback, as with no focused text field.
    const std::pair<const char16_t*, Avm1Value> methods[] = {
        {u"getEnabled", Avm1Value::FromBoolean(false)},    {u"setEnabled", Avm1Value::FromBoolean(false)},
        {u"getConversionMode", Text(u"KOREAN")},            {u"setConversionMode", Avm1Value::FromBoolean(false)},
        {u"setCompositionString", Avm1Value::FromBoolean(false)}, {u"doConversion", Avm1Value::FromBoolean(true)}};
    for (const auto& [name, fallback] : methods) {
        const Avm1Value answer = fallback;
        ime->SetOwnMember(name, Avm1Value::FromObject(CreateNativeFunction(context, name,
                              [answer](Avm1Context*, const Avm1Value&, const Arguments&) { return answer; })),
                          context);
        ime->SetMemberAttributes(name, kHidden, 0, context);
    }
    context->imeObject = ime;
    return ime;
}

Avm1Function* CreateSystemProduct(Avm1Context* context) {
    Avm1Object* prototype = PlainObject(context);
    const std::pair<const char16_t*, Avm1Value> methods[] = {
        {u"isRunning", Avm1Value::FromBoolean(false)}, {u"isInstalled", Avm1Value::FromBoolean(false)},
        {u"launch", Avm1Value::Undefined()},           {u"download", Avm1Value::Undefined()},
        {u"validate", Avm1Value::Undefined()},         {u"installedVersion", Avm1Value::Undefined()}};
    for (const auto& [name, result] : methods) {
        const Avm1Value answer = result;
        DefineMethod(context, prototype, name, [answer](Avm1Context*, const Avm1Value&, const Arguments&) { return answer; });
    }
    Avm1Function* product = CreateNativeFunction(context, u"Product", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        if (Avm1Object* object = self.AsObject()) {
            object->SetOwnMember(u"name", Argument(arguments, 0), ctx);
            object->SetMemberAttributes(u"name", kHidden, 0, ctx);
            object->SetMemberAttributes(u"__proto__", Avm1Object::ReadOnly, 0, ctx);
            object->SetMemberAttributes(u"__constructor__", Avm1Object::DontDelete | Avm1Object::ReadOnly, 0, ctx);
        }
        return Avm1Value::Undefined();
    });
    product->SetOwnMember(u"prototype", Avm1Value::FromObject(prototype), context);
    prototype->SetOwnMember(u"constructor", Avm1Value::FromObject(product), context);
    prototype->MarkDontEnum(u"constructor", context);
    return product;
}

void InstallSystem(Avm1Context* context) {
    Avm1Object* global = context ? context->GetGlobalObject() : nullptr;
    if (!global) return;
    Avm1Object* capabilities = CreateCapabilities(context);
    Avm1Object* security = CreateSecurity(context);

    Avm1Object* system = PlainObject(context);
    DefineAccessorGetter(system, u"privateBytes", context, [](Avm1Context*, const Avm1Value&, const Arguments&) {
        const int64_t bytes = Profiler::GetPrivateBytes();
        return Avm1Value::FromNumber(bytes > 0 ? static_cast<double>(bytes) : 0);
    });
    DefineAccessorGetter(
        system, u"exactSettings", context,
        [](Avm1Context* ctx, const Avm1Value&, const Arguments&) { return Avm1Value::FromBoolean(ctx->exactSettings); },
        [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
            ctx->exactSettings = ScriptTruth(ctx, Argument(arguments, 0));
            return Avm1Value::Undefined();
        });
    system->SetMemberMinVersion(u"exactSettings", 6, context);
    DefineAccessorGetter(
        system, u"useCodepage", context,
        [](Avm1Context* ctx, const Avm1Value&, const Arguments&) { return Avm1Value::FromBoolean(ctx->useCodepage); },
        [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
            ctx->useCodepage = ScriptTruth(ctx, Argument(arguments, 0));
            return Avm1Value::Undefined();
        });
    system->SetOwnMember(u"setClipboard", Avm1Value::FromObject(CreateNativeFunction(context, u"setClipboard",
                             [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
                                 if (Platform::CurrentHost)
                                     Platform::CurrentHost->SetClipboardText(Utf16ToUtf8(TextOf(Argument(arguments, 0), ctx)));
                                 return Avm1Value::Undefined();
                             })),
                         context);
    system->MarkDontEnum(u"setClipboard", context);
    system->SetOwnMember(u"showSettings", Avm1Value::FromObject(CreateNativeFunction(context, u"showSettings",
                             [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
                                 const Avm1Value value = Argument(arguments, 0);
                                 const double panel = arguments.empty() ? NAN
                                                      : value.IsNumber() || value.IsBoolean() ? value.GetNumber()
                                                                                              : Avm1Value::ToNumber(value, ctx);
                                 static const char16_t* const kPanels[4] = {u"privacy", u"localStorage", u"microphone", u"camera"};
                                 const char16_t* name = u"default";
                                 for (int i = 0; i < 4; ++i)
                                     if (panel == i) name = kPanels[i];
                                 if (ctx->showSettingsPanel) ctx->showSettingsPanel(name);
                                 return Avm1Value::Undefined();
                             })),
                         context);
    system->MarkDontEnum(u"showSettings", context);
    system->SetOwnMember(u"capabilities", Avm1Value::FromObject(capabilities), context);
    system->SetOwnMember(u"security", Avm1Value::FromObject(security), context);
    Avm1Object* ime = CreateIme(context);
    system->SetOwnMember(u"IME", Avm1Value::FromObject(ime), context);
    ime->SetMemberAttributes(u"__proto__", Avm1Object::ReadOnly, 0, context);
    system->SetOwnMember(u"Product", Avm1Value::FromObject(CreateSystemProduct(context)), context);
    global->SetOwnMember(u"System", Avm1Value::FromObject(system), context);

    Avm1Object* codec = PlainObject(context);
    codec->SetOwnMember(u"SPEEX", Text(u"Speex"), context);
    codec->SetOwnMember(u"NELLYMOSER", Text(u"Nellymoser"), context);
    global->SetOwnMember(u"SoundCodec", Avm1Value::FromObject(codec), context);

    if (context->rootClip)
        if (Avm1Object* root = context->WrapDisplayObject(context->rootClip))
            root->SetOwnMember(u"$version", Text(MakeVersionString(context)), context);
}

}  // namespace Avm1Builtins
