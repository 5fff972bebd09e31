// AsBroadcaster and the Stage object: listener lists, broadcasts with their snapshot and
// wrapping rules, and the Stage's accessors and events.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "base/text/Utf.h"
#include "tests/avm1/actions/ActionMachine.h"

namespace Avm1ActionsTest {

namespace {

using Values = std::vector<Avm1Value>;

struct Broadcasting {
    explicit Broadcasting(int32_t version = 8) : machine(version), context(machine.context.Get()) {}

    Avm1Object* Global() { return context->GetGlobalObject(); }
    Avm1Value Call(Avm1Object* receiver, const char16_t* method, const Values& arguments = {}) {
        auto* function = static_cast<Avm1Function*>(receiver->GetMember(method, context).AsObject());
        return function->InvokeAsScriptFrame(context, Avm1Value::FromObject(receiver), arguments);
    }
    Avm1Object* NewBroadcaster() {
        Avm1Object* object = Avm1Object::Create();
        Call(Global()->GetMember(u"AsBroadcaster", context).AsObject(), u"initialize", {Avm1Value::FromObject(object)});
        return object;
    }
    // A listener whose handler `name` records "<tag>:<first argument>" in `log`.
    Avm1Object* Listener(const std::string& tag, const char16_t* name = u"onEvent") {
        Avm1Object* listener = Avm1Object::Create();
        listener->SetMember(name, Avm1Value::FromObject(Avm1Builtins::CreateNativeFunction(
                                      context, name,
                                      [this, tag](Avm1Context* ctx, const Avm1Value&, const Values& arguments) {
                                          log.push_back(tag + ":" + (arguments.empty() ? "" : Utf16ToUtf8(Avm1Value::ConvertToString(arguments[0], ctx))));
                                          return Avm1Value::Undefined();
                                      })),
                            context);
        return listener;
    }
    Avm1Array* Listeners(Avm1Object* broadcaster) {
        return dynamic_cast<Avm1Array*>(broadcaster->GetMember(u"_listeners", context).AsObject());
    }
    std::string Text(const Avm1Value& value) { return Utf16ToUtf8(Avm1Value::ConvertToString(value, context)); }

