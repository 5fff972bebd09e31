// setInterval and setTimeout on the frame clock: periods, the per-frame call limit with
// its backlog drop, ordering, clearing from callbacks and timers on removed clips.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/builtins/Avm1IntervalBuiltins.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "base/text/Utf.h"
#include "tests/avm1/actions/ActionMachine.h"

namespace Avm1ActionsTest {

namespace {

struct Timers {
    Timers() : machine(8), context(machine.context.Get()) {}
    Avm1Value Global(const char16_t* name, const std::vector<Avm1Value>& arguments) {
        auto* function = static_cast<Avm1Function*>(context->GetGlobalObject()->GetMember(name, context).AsObject());
        return function->InvokeAsScriptFrame(context, Avm1Value::Undefined(), arguments);
    }
    // A native that logs its tag and runs `also` when given.
    Avm1Value Logger(const std::string& tag, std::function<void()> also = {}) {
        return Avm1Value::FromObject(Avm1Builtins::CreateNativeFunction(
            context, u"f", [this, tag, also](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>& arguments) {
                std::string line = tag;
                for (const Avm1Value& argument : arguments) line += "," + Utf16ToUtf8(Avm1Value::ConvertToString(argument, context));
                log.push_back(line);
                if (also) also();
                return Avm1Value::Undefined();
            }));
    }
    Avm1IntervalBuiltins::Interval* Find(int32_t id) {
        for (auto* interval : Avm1IntervalBuiltins::FindRegistry(context)->intervals)
            if (interval->id == id) return interval;
        return nullptr;
    }
    void Advance(double ms) { Avm1IntervalBuiltins::Advance(context, ms, [this] { ++passes; }); }

    ActionMachine machine;
    Avm1Context* context;
    std::vector<std::string> log;
    int passes = 0;
};

Avm1Value N(double value) { return Avm1Value::FromNumber(value); }

}  // namespace

TEST(Avm1IntervalTimers, RegistrationRules) {
    Timers t;
    const Avm1Value f = t.Logger("f");
    struct Case {
        double delay;
        double period;
    };
    for (const Case& c : {Case{0, 10}, {5, 10}, {-100, 10}, {25.9, 25}, {250, 250}}) {
        const Avm1Value id = t.Global(u"setInterval", {f, N(c.delay)});
        ASSERT_TRUE(id.IsNumber());
        EXPECT_EQ(t.Find(static_cast<int32_t>(id.GetNumber()))->period, c.period) << c.delay;
    }
    EXPECT_TRUE(t.Global(u"setInterval", {f}).IsUndefined());
    Avm1Object* o = Avm1Object::Create();
    EXPECT_TRUE(t.Global(u"setInterval", {Avm1Value::FromObject(o), Avm1Value::FromString(u"m")}).IsUndefined());
    EXPECT_TRUE(t.Global(u"setInterval", {N(5), N(10)}).IsUndefined());
    const Avm1Value nullDelay = t.Global(u"setTimeout", {f, Avm1Value::Null()});
    ASSERT_TRUE(nullDelay.IsNumber());
    EXPECT_EQ(nullDelay.GetNumber(), 6);  // ids count on from the five above
    EXPECT_EQ(t.Find(6)->period, 10);
    // clearTimeout clears an interval, clearInterval a timeout.
    t.Global(u"clearTimeout", {N(1)});
    t.Global(u"clearInterval", {N(6)});
    EXPECT_EQ(t.Find(1), nullptr);
    EXPECT_EQ(t.Find(6), nullptr);
}

TEST(Avm1IntervalTimers, FiresByFrameTimeWithALimit) {
    Timers t;
    t.Global(u"setInterval", {t.Logger("a"), N(10)});
    t.Advance(30);
    EXPECT_EQ(t.log.size(), 3u);
    EXPECT_EQ(t.Find(1)->remaining, 10);
    EXPECT_EQ(t.passes, 3);

    Timers big;
    big.Global(u"setInterval", {big.Logger("fast"), N(10)});
    big.Global(u"setInterval", {big.Logger("slow"), N(2000)});
    big.Advance(1000);
    EXPECT_EQ(big.log.size(), 10u);
    EXPECT_NEAR(big.Find(1)->remaining, 0.1, 1e-9);
    EXPECT_NEAR(big.Find(2)->remaining, 1890.1, 1e-9);

    // Nothing happens for durations that are not positive and finite.
    Timers idle;
    idle.Global(u"setInterval", {idle.Logger("x"), N(10)});
    for (double ms : {0.0, -5.0, double(NAN), double(INFINITY)}) idle.Advance(ms);
    EXPECT_TRUE(idle.log.empty());
    EXPECT_EQ(idle.Find(1)->remaining, 10);
}

TEST(Avm1IntervalTimers, OrderArgumentsAndClearing) {
    Timers t;
    Avm1Object* o = Avm1Object::Create();
    o->SetMember(u"m", t.Logger("m"), t.context);
    t.Global(u"setInterval", {Avm1Value::FromObject(o), Avm1Value::FromString(u"m"), N(100), N(1), N(2)});
    t.Global(u"setTimeout", {t.Logger("early"), N(50)});
    t.Advance(100);
    EXPECT_EQ(t.log, (std::vector<std::string>{"early", "m,1,2"}));  // most overdue first
    t.log.clear();
    o->SetMember(u"m", t.Logger("replaced"), t.context);
    t.Advance(100);
    EXPECT_EQ(t.log, (std::vector<std::string>{"replaced,1,2"}));
    EXPECT_EQ(t.Find(2), nullptr);  // the timeout ran once

    // A callback that clears a timer due in the same pass prevents its call; one that
    // clears itself is not rescheduled.
    Timers c;
    c.Global(u"setInterval", {c.Logger("first", [&c] { c.Global(u"clearInterval", {N(2)}); c.Global(u"clearInterval", {N(1)}); }), N(10)});
    c.Global(u"setInterval", {c.Logger("second"), N(10)});
    c.Advance(10);
    EXPECT_EQ(c.log, (std::vector<std::string>{"first"}));
    EXPECT_TRUE(Avm1IntervalBuiltins::FindRegistry(c.context)->intervals.empty());
}

TEST(Avm1IntervalTimers, ClipTargetsGoWithTheirClips) {
    Timers t;
    MovieClip* clip = GcNew<MovieClip>(nullptr, nullptr);
    clip->SetName(u"c");
    t.machine.root->PlaceChildAtDepth(clip, 1);
    Avm1Object* clipObject = t.context->WrapDisplayObject(clip);
    clipObject->SetMember(u"tick", t.Logger("clip"), t.context);
    Avm1Object* rootObject = t.context->WrapDisplayObject(t.machine.root);
    rootObject->SetMember(u"tick", t.Logger("root"), t.context);
    t.Global(u"setInterval", {Avm1Value::FromObject(clipObject), Avm1Value::FromString(u"tick"), N(10)});
    t.Global(u"setInterval", {Avm1Value::FromObject(rootObject), Avm1Value::FromString(u"tick"), N(10)});
    t.Advance(10);
    EXPECT_EQ(t.log, (std::vector<std::string>{"clip", "root"}));
    t.machine.root->RemoveChild(clip);
    t.log.clear();
    t.Advance(10);
    EXPECT_EQ(t.log, (std::vector<std::string>{"root"}));
    EXPECT_EQ(t.Find(1), nullptr);
}

}  // namespace Avm1ActionsTest
