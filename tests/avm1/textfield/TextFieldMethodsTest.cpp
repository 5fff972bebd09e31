// TextField methods, the TextField class and MovieClip.prototype.createTextField.

#include "avm1/builtins/Avm1TextBuiltins.h"
#include "base/text/StringUtil.h"
#include "tests/avm1/textfield/TextFieldScript.h"

namespace Avm1TextFieldTest {

namespace {

std::string WithText(const std::string& text) { return Assign("tf", "text", Quote(text)); }

// The bold flag of each character of tf's text, as "1" and "0".
std::string TraceBoldMask(int length) {
    std::string script;
    for (int i = 0; i < length; ++i)
        script += Invoke("tf", "getTextFormat", {std::to_string(i)}) + "Push \"bold\"\nGetMember\nTrace\n";
    return script;
}

Lines BoolLines(const std::string& mask) {
    Lines lines;
    for (char c : mask) lines.push_back(c == '1' ? "true" : "false");
    return lines;
}

std::string BoldFormat() { return NewObject("fmt", "TextFormat", {}) + Assign("fmt", "bold", "true"); }

}  // namespace

TEST(Avm1TextFieldMethods, CreateTextFieldArgumentsAndVersions) {
    struct Row {
        int32_t version;
        std::string call;
        Lines expected;
        int made;
    };
    const std::vector<Row> rows = {
        {8, TraceCall("_root", "createTextField", {Quote("tf"), "5", "1", "2", "3", "4"}) + PushPath("tf.getDepth") + "TypeOf\nTrace\n",
         {"_level0.tf", "function"}, 1},
        {8, TraceCall("_root", "createTextField", {Quote("tf"), "5", "1", "2", "3"}), {"undefined"}, 0},
        {8, TraceCall("_root", "createTextField", {Quote("tf"), "-16385", "1", "2", "3", "4"}), {"undefined"}, 0},
        {8, TraceCall("_root", "createTextField", {Quote("tf"), "-16384", "1", "2", "3", "4"}) +
                TraceCall("tf", "getDepth", {}),
         {"_level0.tf", "-16384"}, 1},
        // Before SWF 8 the field is made but not returned.
        {7, TraceCall("_root", "createTextField", {Quote("tf"), "5", "1", "2", "3", "4"}) +
                TraceCall("tf", "getDepth", {}),
         {"undefined", "5"}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        FieldMachine machine(row.version);
        EXPECT_EQ(machine.Run(row.call), row.expected);
        EXPECT_EQ(machine.made, row.made);
    }
}

TEST(Avm1TextFieldMethods, CreateTextFieldWithoutTheRuntimeHook) {
    Avm1ActionsTest::ActionMachine machine(8);
    EXPECT_EQ(machine.Run(TraceCall("_root", "createTextField", {Quote("tf"), "5", "1", "2", "3", "4"})),
              Lines{"undefined"});
}

TEST(Avm1TextFieldMethods, RemoveTextFieldDepthRange) {
    struct Row {
        int32_t version;
        int depth;
        bool removed;
    };
    for (const Row& row : std::vector<Row>{{6, 1048575, true}, {6, 1048576, false}, {7, 1048576, true}, {8, -1, false}}) {
        SCOPED_TRACE(std::to_string(row.version) + " " + std::to_string(row.depth));
        FieldMachine machine(row.version);
        machine.Run(MakeField("tf", row.depth) + Call("tf", "removeTextField", {}));
        EXPECT_EQ(machine.Field(u"tf") == nullptr, row.removed);
    }
}

TEST(Avm1TextFieldMethods, ReplaceTextRanges) {
    RunFieldCases({
        {8, WithText("abcdef") + Call("tf", "replaceText", {"1", "3", Quote("X")}) + TraceOf("tf.text"), {"aXdef"}},
        {8, WithText("abcdef") + Call("tf", "replaceText", {"-1", "2", Quote("X")}) + TraceOf("tf.text"), {"abcdef"}},
        {8, WithText("abcdef") + Call("tf", "replaceText", {"2.9", "4.2", Quote("X")}) + TraceOf("tf.text"),
         {"abXef"}},
        {8, WithText("abcdef") + Call("tf", "replaceText", {"NaN", "1", Quote("X")}) + TraceOf("tf.text"),
         {"Xbcdef"}},
        {8, WithText("abcdef") + Call("tf", "replaceText", {"1", "2"}) + TraceOf("tf.text"), {"abcdef"}},
        // Hidden before SWF 7.
        {6, WithText("abcdef") + Call("tf", "replaceText", {"1", "3", Quote("X")}) + TraceOf("tf.text"),
         {"abcdef"}},
    });
}

TEST(Avm1TextFieldMethods, ReplaceSelection) {
    RunFieldCases({
        // A new field has no stored selection: the text goes in at the caret, 0.
        {8, WithText("abc") + Call("tf", "replaceSel", {Quote("X")}) + TraceOf("tf.text"), {"Xabc"}},
        {8, WithText("abc") + Call("tf", "replaceSel", {Quote("")}) + TraceOf("tf.text"), {"abc"}},
        {8, Call("tf", "replaceSel", {}) + TraceOf("tf.text"), {""}},
    });
    // The focused field's selection is replaced; the caret ends after the new text.
    for (const auto& [version, expected] :
         std::vector<std::pair<int32_t, Lines>>{{8, {"ae", "1", "1", "1"}}, {7, {"abcde", "1", "4", "1"}}}) {
        SCOPED_TRACE(version);
        FieldMachine machine(version);
        const std::string script = MakeField("tf") + WithText("abcde") + Call("Selection", "setFocus", {Quote("tf")}) +
                                   Call("Selection", "setSelection", {"4", "1"}) +
                                   Call("tf", "replaceSel", {Quote("")}) + TraceOf("tf.text") +
                                   TraceCall("Selection", "getBeginIndex", {}) +
                                   TraceCall("Selection", "getEndIndex", {}) +
                                   TraceCall("Selection", "getCaretIndex", {});
        EXPECT_EQ(machine.Run(script), expected);
    }
}

TEST(Avm1TextFieldMethods, SetTextFormatRanges) {
    struct Row {
        std::vector<std::string> range;
        std::string mask;
    };
    const std::vector<Row> rows = {
        {{}, "11111"},
        {{"2"}, "00100"},
        {{"1", "3"}, "01100"},
        {{"-5", "2"}, "11000"},
        {{"3", "1"}, "00000"},  // reversed: nothing
        {{"3", "100"}, "00011"},
        {{"NaN", "2"}, "11000"},
        {{"7"}, "00000"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> arguments = {"fmt"};
        std::string call = PushPath("fmt");
        for (auto at = row.range.rbegin(); at != row.range.rend(); ++at) call += "Push " + *at + "\n";
        call += "Push " + std::to_string(row.range.size() + 1) + "\n" + PushPath("tf") +
                "Push \"setTextFormat\"\nCallMethod\nPop\n";
        SCOPED_TRACE(call);
        FieldMachine machine(8);
        EXPECT_EQ(machine.Run(MakeField("tf") + WithText("abcde") + BoldFormat() + call + TraceBoldMask(5)),
                  BoolLines(row.mask));
    }
}

TEST(Avm1TextFieldMethods, SetTextFormatWithoutAFormatDoesNothing) {
    RunFieldCases({
        {8, WithText("ab") + "Push \"o\"\nPush 0\nInitObject\nSetVariable\n" + Call("tf", "setTextFormat", {"o"}) +
                TraceBoldMask(2),
         BoolLines("00")},
        {8, WithText("ab") + Call("tf", "setTextFormat", {"5"}) + Call("tf", "setTextFormat", {}) + TraceBoldMask(2),
         BoolLines("00")},
    });
}

TEST(Avm1TextFieldMethods, GetTextFormatRanges) {
    const std::string setup = WithText("abcde") + BoldFormat() +
                              PushPath("fmt") + "Push 3, 1, 3\n" + PushPath("tf") + "Push \"setTextFormat\"\nCallMethod\nPop\n";
    const auto bold = [&](const std::vector<std::string>& range) {
        return Invoke("tf", "getTextFormat", range) + "Push \"bold\"\nGetMember\nTrace\n";
    };
    RunFieldCases({
        {8, setup + bold({}) + bold({"1"}) + bold({"1", "3"}) + bold({"-5", "1"}) + bold({"0", "2"}),
         {"null", "true", "true", "false", "null"}},
        // A range outside the text agrees on nothing.
        {8, setup + bold({"9"}) + Invoke("tf", "getTextFormat", {"9"}) + "Push \"display\"\nGetMember\nTrace\n",
         {"null", "block"}},
    });
}

TEST(Avm1TextFieldMethods, NewTextFormat) {
    RunFieldCases({
        // On an empty field the new format shows at once.
        {8, BoldFormat() + Call("tf", "setNewTextFormat", {"fmt"}) + Invoke("tf", "getNewTextFormat", {}) +
                "Push \"bold\"\nGetMember\nTrace\n",
         {"true"}},
        // On a field with text only later text takes it.
        {8, WithText("ab") + BoldFormat() + Call("tf", "setNewTextFormat", {"fmt"}) + TraceBoldMask(2) +
                Call("tf", "replaceText", {"2", "2", Quote("cd")}) + TraceBoldMask(4),
         BoolLines("00" "0011")},
        {8, WithText("ab") + BoldFormat() + Call("tf", "setNewTextFormat", {"fmt"}) + WithText("xy") + TraceBoldMask(2),
         BoolLines("11")},
    });
}

TEST(Avm1TextFieldMethods, ListenersAndOnChanged) {
    FieldMachine machine(8);
    machine.Run(MakeField("tf") +
                "Push \"l\"\nPush 0\nInitObject\nSetVariable\n"
                "DefineFunction \"\" (\"who\") endA\nPush \"listener\"\nTrace\nendA:\nStoreRegister 1\nPop\n" +
                Assign("l", "onChanged", "r1") +
                "DefineFunction \"\" (\"who\") endB\nPush \"own\"\nTrace\nendB:\nStoreRegister 1\nPop\n" +
                Assign("tf", "onChanged", "r1") + Call("tf", "addListener", {"l"}) +
                TraceOf("tf._listeners.length"));
    TextFieldObject* field = machine.Field(u"tf");
    ASSERT_NE(field, nullptr);
    machine.machine.traces.clear();
    // The field's own handler is the runtime's to call; the broadcast skips the field.
    machine.machine.context->NotifyTextChanged(field);
    EXPECT_EQ(machine.machine.traces, Lines{"listener"});
}

TEST(Avm1TextFieldMethods, FontListHasEachNameOnce) {
    const std::vector<std::u16string>& names = Avm1Builtins::GetFontNames();
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_FALSE(names[i].empty());
        for (size_t j = i + 1; j < names.size(); ++j) EXPECT_FALSE(StringUtil::EqualsIgnoreCase(names[i], names[j]));
    }
    FieldMachine machine(8);
    EXPECT_EQ(machine.Run("Push 0, \"TextField\"\nGetVariable\nPush \"getFontList\"\nCallMethod\nPush \"length\"\n"
                          "GetMember\nTrace\n"),
              Lines{std::to_string(names.size())});
}

TEST(Avm1TextFieldMethods, ClampTextIndex) {
    EXPECT_EQ(Avm1Builtins::ClampTextIndex(std::nan("")), 0);
    EXPECT_EQ(Avm1Builtins::ClampTextIndex(-3), 0);
    EXPECT_EQ(Avm1Builtins::ClampTextIndex(2.9), 2);
    EXPECT_EQ(Avm1Builtins::ClampTextIndex(1e12), 2147483647);
}

TEST(Avm1TextFieldMethods, AKeptReferenceToARemovedFieldFollowsTheFieldNowOfItsName) {
    const std::string keep = MakeField("tf") + "Push \"kept\"\n" + PushPath("tf") + "SetVariable\n" +
                             Assign("kept", "text", Quote("first")) + Call("tf", "removeTextField", {});
    RunFieldCases({
        // A new field of the same name answers for the old reference, reads and writes alike.
        {8,
         Call("tf", "removeTextField", {}) + keep + MakeField("tf", 2) + Assign("kept", "text", Quote("second")) +
             TraceOf("tf.text") + TraceOf("kept.text") + TraceOf("kept._name"),
         {"second", "second", "tf"}},
        // With none, the reference reads undefined and keeps nothing written to it.
        {8,
         Call("tf", "removeTextField", {}) + keep + Assign("kept", "extra", "5") + TraceOf("kept.text") +
             TraceOf("kept.extra"),
         {"undefined", "undefined"}},
        // Names match without case before SWF 7.
        {6,
         Call("tf", "removeTextField", {}) + keep + MakeField("TF", 2) + Assign("TF", "text", Quote("upper")) +
             TraceOf("kept.text"),
         {"upper"}},
    });
}

}  // namespace Avm1TextFieldTest
