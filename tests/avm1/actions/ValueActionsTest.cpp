// Arithmetic, comparison, logical, bitwise and string actions of SWF 4 and later: each
// action in a table of assembler text and the lines it traces.

#include <gtest/gtest.h>

#include "tests/avm1/actions/ActionMachine.h"

namespace Avm1ActionsTest {

TEST(Avm1ValueActions, ArithmeticFollowsTheVersionRules) {
    RunTraceCases({
        {5, "Push \"2\", \"3\"\nAdd\nTrace", {"5"}},
        {5, "Push \"2\", \"3\"\nAdd2\nTrace", {"23"}},
        {5, "Push 2, \"3\"\nAdd2\nTrace", {"23"}},
        {5, "Push \"1\", 2\nAdd2\nTrace", {"12"}},
        {5, "Push true, 1\nAdd2\nTrace", {"2"}},
        {7, "Subtract\nTrace", {"NaN"}},
        {6, "Subtract\nTrace", {"0"}},
        {5, "Push 10, 4\nSubtract\nTrace", {"6"}},
        {5, "Push 3, 4.5\nMultiply\nTrace", {"13.5"}},
        {4, "Push 1, 0\nDivide\nTrace", {"#ERROR#"}},
        {5, "Push 1, 0\nDivide\nTrace", {"Infinity"}},
        {5, "Push 1, -0.0\nDivide\nTrace", {"Infinity"}},
        {5, "Push 0, 0\nDivide\nTrace", {"NaN"}},
        {5, "Push -3, 0\nDivide\nTrace", {"-Infinity"}},
        {5, "Push 1, 3\nDivide\nTrace", {"0.333333333333333"}},
        {5, "Push -7, 2\nModulo\nTrace", {"-1"}},
        {5, "Push 5\nIncrement\nTrace\nPush \"x\"\nDecrement\nTrace", {"6", "NaN"}},
        {6, "Push undefined\nIncrement\nTrace", {"1"}},
        {5, "Push 4294967301d\nToInteger\nTrace", {"5"}},
        {5, "Push 2147483648d\nToInteger\nTrace", {"-2147483648"}},
        {6, "Push \"0x1F\"\nToNumber\nTrace\nPush \"010\"\nToNumber\nTrace", {"31", "8"}},
        {5, "Push \"0x1F\"\nToNumber\nTrace", {"NaN"}},
        {4, "Push \"12abc\"\nToNumber\nTrace", {"12"}},
        {5, "Push 1.5\nToString\nTrace", {"1.5"}},
    });
}

TEST(Avm1ValueActions, ComparisonsOfEachGeneration) {
    RunTraceCases({
        {4, "Push \"1\", 1\nEquals\nTrace", {"1"}},
        {5, "Push \"1\", 1\nEquals\nTrace", {"true"}},
        {5, "Push NaN, NaN\nEquals\nTrace", {"false"}},
        {5, "Push NaN, NaN\nLess\nTrace", {"false"}},
        {5, "Push NaN, 1\nLess2\nTrace", {"undefined"}},
        {5, "Push 1, 2\nLess\nTrace\nPush 1, 2\nLess2\nTrace", {"true", "true"}},
        {5, "Push \"\", \"a\"\nLess2\nTrace\nPush \"a\", \"\"\nLess2\nTrace", {"false", "true"}},
        {5, "Push \"ab\", \"abc\"\nLess2\nTrace", {"true"}},
        {5, "Push \"10\", \"9\"\nLess2\nTrace\nPush 10, \"9\"\nLess2\nTrace", {"true", "false"}},
        {5, "Push \"\", \"a\"\nStringLess\nTrace", {"true"}},
        {5, "Push \"b\", \"a\"\nStringGreater\nTrace\nPush \"a\", \"b\"\nStringGreater\nTrace", {"true", "false"}},
        {5, "Push 1, 2\nGreater\nTrace\nPush 2, 1\nGreater\nTrace", {"false", "true"}},
        {5, "Push null, undefined\nEquals2\nTrace", {"true"}},
        {5, "Push \"1\", 1\nEquals2\nTrace\nPush true, \"1\"\nEquals2\nTrace", {"true", "true"}},
        {5, "Push 0, null\nEquals2\nTrace", {"false"}},
        {5, "Push 1, \"1\"\nStringEquals\nTrace\nPush 1, \"1\"\nStrictEquals\nTrace", {"true", "false"}},
        {5, "Push \"a\", \"a\"\nStrictEquals\nTrace\nPush null, undefined\nStrictEquals\nTrace", {"true", "false"}},
    });
}

TEST(Avm1ValueActions, LogicUsesTheFramesTruthRule) {
    RunTraceCases({
        {5, "Push true, false\nAnd\nTrace\nPush true, false\nOr\nTrace", {"false", "true"}},
        {4, "Push 1, 1\nAnd\nTrace", {"1"}},
        {5, "Not\nTrace", {"true"}},
        {6, "Push \"0\"\nNot\nTrace", {"true"}},
        {7, "Push \"0\"\nNot\nTrace", {"false"}},
        {6, "Push \"0x10\"\nNot\nTrace", {"false"}},
        {7, "Push \"\"\nNot\nTrace", {"true"}},
    });
}

TEST(Avm1ValueActions, BitwiseOperatorsWrapTo32Bits) {
    RunTraceCases({
        {5, "Push 12, 10\nBitAnd\nTrace\nPush 12, 10\nBitOr\nTrace\nPush 12, 10\nBitXor\nTrace", {"8", "14", "6"}},
        {5, "Push 1, 33\nBitLShift\nTrace", {"2"}},
        {5, "Push 1, 31\nBitLShift\nTrace", {"-2147483648"}},
        {5, "Push -8, 1\nBitRShift\nTrace", {"-4"}},
        {7, "Push -1, 0\nBitURShift\nTrace", {"4294967295"}},
        {8, "Push -1, 0\nBitURShift\nTrace", {"-1"}},
        {10, "Push -16, 2\nBitURShift\nTrace", {"1073741820"}},
    });
}

TEST(Avm1ValueActions, StringActions) {
    RunTraceCases({
        {5, "Push \"hello\"\nStringLength\nTrace\nPush 12.5\nMBStringLength\nTrace", {"5", "4"}},
        {5, "Push \"hello\", 2, 3\nStringExtract\nTrace", {"ell"}},
        {5, "Push \"hello\", 0, 2\nStringExtract\nTrace\nPush \"hello\", 4, 10\nMBStringExtract\nTrace", {"he", "lo"}},
        {5, "Push \"hello\", 2, -1\nStringExtract\nTrace\nPush \"hello\", 9, 1\nStringExtract\nTrace", {"ello", ""}},
        {5, "Push \"ab\", \"cd\"\nStringAdd\nTrace\nPush 1, 2\nStringAdd\nTrace", {"abcd", "12"}},
        {5, "Push 1, \"x\"\nStringAdd\nTrace\nPush \"x\", true\nStringAdd\nTrace", {"1x", "xtrue"}},
        {5, "Push \"\"\nCharToAscii\nTrace\nPush \"AB\"\nMBCharToAscii\nTrace", {"0", "65"}},
        {6, "Push \"\xC3\xA9\"\nCharToAscii\nTrace", {"233"}},
        {5, "Push 65\nAsciiToChar\nTrace\nPush 0\nMBAsciiToChar\nStringLength\nTrace", {"A", "0"}},
        {6, "Push 55296\nAsciiToChar\nTrace", {"\xEF\xBF\xBD"}},
        {6, "Push 55296\nAsciiToChar\nCharToAscii\nTrace", {"65533"}},
        {5, "Push 321\nAsciiToChar\nTrace", {"A"}},
        {5, "Push 256\nAsciiToChar\nCharToAscii\nTrace", {"0"}},
    });
}

TEST(Avm1ValueActions, LongJoinsStayRopesUntilRead) {
    ActionMachine machine(7);
    // 11 doublings of a 1-unit string give 2048 units; the length is read without the text.
    std::string text = "Push \"a\"\n";
    for (int i = 0; i < 11; ++i) text += "PushDuplicate\nAdd2\n";
    text += "PushDuplicate\nStringLength\nTrace\nPush 2040, 9\nStringExtract\nTrace";
    EXPECT_EQ(machine.Run(text), (std::vector<std::string>{"2048", "aaaaaaaaa"}));
}

}  // namespace Avm1ActionsTest
