// Script objects of display objects, levels and roots, drawing surfaces, text selections
// and the input method's composition text.

#include <gtest/gtest.h>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/display/Avm1GraphicsSurface.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1Function.h"
#include "base/gc/GcRoot.h"
#include "display/button/ButtonObject.h"
#include "display/button/ButtonStateContainer.h"
#include "display/movieclip/MovieClip.h"
#include "display/shape/ShapeObject.h"
#include "display/stage/Stage.h"
#include "display/text/TextFieldObject.h"
#include "display/video/VideoObject.h"
#include "input/SwfInputMethod.h"

namespace Avm1ScriptObjectTest {

using Arguments = std::vector<Avm1Value>;

// A stage with a root clip and an installed context of the movie's version.
class ScriptObjects : public ::testing::Test {
protected:
    void Make(int32_t swfVersion) {
        stage = GcRoot<Stage>(GcNew<Stage>());
        root = GcNew<MovieClip>(nullptr, nullptr);
        stage->PlaceChildAtDepth(root, 0);
        context = GcRoot<Avm1Context>(GcNew<Avm1Context>(swfVersion, root, nullptr));
        context->stage = stage.Get();
        Avm1Builtins::InstallAll(context.Get());
    }
    void SetUp() override { Make(8); }

    MovieClip* Clip(DisplayObjectContainer* parent, int32_t depth, const char16_t* name = nullptr) {
        auto* clip = GcNew<MovieClip>(nullptr, nullptr);
        if (name) clip->SetName(name);
        parent->PlaceChildAtDepth(clip, depth);
        return clip;
    }

