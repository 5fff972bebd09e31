#include "base/regex/Regex.h"

#include <algorithm>

#include "base/core/Exception.h"
#include "base/regex/RegexProgram.h"
#include "base/regex/RegexUnicode.h"
#include "base/text/Utf.h"

namespace DotNet {

// ---- opcode table ----------------------------------------------------------------------

int32_t RegexOp::Length(int32_t opcode) {
    switch (opcode) {
#define VORBELIN_REGEX_OPCODE_LENGTH(name, value, length) \
    case value:                                           \
        return length;
        VORBELIN_REGEX_OPCODES(VORBELIN_REGEX_OPCODE_LENGTH)
#undef VORBELIN_REGEX_OPCODE_LENGTH
        default:
            return 0;
    }
}

const char* RegexOp::Name(int32_t opcode) {
    switch (opcode) {
#define VORBELIN_REGEX_OPCODE_NAME(name, value, length) \
    case value:                                         \
        return #name;
        VORBELIN_REGEX_OPCODES(VORBELIN_REGEX_OPCODE_NAME)
#undef VORBELIN_REGEX_OPCODE_NAME
        default:
            return "?";
    }
}

// ---- compiling the tree ----------------------------------------------------------------

class RegexWriter {
public:
    RegexWriter(const PatternTree& tree, Regex& regex) : tree_(tree), regex_(regex) {}

    void Write() {
        for (const auto& [number, position] : tree_.groups) regex_.groupNumbers_.push_back(number);
        Emit(RegexOp::BranchOnBacktrack, 0);
        WalkTree();
        Patch(0, Position());
        Emit(RegexOp::Stop);
    }

private:
    int32_t Position() const { return int32_t(regex_.code_.size()); }
    void Emit(int32_t op) { regex_.code_.push_back(op); }
    void Emit(int32_t op, int32_t a) {
        regex_.code_.push_back(op);
        regex_.code_.push_back(a);
    }
    void Emit(int32_t op, int32_t a, int32_t b) {
        regex_.code_.push_back(op);
        regex_.code_.push_back(a);
        regex_.code_.push_back(b);
    }
    // Sets the first operand (the target) of the instruction at `at`.
    void Patch(int32_t at, int32_t target) { regex_.code_[size_t(at) + 1] = target; }
    void PushInt(int32_t value) { ints_.push_back(value); }
    int32_t PopInt() {
        const int32_t value = ints_.back();
        ints_.pop_back();
        return value;
    }

    int32_t Slot(int32_t number) const {
        if (number < 0) return -1;
        const auto& numbers = regex_.groupNumbers_;
        const auto found = std::lower_bound(numbers.begin(), numbers.end(), number);
        return int32_t(found - numbers.begin());
    }
    int32_t ClassIndex(const std::shared_ptr<CharClass>& set) {
        regex_.classes_.push_back(set);
        return int32_t(regex_.classes_.size() - 1);
    }

    // Children are visited with an explicit stack: the tree may be as deep as the
    // pattern is long.
    void WalkTree() {
        struct Frame {
            int32_t node;
            size_t next;
        };
        std::vector<Frame> frames{{tree_.root, 0}};
        while (!frames.empty()) {
            Frame& frame = frames.back();
            const PatternNode& node = tree_[frame.node];
            if (node.children.empty()) {
                EmitLeaf(node);
                frames.pop_back();
            } else if (frame.next < node.children.size()) {
                BeforeChild(node, frame.next);
                frames.push_back({node.children[frame.next], 0});
                continue;
            } else {
                frames.pop_back();
            }
            if (frames.empty()) break;
            Frame& parent = frames.back();
            AfterChild(tree_[parent.node], parent.next);
            ++parent.next;
        }
    }

