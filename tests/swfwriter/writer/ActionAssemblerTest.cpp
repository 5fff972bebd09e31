// The action assembler against records written out by hand from the published layouts.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/swfwriter/ActionAssembler.h"

namespace {

using TestSwf::ActionAssembler;
using Bytes = std::vector<uint8_t>;

struct AssemblyCase {
    const char* text;
    Bytes bytes;  // without the closing 0
};

TEST(ActionAssemblerRecords, TextGivesTheHandWrittenBytes) {
    const AssemblyCase cases[] = {
        {"Play\nStop ; comment\n// comment\nadd2", {0x06, 0x07, 0x47}},
        {"ActionTrace", {0x26}},
        {"GotoFrame 258", {0x81, 0x02, 0x00, 0x02, 0x01}},
        {"GetURL \"u\" \"_t\"", {0x83, 0x05, 0x00, 'u', 0, '_', 't', 0}},
        {"StoreRegister 3", {0x87, 0x01, 0x00, 0x03}},
        {"ConstantPool \"a\" \"bc\"", {0x88, 0x07, 0x00, 0x02, 0x00, 'a', 0, 'b', 'c', 0}},
        {"WaitForFrame 5 2", {0x8A, 0x03, 0x00, 0x05, 0x00, 0x02}},
        {"SetTarget \"/m\"", {0x8B, 0x03, 0x00, '/', 'm', 0}},
        {"GotoLabel \"x\"", {0x8C, 0x02, 0x00, 'x', 0}},
        {"WaitForFrame2 1", {0x8D, 0x01, 0x00, 0x01}},
        {"GetURL2 POST LoadTarget", {0x9A, 0x01, 0x00, 0x42}},
        {"GetURL2 0x43", {0x9A, 0x01, 0x00, 0x43}},
        {"GotoFrame2 Play SceneBias 4", {0x9F, 0x03, 0x00, 0x03, 0x04, 0x00}},
        {"GotoFrame2", {0x9F, 0x01, 0x00, 0x00}},
        {"Call", {0x9E, 0x00, 0x00}},
        {"Action 0x99 02", {0x99, 0x01, 0x00, 0x02}},
        {"Action 0x3C", {0x3C}},
        {"Bytes 96 05 00", {0x96, 0x05, 0x00}},
        // Push: string, integer, booleans, null, undefined, registers, constants.
        {"Push \"hi\", -1, true, false, null, undefined, r2, c1, c300, cc4",
         {0x96, 0x19, 0x00, 0x00, 'h', 'i', 0, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0x05, 0x01, 0x05, 0x00, 0x02, 0x03,
          0x04, 0x02, 0x08, 0x01, 0x09, 0x2C, 0x01, 0x09, 0x04, 0x00}},
        // Doubles keep their high word first; floats are little-endian singles.
        {"Push 1.0", {0x96, 0x09, 0x00, 0x06, 0x00, 0x00, 0xF0, 0x3F, 0x00, 0x00, 0x00, 0x00}},
        {"Push 2d", {0x96, 0x09, 0x00, 0x06, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00}},
        {"Push 1.5f", {0x96, 0x05, 0x00, 0x01, 0x00, 0x00, 0xC0, 0x3F}},
        {"Push \"a\\x41\\n\\\"\"", {0x96, 0x06, 0x00, 0x00, 'a', 'A', '\n', '"', 0}},
    };
    for (const AssemblyCase& c : cases) {
        Bytes expected = c.bytes;
        EXPECT_EQ(ActionAssembler::AssembleBody(c.text), expected) << c.text;
        expected.push_back(0);
        EXPECT_EQ(ActionAssembler::Assemble(c.text), expected) << c.text;
    }
}

TEST(ActionAssemblerRecords, BranchesCountFromTheEndOfTheirAction) {
    // top(0): Play(1) Jump top → offset −(1 + 5) = −6 from the end of the jump at 6.
    EXPECT_EQ(ActionAssembler::AssembleBody("top: Play\nJump top"), (Bytes{0x06, 0x99, 0x02, 0x00, 0xFA, 0xFF}));
    EXPECT_EQ(ActionAssembler::AssembleBody("If skip\nPlay\nskip:\nStop"),
              (Bytes{0x9D, 0x02, 0x00, 0x01, 0x00, 0x06, 0x07}));
    EXPECT_EQ(ActionAssembler::AssembleBody("Jump -5"), (Bytes{0x99, 0x02, 0x00, 0xFB, 0xFF}));
}

TEST(ActionAssemblerRecords, FunctionRecordsCarryTheirBodySize) {
    EXPECT_EQ(ActionAssembler::AssembleBody("DefineFunction \"f\" (\"a\", \"b\") end\nPush 1\nReturn\nend:"),
              (Bytes{0x9B, 0x0A, 0x00, 'f', 0, 0x02, 0x00, 'a', 0, 'b', 0, 0x09, 0x00,  //
                     0x96, 0x05, 0x00, 0x07, 0x01, 0x00, 0x00, 0x00, 0x3E}));
    EXPECT_EQ(ActionAssembler::AssembleBody(
                  "DefineFunction2 \"\" 3 PreloadThis SuppressArguments PreloadGlobal (r1 \"x\", r0 \"y\") e\nReturn\ne:"),
              (Bytes{0x8E, 0x0E, 0x00, 0, 0x02, 0x00, 0x03, 0x09, 0x01, 0x01, 'x', 0, 0x00, 'y', 0, 0x01, 0x00, 0x3E}));
    EXPECT_EQ(ActionAssembler::AssembleBody("With e\nTrace\ne:"), (Bytes{0x94, 0x02, 0x00, 0x01, 0x00, 0x26}));
}

TEST(ActionAssemblerRecords, TryFlagsFollowWhichPartsAreThere) {
    // try: Play; catch: Stop Stop; no finally.
    EXPECT_EQ(ActionAssembler::AssembleBody("Try \"e\" t c f\nPlay\nt:\nStop\nStop\nc:\nf:"),
              (Bytes{0x8F, 0x09, 0x00, 0x01, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 'e', 0, 0x06, 0x07, 0x07}));
    // No catch, a finally, the catch variable in a register.
    EXPECT_EQ(ActionAssembler::AssembleBody("Try r3 t t f\nPlay\nt:\nStop\nf:"),
              (Bytes{0x8F, 0x08, 0x00, 0x06, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x03, 0x06, 0x07}));
}

TEST(ActionAssemblerRecords, FaultsInTheTextNameTheirLine) {
    const char* faults[] = {
        "Play\nFrobnicate",           // unknown action
        "Jump nowhere",               // undefined label
        "a:\na:",                     // label twice
        "Push \"open",                // unclosed string
        "Push 1 2",                   // missing comma
        "GotoFrame 70000",            // does not fit
        "Push 4294967296",            // no integer value
        "StoreRegister 1 2",          // extra operand
        "Bytes 9",                    // not a hex byte
    };
    for (const char* text : faults) {
        try {
            ActionAssembler::Assemble(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find("line "), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(ActionAssembler::CodeOf("actionGetURL2"), 0x9A);
    EXPECT_EQ(ActionAssembler::CodeOf("nothing"), -1);
}

}  // namespace
