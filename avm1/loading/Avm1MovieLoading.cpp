#include "avm1/loading/Avm1MovieLoading.h"

#include <cmath>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/interpreter/Avm1Frame.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/loading/Avm1MovieLoadQueue.h"
#include "avm1/network/Avm1NetworkBuiltins.h"
#include "avm1/network/Avm1Requests.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "base/number/NumberText.h"
#include "base/text/Utf.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObjectContainer.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/SwfTimeline.h"

namespace Avm1MovieLoading {

namespace {

using Arguments = std::vector<Avm1Value>;

std::shared_ptr<std::vector<uint8_t>> Utf8Body(const std::u16string& text) {
    const std::string bytes = Utf16ToUtf8(text);
    return std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end());
}

// The clip a receiver stands for: the live clip, or the one now at its remembered path.
MovieClip* ClipOf(const Avm1Value& receiver) {
    auto* wrapper = dynamic_cast<Avm1MovieClipObject*>(receiver.AsObject());
    return wrapper ? wrapper->ResolveClip() : nullptr;
}

std::optional<int32_t> LoaderMethod(int32_t scriptMethod) {
    if (scriptMethod == 1) return 0;
    if (scriptMethod == 2) return 1;
    return std::nullopt;
}

}  // namespace

std::u16string AppendQuery(const std::u16string& url, const std::u16string& query) {
    if (query.empty()) return url;
    return url + (url.find(u'?') == std::u16string::npos ? u"?" : u"&") + query;
}