    void EmitLeaf(const PatternNode& node) {
        int32_t bits = 0;
        if (node.options & RegexOptions::RightToLeft) bits |= RegexOp::RightToLeft;
        if (node.options & RegexOptions::IgnoreCase) bits |= RegexOp::IgnoreCase;
        const int32_t kind = int32_t(node.kind);
        const int32_t repeatCount = node.n == kUnboundedRepeat ? kUnboundedRepeat : node.n - node.m;
        switch (node.kind) {
            case PatternKind::LiteralLoop:
            case PatternKind::LiteralLazy:
            case PatternKind::NotLiteralLoop:
            case PatternKind::NotLiteralLazy: {
                const bool literal = node.kind == PatternKind::LiteralLoop || node.kind == PatternKind::LiteralLazy;
                if (node.m > 0)
                    Emit((literal ? RegexOp::LiteralRepeat : RegexOp::NotLiteralRepeat) | bits, node.ch, node.m);
                if (node.n > node.m) Emit(kind | bits, node.ch, repeatCount);
                break;
            }
            case PatternKind::SetLoop:
            case PatternKind::SetLazy:
                if (node.m > 0) Emit(RegexOp::SetRepeat | bits, ClassIndex(node.charClass), node.m);
                if (node.n > node.m) Emit(kind | bits, ClassIndex(node.charClass), repeatCount);
                break;
            case PatternKind::Literal:
            case PatternKind::NotLiteral:
                Emit(kind | bits, node.ch);
                break;
            case PatternKind::Set:
                Emit(kind | bits, ClassIndex(node.charClass));
                break;
            case PatternKind::String:
                regex_.strings_.push_back(node.str);
                Emit(kind | bits, int32_t(regex_.strings_.size() - 1));
                break;
            case PatternKind::BackReference:
                Emit(kind | bits, Slot(node.m));
                break;
            case PatternKind::LineStart:
            case PatternKind::LineEnd:
            case PatternKind::WordBoundary:
            case PatternKind::NotWordBoundary:
            case PatternKind::TextStart:
            case PatternKind::SearchStart:
            case PatternKind::TextEndOrFinalNewline:
            case PatternKind::TextEnd:
            case PatternKind::Fail:
            case PatternKind::EcmaWordBoundary:
            case PatternKind::NotEcmaWordBoundary:
                Emit(kind);
                break;
            case PatternKind::Empty:
            case PatternKind::Concatenation:
            case PatternKind::Group:
                break;
            case PatternKind::Alternation:
                Emit(RegexOp::Fail);
                break;
            default:
                throw ArgumentException("Unexpected opcode in regular expression generation: " + std::to_string(kind) +
                                        ".");
        }
    }

    static bool Counted(const PatternNode& node) { return node.n < kUnboundedRepeat || node.m > 1; }

    void BeforeChild(const PatternNode& node, size_t index) {
        const size_t count = node.children.size();
        switch (node.kind) {
            case PatternKind::Alternation:
                if (index + 1 < count) {
                    PushInt(Position());
                    Emit(RegexOp::BranchOnBacktrack, 0);
                }
                break;
            case PatternKind::Concatenation:
            case PatternKind::Group:
                break;
            case PatternKind::Loop:
            case PatternKind::LazyLoop:
                if (Counted(node)) {
                    if (node.m == 0)
                        Emit(RegexOp::PushEmptyCounter, 0);
                    else
                        Emit(RegexOp::PushCounter, 1 - node.m);
                } else {
                    Emit(node.m == 0 ? RegexOp::PushEmptyMark : RegexOp::PushMark);
                }
                if (node.m == 0) {
                    PushInt(Position());
                    Emit(RegexOp::Jump, 0);
                }
                PushInt(Position());
                break;
            case PatternKind::Capture:
                Emit(RegexOp::PushMark);
                break;
            case PatternKind::PositiveLookaround:
                Emit(RegexOp::SaveState);
                Emit(RegexOp::PushMark);
                break;
            case PatternKind::NegativeLookaround:
                Emit(RegexOp::SaveState);
                PushInt(Position());
                Emit(RegexOp::BranchOnBacktrack, 0);
                break;
            case PatternKind::Atomic:
                Emit(RegexOp::SaveState);
                break;
            case PatternKind::ConditionalOnGroup:
                if (index == 0) {
                    Emit(RegexOp::SaveState);
                    PushInt(Position());
                    Emit(RegexOp::BranchOnBacktrack, 0);
                    Emit(RegexOp::TestGroup, Slot(node.m));
                    Emit(RegexOp::CommitState);
                }
                break;
            case PatternKind::ConditionalOnExpression:
                if (index == 0) {
                    Emit(RegexOp::SaveState);
                    Emit(RegexOp::PushMark);
                    PushInt(Position());
                    Emit(RegexOp::BranchOnBacktrack, 0);
                }
                break;
            default:
                throw ArgumentException(
                    "Unexpected opcode in regular expression generation: " + std::to_string(int32_t(node.kind)) + ".");
        }
    }

