// TextField properties read and written by byte code on a field made by createTextField.

#include "tests/avm1/textfield/TextFieldScript.h"

namespace Avm1TextFieldTest {

namespace {

std::string SetAndTrace(const std::string& member, const std::string& value) {
    return Assign("tf", member, value) + TraceOf("tf." + member);
}

}  // namespace

TEST(Avm1TextFieldProperties, ConversionsOfWrittenValues) {
    RunFieldCases({
        {8, SetAndTrace("text", "5"), {"5"}},
        {8, SetAndTrace("maxChars", "0"), {"null"}},
        {8, SetAndTrace("maxChars", "-3"), {"-3"}},
        {8, SetAndTrace("restrict", Quote("")), {"null"}},
        {8, SetAndTrace("restrict", Quote("a-z")), {"a-z"}},
        {8, SetAndTrace("type", Quote("INPUT")), {"input"}},
        {8, SetAndTrace("type", Quote("input")) + SetAndTrace("type", Quote("static")), {"input", "input"}},
        {8, SetAndTrace("autoSize", "true"), {"left"}},
        {8, SetAndTrace("autoSize", Quote("Center")), {"center"}},
        {8, SetAndTrace("autoSize", "1"), {"none"}},
        {8, SetAndTrace("gridFitType", Quote("none")) + SetAndTrace("gridFitType", Quote("Pixel")) +
                SetAndTrace("gridFitType", Quote("pixel")),
         {"none", "none", "pixel"}},
        {8, SetAndTrace("antiAliasType", Quote("advanced")) + SetAndTrace("antiAliasType", Quote("Normal")),
         {"advanced", "advanced"}},
        {8, SetAndTrace("thickness", "0.1"), {"0.100000001490116"}},
        {8, SetAndTrace("sharpness", "-1000"), {"-1000"}},
        {8, SetAndTrace("tabIndex", "-1"), {"4294967295"}},
        {8, SetAndTrace("tabIndex", "3") + SetAndTrace("tabIndex", "null"), {"3", "undefined"}},
        {8, SetAndTrace("borderColor", "-1"), {"16777215"}},
        {8, SetAndTrace("backgroundColor", "17960020"), {"1182804"}},
        {8, SetAndTrace("textColor", "33488896"), {"16711680"}},
        {8, SetAndTrace("border", Quote("yes")) + SetAndTrace("selectable", "0"), {"true", "false"}},
        {8, SetAndTrace("multiline", "1") + SetAndTrace("wordWrap", "true") + SetAndTrace("password", "true"),
         {"true", "true", "true"}},
        {8, SetAndTrace("scroll", "0") + SetAndTrace("scroll", "-5") + SetAndTrace("scroll", "1000000000"),
         {"1", "1", "1"}},
        {8, SetAndTrace("hscroll", "50"), {"0"}},
        {8, TraceOf("tf.textWidth") + TraceOf("tf.textHeight") + TraceOf("tf.length"), {"0", "12", "0"}},
        {8, SetAndTrace("variable", Quote("score")) + SetAndTrace("variable", "null"), {"score", "null"}},
        {8, SetAndTrace("styleSheet", "_root"), {"undefined"}},
        {8, SetAndTrace("mouseWheelEnabled", "false"), {"false"}},
        {8, SetAndTrace("condenseWhite", "true"), {"true"}},
    });
}

TEST(Avm1TextFieldProperties, VersionRules) {
    RunFieldCases({
        // The string "0" is false up to SWF 6 and true from SWF 7.
        {6, SetAndTrace("html", Quote("0")), {"false"}},
        {7, SetAndTrace("html", Quote("0")), {"true"}},
        // The rendering properties exist from SWF 8.
        {7, TraceOf("tf.antiAliasType") + TraceOf("tf.filters"), {"undefined", "undefined"}},
        {8, TraceOf("tf.antiAliasType") + TraceOf("tf.filters.length"), {"normal", "0"}},
        {6, TraceOf("tf.text") + SetAndTrace("text", "true"), {"", "true"}},
    });
}

TEST(Avm1TextFieldProperties, EmptyRestrictDependsOnPlayerVersion) {
    for (const auto& [player, expected] : std::vector<std::pair<int32_t, std::string>>{{32, "null"}, {18, "null"}, {17, ""}}) {
        SCOPED_TRACE(player);
        FieldMachine machine(8);
        machine.machine.context->playerVersion = player;
        EXPECT_EQ(machine.Run(MakeField("tf") + SetAndTrace("restrict", Quote(""))), Lines{expected});
    }
}

TEST(Avm1TextFieldProperties, TextAndHtmlText) {
    RunFieldCases({
        // Without HTML mode the tags stay text.
        {8, Assign("tf", "htmlText", Quote("<b>x</b>")) + TraceOf("tf.text") + TraceOf("tf.htmlText"),
         {"<b>x</b>", "<b>x</b>"}},
        {8,
         Assign("tf", "html", "true") + Assign("tf", "htmlText", Quote("<b>bold</b> plain")) + TraceOf("tf.text") +
             TraceOf("tf.length"),
         {"bold plain", "10"}},
        // What the writer gives back reads in again as the same text.
        {8,
         Assign("tf", "html", "true") + Assign("tf", "htmlText", Quote("<b>a</b>b")) + PushPath("tf.htmlText") +
             "StoreRegister 1\nPop\n" + Assign("tf", "htmlText", Quote("")) + "Push \"tf\"\nGetVariable\nPush "
             "\"htmlText\", r1\nSetMember\n" + TraceOf("tf.text") + Invoke("tf", "getTextFormat", {"0"}) +
             "Push \"bold\"\nGetMember\nTrace\n" + Invoke("tf", "getTextFormat", {"1"}) +
             "Push \"bold\"\nGetMember\nTrace\n",
         {"ab", "true", "false"}},
    });
}

TEST(Avm1TextFieldProperties, TextColorKeepsTheLowest24Bits) {
    FieldMachine machine(8);
    EXPECT_EQ(machine.Run(MakeField("tf") + Assign("tf", "text", Quote("abc")) + SetAndTrace("textColor", "-1")),
              Lines{"16777215"});
    TextFieldObject* field = machine.Field(u"tf");
    ASSERT_NE(field, nullptr);
    // Every character takes the colour, red in the low byte of the packed form.
    EXPECT_EQ(field->textColor & 0xFFFFFFu, 0xFFFFFFu);
}

TEST(Avm1TextFieldProperties, ReceiversThatAreNoTextField) {
    FieldMachine machine(8);
    const std::string prototypeText = "Push \"TextField\"\nGetVariable\nPush \"prototype\"\nGetMember\nPush \"text\"\nGetMember\nTrace\n";
    EXPECT_EQ(machine.Run(MakeField("tf") + prototypeText + NewObject("o", "TextField", {}) + TraceOf("o.text") +
                          TraceOf("o._listeners.length") + "Push \"o\"\nGetVariable\nPush \"_listeners\"\nGetMember\n"
                          "Push 0\nGetMember\nPush \"o\"\nGetVariable\nStrictEquals\nTrace\n"),
              (Lines{"undefined", "undefined", "1", "true"}));
    // for..in does not list the own "_listeners" of a constructed TextField (the
    // prototype's accessors it does list).
    EXPECT_EQ(machine.Run("Push \"o\"\nGetVariable\nEnumerate2\nloop:\nStoreRegister 0\nPush null\nEquals2\nIf done\n"
                          "Push r0, \"_listeners\"\nEquals2\nNot\nIf loop\nPush \"listed\"\nTrace\nJump loop\ndone:\n"),
              Lines{});
}

TEST(Avm1TextFieldProperties, ScriptMemberDefinedBeforeTheFirstFieldWins) {
    FieldMachine machine(8);
    const std::string own = "Push \"TextField\"\nGetVariable\nPush \"prototype\"\nGetMember\nPush \"text\", \"mine\"\nSetMember\n";
    EXPECT_EQ(machine.Run(own + MakeField("tf") + TraceOf("tf.text") + TraceOf("tf.length")), (Lines{"mine", "0"}));
}

TEST(Avm1TextFieldProperties, FontAndTextHooks) {
    FieldMachine machine(8);
    std::vector<std::string> calls;
    machine.machine.context->onTextFieldFontsChanged = [&](TextFieldObject*) { calls.push_back("fonts"); };
    machine.machine.context->onTextFieldTextChanged = [&](TextFieldObject*) { calls.push_back("text"); };
    machine.Run(MakeField("tf") + Assign("tf", "text", Quote("a")));
    EXPECT_EQ(calls, (Lines{"fonts", "text"}));
    calls.clear();
    // htmlText never writes the bound variable.
    machine.Run(Assign("tf", "htmlText", Quote("b")));
    EXPECT_EQ(calls, Lines{"fonts"});
}

}  // namespace Avm1TextFieldTest