    GcRoot<Stage> stage;
    MovieClip* root = nullptr;
    GcRoot<Avm1Context> context;
};


TEST_F(ScriptObjects, EachKindOfDisplayObjectGetsItsClassAndPrototype) {
    MovieClip* clip = Clip(root, 1, u"clip");
    auto* button = GcNew<ButtonObject>();
    root->PlaceChildAtDepth(button, 2);
    auto* field = GcNew<TextFieldObject>();
    root->PlaceChildAtDepth(field, 3);
    auto* video = GcNew<VideoObject>();
    root->PlaceChildAtDepth(video, 4);

    Avm1Object* clipObject = context->WrapDisplayObject(clip);
    EXPECT_NE(dynamic_cast<Avm1MovieClipObject*>(clipObject), nullptr);
    EXPECT_EQ(clipObject->GetPrototype(), context->GetMovieClipPrototype());
    EXPECT_EQ(clip->avm1Object, clipObject) << "a clip points at its script object";
    EXPECT_NE(dynamic_cast<Avm1ButtonObject*>(context->WrapDisplayObject(button)), nullptr);
    EXPECT_EQ(context->WrapDisplayObject(button)->GetPrototype(), context->GetButtonPrototype());
    EXPECT_EQ(context->WrapDisplayObject(field)->GetPrototype(), context->GetTextFieldPrototype());
    EXPECT_EQ(context->WrapDisplayObject(video)->GetPrototype(), context->GetActiveBuiltinSet()->videoPrototype);
    EXPECT_EQ(Avm1Context::GetWrapperClassName(field), u"TextField");
    EXPECT_EQ(Avm1Context::GetWrapperClassName(nullptr), u"MovieClip");
    EXPECT_EQ(context->WrapDisplayObject(nullptr), nullptr);
}

TEST_F(ScriptObjects, ATextFieldIsWrappedOnceWithOneListenerArray) {
    auto* field = GcNew<TextFieldObject>();
    root->PlaceChildAtDepth(field, 1);
    Avm1Object* first = context->WrapDisplayObject(field);
    Avm1Value listeners;
    ASSERT_TRUE(first->TryGetOwnMember(u"_listeners", listeners));
    EXPECT_EQ(context->WrapDisplayObject(field), first);
    Avm1Value again;
    first->TryGetOwnMember(u"_listeners", again);
    EXPECT_EQ(again.AsObject(), listeners.AsObject());
    EXPECT_TRUE(first->GetEnumerableNames(context.Get()).empty()) << "the listener array is hidden";
}

TEST_F(ScriptObjects, AnEditedFieldTellsItsListenersButNotItself) {
    auto* field = GcNew<TextFieldObject>();
    root->PlaceChildAtDepth(field, 1);
    Avm1Object* fieldObject = context->WrapDisplayObject(field);
    std::vector<std::pair<Avm1Object*, Avm1Object*>> calls;  // (receiver, argument)
    auto* onChanged = GcNew<Avm1Function>([&calls](Avm1Context*, const Avm1Value& self, const Arguments& arguments) {
        calls.emplace_back(self.AsObject(), arguments.at(0).AsObject());
        return Avm1Value::Undefined();
    });
    Avm1Object* listener = Avm1Object::Create();
    listener->SetOwnMember(u"onChanged", Avm1Value::FromObject(onChanged));
    fieldObject->SetOwnMember(u"onChanged", Avm1Value::FromObject(onChanged));
    auto* listeners = dynamic_cast<Avm1Array*>(fieldObject->GetMember(u"_listeners", context.Get()).AsObject());
    ASSERT_NE(listeners, nullptr);
    listeners->Push(Avm1Value::FromObject(fieldObject));
    listeners->Push(Avm1Value::FromObject(listener));
    context->NotifyTextChanged(field);
    EXPECT_EQ(calls, (std::vector<std::pair<Avm1Object*, Avm1Object*>>{{listener, fieldObject}}));
}

TEST_F(ScriptObjects, AScriptsOwnClassReplacesTheBuiltinPrototype) {
    Avm1Object* ownPrototype = Avm1Object::Create();
    auto* ownClass = GcNew<Avm1Function>([](Avm1Context*, const Avm1Value&, const Arguments&) { return Avm1Value::Undefined(); });
    ownClass->SetOwnMember(u"prototype", Avm1Value::FromObject(ownPrototype));
    context->GetGlobalObject()->SetMember(u"MovieClip", Avm1Value::FromObject(ownClass), context.Get());
    EXPECT_EQ(context->WrapDisplayObject(Clip(root, 1))->GetPrototype(), ownPrototype);
}

TEST_F(ScriptObjects, AClipThatLeftTheListKeepsItsObjectUntilTheNextPrune) {
    MovieClip* clip = Clip(root, 1, u"gone");
    auto* first = dynamic_cast<Avm1MovieClipObject*>(context->WrapDisplayObject(clip));
    ASSERT_NE(first, nullptr);
    root->RemoveChild(clip);
    EXPECT_EQ(context->WrapDisplayObject(clip), first);
    context->PruneWrappers();
    EXPECT_EQ(first->enteredInWrappers, 0);
    Avm1Object* second = context->WrapDisplayObject(clip);
    EXPECT_NE(second, first);
    context->PruneWrappers();
    Avm1Object* rootObject = context->WrapDisplayObject(root);
    root->GetParent()->RemoveChild(root);
    context->PruneWrappers();
    EXPECT_EQ(context->WrapDisplayObject(root), rootObject) << "the root's entry is never dropped";
}

TEST_F(ScriptObjects, ButtonsAreAddressableFromSwf6On) {
    for (const auto& [version, buttonAddressable] : std::vector<std::pair<int32_t, bool>>{{5, false}, {6, true}}) {
        Make(version);
        MovieClip* parent = Clip(root, 1, u"parent");
        auto* button = GcNew<ButtonObject>();
        parent->PlaceChildAtDepth(button, 1);
        auto* state = GcNew<ButtonStateContainer>();
        button->SetStateContainer(ButtonObject::StateUp, state);
        ASSERT_EQ(state->GetParent(), button);
        auto* shape = GcNew<ShapeObject>();
        state->PlaceChildAtDepth(shape, 1);
        Avm1Object* found = context->WrapScriptableAncestor(shape);
        EXPECT_EQ(Avm1DisplayObjectWrapper::DisplayObjectOf(found),
                  buttonAddressable ? static_cast<DisplayObject*>(button) : static_cast<DisplayObject*>(parent))
            << version;
    }
}

TEST_F(ScriptObjects, LevelsAreLoadedRootsOnTheStageOrTableEntries) {
    MovieClip* level3 = Clip(stage.Get(), 3);
    level3->movieRoot = 1;
    Clip(stage.Get(), 4);  // not a loaded movie's root
    EXPECT_EQ(context->GetLevel(0), root);
    EXPECT_EQ(context->GetLevel(3), level3);
    EXPECT_EQ(context->GetLevel(4), nullptr);
    root->avm1RootInAvm2Loader = 1;
    EXPECT_EQ(context->GetLevel(0), nullptr) << "a movie inside an AVM2 Loader has no levels";
    root->avm1RootInAvm2Loader = 0;

    // Off the stage the table answers.
    stage->RemoveChild(root);
    auto* level2 = GcNew<MovieClip>(nullptr, nullptr);
    EXPECT_EQ(context->SetLevel(2, level2), nullptr);
    EXPECT_EQ(context->GetLevel(2), level2);
    EXPECT_EQ(context->SetLevel(0, level2), root) << "level 0 stays the root";
    stage->PlaceChildAtDepth(level2, 9);
    EXPECT_TRUE(context->RemoveLevel(2));
    EXPECT_EQ(level2->GetParent(), nullptr);
    EXPECT_FALSE(context->RemoveLevel(2));
    EXPECT_FALSE(context->RemoveLevel(0));
}

TEST_F(ScriptObjects, TheRootIsTheTopmostClipUnlessALockedRootComesFirst) {
    MovieClip* outer = Clip(root, 1);
    MovieClip* inner = Clip(outer, 1);
    EXPECT_EQ(context->FindRoot(inner), root);
    outer->lockRoot = 1;
    EXPECT_EQ(context->FindRoot(inner), outer);
    EXPECT_EQ(context->FindRoot(nullptr), root);
    outer->movieRoot = 1;
    EXPECT_EQ(context->FindLevelRoot(inner), outer);
    auto* detached = GcNew<MovieClip>(nullptr, nullptr);
    EXPECT_EQ(context->FindRoot(detached), detached) << "the topmost clip met";
}

TEST_F(ScriptObjects, TheDrawingSurfaceLivesInAShapeAtTheDrawingDepth) {
    MovieClip* clip = Clip(root, 1);
    auto* stranger = GcNew<MovieClip>(nullptr, nullptr);
    clip->PlaceChildAtDepth(stranger, -16384);
    Avm1GraphicsSurface* surface = context->GetGraphicsSurface(clip);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(clip->GetChildAtDepth(-16384), surface->shapeObject) << "what else was there is replaced by a shape";
    EXPECT_EQ(context->GetGraphicsSurface(clip), surface);
    EXPECT_FALSE(surface->legacyBounds) << "a SWF 8 clip";

    MovieClip* duplicate = Clip(root, 2);
    context->CopyGraphicsSurface(clip, duplicate);
    Avm1GraphicsSurface* copy = context->GetGraphicsSurface(duplicate);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, surface);
    EXPECT_EQ(copy->shapeObject, duplicate->GetChildAtDepth(-16384));
    context->ForgetGraphicsSurface(clip);
    EXPECT_NE(context->GetGraphicsSurface(clip), surface);

