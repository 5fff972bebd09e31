// The AVM1 context: its builtin sets by SWF version, the version queries, the factories,
// the Object.registerClass registry, the handler lists, the NetStream advance and the
// collection of a context with everything it made.

#include <gtest/gtest.h>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1Function.h"
#include "base/gc/GcRoot.h"
#include "base/gc/GcWeak.h"
#include "media/video/FlvNetStream.h"

namespace Avm1ContextTest {

using Arguments = std::vector<Avm1Value>;

// A context of the version with its builtins installed, the way the runtime installs them:
// the first set directly, the second through the installer hook.
GcRoot<Avm1Context> InstalledContext(int32_t swfVersion) {
    GcRoot<Avm1Context> context(GcNew<Avm1Context>(swfVersion, nullptr, nullptr));
    Avm1Builtins::InstallAll(context.Get());
    context->builtinInstaller = [](Avm1Context* installing) { Avm1Builtins::InstallAll(installing); };
    return context;
}

Avm1Function* Native(Avm1Function::NativeBody body = {}) {
    if (!body) body = [](Avm1Context*, const Avm1Value&, const Arguments&) { return Avm1Value::Undefined(); };
    return GcNew<Avm1Function>(std::move(body));
}


TEST(Avm1ContextSets, TheSetOfTheMoviesVersionExistsAndTheOtherComesOnFirstUse) {
    GcRoot<Avm1Context> context = InstalledContext(6);
    ASSERT_NE(context->builtinSets[0], nullptr);
    EXPECT_EQ(context->builtinSets[1], nullptr);
    Avm1Object* swf6Global = context->GetGlobalObject();
    Avm1Object* swf6Array = context->GetArrayPrototype();
    ASSERT_NE(swf6Array, nullptr);

    // Code of a loaded SWF 7 movie sees its own _global and prototypes.
    context->runningSwfVersion = 7;
    Avm1Object* swf7Global = context->GetGlobalObject();
    ASSERT_NE(context->builtinSets[1], nullptr);
    EXPECT_NE(swf7Global, swf6Global);
    EXPECT_NE(context->GetArrayPrototype(), swf6Array);
    EXPECT_EQ(context->builtinSets[1]->kind, 1);
    context->runningSwfVersion = 0;

    const std::vector<Avm1BuiltinSet*> sets = context->GetBuiltinSets();
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0]->global, swf6Global) << "the root movie's set first";
    EXPECT_EQ(context->GetBuiltinSetFor(5), sets[0]);
    EXPECT_EQ(context->GetBuiltinSetFor(9), sets[1]);
}

TEST(Avm1ContextSets, AnInstallerThatThrowsLeavesTheSetButRestoresTheInstallingSet) {
    GcRoot<Avm1Context> context(GcNew<Avm1Context>(8, nullptr, nullptr));
    context->builtinInstaller = [](Avm1Context* installing) {
        ASSERT_NE(installing->installingSet, nullptr);
        throw InvalidOperationException("installer failed");
    };
    EXPECT_THROW(context->CreateBuiltinSet(0), InvalidOperationException);
    EXPECT_EQ(context->installingSet, nullptr);
    EXPECT_NE(context->builtinSets[0], nullptr);
}

TEST(Avm1ContextSets, WhileASetIsInstalledEveryAccessorAnswersFromIt) {
    GcRoot<Avm1Context> context = InstalledContext(8);
    Avm1Object* seen = nullptr;
    context->builtinInstaller = [&seen](Avm1Context* installing) { seen = installing->GetGlobalObject(); };
    Avm1BuiltinSet* made = context->CreateBuiltinSet(0);
    EXPECT_EQ(seen, made->global);
    EXPECT_NE(context->GetGlobalObject(), made->global) << "afterwards the active set answers again";
}

TEST(Avm1ContextVersions, QueriesFallBackToTheDefaultVersion) {
    GcRoot<Avm1Context> context = InstalledContext(6);
    EXPECT_EQ(context->GetSwfVersion(), 6);
    context->swfVersionResolver = [](MovieClip*) { return 0; };
    EXPECT_EQ(context->GetSwfVersionOf(nullptr), 6) << "values below 1 mean unknown";
    context->swfVersionResolver = [](MovieClip*) { return 9; };
    EXPECT_EQ(context->GetSwfVersion(), 9);
    EXPECT_EQ(context->GetRootSwfVersion(), 9);
    context->levelZeroSwfVersion = 5;
    EXPECT_EQ(context->GetRootSwfVersion(), 5);
    context->runningSwfVersion = 7;
    EXPECT_EQ(context->GetEffectiveSwfVersion(), 7);
    auto* interpreter = GcNew<Avm1Interpreter>(context.Get());
    interpreter->EnterFrame(4);
    EXPECT_EQ(context->GetSwfVersion(), 4) << "a running frame's version wins";
    interpreter->LeaveFrame();
}