    void AfterChild(const PatternNode& node, size_t index) {
        const size_t count = node.children.size();
        switch (node.kind) {
            case PatternKind::Alternation:
                if (index + 1 < count) {
                    const int32_t branch = PopInt();
                    PushInt(Position());
                    Emit(RegexOp::Jump, 0);
                    Patch(branch, Position());
                } else {
                    for (size_t i = 0; i < index; ++i) Patch(PopInt(), Position());
                }
                break;
            case PatternKind::Concatenation:
            case PatternKind::Group:
                break;
            case PatternKind::Loop:
            case PatternKind::LazyLoop: {
                const int32_t closing = Position();
                const int32_t lazy = node.kind == PatternKind::LazyLoop ? 1 : 0;
                const int32_t bodyStart = PopInt();
                if (Counted(node)) {
                    const int32_t limit = node.n == kUnboundedRepeat ? kUnboundedRepeat : node.n - node.m;
                    Emit(RegexOp::LoopCount + lazy, bodyStart, limit);
                } else {
                    Emit(RegexOp::LoopMark + lazy, bodyStart);
                }
                if (node.m == 0) Patch(PopInt(), closing);
                break;
            }
            case PatternKind::Capture:
                Emit(RegexOp::EndCapture, Slot(node.m), Slot(node.n));
                break;
            case PatternKind::PositiveLookaround:
                Emit(RegexOp::ReturnToMark);
                Emit(RegexOp::CommitState);
                break;
            case PatternKind::NegativeLookaround:
                Emit(RegexOp::RestoreStateAndFail);
                Patch(PopInt(), Position());
                Emit(RegexOp::CommitState);
                break;
            case PatternKind::Atomic:
                Emit(RegexOp::CommitState);
                break;
            case PatternKind::ConditionalOnGroup:
                if (index == 0) {
                    const int32_t branch = PopInt();
                    PushInt(Position());
                    Emit(RegexOp::Jump, 0);
                    Patch(branch, Position());
                    Emit(RegexOp::CommitState);
                    if (count == 1) Patch(PopInt(), Position());
                } else if (index == 1) {
                    Patch(PopInt(), Position());
                }
                break;
            case PatternKind::ConditionalOnExpression:
                if (index == 0) {
                    Emit(RegexOp::ReturnToMark);
                    Emit(RegexOp::CommitState);
                }
                if (index == 1 || (index == 0 && count == 1)) {
                    const int32_t branch = PopInt();
                    PushInt(Position());
                    Emit(RegexOp::Jump, 0);
                    Patch(branch, Position());
                    Emit(RegexOp::ReturnToMark);
                    Emit(RegexOp::CommitState);
                    if (count <= 2) Patch(PopInt(), Position());
                } else if (index == 2) {
                    Patch(PopInt(), Position());
                }
                break;
            default:
                break;
        }
    }

