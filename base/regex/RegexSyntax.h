#pragma once
// The front half of the regular-expression engine: option flags, the parse tree and the
// parser that builds it from a UTF-16 pattern (see Regex.h for the engine as a whole).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/regex/CharClass.h"

namespace DotNet {

// The option word. The values are fixed: the validity test works on them.
namespace RegexOptions {
inline constexpr uint32_t None = 0;
inline constexpr uint32_t IgnoreCase = 1;
inline constexpr uint32_t Multiline = 2;
inline constexpr uint32_t NoAutoCapture = 4;
inline constexpr uint32_t Compiled = 8;  // accepted, no effect
inline constexpr uint32_t DotAll = 16;
inline constexpr uint32_t Extended = 32;
inline constexpr uint32_t RightToLeft = 64;
inline constexpr uint32_t EcmaScriptMode = 256;
inline constexpr uint32_t CultureInvariant = 512;  // accepted, no effect
// What may accompany EcmaScriptMode: IgnoreCase, Multiline, 8, itself and 512.
inline constexpr uint32_t EcmaScriptCompatible = 779;
}  // namespace RegexOptions

// Node kinds; the numbers of the leaves 3-13 are also their opcodes in the program.
enum class PatternKind : int32_t {
    LiteralLoop = 3,
    NotLiteralLoop = 4,
    SetLoop = 5,
    LiteralLazy = 6,
    NotLiteralLazy = 7,
    SetLazy = 8,
    Literal = 9,
    NotLiteral = 10,
    Set = 11,
    String = 12,
    BackReference = 13,
    LineStart = 14,
    LineEnd = 15,
    WordBoundary = 16,
    NotWordBoundary = 17,
    TextStart = 18,
    SearchStart = 19,
    TextEndOrFinalNewline = 20,
    TextEnd = 21,
    Fail = 22,
    Empty = 23,
    Alternation = 24,
    Concatenation = 25,
    Loop = 26,
    LazyLoop = 27,
    Capture = 28,
    Group = 29,
    PositiveLookaround = 30,
    NegativeLookaround = 31,
    Atomic = 32,
    ConditionalOnGroup = 33,
    ConditionalOnExpression = 34,
    EcmaWordBoundary = 41,
    NotEcmaWordBoundary = 42,
};

inline constexpr int32_t kUnboundedRepeat = 2147483647;

// One node of the parse tree. Nodes live in their tree's arena and name their children
// by index, so neither building nor freeing a deeply nested tree recurses.
struct PatternNode {
    PatternKind kind;
    uint32_t options;  // in force where the node was made
    char16_t ch = 0;
    std::u16string str;
    std::shared_ptr<CharClass> charClass;
    int32_t m = 0;
    int32_t n = 0;
    std::vector<int32_t> children;
};

struct PatternTree {
    std::vector<PatternNode> nodes;
    int32_t root = -1;  // a Capture of group 0 whose child is the top-level Alternation
    // Used group numbers, ascending, with the position of each one's opening parenthesis.
    std::vector<std::pair<int32_t, int32_t>> groups;
    int32_t captureCount = 0;  // distinct group numbers
    int32_t captureTop = 0;    // highest group number plus one (at most 2147483647)
    bool rightToLeft = false;
    bool ecmaScript = false;

    const PatternNode& operator[](int32_t index) const { return nodes[size_t(index)]; }
};

// Parses the pattern under the options (already validated). Pattern errors throw
// ArgumentException "parsing \"<pattern>\" - <message>".
PatternTree ParseRegexPattern(std::u16string_view pattern, uint32_t options);

}  // namespace DotNet
