// The TextFormat class: constructor arguments, property conversions, getTextExtent.

#include "tests/avm1/textfield/TextFieldScript.h"

namespace Avm1TextFieldTest {

namespace {

std::string MakeFormat(const std::vector<std::string>& arguments = {}) { return NewObject("f", "TextFormat", arguments); }

std::string SetAndTraceFormat(const std::string& member, const std::string& value) {
    return Assign("f", member, value) + TraceOf("f." + member);
}

void RunFormatCases(const std::vector<ScriptCase>& rows) {
    for (const ScriptCase& row : rows) {
        SCOPED_TRACE("SWF " + std::to_string(row.version) + ":\n" + row.text);
        FieldMachine machine(row.version);
        EXPECT_EQ(machine.Run(MakeFormat() + row.text), row.expected);
    }
}

}  // namespace

TEST(Avm1TextFormatClass, NewFormatIsUnsetButDisplay) {
    std::string script = MakeFormat();
    Lines expected;
    for (const char* name : {"font", "size", "color", "url", "target", "bold", "italic", "underline", "align",
                             "leftMargin", "rightMargin", "indent", "leading", "blockIndent", "tabStops", "bullet",
                             "kerning", "letterSpacing"}) {
        script += TraceOf(std::string("f.") + name);
        expected.push_back("null");
    }
    script += TraceOf("f.display");
    expected.push_back("block");
    FieldMachine machine(8);
    EXPECT_EQ(machine.Run(script), expected);
}

TEST(Avm1TextFormatClass, ConstructorArguments) {
    FieldMachine machine(8);
    EXPECT_EQ(machine.Run(MakeFormat({Quote("Arial"), "12.7", "16711680", "1", "0", Quote("x"), Quote("u"),
                                      Quote("_blank"), Quote("CENTER"), "-5", "3", "4", "2"}) +
                          TraceOf("f.font") + TraceOf("f.size") + TraceOf("f.color") + TraceOf("f.bold") +
                          TraceOf("f.italic") + TraceOf("f.underline") + TraceOf("f.url") + TraceOf("f.target") +
                          TraceOf("f.align") + TraceOf("f.leftMargin") + TraceOf("f.rightMargin") +
                          TraceOf("f.indent") + TraceOf("f.leading") + TraceOf("f.kerning")),
              (Lines{"Arial", "12", "16711680", "true", "false", "true", "u", "_blank", "center", "-5", "3", "4", "2",
                     "null"}));
}

TEST(Avm1TextFormatClass, PropertyConversions) {
    const std::string longName(100, 'a');
    RunFormatCases({
        {8, SetAndTraceFormat("color", "-1"), {"4294967295"}},
        {8, SetAndTraceFormat("font", Quote(longName)), {longName.substr(0, 64)}},
        {8, SetAndTraceFormat("align", Quote("CENTER")) + SetAndTraceFormat("align", Quote("middle")) +
                SetAndTraceFormat("align", "null"),
         {"center", "center", "center"}},
        {7, SetAndTraceFormat("leftMargin", "-5") + SetAndTraceFormat("size", "12.7") + SetAndTraceFormat("indent", "-5"),
         {"0", "12", "0"}},
        {8, SetAndTraceFormat("size", "12.5") + SetAndTraceFormat("size", "13.5") + SetAndTraceFormat("size", "12.7") +
                SetAndTraceFormat("indent", "-5") + SetAndTraceFormat("indent", "NaN") +
                SetAndTraceFormat("leftMargin", "NaN"),
         {"12", "14", "13", "-5", "-2147483648", "0"}},
        {8, SetAndTraceFormat("letterSpacing", "1.5"), {"1.5"}},
        {7, SetAndTraceFormat("bold", Quote("false")) + SetAndTraceFormat("bold", "0") + SetAndTraceFormat("bold", "null"),
         {"true", "false", "null"}},
        {8, SetAndTraceFormat("display", Quote("Inline")) + SetAndTraceFormat("display", Quote("none")) +
                SetAndTraceFormat("display", "null"),
         {"block", "none", "block"}},
        {8,
         "Push \"t\", 30, 20.5, 10, 3\nInitArray\nSetVariable\n" + Assign("f", "tabStops", "t") +
             TraceOf("f.tabStops") + SetAndTraceFormat("tabStops", "5"),
         {"10,20,30", "null"}},
        {8, "Push \"t\", \"length\", -3, 1\nInitObject\nSetVariable\n" + Assign("f", "tabStops", "t") +
                TraceOf("f.tabStops.length"),
         {"0"}},
    });
}

TEST(Avm1TextFormatClass, AccessorsWaitForTheFirstFormat) {
    FieldMachine machine(8);
    const std::string hasFont = "Push \"font\", 1\nPush \"TextFormat\"\nGetVariable\nPush \"prototype\"\nGetMember\n"
                                "Push \"hasOwnProperty\"\nCallMethod\nTrace\n";
    EXPECT_EQ(machine.Run(hasFont + MakeFormat() + hasFont), (Lines{"false", "true"}));
    // A plain object with the prototype but no record reads nothing.
    EXPECT_EQ(machine.Run("Push \"o\", 0\nInitObject\nSetVariable\nPush \"o\"\nGetVariable\nPush \"__proto__\"\n"
                          "Push \"TextFormat\"\nGetVariable\nPush \"prototype\"\nGetMember\nSetMember\n" +
                          TraceOf("o.display")),
              Lines{"undefined"});
}

TEST(Avm1TextFormatClass, GetTextExtentListedOnlyOnConstructedFormats) {
    FieldMachine machine(8);
    const auto listed = [](const std::string& object) {
        return PushPath(object) + "Enumerate2\nloop" + object + ":\nStoreRegister 0\nPush null\nEquals2\nIf done" +
               object + "\nPush r0\nPush \"getTextExtent\"\nEquals2\nNot\nIf loop" + object +
               "\nPush \"listed\"\nTrace\nJump loop" + object + "\ndone" + object + ":\n";
    };
    EXPECT_EQ(machine.Run(MakeField("tf") + MakeFormat() + listed("f") + "Push \"g\"\n" +
                          Invoke("tf", "getTextFormat", {}) + "SetVariable\n" + listed("g") +
                          PushPath("g.getTextExtent") + "TypeOf\nTrace\n"),
              (Lines{"listed", "function"}));
}

TEST(Avm1TextFormatClass, TextExtent) {
    const auto extent = [](const std::vector<std::string>& arguments) {
        return Invoke("f", "getTextExtent", arguments) + "StoreRegister 1\nPop\n" +
               "Push r1\nPush \"width\"\nGetMember\nTrace\nPush r1\nPush \"height\"\nGetMember\nTrace\n"
               "Push r1\nPush \"textFieldWidth\"\nGetMember\nTrace\nPush r1\nPush \"textFieldHeight\"\nGetMember\nTrace\n"
               "Push r1\nPush \"toString\"\nGetMember\nTrace\n";
    };
    FieldMachine machine(8);
    EXPECT_EQ(machine.Run(MakeFormat() + extent({Quote("")})), (Lines{"0", "0", "4", "4", "undefined"}));
    const Lines wrapped = machine.Run(extent({Quote("some words"), "200"}));
    ASSERT_EQ(wrapped.size(), 5u);
    EXPECT_EQ(wrapped[2], "204");
    EXPECT_GE(std::stod(wrapped[1]), 12);
    const Lines negative = machine.Run(extent({Quote("x"), "-10"}));
    ASSERT_EQ(negative.size(), 5u);
    EXPECT_EQ(negative[2], "4");
    const Lines unwrapped = machine.Run(extent({Quote("x"), "undefined"}));
    ASSERT_EQ(unwrapped.size(), 5u);
    EXPECT_EQ(std::stod(unwrapped[2]), std::stod(unwrapped[0]) + 4);
}

}  // namespace Avm1TextFieldTest
