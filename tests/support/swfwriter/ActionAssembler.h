#pragma once
// Action bytes for test movies, from readable text. One action a line:
//
//     ConstantPool "x" "total"
//     Push c0, 0
//     SetVariable
//   loop:                        ; a label is a name and a colon, alone or before an action
//     Push "x"
//     GetVariable
//     Push 10
//     Less2
//     Not
//     If done
//     Trace
//     Jump loop
//   done:
//
// Mnemonics are the published action names, with or without "Action", in any case
// (Add2, GetURL2, DefineFunction2...). Comments start with ';' or "//".
//
// Push values, separated by commas: "text" (escapes \n \t \r \0 \\ \" \xHH), 12 (integer),
// 1.5 or 2d (double), 1.5f (float), true, false, null, undefined, NaN, Infinity,
// -Infinity, r3 (register), c5 (constant8 below 256, else constant16), cc5 (constant16).
//
// Operands of the long actions:
//     GotoFrame 3                     GetURL "url" "target"
//     StoreRegister 1                 StrictMode 1
//     WaitForFrame 5 2                WaitForFrame2 2          (skip counts in actions)
//     SetTarget "/clip"               GotoLabel "intro"
//     ConstantPool "a" "b" ...        GetURL2 POST LoadTarget LoadVariables   (or GetURL2 0x43)
//     GotoFrame2 Play SceneBias 2     Call
//     Jump label | If label           (or a signed byte offset: Jump -5)
//     With end                        (the block runs to the label)
//     DefineFunction "f" ("a", "b") end
//     DefineFunction2 "f" 4 PreloadThis SuppressArguments (r1 "a", r0 "b") end
//     Try "e" tryEnd catchEnd finallyEnd   (or Try r2 ...; a catch or finally part that is
//                                            empty, its end equal to the one before, is absent)
//     Action 0x99 [02 00]             any code, with a payload of hex bytes (the length is
//                                     written for codes of 0x80 and above)
//     Bytes 96 05 00 07               bytes as they are, for malformed records
//
// Sizes and branch offsets are worked out from the labels. A fault in the text throws
// std::invalid_argument naming the line.

#include <cstdint>
#include <string_view>
#include <vector>

namespace TestSwf {

class ActionAssembler {
public:
    // The actions, closed by ActionEnd (0).
    static std::vector<uint8_t> Assemble(std::string_view text);
    // The actions alone, without the closing 0: a function body, a fragment.
    static std::vector<uint8_t> AssembleBody(std::string_view text);
    // The action code of a mnemonic ("Add2", "ActionGetURL2"...), or -1.
    static int CodeOf(std::string_view mnemonic);
};

}  // namespace TestSwf
