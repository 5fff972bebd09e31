// The AVM1 Stage object: stage size, scale mode, alignment, the context menu's own items,
// the display state with its broadcast, and the resize broadcast in the noScale mode.

#include <cmath>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/builtins/Avm1DisplayBuiltins.h"
#include "avm1/context/Avm1BuiltinSet.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "base/text/SwfCaseMapping.h"
#include "display/stage/Stage.h"
#include "host/Host.h"
#include "input/SwfRecordSession.h"

namespace Avm1DisplayBuiltins {

namespace {

// The truth of a value under the running code's SWF version.
bool ScriptTruth(Avm1Context* context, const Avm1Value& value) {
    return Avm1Value::ToBoolean(value, context ? context->GetSwfVersion() : 7);
}

Avm1Value Text(const char16_t* text) { return Avm1Value::FromString(text); }

bool HostFullScreen() {
    return Platform::CurrentHost ? Platform::CurrentHost->IsFullScreen() : false;
}

// The display state scripts see: the host's, or a request the host has not reported yet.
std::u16string CurrentDisplayState(Stage* stage) {
    const std::u16string host = HostFullScreen() ? u"fullScreen" : u"normal";
    if (!stage || !stage->pendingRequested || !stage->pendingDisplayState) return host;
    const std::u16string pending = *stage->pendingDisplayState;
    if (pending == host) {
        stage->pendingDisplayState.reset();
        stage->pendingRequested = 0;
        stage->pendingFullScreen = 0;
    }
    return pending;
}

}  // namespace

void InstallStage(Avm1Context* context) {
    Avm1Object* global = context ? context->GetGlobalObject() : nullptr;
    if (!global) return;
    Avm1Object* stageObject = Avm1Object::Create();
    if (Avm1Object* objectPrototype = context->GetObjectPrototype()) stageObject->SetPrototype(objectPrototype);
    Avm1Builtins::InitializeBroadcaster(stageObject, context, false);
    Avm1Builtins::SetBroadcasterMinVersion(stageObject, context);

    // Values the accessors share when there is no display-list stage to hold them.
    auto showMenu = std::make_shared<bool>(true);
    auto sourceRect = std::make_shared<Avm1Value>(Avm1Value::Null());

    using Native = std::function<Avm1Value(Avm1Context*, const Avm1Value&, const Arguments&)>;
    const auto accessor = [&](const char16_t* name, Native getter, Native setter) -> Avm1Function* {
        Avm1Function* get = Avm1Builtins::CreateNativeFunction(context, name, std::move(getter));
        Avm1Function* set = setter ? Avm1Builtins::CreateNativeFunction(context, name, std::move(setter)) : nullptr;
        stageObject->DefineAccessor(name, get, set, context);
        return set;
    };
    const auto argument = [](const Arguments& arguments) { return arguments.empty() ? Avm1Value::Undefined() : arguments[0]; };

    accessor(u"width", [](Avm1Context* ctx, const Avm1Value&, const Arguments&) {
        return Avm1Value::FromNumber(ctx->stage ? ctx->stage->GetWidth() : 0);
    }, nullptr);
    accessor(u"height", [](Avm1Context* ctx, const Avm1Value&, const Arguments&) {
        return Avm1Value::FromNumber(ctx->stage ? ctx->stage->GetHeight() : 0);
    }, nullptr);
    accessor(
        u"showMenu",
        [showMenu](Avm1Context* ctx, const Avm1Value&, const Arguments&) {
            return Avm1Value::FromBoolean(ctx->stage ? ctx->stage->showMenu != 0 : *showMenu);
        },
        [showMenu, argument](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
            *showMenu = ScriptTruth(ctx, argument(arguments));
            if (ctx->stage) ctx->stage->showMenu = *showMenu ? 1 : 0;
            return Avm1Value::Undefined();
        });
    accessor(
        u"displayState",
        [](Avm1Context* ctx, const Avm1Value&, const Arguments&) { return Avm1Value::FromString(CurrentDisplayState(ctx->stage)); },
        [stageObject, argument](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
            const std::u16string text = Avm1Value::ToString(argument(arguments), ctx);
            bool fullScreen;
            if (SwfCaseMapping::IgnoreCaseEqual::Equal(text, u"fullScreen"))
                fullScreen = true;
            else if (SwfCaseMapping::IgnoreCaseEqual::Equal(text, u"normal"))
                fullScreen = false;
            else
                return Avm1Value::Undefined();
            const std::u16string requested = fullScreen ? u"fullScreen" : u"normal";
            if (requested == CurrentDisplayState(ctx->stage)) return Avm1Value::Undefined();
            if (ctx->stage) {
                ctx->stage->pendingDisplayState = requested;
                ctx->stage->pendingFullScreen = fullScreen ? 1 : 0;
                ctx->stage->pendingRequested = 1;
            }
            // A replayed record only remembers the request: the window stays as it is.
            if (Platform::CurrentHost && !SwfRecordSession::IsReplaying() && fullScreen != HostFullScreen())
                Platform::CurrentHost->SetFullScreen(fullScreen);
            Avm1Builtins::BroadcastMessage(stageObject, u"onFullScreen", ctx, {Avm1Value::FromBoolean(fullScreen)});
            return Avm1Value::Undefined();
        });
    accessor(
        u"scaleMode",
        [](Avm1Context* ctx, const Avm1Value&, const Arguments&) {
            static const char16_t* const kModes[4] = {u"showAll", u"noBorder", u"exactFit", u"noScale"};
            const int32_t mode = ctx->stage ? ctx->stage->scaleMode : Stage::ScaleShowAll;
            return Text(kModes[mode >= 0 && mode < 4 ? mode : 0]);
        },
        [argument](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
            if (!ctx->stage) return Avm1Value::Undefined();
            const std::u16string text = SwfCaseMapping::ConvertCase(Avm1Value::ToString(argument(arguments), ctx), false);
            int32_t mode = Stage::ScaleShowAll;
            if (text == u"noborder") mode = Stage::ScaleNoBorder;
            if (text == u"exactfit") mode = Stage::ScaleExactFit;
            if (text == u"noscale") mode = Stage::ScaleNoScale;
            ctx->stage->scaleMode = mode;
            ctx->stage->UpdateLayout();
            return Avm1Value::Undefined();
        });
    accessor(
        u"align",
        [](Avm1Context* ctx, const Avm1Value&, const Arguments&) {
            if (!ctx->stage) return Avm1Value::FromString(u"");
            std::u16string letters;
            const uint8_t flags = ctx->stage->alignFlags;
            if (flags & Stage::AlignLeft) letters += u'L';
            if (flags & Stage::AlignTop) letters += u'T';
            if (flags & Stage::AlignRight) letters += u'R';
            if (flags & Stage::AlignBottom) letters += u'B';
            return Avm1Value::FromString(letters);
        },
        [argument](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
            if (!ctx->stage) return Avm1Value::Undefined();
            ctx->stage->SetAlignFromString(Avm1Value::ToString(argument(arguments), ctx));
            ctx->stage->UpdateLayout();
            return Avm1Value::Undefined();
        });
    // The setter keeps the stored object alive through its own retained list.
    Avm1Function* sourceRectSetter = accessor(
        u"fullScreenSourceRect", [sourceRect](Avm1Context*, const Avm1Value&, const Arguments&) { return *sourceRect; },
        [](Avm1Context*, const Avm1Value&, const Arguments&) { return Avm1Value::Undefined(); });
    sourceRectSetter->nativeBody = [sourceRect, argument, sourceRectSetter](Avm1Context*, const Avm1Value&, const Arguments& arguments) {
        const Avm1Value value = argument(arguments);
        sourceRectSetter->retained.clear();
        if (Avm1Object* object = value.AsObject()) {
            *sourceRect = value;
            sourceRectSetter->retained.push_back(object);
        } else {
            *sourceRect = Avm1Value::Null();
        }
        return Avm1Value::Undefined();
    };
    accessor(u"fullScreenHeight", [](Avm1Context*, const Avm1Value&, const Arguments&) {
        const int height = Platform::CurrentHost ? Platform::CurrentHost->GetWindowHeight() : 0;
        return Avm1Value::FromNumber(height > 0 ? height : 0);
    }, nullptr);
    accessor(u"fullScreenWidth", [](Avm1Context*, const Avm1Value&, const Arguments&) {
        const int width = Platform::CurrentHost ? Platform::CurrentHost->GetWindowWidth() : 0;
        return Avm1Value::FromNumber(width > 0 ? width : 0);
    }, nullptr);
    accessor(u"wmodeGPU", [](Avm1Context*, const Avm1Value&, const Arguments&) { return Avm1Value::FromBoolean(false); }, nullptr);

    global->SetOwnMember(u"Stage", Avm1Value::FromObject(stageObject), context);
    context->GetActiveBuiltinSet()->stageObject = stageObject;
    context->SetStageResizedHandler([context, stageObject] { Avm1Builtins::BroadcastMessage(stageObject, u"onResize", context, {}); });
}

}  // namespace Avm1DisplayBuiltins