TEST(Avm1ContextVersions, TheOldArrayRuleHoldsBeforePlayer13AndForPlayer14) {
    GcRoot<Avm1Context> context = InstalledContext(8);
    for (const auto& [player, old] : std::vector<std::pair<int32_t, bool>>{{12, true}, {13, false}, {14, true}, {15, false}}) {
        context->playerVersion = player;
        EXPECT_EQ(context->UsesOldArrayRule(), old) << player;
    }
}

// ---- factories ----

TEST(Avm1ContextFactories, ANativeFactoryIsFoundWithinSixtyFourChainObjects) {
    GcRoot<Avm1Context> context = InstalledContext(8);
    Avm1Object* made = Avm1Object::Create();
    const int32_t factories = context->nativeFactories.Count();  // the builtins' own (Array)
    std::vector<Avm1Object*> chain{Avm1Object::Create()};
    for (int i = 1; i < 65; ++i) {
        chain.push_back(Avm1Object::Create());
        chain[i - 1]->SetPrototype(chain[i]);
    }
    // chain[0] is the object itself, chain[63] the 64th, chain[64] the 65th.
    EXPECT_EQ(context->CreateNativeInstance(chain[0]), nullptr) << "no factory on the chain";
    context->RegisterNativeFactory(chain[64], [made] { return made; });
    EXPECT_EQ(context->CreateNativeInstance(chain[0]), nullptr) << "the 65th object is past the bound";
    context->RegisterNativeFactory(chain[63], [made] { return made; });
    EXPECT_EQ(context->CreateNativeInstance(chain[0]), made);
    context->RegisterNativeFactory(nullptr, [made] { return made; });
    context->RegisterNativeFactory(chain[2], {});
    EXPECT_EQ(context->nativeFactories.Count(), factories + 2) << "a null prototype or an empty factory is ignored";
}

TEST(Avm1ContextFactories, ArraysFollowTheCurrentArrayClassOfGlobal) {
    GcRoot<Avm1Context> context = InstalledContext(8);
    Avm1Object* global = context->GetGlobalObject();
    Avm1Object* builtin = context->GetArrayPrototype();
    Avm1Array* plain = context->CreateArray(2);
    EXPECT_EQ(plain->GetPrototype(), builtin);
    EXPECT_EQ(plain->GetLength(), 2);
    EXPECT_NE(plain->constructorLink, nullptr) << "player 32 records the class even with the builtin prototype";

    // A script's own Array class with its own prototype.
    Avm1Object* replacementPrototype = Avm1Object::Create();
    Avm1Function* replacement = Native();
    replacement->SetOwnMember(u"prototype", Avm1Value::FromObject(replacementPrototype));
    global->SetMember(u"Array", Avm1Value::FromObject(replacement), context.Get());
    Avm1Array* replaced = context->CreateArray(0);
    EXPECT_EQ(replaced->GetPrototype(), replacementPrototype);
    EXPECT_EQ(replaced->constructorLink, replacement);
    EXPECT_EQ(replaced->GetMember(u"constructor", context.Get()).AsObject(), replacement);

    global->SetMemberAttributes(u"Array", 0, Avm1Object::DontDelete, context.Get());
    ASSERT_TRUE(global->DeleteMember(u"Array", context.Get()));
    EXPECT_EQ(context->CreateArray(0)->GetPrototype(), nullptr) << "no Array class: no prototype";
}

TEST(Avm1ContextFactories, OldPlayersGiveArraysAHiddenConstructorMember) {
    for (const auto& [player, expected] : std::vector<std::pair<int32_t, bool>>{{9, true}, {10, false}}) {
        GcRoot<Avm1Context> context = InstalledContext(8);
        context->playerVersion = player;
        Avm1Array* array = context->CreateArrayWithConstructor(0);
        EXPECT_EQ(array->constructorLink, nullptr) << "before player 24 the builtin prototype records no link";
        EXPECT_EQ(array->HasOwnMember(u"constructor", context.Get()) && array->Avm1Object::HasOwnMember(u"constructor", context.Get()),
                  expected)
            << player;
        if (expected) {
            EXPECT_EQ(array->GetMemberAttributes(u"constructor"), Avm1Object::DontEnum | Avm1Object::DontDelete);
        }
    }
}

TEST(Avm1ContextFactories, FunctionsAreLinkedToFunctionPrototypeWithAHiddenConstructor) {
    GcRoot<Avm1Context> context = InstalledContext(8);
    Avm1Function* function = Native();
    function->name = u"kept";
    context->LinkFunctionObject(function);
    EXPECT_EQ(function->GetPrototype(), context->GetFunctionPrototype());
    Avm1Value functionClass;
    ASSERT_TRUE(context->GetGlobalObject()->TryGetOwnMember(u"Function", functionClass));
    Avm1Value constructor;
    ASSERT_TRUE(function->TryGetOwnMember(u"constructor", constructor));
    EXPECT_EQ(constructor.AsObject(), functionClass.AsObject());
    EXPECT_EQ(function->GetMemberAttributes(u"constructor"), Avm1Object::DontEnum | Avm1Object::DontDelete);
    EXPECT_EQ(function->name, u"kept");
}