    Make(7);
    EXPECT_TRUE(context->GetGraphicsSurface(Clip(root, 1))->legacyBounds) << "a SWF 7 clip draws the older way";
}

TEST_F(ScriptObjects, SelectionsAreClampedAndFollowTheCaret) {
    auto* field = GcNew<TextFieldObject>();
    field->SetText(u"0123456789");
    context->SetSelection(field, -5, 1000);
    int32_t begin = 0, end = 0, caret = 0;
    ASSERT_TRUE(context->GetSelection(field, begin, end, caret));
    EXPECT_EQ(std::make_tuple(begin, end, caret), std::make_tuple(0, 10, 10));
    EXPECT_EQ(field->caretIndex, 10);

    field->caretIndex = 4;  // the user moved the caret
    context->ResetSelection(field);
    EXPECT_FALSE(context->HasExplicitSelection(field));
    field->caretIndex = 6;
    ASSERT_TRUE(context->GetSelection(field, begin, end, caret));
    EXPECT_EQ(std::make_tuple(begin, end, caret), std::make_tuple(6, 6, 6));
    EXPECT_TRUE(context->HasExplicitSelection(field));
    EXPECT_FALSE(context->GetSelection(nullptr, begin, end, caret));
    EXPECT_EQ(begin, -1);
}