    const PatternTree& tree_;
    Regex& regex_;
    std::vector<int32_t> ints_;
};

// ---- start-position filter ---------------------------------------------------------------

namespace {

// What can begin a match of a node, reading left to right: the units and classes its
// first consumed unit must match, whether it can match without consuming anything, or
// "anything" when no such set is known.
struct FirstUnits {
    bool anything = false;
    bool canBeEmpty = false;
    std::vector<RegexStartFilter::Unit> units;
    std::vector<RegexStartFilter::Set> sets;

    void Merge(const FirstUnits& other) {
        anything = anything || other.anything;
        units.insert(units.end(), other.units.begin(), other.units.end());
        sets.insert(sets.end(), other.sets.begin(), other.sets.end());
    }
};

// Beyond this nesting the analysis gives up (and the search tries every position).
constexpr int kFirstUnitsDepth = 200;

FirstUnits AnalyseFirst(const PatternTree& tree, int32_t index, int depth) {
    FirstUnits result;
    if (depth > kFirstUnitsDepth) {
        result.anything = true;
        return result;
    }
    const PatternNode& node = tree[index];
    const bool ignoreCase = (node.options & RegexOptions::IgnoreCase) != 0;
    switch (node.kind) {
        case PatternKind::Literal:
        case PatternKind::LiteralLoop:
        case PatternKind::LiteralLazy:
            result.units.push_back({node.ch, ignoreCase});
            result.canBeEmpty = node.kind != PatternKind::Literal && node.m == 0;
            break;
        case PatternKind::String:
            result.units.push_back({node.str[0], ignoreCase});
            break;
        case PatternKind::Set:
        case PatternKind::SetLoop:
        case PatternKind::SetLazy:
            result.sets.push_back({node.charClass.get(), ignoreCase});
            result.canBeEmpty = node.kind != PatternKind::Set && node.m == 0;
            break;
        case PatternKind::NotLiteral:
        case PatternKind::NotLiteralLoop:
        case PatternKind::NotLiteralLazy:
        case PatternKind::BackReference:
            result.anything = true;
            break;
        case PatternKind::LineStart:
        case PatternKind::LineEnd:
        case PatternKind::WordBoundary:
        case PatternKind::NotWordBoundary:
        case PatternKind::TextStart:
        case PatternKind::SearchStart:
        case PatternKind::TextEndOrFinalNewline:
        case PatternKind::TextEnd:
        case PatternKind::EcmaWordBoundary:
        case PatternKind::NotEcmaWordBoundary:
        case PatternKind::Empty:
        case PatternKind::PositiveLookaround:  // zero-width: what follows decides
        case PatternKind::NegativeLookaround:
            result.canBeEmpty = true;
            break;
        case PatternKind::Fail:
            break;
        case PatternKind::Alternation:
            for (const int32_t child : node.children) {
                const FirstUnits first = AnalyseFirst(tree, child, depth + 1);
                result.Merge(first);
                result.canBeEmpty = result.canBeEmpty || first.canBeEmpty;
            }
            break;
        case PatternKind::Concatenation:
            result.canBeEmpty = true;
            for (const int32_t child : node.children) {
                const FirstUnits first = AnalyseFirst(tree, child, depth + 1);
                result.Merge(first);
                if (!first.canBeEmpty) {
                    result.canBeEmpty = false;
                    break;
                }
            }
            break;
        case PatternKind::Loop:
        case PatternKind::LazyLoop:
        case PatternKind::Capture:
        case PatternKind::Group:
        case PatternKind::Atomic: {
            result = AnalyseFirst(tree, node.children[0], depth + 1);
            if ((node.kind == PatternKind::Loop || node.kind == PatternKind::LazyLoop) && node.m == 0)
                result.canBeEmpty = true;
            break;
        }
        case PatternKind::ConditionalOnGroup:
        case PatternKind::ConditionalOnExpression: {
            const size_t first = node.kind == PatternKind::ConditionalOnExpression ? 1 : 0;
            if (node.children.size() < first + 2) result.canBeEmpty = true;  // no "no" branch
            for (size_t i = first; i < node.children.size(); ++i) {
                const FirstUnits branch = AnalyseFirst(tree, node.children[i], depth + 1);
                result.Merge(branch);
                result.canBeEmpty = result.canBeEmpty || branch.canBeEmpty;
            }
            break;
        }
    }
    return result;
}

// The first node that every match must run through, following single-alternative
// groups: a text-start anchor there pins the search to one position.
PatternKind LeadingAnchor(const PatternTree& tree) {
    int32_t index = tree.root;
    for (int depth = 0; depth < kFirstUnitsDepth; ++depth) {
        const PatternNode& node = tree[index];
        switch (node.kind) {
            case PatternKind::Capture:
            case PatternKind::Group:
            case PatternKind::Atomic:
                if (node.kind == PatternKind::Capture && node.n != -1) return PatternKind::Empty;
                index = node.children[0];
                break;
            case PatternKind::Alternation:
                if (node.children.size() != 1) return PatternKind::Empty;
                index = node.children[0];
                break;
            case PatternKind::Concatenation:
                if (node.children.empty()) return PatternKind::Empty;
                index = node.children[0];
                break;
            default:
                return node.kind;
        }
    }
    return PatternKind::Empty;
}

constexpr size_t kMaxFilterEntries = 64;

RegexStartFilter BuildStartFilter(const PatternTree& tree) {
    RegexStartFilter filter;
    if (tree.rightToLeft) return filter;
    const PatternKind anchor = LeadingAnchor(tree);
    if (anchor == PatternKind::TextStart) {
        filter.kind = RegexStartFilter::Kind::TextStart;
        return filter;
    }
    if (anchor == PatternKind::SearchStart) {
        filter.kind = RegexStartFilter::Kind::SearchStart;
        return filter;
    }
    FirstUnits first = AnalyseFirst(tree, tree.root, 0);
    if (first.anything || first.canBeEmpty) return filter;
    std::sort(first.units.begin(), first.units.end(),
              [](const auto& a, const auto& b) { return a.ch != b.ch ? a.ch < b.ch : a.ignoreCase < b.ignoreCase; });
    first.units.erase(
        std::unique(first.units.begin(), first.units.end(),
                    [](const auto& a, const auto& b) { return a.ch == b.ch && a.ignoreCase == b.ignoreCase; }),
        first.units.end());
    if (first.units.size() + first.sets.size() > kMaxFilterEntries) return filter;
    filter.kind = RegexStartFilter::Kind::Units;
    filter.units = std::move(first.units);
    filter.sets = std::move(first.sets);
    for (char16_t unit = 0; unit < 128; ++unit) {
        if (filter.MayStartWithExact(unit)) filter.ascii[unit >> 6] |= uint64_t(1) << (unit & 63);
    }
    if (filter.sets.empty() && filter.units.size() == 1 && !filter.units[0].ignoreCase) {
        filter.single = true;
        filter.singleUnit = filter.units[0].ch;
    }
    return filter;
}

}  // namespace

bool RegexStartFilter::MayStartWith(char16_t unit) const {
    if (unit < 128) return (ascii[unit >> 6] >> (unit & 63)) & 1;
    return MayStartWithExact(unit);
}

bool RegexStartFilter::MayStartWithExact(char16_t unit) const {
    const char16_t lower = RegexUnicode::ToLower(unit);
    for (const Unit& candidate : units) {
        if ((candidate.ignoreCase ? lower : unit) == candidate.ch) return true;
    }
    for (const Set& candidate : sets) {
        if (candidate.set->Contains(candidate.ignoreCase ? lower : unit)) return true;
    }
    return false;
}

// ---- the expression ----------------------------------------------------------------------

Regex::Regex(std::u16string_view pattern, uint32_t options) : options_(options) {
    if (options >= 1024 ||
        ((options & RegexOptions::EcmaScriptMode) != 0 && (options & ~RegexOptions::EcmaScriptCompatible) != 0))
        throw ArgumentOutOfRangeException("options");
    const PatternTree tree = ParseRegexPattern(pattern, options);
    rightToLeft_ = tree.rightToLeft;
    ecmaScript_ = tree.ecmaScript;
    captureTop_ = tree.captureTop;
    RegexWriter(tree, *this).Write();
    filter_ = BuildStartFilter(tree);
    FindFollowers();
}

// A greedy loop that gives back a unit continues at the instruction after it. When the
// instructions in between always succeed without moving and undo themselves when
// backtracked into (marks, counters, saved states, plain captures, jumps), and the
// first one that reads a unit refuses the unit at the new position, the whole attempt
// fails straight back into the loop; the loop may skip that position.
void Regex::FindFollowers() {
    followers_.assign(code_.size(), -1);
    constexpr int kLookThrough = 8;
    for (size_t at = 0; at < code_.size();) {
        const int32_t word = code_[at];
        const int32_t opcode = word & RegexOp::Mask;
        const int32_t length = std::max(1, RegexOp::Length(opcode));
        const bool loop =
            opcode == RegexOp::LiteralLoop || opcode == RegexOp::NotLiteralLoop || opcode == RegexOp::SetLoop;
        if (loop && (word & RegexOp::RightToLeft) == 0) {
            int32_t next = int32_t(at) + length;
            for (int step = 0; step < kLookThrough && size_t(next) < code_.size(); ++step) {
                const int32_t follower = code_[size_t(next)];
                const int32_t op = follower & RegexOp::Mask;
                if (op == RegexOp::Jump) {
                    next = code_[size_t(next) + 1];
                    continue;
                }
                const bool passThrough = op == RegexOp::PushMark || op == RegexOp::PushEmptyMark ||
                                         op == RegexOp::PushCounter || op == RegexOp::PushEmptyCounter ||
                                         op == RegexOp::SaveState ||
                                         (op == RegexOp::EndCapture && code_[size_t(next) + 2] == -1);
                if (passThrough) {
                    next += RegexOp::Length(op);
                    continue;
                }
                const bool reads = op == RegexOp::Literal || op == RegexOp::LiteralRepeat ||
                                   op == RegexOp::NotLiteral || op == RegexOp::NotLiteralRepeat || op == RegexOp::Set ||
                                   op == RegexOp::SetRepeat || op == RegexOp::String;
                if (reads && (follower & RegexOp::RightToLeft) == 0) followers_[at] = next;
                break;
            }
        }
        at += size_t(length);
    }
}

std::string Regex::Disassemble() const {
    std::string text;
    size_t at = 0;
    while (at < code_.size()) {
        const int32_t word = code_[at];
        const int32_t opcode = word & RegexOp::Mask;
        const int32_t length = std::max(1, RegexOp::Length(opcode));
        text += std::to_string(at) + ": " + RegexOp::Name(opcode);
        if (word & RegexOp::RightToLeft) text += "-rtl";
        if (word & RegexOp::IgnoreCase) text += "-ci";
        for (int32_t i = 1; i < length && at + size_t(i) < code_.size(); ++i)
            text += " " + std::to_string(code_[at + size_t(i)]);
        text += "\n";
        at += size_t(length);
    }
    return text;
}

const RegexGroup& RegexMatch::GetGroup(int32_t number) const {
    static const RegexGroup kEmpty;
    if (number < 0 || number >= groupListSize_) return kEmpty;
    if (numbers_.empty()) return size_t(number) < groups_.size() ? groups_[size_t(number)] : kEmpty;
    const auto found = std::lower_bound(numbers_.begin(), numbers_.end(), number);
    if (found == numbers_.end() || *found != number) return kEmpty;
    const size_t slot = size_t(found - numbers_.begin());
    return slot < groups_.size() ? groups_[slot] : kEmpty;
}

}  // namespace DotNet
