// Text fields bound to variables in a played movie: the field takes the variable's value
// when a later frame sets it, a defined field creates its variable, text written by a
// script goes back to the variable; and fields made by createTextField.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "base/text/Utf.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "display/text/TextFieldObject.h"
#include "tests/player/runtime/RuntimeFixtures.h"
#include "tests/support/swfwriter/ActionAssembler.h"
#include "tests/support/swfwriter/TextWriter.h"

namespace Avm1TextBindingTest {

namespace {

constexpr uint16_t FieldId = 2;
constexpr uint16_t HudId = 10;
constexpr uint16_t HudWithFieldId = 11;

struct MovieSpec {
    std::string variable{};
    // The field sits in the clip "hud" instead of the root.
    bool insideHud = false;
    // Action text of frames 2 and 3 (empty: none).
    std::string frame2{};
    std::string frame3{};
};

std::vector<uint8_t> MovieBytes(const MovieSpec& spec) {
    TestSwf::SwfBuilder builder;
    builder.Version(8).FrameSizePixels(200, 200).FrameRate(24);
    TestSwf::TagStream& tags = builder.Tags();
    TestSwf::EditText field;
    field.id = FieldId;
    field.bounds = {0, 2000, 0, 400};
    field.variableName = spec.variable;
    field.initialText = "0";
    tags.Add(TestSwf::TextTagCode::DefineEditText, TestSwf::DefineEditTextBody(field));
    TestSwf::TagStream hud;
    hud.ShowFrame().End();
    tags.DefineSprite(HudId, hud);
    TestSwf::TagStream hudWithField;
    hudWithField.PlaceObject2(TestSwf::Place{.depth = 1, .characterId = FieldId, .name = "field"});
    hudWithField.ShowFrame().End();
    tags.DefineSprite(HudWithFieldId, hudWithField);

    tags.PlaceObject2(TestSwf::Place{.depth = 2, .characterId = spec.insideHud ? HudWithFieldId : HudId, .name = "hud"});
    if (!spec.insideHud) tags.PlaceObject2(TestSwf::Place{.depth = 1, .characterId = FieldId, .name = "field"});
    tags.ShowFrame();
    for (const std::string* text : {&spec.frame2, &spec.frame3}) {
        if (!text->empty()) tags.DoAction(TestSwf::ActionAssembler::Assemble(*text));
        tags.ShowFrame();
    }
    tags.End();
    return builder.Build();
}

class Played {
public:
    explicit Played(const MovieSpec& spec) {
        runtime->Load(MovieBytes(spec), Core::SwfQuality::High, false, false);
        context = runtime->avm1 ? runtime->avm1->GetContext() : nullptr;
    }
    void Frame() { runtime->Update(1.0f / 24); }
    DisplayObject* Hud() { return runtime->rootClip->GetChildAtDepth(2); }
    TextFieldObject* Field(bool insideHud) {
        DisplayObject* holder = insideHud ? Hud() : runtime->rootClip;
        auto* container = holder ? holder->AsContainer() : nullptr;
        return container ? dynamic_cast<TextFieldObject*>(container->GetChildAtDepth(1)) : nullptr;
    }
    std::string Member(DisplayObject* holder, const std::u16string& name) {
        Avm1Object* object = context->WrapDisplayObject(holder);
        return object ? Utf16ToUtf8(Avm1Value::ToString(object->GetMember(name, context), context)) : "no object";
    }