// ---- registry ----

TEST(Avm1ContextRegistry, Swf6KeysIgnoreCaseAndTakeTheNewestSpelling) {
    GcRoot<Avm1Context> context = InstalledContext(6);
    Avm1Function* first = Native();
    Avm1Function* second = Native();
    ASSERT_TRUE(context->RegisterClass(std::u16string(u"MyClip"), first));
    ASSERT_TRUE(context->RegisterClass(std::u16string(u"myclip"), second));
    ASSERT_EQ(context->registeredClassesCaseless.Count(), 1);
    EXPECT_EQ(context->registeredClassesCaseless.begin()->key, u"myclip");
    EXPECT_EQ(context->TryGetRegisteredClass(6, u"MYCLIP"), second);
    EXPECT_EQ(context->TryGetRegisteredClass(7, u"myclip"), nullptr);
    EXPECT_FALSE(context->RegisterClass(std::nullopt, first));
    EXPECT_TRUE(context->RegisterClass(std::u16string(u"MYCLIP"), nullptr));
    EXPECT_FALSE(context->HasRegisteredClasses());
}

TEST(Avm1ContextRegistry, Swf7KeysAreExactAndTheLaterRegistrationNamesAClass) {
    GcRoot<Avm1Context> context = InstalledContext(7);
    Avm1Function* shared = Native();
    context->RegisterClass(std::u16string(u"MyClip"), shared);
    context->RegisterClass(std::u16string(u"myclip"), Native());
    EXPECT_EQ(context->registeredClasses.Count(), 2);
    context->RegisterClass(std::u16string(u"Later"), shared);
    EXPECT_EQ(context->FindRegisteredClassName(7, shared), u"Later");
    EXPECT_FALSE(context->FindRegisteredClassName(7, Native()).has_value());
    EXPECT_FALSE(context->FindRegisteredClassName(6, shared).has_value());
    EXPECT_TRUE(context->IsRegisteredClassName(u"myclip"));
    EXPECT_FALSE(context->IsRegisteredClassName(u"MYCLIP"));
}

// ---- handlers and per-frame work ----

TEST(Avm1ContextHandlers, FlushHandlersRunOnRequestAndNothingRegistersAfterShutdown) {
    GcRoot<Avm1Context> context = InstalledContext(8);
    std::vector<int> ran;
    context->AddFlushHandler([&ran] { ran.push_back(1); });
    context->AddFlushHandler({});
    context->AddFlushHandler([&ran] { ran.push_back(2); });
    context->RunFlushHandlers();
    context->RunFlushHandlers();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 1, 2}));
    context->Shutdown();
    context->AddFlushHandler([&ran] { ran.push_back(3); });
    context->AddShutdownHandler([&ran] { ran.push_back(4); }, nullptr);
    EXPECT_TRUE(context->flushHandlers.empty());
    EXPECT_TRUE(context->shutdownHandlers.empty());
}

TEST(Avm1ContextHandlers, OnlyPlayingOrBufferedNetStreamsAdvance) {
    GcRoot<Avm1Context> context = InstalledContext(8);
    EXPECT_FALSE(context->AdvanceNetStreams(40));
    auto* idle = GcNew<FlvNetStream>();
    auto* playing = GcNew<FlvNetStream>();
    playing->playing = true;
    context->netStreams = {idle, playing};
    EXPECT_TRUE(context->AdvanceNetStreams(40));
    EXPECT_EQ(playing->timeMilliseconds, 40);
    EXPECT_EQ(idle->timeMilliseconds, 0);
    playing->playing = false;
    EXPECT_FALSE(context->AdvanceNetStreams(40));
}

TEST(Avm1ContextLifetime, AContextAndEverythingItMadeAreCollectedOnceDropped) {
    GcHeap& heap = GcHeap::Instance();
    Avm1Value::EmptyString();  // the process's shared empty string lives for good
    heap.Collect(false);
    const uint64_t baseline = heap.LiveObjects();
    GcWeak<Avm1Context> weak;
    {
        GcRoot<Avm1Context> context = InstalledContext(6);
        context->runningSwfVersion = 7;
        context->GetGlobalObject();  // the second set too
        context->runningSwfVersion = 0;
        context->AddShutdownHandler([] {}, Avm1Object::Create());
        context->QueueAsyncCallback([] {}, Avm1Object::Create());
        weak = GcWeak<Avm1Context>(context.Get());
        heap.Collect(false);
        EXPECT_NE(weak.Get(), nullptr) << "a pinned context and its builtins stay";
        EXPECT_GT(heap.LiveObjects(), baseline + 50);
        context->Shutdown();
    }
    heap.Collect(false);
    EXPECT_EQ(weak.Get(), nullptr);
    EXPECT_EQ(heap.LiveObjects(), baseline);
}

}  // namespace Avm1ContextTest