std::u16string EncodeFormVariables(Avm1Object* object, Avm1Context* context) {
    if (!object) return {};
    std::u16string text;
    bool first = true;
    for (const std::u16string& name : object->GetEnumerableNames(nullptr)) {
        if (name.size() >= 2 && name[0] == u'_' && name[1] == u'_') continue;
        const Avm1Value value = object->GetMember(name, context);
        if (dynamic_cast<Avm1Function*>(value.AsObject())) continue;
        if (!first) text += u'&';
        first = false;
        const std::u16string valueText =
            value.IsString() ? value.AsString() : Avm1Value::ConvertToString(value, context);
        text += Avm1Builtins::EscapeText(name) + u"=" + Avm1Builtins::EscapeText(valueText);
    }
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, u"%20") == 0) {
            out += u'+';
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

Request BuildRequest(Avm1Context* context, const std::u16string& url, std::optional<int32_t> method,
                     Avm1Object* variablesSource) {
    Request request;
    request.url = url;
    request.method = method.value_or(0);
    if (!method || !variablesSource) return request;
    const std::u16string variables = EncodeFormVariables(variablesSource, context);
    if (*method == 1)
        request.body = Utf8Body(variables);
    else
        request.url = AppendQuery(url, variables);
    return request;
}

void LoadMovie(Avm1Context* context, MovieClip* clip, const std::optional<std::u16string>& url,
               std::optional<int32_t> method, Avm1Object* variablesSource, const char* callerName) {
    if (!context || !clip || !url) return;
    if (url->empty()) {
        if (!clip->avm1RootInAvm2Loader) context->GetMovieLoadQueue()->StartUnload(clip);
        return;
    }
    if (clip->avm1RootInAvm2Loader) {
        if (context->diagnostics)
            context->diagnostics->ReportInfo(
                SwfDiagnostics::Category::Network,
                std::string(callerName) + "('" + Utf16ToUtf8(*url) + "') into the root of an AVM1Movie is ignored.");
        return;
    }
    Request request = BuildRequest(context, *url, method, variablesSource);
    context->GetMovieLoadQueue()->Start(clip, *url, request.url, request.method, std::move(request.body),
                                        FormContentType, clip, nullptr, false);
}

void LoadVariables(Avm1Context* context, MovieClip* clip, Avm1Object* targetObject, const std::u16string& url,
                   std::optional<int32_t> method, Avm1Object* variablesSource) {
    if (!context || !targetObject || url.empty()) return;
    Request request = BuildRequest(context, url, method, variablesSource);
    Avm1DataRequest::Submit(
        context, request.url, request.method, std::move(request.body), FormContentType, clip,
        [context, clip, targetObject](const Avm1DataResponse& response) {
            if (!response.success) return;
            Avm1NetworkBuiltins::DecodeUrlVariables(targetObject, context->DecodeLoadedText(response.body), context);
            if (clip && context->raiseDataEvent && context->WrapDisplayObject(clip) == targetObject)
                context->raiseDataEvent(clip);
        },
        nullptr,
        [targetObject, clip](Avm1DataRequest* made) {
            made->keepAlive.push_back(targetObject);
            if (clip) made->keepAlive.push_back(clip);
        },
        nullptr, 0, false);
}

int32_t ParseLevelName(const std::u16string& name) {
    static constexpr std::u16string_view Prefix = u"_level";
    if (name.size() < Prefix.size() || name.compare(0, Prefix.size(), Prefix) != 0) return -1;
    if (name.size() == Prefix.size()) return 0;
    double value = 0;
    if (!NumberText::TryParseDouble(std::u16string_view(name).substr(Prefix.size()), value)) return -1;
    if (std::isnan(value) || value <= -2147483649.0 || value >= 2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(std::trunc(value));
}

MovieClip* CreateLevel(Avm1Context* context, int32_t level) {
    MovieClip* root = context ? context->rootClip : nullptr;
    DisplayObjectContainer* stage = root ? root->GetParent() : nullptr;
    if (!stage || !stage->isStage || level < 0) return nullptr;
    auto* clip = GcNew<MovieClip>(root->GetOwner(), std::make_shared<SwfTimeline>());
    clip->movieRoot = 1;
    clip->lockRoot = 1;
    clip->movieId = root->movieId;
    clip->AssignName(std::u16string());
    stage->PlaceChildAtDepth(clip, level);
    context->SetLevel(level, clip);
    return clip;
}

MovieClip* GetOrCreateLevel(Avm1Context* context, int32_t level) {
    if (!context || level < 0) return nullptr;
    if (DisplayObject* existing = context->GetLevel(level))
        if (MovieClip* clip = existing->AsMovieClip()) return clip;
    return CreateLevel(context, level);
}

// ---- MovieClip's network methods ----

int32_t ReadMethod(Avm1Context* context, const Avm1Value& receiver, const Avm1Value& methodArgument) {
    Avm1Object* object = receiver.AsObject();
    if (!object) return 0;
    auto* meth = dynamic_cast<Avm1Function*>(object->GetMember(u"meth", context).AsObject());
    if (!meth) return 0;
    const Avm1Value answer = meth->InvokeAsScriptFrame(context, receiver, {methodArgument});
    const double number =
        answer.IsNumber() || answer.IsBoolean() ? answer.GetNumber() : Avm1Value::ToNumber(answer, context);
    if (number == 1) return 1;
    if (number == 2) return 2;
    return 0;
}

namespace {

Avm1Value ArgumentAt(const Arguments& arguments, size_t index) {
    return index < arguments.size() ? arguments[index] : Avm1Value::Undefined();
}

void Define(Avm1Context* context, Avm1Object* prototype, const std::u16string& name, Avm1Native body, bool caller) {
    Avm1Function* function = Avm1Builtins::CreateNativeFunction(context, name, std::move(body));
    prototype->SetOwnMember(name, Avm1Value::FromObject(function), context);
    prototype->MarkDontEnum(name, context);
    function->actsAsCaller = caller;
}

}  // namespace

void InstallMovieClipMethods(Avm1Context* context) {
    Avm1Object* prototype = context ? context->GetMovieClipPrototype() : nullptr;
    if (!prototype) return;
    Define(
        context, prototype, u"getURL",
        [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
            const int32_t method = ReadMethod(ctx, self, ArgumentAt(arguments, 2));
            MovieClip* clip = ClipOf(self);
            if (!clip || arguments.empty()) return Avm1Value::Undefined();
            std::u16string url =
                arguments[0].IsString() ? arguments[0].AsString() : Avm1Value::ConvertToString(arguments[0], ctx);
            const std::u16string window = arguments.size() >= 2 ? Avm1Value::ToString(arguments[1], ctx) : u"";
            std::shared_ptr<const std::vector<uint8_t>> body;
            if (method == 1 || method == 2) {
                const std::u16string variables = EncodeFormVariables(self.AsObject(), ctx);
                if (method == 1)
                    url = AppendQuery(url, variables);
                else
                    body = Utf8Body(variables);
            }
            bool isFsCommand = false;
            ctx->GetUrl(url, window, method, false, false, false, clip, isFsCommand, body, FormContentType, nullptr);
            return Avm1Value::Undefined();
        },
        true);
    Define(
        context, prototype, u"loadMovie",
        [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
            const int32_t method = ReadMethod(ctx, self, ArgumentAt(arguments, 1));
            const std::u16string url = arguments.empty() ? std::u16string() : Avm1Value::ToString(arguments[0], ctx);
            LoadMovie(ctx, ClipOf(self), url, LoaderMethod(method), self.AsObject(), "MovieClip.loadMovie");
            return Avm1Value::Undefined();
        },
        true);
    Define(
        context, prototype, u"loadVariables",
        [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
            const int32_t method = ReadMethod(ctx, self, ArgumentAt(arguments, 1));
            const std::u16string url = arguments.empty() ? std::u16string() : Avm1Value::ToString(arguments[0], ctx);
            if (MovieClip* clip = ClipOf(self))
                LoadVariables(ctx, clip, self.AsObject(), url, LoaderMethod(method), self.AsObject());
            return Avm1Value::Undefined();
        },
        true);
    Define(
        context, prototype, u"unloadMovie",
        [](Avm1Context* ctx, const Avm1Value& self, const Arguments&) {
            if (MovieClip* clip = ClipOf(self)) ctx->GetMovieLoadQueue()->StartUnload(clip);
            return Avm1Value::Undefined();
        },
        false);
}

void Install(Avm1Context* context) {
    InstallMovieClipMethods(context);
    Avm1NetworkBuiltins::InstallMovieClipLoader(context);
}

}  // namespace Avm1MovieLoading