    GcRoot<Core::SwfRuntime> runtime = RuntimeTest::NewRuntime();
    Avm1Context* context = nullptr;
};

const char* const SetRootScore = "Push \"score\", 5\nSetVariable\n";
const char* const SetHudLives = "Push \"hud\"\nGetVariable\nPush \"lives\", 7\nSetMember\n";

}  // namespace

TEST(Avm1TextBinding, FieldFollowsAVariableSetByALaterFrame) {
    struct Row {
        MovieSpec spec;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {{"score", false, SetRootScore}, "5"},
        {{"hud.lives", false, SetHudLives}, "7"},
        {{"/hud:lives", false, SetHudLives}, "7"},
        {{"_root.hud.lives", false, SetHudLives}, "7"},
        {{"this.hud.lives", false, SetHudLives}, "7"},
        {{"../:score", true, SetRootScore}, "5"},
        {{"_parent.score", true, SetRootScore}, "5"},
        {{"/:score", true, SetRootScore}, "5"},
        {{"..:score", true, SetRootScore}, "5"},
        {{"_root:score", true, SetRootScore}, "5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.spec.variable);
        Played movie(row.spec);
        ASSERT_NE(movie.context, nullptr);
        movie.Frame();
        TextFieldObject* field = movie.Field(row.spec.insideHud);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(Utf16ToUtf8(field->GetText()), "0");
        movie.Frame();
        EXPECT_EQ(Utf16ToUtf8(field->GetText()), row.expected);
    }
}

TEST(Avm1TextBinding, DefinedTextCreatesTheVariableAndScriptTextGoesBack) {
    Played movie({"score", false, "", "Push \"field\"\nGetVariable\nPush \"text\", \"typed\"\nSetMember\n"});
    movie.Frame();
    EXPECT_EQ(movie.Member(movie.runtime->rootClip, u"score"), "0");
    movie.Frame();
    movie.Frame();
    EXPECT_EQ(movie.Member(movie.runtime->rootClip, u"score"), "typed");
}

TEST(Avm1TextBinding, AMissingPathWaitsUntilItsObjectExists) {
    Played movie({"nosuch.x", false, "Push \"nosuch\", \"x\", 9, 1\nInitObject\nSetVariable\n"});
    movie.Frame();
    TextFieldObject* field = movie.Field(false);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(movie.runtime->unboundTextVariables.Contains(field));
    movie.Frame();
    movie.Frame();
    // A plain object holds no display object on the stage: the binding is not kept and
    // the field keeps waiting.
    EXPECT_FALSE(movie.runtime->textFieldVariableBindings.ContainsKey(field));
    EXPECT_TRUE(movie.runtime->unboundTextVariables.Contains(field));
}

TEST(Avm1TextBinding, ScriptMadeFieldBindsWhenItsVariableIsSet) {
    const std::string make =
        "Push 20, 100, 0, 0, 5, \"t\", 6, \"_root\"\nGetVariable\nPush \"createTextField\"\nCallMethod\nPop\n"
        "Push \"t\"\nGetVariable\nPush \"variable\", \"lives\"\nSetMember\n";
    Played movie({"score", false, make, "Push \"lives\", 3\nSetVariable\n"});
    movie.Frame();
    movie.Frame();
    auto* made = dynamic_cast<TextFieldObject*>(movie.runtime->rootClip->GetChildAtDepth(5 + 16384));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(movie.runtime->textFieldVariableBindings.ContainsKey(made));
    EXPECT_EQ(Utf16ToUtf8(made->GetText()), "");
    movie.Frame();
    EXPECT_EQ(Utf16ToUtf8(made->GetText()), "3");
}

TEST(Avm1TextBinding, ChangingTheVariableResetsTheDefinedText) {
    Played movie({"score", false, "Push \"score\", 5\nSetVariable\n",
                  "Push \"field\"\nGetVariable\nPush \"variable\", \"missing\"\nSetMember\n"});
    movie.Frame();
    movie.Frame();
    TextFieldObject* field = movie.Field(false);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(Utf16ToUtf8(field->GetText()), "5");
    movie.Frame();
    EXPECT_EQ(Utf16ToUtf8(field->GetText()), "0");
    // The old variable no longer reaches the field.
    movie.context->WrapDisplayObject(movie.runtime->rootClip)->SetMember(u"score", Avm1Value::FromNumber(8), movie.context);
    EXPECT_EQ(Utf16ToUtf8(field->GetText()), "0");
}

TEST(Avm1TextBinding, SelectionView) {
    Played movie({"score", false, "Push \"score\", \"hello\"\nSetVariable\n"});
    movie.Frame();
    movie.Frame();
    TextFieldObject* field = movie.Field(false);
    ASSERT_NE(field, nullptr);
    Core::SwfRuntime& runtime = *movie.runtime.Get();
    ASSERT_EQ(runtime.stage->textSelectionProvider != nullptr, true);
    movie.context->SetSelection(field, 1, 3);
    // Unfocused, a selection shows only when the field keeps it visible, and then grey.
    EXPECT_EQ(runtime.GetTextFieldSelectionView(field), nullptr);
    field->alwaysShowSelection = 1;
    std::shared_ptr<const TextSelectionOverlay> view = runtime.GetTextFieldSelectionView(field);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->selectionColor, 0xFF555555u);
    ASSERT_EQ(view->selectionRects.size(), 1u);
    EXPECT_GT(view->selectionRects[0][2], 0);
    EXPECT_EQ(view->selectedFirst, 1);
    EXPECT_EQ(view->selectedEnd, 3);
    runtime.stage->SetFocus(field, true);
    movie.context->SetSelection(field, 1, 3);
    view = runtime.GetTextFieldSelectionView(field);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->selectionColor, 0xFF000000u);
    EXPECT_FALSE(view->caretVisible);
    // A focused input field with an empty selection blinks its caret, visible first.
    field->input = 1;
    movie.context->SetSelection(field, 2, 2);
    view = runtime.GetTextFieldSelectionView(field);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->caretVisible);
    EXPECT_TRUE(view->selectionRects.empty());
    runtime.caretClock += 0.6;
    EXPECT_EQ(runtime.GetTextFieldSelectionView(field), nullptr);
    runtime.caretClock += 0.5;
    EXPECT_NE(runtime.GetTextFieldSelectionView(field), nullptr);
    // Neither selectable nor editable: nothing.
    field->input = 0;
    field->selectable = 0;
    EXPECT_EQ(runtime.GetTextFieldSelectionView(field), nullptr);
}