    ActionMachine machine;
    Avm1Context* context;
    std::vector<std::string> log;
};

Avm1Value Obj(Avm1Object* object) { return Avm1Value::FromObject(object); }
Avm1Value Str(const char16_t* text) { return Avm1Value::FromString(text); }

}  // namespace

TEST(Avm1AsBroadcaster, ListenersAndBroadcasts) {
    Broadcasting b;
    Avm1Object* source = b.NewBroadcaster();
    for (const char16_t* name : {u"_listeners", u"addListener", u"removeListener", u"broadcastMessage"}) {
        EXPECT_NE(source->GetMemberAttributes(name, b.context) & Avm1Object::DontEnum, 0u);
        EXPECT_NE(source->GetMemberAttributes(name, b.context) & Avm1Object::DontDelete, 0u);
    }
    Avm1Object* first = b.Listener("first");
    Avm1Object* second = b.Listener("second");
    EXPECT_EQ(b.Text(b.Call(source, u"addListener", {Obj(first)})), "true");
    b.Call(source, u"addListener", {Obj(second)});
    EXPECT_EQ(b.Text(b.Call(source, u"broadcastMessage", {Str(u"onEvent"), Str(u"x")})), "true");
    EXPECT_EQ(b.log, (std::vector<std::string>{"first:x", "second:x"}));

    // Nothing to call: true when some listener exists, undefined when none, false off objects.
    EXPECT_EQ(b.Text(b.Call(source, u"broadcastMessage", {Str(u"onMissing")})), "true");
    Avm1Object* empty = b.NewBroadcaster();
    EXPECT_EQ(b.Text(b.Call(empty, u"broadcastMessage", {Str(u"onEvent")})), "undefined");
    EXPECT_EQ(b.Text(b.Call(empty, u"broadcastMessage")), "undefined");
    auto* broadcast = static_cast<Avm1Function*>(source->GetMember(u"broadcastMessage", b.context).AsObject());
    EXPECT_EQ(b.Text(broadcast->InvokeAsScriptFrame(b.context, Avm1Value::FromNumber(3), {Str(u"onEvent")})), "false");

    // Two script broadcasters share addListener but not broadcastMessage.
    EXPECT_EQ(source->GetMember(u"addListener", b.context).AsObject(), empty->GetMember(u"addListener", b.context).AsObject());
    EXPECT_NE(source->GetMember(u"broadcastMessage", b.context).AsObject(), empty->GetMember(u"broadcastMessage", b.context).AsObject());
}

TEST(Avm1AsBroadcaster, BroadcastTakesASnapshot) {
    Broadcasting b;
    Avm1Object* source = b.NewBroadcaster();
    Avm1Object* late = b.Listener("late");
    // The first handler adds another listener: this broadcast does not call it.
    Avm1Object* adder = Avm1Object::Create();
    adder->SetMember(u"onEvent", Obj(Avm1Builtins::CreateNativeFunction(b.context, u"onEvent",
                         [&](Avm1Context* ctx, const Avm1Value&, const Values&) {
                             b.log.push_back("adder");
                             b.Listeners(source)->Push(Obj(late));
                             (void)ctx;
                             return Avm1Value::Undefined();
                         })),
                     b.context);
    b.Listeners(source)->Push(Obj(adder));
    Avm1Builtins::BroadcastMessage(source, u"onEvent", b.context, {Str(u"1")});
    EXPECT_EQ(b.log, (std::vector<std::string>{"adder"}));
    b.log.clear();
    Avm1Builtins::BroadcastMessageExcept(source, u"onEvent", b.context, adder, {Str(u"2")});
    EXPECT_EQ(b.log, (std::vector<std::string>{"late:2"}));
    // The native broadcast ignores an empty name.
    b.log.clear();
    Avm1Builtins::BroadcastMessage(source, u"", b.context, {});
    EXPECT_TRUE(b.log.empty());
}

TEST(Avm1AsBroadcaster, RemoveListenerComparesLoosely) {
    Broadcasting b;
    Avm1Object* source = b.NewBroadcaster();
    b.Listeners(source)->Push(Avm1Value::FromNumber(1));
    b.Listeners(source)->Push(Avm1Value::FromNumber(1));
    EXPECT_EQ(b.Text(b.Call(source, u"removeListener", {Str(u"1")})), "true");
    EXPECT_EQ(b.Listeners(source)->GetLength(), 1);
    EXPECT_EQ(b.Text(b.Call(source, u"removeListener", {Str(u"absent")})), "false");
    // Adding an existing listener moves it to the end.
    Avm1Object* a = b.Listener("a");
    Avm1Object* c = b.Listener("c");
    b.Call(source, u"addListener", {Obj(a)});
    b.Call(source, u"addListener", {Obj(c)});
    b.Call(source, u"addListener", {Obj(a)});
    EXPECT_EQ(b.Listeners(source)->GetLength(), 3);
    EXPECT_EQ(b.Listeners(source)->GetAt(2).AsObject(), a);
}

TEST(Avm1AsBroadcaster, VersionVisibility) {
    Broadcasting five(5);
    Avm1Object* stage = five.Global()->GetMember(u"Stage", five.context).AsObject();
    ASSERT_NE(stage, nullptr);
    EXPECT_TRUE(stage->GetMember(u"addListener", five.context).IsUndefined());
    Avm1Object* broadcaster = five.Global()->GetMember(u"AsBroadcaster", five.context).AsObject();
    EXPECT_TRUE(broadcaster->GetMember(u"initialize", five.context).IsUndefined());
    Broadcasting six(6);
    EXPECT_TRUE(six.Global()->GetMember(u"Stage", six.context).AsObject()->GetMember(u"addListener", six.context).IsObject());
}

TEST(Avm1StageObject, Accessors) {
    Broadcasting b(7);
    Avm1Object* stage = b.Global()->GetMember(u"Stage", b.context).AsObject();
    const auto set = [&](const char16_t* name, const Avm1Value& value) { stage->SetMember(name, value, b.context); };
    const auto get = [&](const char16_t* name) { return b.Text(stage->GetMember(name, b.context)); };

    set(u"scaleMode", Str(u"NoScale"));
    EXPECT_EQ(get(u"scaleMode"), "noScale");
    set(u"scaleMode", Str(u"zoom"));
    EXPECT_EQ(get(u"scaleMode"), "showAll");
    set(u"align", Str(u"tr"));
    EXPECT_EQ(get(u"align"), "TR");
    set(u"align", Str(u"BRxL"));
    EXPECT_EQ(get(u"align"), "LRB");
    set(u"align", Str(u""));
    EXPECT_EQ(get(u"align"), "");
    set(u"showMenu", Avm1Value::FromNumber(0));
    EXPECT_EQ(get(u"showMenu"), "false");
    set(u"showMenu", Str(u"false"));
    EXPECT_EQ(get(u"showMenu"), "true");
    const std::string width = get(u"width");
    set(u"width", Avm1Value::FromNumber(5));
    EXPECT_EQ(get(u"width"), width);
    set(u"fullScreenSourceRect", Avm1Value::FromNumber(5));
    EXPECT_EQ(get(u"fullScreenSourceRect"), "null");
    Avm1Object* rect = Avm1Object::Create();
    set(u"fullScreenSourceRect", Obj(rect));
    EXPECT_EQ(stage->GetMember(u"fullScreenSourceRect", b.context).AsObject(), rect);
    EXPECT_EQ(get(u"wmodeGPU"), "false");
    EXPECT_GE(stage->GetMember(u"fullScreenWidth", b.context).GetNumber(), 0);
}

TEST(Avm1StageObject, DisplayStateRequestsAndBroadcasts) {
    Broadcasting b;
    Avm1Object* stage = b.Global()->GetMember(u"Stage", b.context).AsObject();
    b.Call(stage, u"addListener", {Obj(b.Listener("full", u"onFullScreen"))});
    stage->SetMember(u"displayState", Str(u"FULLSCREEN"), b.context);
    EXPECT_EQ(b.log, (std::vector<std::string>{"full:true"}));
    EXPECT_EQ(b.Text(stage->GetMember(u"displayState", b.context)), "fullScreen");
    stage->SetMember(u"displayState", Str(u"fullscreen"), b.context);  // already so: nothing
    stage->SetMember(u"displayState", Str(u"maximised"), b.context);  // not a state: nothing
    EXPECT_EQ(b.log.size(), 1u);
    stage->SetMember(u"displayState", Str(u"normal"), b.context);
    EXPECT_EQ(b.log.back(), "full:false");
}

TEST(Avm1StageObject, ResizeBroadcastOnlyWithoutScaling) {
    Broadcasting b;
    Avm1Object* stage = b.Global()->GetMember(u"Stage", b.context).AsObject();
    b.Call(stage, u"addListener", {Obj(b.Listener("resize", u"onResize"))});
    Stage* displayStage = b.machine.stage.Get();
    displayStage->frameRect = {0, 8000, 0, 6000};
    displayStage->hasViewport = 1;
    displayStage->viewportWidth = 400;
    displayStage->viewportHeight = 300;
    displayStage->UpdateLayout();
    displayStage->viewportWidth = 500;
    displayStage->UpdateLayout();
    EXPECT_TRUE(b.log.empty());  // showAll: the size scripts see does not change

    // Switching to noScale changes the size scripts see (from the movie's to the window's).
    stage->SetMember(u"scaleMode", Str(u"noScale"), b.context);
    EXPECT_EQ(b.log, (std::vector<std::string>{"resize:"}));
    b.log.clear();
    displayStage->viewportWidth = 640;
    displayStage->UpdateLayout();
    EXPECT_EQ(b.log, (std::vector<std::string>{"resize:"}));
    EXPECT_EQ(b.Text(stage->GetMember(u"width", b.context)), "640");
}

}  // namespace Avm1ActionsTest
