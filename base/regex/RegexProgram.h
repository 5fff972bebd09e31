#pragma once
// The instruction set of the compiled program. One row per opcode: name, number and
// length in integers (the opcode word included); the enum, the lengths and the names
// of the disassembler all come from this table.

#include <cstdint>

namespace DotNet {

#define VORBELIN_REGEX_OPCODES(X)   \
    X(LiteralRepeat, 0, 3)          \
    X(NotLiteralRepeat, 1, 3)       \
    X(SetRepeat, 2, 3)              \
    X(LiteralLoop, 3, 3)            \
    X(NotLiteralLoop, 4, 3)         \
    X(SetLoop, 5, 3)                \
    X(LiteralLazy, 6, 3)            \
    X(NotLiteralLazy, 7, 3)         \
    X(SetLazy, 8, 3)                \
    X(Literal, 9, 2)                \
    X(NotLiteral, 10, 2)            \
    X(Set, 11, 2)                   \
    X(String, 12, 2)                \
    X(BackReference, 13, 2)         \
    X(LineStart, 14, 1)             \
    X(LineEnd, 15, 1)               \
    X(WordBoundary, 16, 1)          \
    X(NotWordBoundary, 17, 1)       \
    X(TextStart, 18, 1)             \
    X(SearchStart, 19, 1)           \
    X(TextEndOrFinalNewline, 20, 1) \
    X(TextEnd, 21, 1)               \
    X(Fail, 22, 1)                  \
    X(BranchOnBacktrack, 23, 2)     \
    X(LoopMark, 24, 2)              \
    X(LazyLoopMark, 25, 2)          \
    X(PushEmptyCounter, 26, 2)      \
    X(PushCounter, 27, 2)           \
    X(LoopCount, 28, 3)             \
    X(LazyLoopCount, 29, 3)         \
    X(PushEmptyMark, 30, 1)         \
    X(PushMark, 31, 1)              \
    X(EndCapture, 32, 3)            \
    X(ReturnToMark, 33, 1)          \
    X(SaveState, 34, 1)             \
    X(RestoreStateAndFail, 35, 1)   \
    X(CommitState, 36, 1)           \
    X(TestGroup, 37, 2)             \
    X(Jump, 38, 2)                  \
    X(Stop, 40, 1)                  \
    X(EcmaWordBoundary, 41, 1)      \
    X(NotEcmaWordBoundary, 42, 1)

namespace RegexOp {
#define VORBELIN_REGEX_OPCODE_ENUM(name, value, length) inline constexpr int32_t name = value;
VORBELIN_REGEX_OPCODES(VORBELIN_REGEX_OPCODE_ENUM)
#undef VORBELIN_REGEX_OPCODE_ENUM

inline constexpr int32_t Mask = 63;         // the opcode in the low six bits
inline constexpr int32_t RightToLeft = 64;  // reads right to left
inline constexpr int32_t Back = 128;        // backtracking into it, first kind (matcher only)
inline constexpr int32_t Back2 = 256;       // backtracking into it, second kind (matcher only)
inline constexpr int32_t IgnoreCase = 512;  // compares lower-cased input

// Length in integers of the instruction with that opcode; 0 for an unknown opcode.
int32_t Length(int32_t opcode);
const char* Name(int32_t opcode);
}  // namespace RegexOp

}  // namespace DotNet