TEST(Avm1TextBinding, VariableNamesSplit) {
    struct Row {
        std::u16string name, path, member;
    };
    for (const Row& row : std::vector<Row>{{u"score", u"", u"score"},
                                           {u"_root.player:name", u"_root.player", u"name"},
                                           {u"a:b.c", u"a:b", u"c"},
                                           {u"/game.level", u"/game", u"level"}}) {
        std::u16string path, member;
        EXPECT_TRUE(Core::SwfRuntime::SplitVariableName(row.name, path, member));
        EXPECT_EQ(path, row.path);
        EXPECT_EQ(member, row.member);
    }
    struct PathRow {
        std::u16string path;
        std::vector<std::u16string> elements;
    };
    for (const PathRow& row : std::vector<PathRow>{{u"../hud", {u"..", u"hud"}},
                                                   {u"/a//b:c", {u"a", u"b", u"c"}},
                                                   {u"a..b", {u"a", u"b"}},
                                                   {u"a/../b", {u"a", u"..", u"b"}},
                                                   {u"_parent.hud", {u"_parent", u"hud"}}})
        EXPECT_EQ(Core::SwfRuntime::SplitVariablePath(row.path), row.elements) << Utf16ToUtf8(row.path);
}

TEST(Avm1TextBinding, CreatedFieldSizes) {
    GcRoot<Core::SwfRuntime> runtime = RuntimeTest::NewRuntime();
    GcRoot<MovieClip> parent(GcNew<MovieClip>(nullptr, nullptr));
    struct Row {
        float width;
        int32_t twips;
        uint8_t mirrored;
    };
    for (const Row& row : std::vector<Row>{{100, 2000, 0}, {-100, 2000, 1}, {std::nanf(""), 2147483647, 0},
                                           {1e12f, 2147483647, 0}}) {
        TextFieldObject* field = runtime->CreateTextField(parent.Get(), u"t", 16384, 3, 4, row.width, 10);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->rect.xMax, row.twips) << row.width;
        EXPECT_EQ(field->mirrorX, row.mirrored) << row.width;
        EXPECT_EQ(field->rect.yMax, 200);
        EXPECT_EQ(parent->GetChildAtDepth(16384), field);
    }
    EXPECT_EQ(runtime->CreateTextField(nullptr, u"t", 16384, 0, 0, 1, 1), nullptr);
}

}  // namespace Avm1TextBindingTest