TEST_F(ScriptObjects, CompositionTextReachesTheImeObjectAtTheNextDrain) {
    auto method = std::make_shared<SwfInputMethod>();
    context->SetInputMethod(method.get());
    std::vector<std::u16string> heard;
    Avm1Object* ime = Avm1Object::Create();
    ime->SetOwnMember(u"broadcastMessage",
                      Avm1Value::FromObject(GcNew<Avm1Function>([&heard, ime](Avm1Context*, const Avm1Value& self, const Arguments& arguments) {
                          EXPECT_EQ(self.AsObject(), ime);
                          heard.push_back(arguments.at(0).AsString() + u":" + arguments.at(1).AsString());
                          return Avm1Value::Undefined();
                      })));
    context->imeObject = ime;
    method->textEvent.Invoke(u"ka");
    EXPECT_TRUE(heard.empty()) << "no script runs inside the input method's event";
    context->DrainAsyncCallbacks();
    EXPECT_EQ(heard, std::vector<std::u16string>{u"onIMEComposition:ka"});
    context->SetInputMethod(nullptr);
    method->textEvent.Invoke(u"ki");
    context->DrainAsyncCallbacks();
    EXPECT_EQ(heard.size(), 1u) << "detached";
}

TEST_F(ScriptObjects, StageHandlersOfTheActiveSetAreSubscribedAndReplaced) {
    int resized = 0;
    context->SetStageResizedHandler([&resized] { ++resized; });
    stage->resizeListeners.Invoke();
    context->SetStageResizedHandler([&resized] { resized += 10; });
    stage->resizeListeners.Invoke();
    EXPECT_EQ(resized, 11) << "the first handler left";
    context->Shutdown();
    stage->resizeListeners.Invoke();
    EXPECT_EQ(resized, 11) << "shutdown removes it";
}

TEST_F(ScriptObjects, OnlyAScriptClassOfTheObjectsKindRunsAsItsConstructor) {
    std::vector<DisplayObject*> constructed;
    auto* interpreter = GcNew<Avm1Interpreter>(context.Get());
    interpreter->scriptCallHook = [&constructed](Avm1Function*, const Avm1Value& self, const Arguments&) {
        constructed.push_back(Avm1DisplayObjectWrapper::DisplayObjectOf(self.AsObject()));
        return Avm1Value::Undefined();
    };
    auto* field = GcNew<TextFieldObject>();
    root->PlaceChildAtDepth(field, 1);
    context->RunClassConstructor(field);
    EXPECT_TRUE(constructed.empty()) << "the builtin TextField class is native";

    auto* scriptClass = GcNew<Avm1Function>(std::make_shared<const std::vector<uint8_t>>(1, uint8_t(0)), 0, 1);
    context->GetGlobalObject()->SetMember(u"TextField", Avm1Value::FromObject(scriptClass), context.Get());
    context->GetGlobalObject()->SetMember(u"MovieClip", Avm1Value::FromObject(scriptClass), context.Get());
    context->RunClassConstructor(field);
    context->RunClassConstructor(Clip(root, 2));
    EXPECT_EQ(constructed, std::vector<DisplayObject*>{field}) << "never for movie clips";
}

}  // namespace Avm1ScriptObjectTest
