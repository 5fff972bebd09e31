// The backtracking interpreter of the compiled program. One RegexRunner serves one
// search: it owns the three integer stacks (backtrack T, marks S, capture log C) and the
// capture lists, and tries the program from each start position in turn.
//
// Every entry an instruction pushes on T ends with the instruction's own position
// (negated for the second kind of backtrack action), so a failure pops T and re-enters
// that instruction with Back or Back2 added to its word. The interpreter's position,
// instruction pointer and step count live in locals of the dispatch loop.

#include <algorithm>
#include <bit>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VORBELIN_REGEX_SSE2 1
#endif

#include "base/core/Exception.h"
#include "base/regex/Regex.h"
#include "base/regex/RegexProgram.h"
#include "base/regex/RegexUnicode.h"

namespace DotNet {

namespace {

// Thrown inside the runner when a search exceeds its limits; never leaves Regex::Match.
struct SearchAbandoned {};

bool IsEcmaWordChar(char16_t unit) {
    return (unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'Z') || unit == u'_' ||
           (unit >= u'a' && unit <= u'z') || unit == 0x0130;
}

// The position of the first `wanted` unit at or after `pos`, or `end`.
int32_t FindUnit(const char16_t* text, int32_t pos, int32_t end, char16_t wanted) {
#ifdef VORBELIN_REGEX_SSE2
    const __m128i needle = _mm_set1_epi16(int16_t(wanted));
    while (end - pos >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + pos));
        const int hits = _mm_movemask_epi8(_mm_cmpeq_epi16(units, needle));
        if (hits != 0) return pos + std::countr_zero(unsigned(hits)) / 2;
        pos += 8;
    }
#endif
    while (pos < end && text[pos] != wanted) ++pos;
    return pos;
}

// A stack of integers that grows by doubling; the entries of all three stacks together
// are capped by the search's limits.
struct IntStack {
    std::vector<int32_t> data;
    size_t size = 0;

    void Push(int32_t value) { data[size++] = value; }
    int32_t Pop() { return data[--size]; }
};

struct SlotCaptures {
    std::vector<int32_t> pairs;  // (index, length) pairs, flat
    int32_t count = 0;
};

// The stacks and capture lists of a search. Each thread keeps one set for its searches,
// so a search allocates nothing once the thread has run a few; a search that starts
// while another on the thread is running (not possible today: nothing calls out of a
// search) gets its own.
struct RunnerScratch {
    IntStack track;
    IntStack marks;
    IntStack crawl;
    std::vector<SlotCaptures> slots;
    bool busy = false;
};

// Storage beyond this many entries is given back after a search rather than kept.
constexpr size_t kKeptScratchEntries = 1 << 16;

RunnerScratch& ThreadScratch() {
    thread_local RunnerScratch scratch;
    return scratch;
}

}  // namespace

class RegexRunner {
public:
    RegexRunner(const Regex& regex, std::u16string_view input, int32_t start, const RegexLimits& limits)
        : regex_(regex),
          code_(regex.code_.data()),
          followers_(regex.shortcutsEnabled_ ? regex.followers_.data() : nullptr),
          text_(input.data()),
          end_(int32_t(input.size())),
          start_(start),
          steps_(limits.steps),
          stackLimit_(limits.stackEntries),
          classes_(regex.classes_.data()),
          scratch_(ThreadScratch().busy ? own_ : ThreadScratch()),
          track_(scratch_.track),
          marks_(scratch_.marks),
          crawl_(scratch_.crawl),
          slots_(scratch_.slots) {
        scratch_.busy = true;
        if (track_.data.size() < 64) track_.data.resize(64);
        if (marks_.data.size() < 64) marks_.data.resize(64);
        if (crawl_.data.size() < 32) crawl_.data.resize(32);
        slots_.resize(regex.groupNumbers_.size());
        for (SlotCaptures& captures : slots_) captures.count = 0;
    }

    ~RegexRunner() {
        scratch_.busy = false;
        for (IntStack* stack : {&track_, &marks_, &crawl_}) {
            if (stack->data.size() > kKeptScratchEntries) std::vector<int32_t>().swap(stack->data);
        }
        if (slots_.size() > kKeptScratchEntries) std::vector<SlotCaptures>().swap(slots_);
        for (SlotCaptures& captures : slots_) {
            if (captures.pairs.size() > kKeptScratchEntries) std::vector<int32_t>().swap(captures.pairs);
        }
    }

    RegexRunner(const RegexRunner&) = delete;
    RegexRunner& operator=(const RegexRunner&) = delete;

    std::shared_ptr<RegexMatch> Scan() {
        auto match = std::make_shared<RegexMatch>();
        try {
            if (Search()) BuildResult(*match);
        } catch (const SearchAbandoned&) {
            match = std::make_shared<RegexMatch>();
            match->abandoned_ = true;
        }
        return match;
    }

private:
    // ---- searching ------------------------------------------------------------------

    bool Search() {
        const bool rtl = regex_.rightToLeft_;
        const int32_t bump = rtl ? -1 : 1;
        const int32_t stopAt = rtl ? 0 : end_;
        const RegexStartFilter& filter = regex_.filter_;
        const RegexStartFilter::Kind kind = regex_.shortcutsEnabled_ ? filter.kind : RegexStartFilter::Kind::None;
        int32_t pos = start_;
        if (kind == RegexStartFilter::Kind::TextStart && pos != 0) return false;
        for (;;) {
            if (kind == RegexStartFilter::Kind::Units) {
                pos = NextCandidate(filter, pos);
                if (pos == end_) return false;  // a match needs a unit here
            }
            if (Run(pos)) return true;
            if (pos == stopAt || kind == RegexStartFilter::Kind::TextStart ||
                kind == RegexStartFilter::Kind::SearchStart)
                return false;
            pos += bump;
        }
    }

    int32_t NextCandidate(const RegexStartFilter& filter, int32_t pos) const {
        const char16_t* text = text_;
        if (filter.single) return FindUnit(text, pos, end_, filter.singleUnit);
        while (pos < end_) {
            const char16_t unit = text[pos];
            if (unit < 128 ? ((filter.ascii[unit >> 6] >> (unit & 63)) & 1) != 0 : filter.MayStartWithExact(unit))
                break;
            ++pos;
        }
        return pos;
    }

    // ---- stacks and captures ----------------------------------------------------------

    void Need(IntStack& stack, size_t room) {
        if (stack.size + room <= stack.data.size()) return;
        const size_t grown = stack.data.size() * 2 + room;
        const int64_t total =
            int64_t(track_.data.size() + marks_.data.size() + crawl_.data.size() - stack.data.size() + grown);
        if (total > stackLimit_) throw SearchAbandoned{};
        stack.data.resize(grown);
    }

    bool IsMatched(int32_t slot) const {
        if (slot < 0 || size_t(slot) >= slots_.size()) return false;
        const SlotCaptures& captures = slots_[size_t(slot)];
        return captures.count > 0 && captures.pairs[size_t(captures.count) * 2 - 1] != -2;
    }

    // A negative value v in a pair refers to the value at flat position -3 - v.
    static int32_t Resolve(const SlotCaptures& captures, int32_t value) {
        if (value >= 0) return value;
        const int64_t at = -3 - int64_t(value);
        if (at < 0 || at >= int64_t(captures.count) * 2) return 0;
        return captures.pairs[size_t(at)];
    }
    int32_t MatchIndex(int32_t slot) const {
        const SlotCaptures& captures = slots_[size_t(slot)];
        return Resolve(captures, captures.pairs[size_t(captures.count) * 2 - 2]);
    }
    int32_t MatchLength(int32_t slot) const {
        const SlotCaptures& captures = slots_[size_t(slot)];
        return Resolve(captures, captures.pairs[size_t(captures.count) * 2 - 1]);
    }

    void AddMatch(int32_t slot, int32_t index, int32_t length) {
        SlotCaptures& captures = slots_[size_t(slot)];
        const size_t need = size_t(captures.count) * 2 + 2;
        if (captures.pairs.size() < need) {
            if (int64_t(need) > stackLimit_) throw SearchAbandoned{};
            captures.pairs.resize(std::max<size_t>(need, captures.pairs.size() * 2));
        }
        captures.pairs[need - 2] = index;
        captures.pairs[need - 1] = length;
        ++captures.count;
    }

    void Crawl(int32_t slot) {
        Need(crawl_, 1);
        crawl_.Push(slot);
    }

    void Uncapture() {
        const int32_t slot = crawl_.Pop();
        SlotCaptures& captures = slots_[size_t(slot)];
        if (captures.count > 0) --captures.count;
    }

    void Capture(int32_t slot, int32_t start, int32_t end) {
        if (end < start) std::swap(start, end);
        Crawl(slot);
        AddMatch(slot, start, end - start);
    }

    // Pops the balanced group's last capture by appending a pair that refers back.
    void BalanceMatch(int32_t slot) {
        balancing_ = true;
        SlotCaptures& captures = slots_[size_t(slot)];
        int64_t target = int64_t(captures.count) * 2 - 2;
        if (target >= 0 && captures.pairs[size_t(target)] < 0) target = -3 - int64_t(captures.pairs[size_t(target)]);
        target -= 2;
        if (target >= 0 && target + 1 < int64_t(captures.count) * 2 && captures.pairs[size_t(target)] < 0) {
            AddMatch(slot, captures.pairs[size_t(target)], captures.pairs[size_t(target) + 1]);
        } else {
            AddMatch(slot, int32_t(-3 - target), int32_t(-4 - target));
        }
    }

    void TransferCapture(int32_t slot, int32_t balanced, int32_t start, int32_t end) {
        if (end < start) std::swap(start, end);
        const int32_t start2 = MatchIndex(balanced);
        const int32_t end2 = start2 + MatchLength(balanced);
        if (start >= end2) {
            end = start;
            start = end2;
        } else if (end <= start2) {
            start = start2;
        } else {
            if (end > end2) end = end2;
            if (start2 > start) start = start2;
        }
        Crawl(balanced);
        BalanceMatch(balanced);
        if (slot != -1) {
            Crawl(slot);
            AddMatch(slot, start, end - start);
        }
    }

    // ---- running the program ------------------------------------------------------------

    bool Run(int32_t startPos);

    // Whether the instruction at `at`, reached left to right at pos, can get past its
    // first unit: lets a greedy loop give back several units in one backtrack step
    // when the instruction after it would refuse each of them anyway.
    bool FollowerMayMatch(int32_t at, int32_t pos) const {
        const int32_t word = code_[at];
        if (pos >= end_) return false;
        char16_t unit = text_[pos];
        if (word & RegexOp::IgnoreCase) unit = RegexUnicode::ToLower(unit);
        switch (word & RegexOp::Mask) {
            case RegexOp::Literal:
            case RegexOp::LiteralRepeat:
                return unit == char16_t(code_[at + 1]);
            case RegexOp::NotLiteral:
            case RegexOp::NotLiteralRepeat:
                return unit != char16_t(code_[at + 1]);
            case RegexOp::Set:
            case RegexOp::SetRepeat:
                return classes_[size_t(code_[at + 1])]->Contains(unit);
            case RegexOp::String:
                return unit == regex_.strings_[size_t(code_[at + 1])][0];
            default:
                return true;
        }
    }

    void BuildResult(RegexMatch& match);

    const Regex& regex_;
    const int32_t* code_;
    const int32_t* followers_;
    const char16_t* text_;
    int32_t end_;
    int32_t start_;
    int64_t steps_;
    int64_t stackLimit_;
    const std::shared_ptr<CharClass>* classes_;
    RunnerScratch own_;
    RunnerScratch& scratch_;
    IntStack& track_;
    IntStack& marks_;
    IntStack& crawl_;
    std::vector<SlotCaptures>& slots_;
    bool balancing_ = false;
};

bool RegexRunner::Run(int32_t startPos) {
    const int32_t* const code = code_;
    const char16_t* const text = text_;
    const int32_t end = end_;
    IntStack& T = track_;
    IntStack& S = marks_;
    T.size = 0;
    S.size = 0;
    crawl_.size = 0;

    int32_t pos = startPos;
    int32_t pc = 0;
    int32_t instr = code[0];
    int64_t steps = steps_;

#define REGEX_CASES(op)             \
    case op:                        \
    case op | RegexOp::RightToLeft: \
    case op | RegexOp::IgnoreCase:  \
    case op | RegexOp::RightToLeft | RegexOp::IgnoreCase
#define REGEX_BACK_CASES(op, back)         \
    case op | back:                        \
    case op | back | RegexOp::RightToLeft: \
    case op | back | RegexOp::IgnoreCase:  \
    case op | back | RegexOp::RightToLeft | RegexOp::IgnoreCase
#define ADVANCE(n)        \
    do {                  \
        pc += (n);        \
        instr = code[pc]; \
        goto next;        \
    } while (0)
#define GOTO(target)      \
    do {                  \
        pc = (target);    \
        instr = code[pc]; \
        goto next;        \
    } while (0)
#define FAIL() goto backtrack
#define OPERAND(i) code[pc + 1 + (i)]
#define RTL ((instr & RegexOp::RightToLeft) != 0)
#define CI ((instr & RegexOp::IgnoreCase) != 0)
#define FORWARD_CHARS() (RTL ? pos : end - pos)
#define LOWER_IF(unit) (CI ? RegexUnicode::ToLower(unit) : (unit))
#define NEXT_CHAR() LOWER_IF(RTL ? text[--pos] : text[pos++])
#define TRACK_ROOM(n) Need(T, (n))
#define STACK_ROOM(n) Need(S, (n))

    for (;;) {
    next:
        if (--steps < 0) throw SearchAbandoned{};
        switch (instr) {
            // ---- one unit -------------------------------------------------------------
            REGEX_CASES(RegexOp::Literal) : {
                if (FORWARD_CHARS() < 1) FAIL();
                if (NEXT_CHAR() != char16_t(OPERAND(0))) FAIL();
                ADVANCE(2);
            }
            REGEX_CASES(RegexOp::NotLiteral) : {
                if (FORWARD_CHARS() < 1) FAIL();
                if (NEXT_CHAR() == char16_t(OPERAND(0))) FAIL();
                ADVANCE(2);
            }
            REGEX_CASES(RegexOp::Set) : {
                if (FORWARD_CHARS() < 1) FAIL();
                if (!classes_[size_t(OPERAND(0))]->Contains(NEXT_CHAR())) FAIL();
                ADVANCE(2);
            }
            REGEX_CASES(RegexOp::String) : {
                const std::u16string& str = regex_.strings_[size_t(OPERAND(0))];
                const int32_t length = int32_t(str.size());
                if (FORWARD_CHARS() < length) FAIL();
                steps -= length;
                const int32_t from = RTL ? pos - length : pos;
                if (CI) {
                    for (int32_t i = 0; i < length; ++i) {
                        if (RegexUnicode::ToLower(text[from + i]) != str[size_t(i)]) FAIL();
                    }
                } else {
                    for (int32_t i = 0; i < length; ++i) {
                        if (text[from + i] != str[size_t(i)]) FAIL();
                    }
                }
                pos = RTL ? from : pos + length;
                ADVANCE(2);
            }
            REGEX_CASES(RegexOp::BackReference) : {
                const int32_t slot = OPERAND(0);
                if (IsMatched(slot)) {
                    const int32_t index = MatchIndex(slot);
                    const int32_t length = MatchLength(slot);
                    if (FORWARD_CHARS() < length || index < 0 || length < 0 || index > end - length) FAIL();
                    steps -= length;
                    const int32_t from = RTL ? pos - length : pos;
                    for (int32_t i = 0; i < length; ++i) {
                        const char16_t a = text[index + i];
                        const char16_t b = text[from + i];
                        if (CI ? RegexUnicode::ToLower(a) != RegexUnicode::ToLower(b) : a != b) FAIL();
                    }
                    pos = RTL ? from : pos + length;
                } else if (!regex_.ecmaScript_) {
                    FAIL();
                }
                ADVANCE(2);
            }

            // ---- repeats, greedy and lazy loops of one unit ------------------------------
            REGEX_CASES(RegexOp::LiteralRepeat)
                : REGEX_CASES(RegexOp::NotLiteralRepeat) : REGEX_CASES(RegexOp::SetRepeat) : {
                const int32_t count = OPERAND(1);
                if (FORWARD_CHARS() < count) FAIL();
                steps -= count;
                const int32_t op = instr & RegexOp::Mask;
                if (op == RegexOp::SetRepeat) {
                    const CharClass* set = classes_[size_t(OPERAND(0))].get();
                    for (int32_t i = 0; i < count; ++i) {
                        if (!set->Contains(NEXT_CHAR())) FAIL();
                    }
                } else {
                    const char16_t wanted = char16_t(OPERAND(0));
                    const bool equal = op == RegexOp::LiteralRepeat;
                    for (int32_t i = 0; i < count; ++i) {
                        if ((NEXT_CHAR() == wanted) != equal) FAIL();
                    }
                }
                ADVANCE(3);
            }
            REGEX_CASES(RegexOp::LiteralLoop) : REGEX_CASES(RegexOp::NotLiteralLoop) : REGEX_CASES(RegexOp::SetLoop) : {
                const int32_t count = std::min(OPERAND(1), FORWARD_CHARS());
                const int32_t op = instr & RegexOp::Mask;
                int32_t left = count;
                if (op == RegexOp::SetLoop) {
                    const CharClass* set = classes_[size_t(OPERAND(0))].get();
                    if (!RTL && !CI) {
                        while (left > 0 && set->Contains(text[pos])) {
                            ++pos;
                            --left;
                        }
                    } else {
                        for (; left > 0; --left) {
                            if (!set->Contains(NEXT_CHAR())) {
                                pos += RTL ? 1 : -1;
                                break;
                            }
                        }
                    }
                } else {
                    const char16_t wanted = char16_t(OPERAND(0));
                    const bool equal = op == RegexOp::LiteralLoop;
                    if (!RTL && !CI) {
                        while (left > 0 && (text[pos] == wanted) == equal) {
                            ++pos;
                            --left;
                        }
                    } else {
                        for (; left > 0; --left) {
                            if ((NEXT_CHAR() == wanted) != equal) {
                                pos += RTL ? 1 : -1;
                                break;
                            }
                        }
                    }
                }
                const int32_t matched = count - left;
                steps -= matched;
                if (matched > 0) {
                    TRACK_ROOM(3);
                    T.Push(matched - 1);
                    T.Push(pos - (RTL ? -1 : 1));
                    T.Push(pc);
                }
                ADVANCE(3);
            }
            REGEX_BACK_CASES(RegexOp::LiteralLoop, RegexOp::Back)
                : REGEX_BACK_CASES(RegexOp::NotLiteralLoop, RegexOp::Back)
                : REGEX_BACK_CASES(RegexOp::SetLoop, RegexOp::Back) : {
                int32_t at = T.Pop();
                int32_t left = T.Pop();
                const int32_t follower = followers_ ? followers_[size_t(pc)] : -1;
                if (follower >= 0) {
                    // Give back units until the instruction after could take the one at `at`.
                    while (!FollowerMayMatch(follower, at)) {
                        if (left == 0) FAIL();
                        --left;
                        --at;
                        --steps;
                    }
                }
                pos = at;
                if (left > 0) {
                    TRACK_ROOM(3);
                    T.Push(left - 1);
                    T.Push(at - (RTL ? -1 : 1));
                    T.Push(pc);
                }
                ADVANCE(3);
            }
            REGEX_CASES(RegexOp::LiteralLazy) : REGEX_CASES(RegexOp::NotLiteralLazy) : REGEX_CASES(RegexOp::SetLazy) : {
                const int32_t count = std::min(OPERAND(1), FORWARD_CHARS());
                if (count > 0) {
                    TRACK_ROOM(3);
                    T.Push(count - 1);
                    T.Push(pos);
                    T.Push(pc);
                }
                ADVANCE(3);
            }
            REGEX_BACK_CASES(RegexOp::LiteralLazy, RegexOp::Back)
                : REGEX_BACK_CASES(RegexOp::NotLiteralLazy, RegexOp::Back)
                : REGEX_BACK_CASES(RegexOp::SetLazy, RegexOp::Back) : {
                pos = T.Pop();
                const int32_t left = T.Pop();
                const char16_t unit = NEXT_CHAR();
                const int32_t op = instr & RegexOp::Mask;
                if (op == RegexOp::SetLazy) {
                    if (!classes_[size_t(OPERAND(0))]->Contains(unit)) FAIL();
                } else if ((unit == char16_t(OPERAND(0))) != (op == RegexOp::LiteralLazy)) {
                    FAIL();
                }
                if (left > 0) {
                    TRACK_ROOM(3);
                    T.Push(left - 1);
                    T.Push(pos);
                    T.Push(pc);
                }
                ADVANCE(3);
            }

            // ---- anchors ----------------------------------------------------------------
            case RegexOp::LineStart:
                if (pos > 0 && text[pos - 1] != u'\n') FAIL();
                ADVANCE(1);
            case RegexOp::LineEnd:
                if (pos < end && text[pos] != u'\n') FAIL();
                ADVANCE(1);
            case RegexOp::WordBoundary:
            case RegexOp::NotWordBoundary: {
                const bool before = pos > 0 && RegexUnicode::IsWordChar(text[pos - 1]);
                const bool after = pos < end && RegexUnicode::IsWordChar(text[pos]);
                if ((before != after) != (instr == RegexOp::WordBoundary)) FAIL();
                ADVANCE(1);
            }
            case RegexOp::EcmaWordBoundary:
            case RegexOp::NotEcmaWordBoundary: {
                const bool before = pos > 0 && IsEcmaWordChar(text[pos - 1]);
                const bool after = pos < end && IsEcmaWordChar(text[pos]);
                if ((before != after) != (instr == RegexOp::EcmaWordBoundary)) FAIL();
                ADVANCE(1);
            }
            case RegexOp::TextStart:
                if (pos > 0) FAIL();
                ADVANCE(1);
            case RegexOp::SearchStart:
                if (pos != start_) FAIL();
                ADVANCE(1);
            case RegexOp::TextEndOrFinalNewline:
                if (end - pos > 1 || (end - pos == 1 && text[pos] != u'\n')) FAIL();
                ADVANCE(1);
            case RegexOp::TextEnd:
                if (pos < end) FAIL();
                ADVANCE(1);
            case RegexOp::Fail:
                FAIL();

            // ---- branches and loops -------------------------------------------------------
            case RegexOp::BranchOnBacktrack:
                TRACK_ROOM(2);
                T.Push(pos);
                T.Push(pc);
                ADVANCE(2);
            case RegexOp::BranchOnBacktrack | RegexOp::Back:
                pos = T.Pop();
                GOTO(OPERAND(0));

            case RegexOp::PushEmptyMark:
            case RegexOp::PushMark:
                STACK_ROOM(1);
                S.Push(instr == RegexOp::PushMark ? pos : -1);
                TRACK_ROOM(1);
                T.Push(pc);
                ADVANCE(1);
            case RegexOp::PushEmptyMark | RegexOp::Back:
            case RegexOp::PushMark | RegexOp::Back:
                S.Pop();
                FAIL();

            case RegexOp::PushEmptyCounter:
            case RegexOp::PushCounter:
                STACK_ROOM(2);
                S.Push(instr == RegexOp::PushCounter ? pos : -1);
                S.Push(OPERAND(0));
                TRACK_ROOM(1);
                T.Push(pc);
                ADVANCE(2);
            case RegexOp::PushEmptyCounter | RegexOp::Back:
            case RegexOp::PushCounter | RegexOp::Back:
                S.size -= 2;
                FAIL();

            case RegexOp::LoopMark: {
                const int32_t mark = S.Pop();
                if (pos != mark) {
                    TRACK_ROOM(3);
                    T.Push(mark);
                    T.Push(pos);
                    T.Push(pc);
                    STACK_ROOM(1);
                    S.Push(pos);
                    GOTO(OPERAND(0));
                }
                TRACK_ROOM(2);
                T.Push(mark);
                T.Push(-pc);
                ADVANCE(2);
            }
            case RegexOp::LoopMark | RegexOp::Back: {
                const int32_t saved = T.Pop();
                const int32_t mark = T.Pop();
                S.Pop();
                pos = saved;
                TRACK_ROOM(2);
                T.Push(mark);
                T.Push(-pc);
                ADVANCE(2);
            }
            case RegexOp::LoopMark | RegexOp::Back2:
                STACK_ROOM(1);
                S.Push(T.Pop());
                FAIL();

            case RegexOp::LazyLoopMark: {
                const int32_t mark = S.Pop();
                if (pos != mark) {
                    TRACK_ROOM(3);
                    T.Push(mark != -1 ? mark : pos);
                    T.Push(pos);
                    T.Push(pc);
                } else {
                    STACK_ROOM(1);
                    S.Push(mark);
                    TRACK_ROOM(2);
                    T.Push(mark);
                    T.Push(-pc);
                }
                ADVANCE(2);
            }
            case RegexOp::LazyLoopMark | RegexOp::Back: {
                const int32_t saved = T.Pop();
                const int32_t mark = T.Pop();
                TRACK_ROOM(2);
                T.Push(mark);
                T.Push(-pc);
                STACK_ROOM(1);
                S.Push(saved);
                pos = saved;
                GOTO(OPERAND(0));
            }
            case RegexOp::LazyLoopMark | RegexOp::Back2:
                S.Pop();
                STACK_ROOM(1);
                S.Push(T.Pop());
                FAIL();

            case RegexOp::LoopCount: {
                const int32_t count = S.Pop();
                const int32_t mark = S.Pop();
                if (count >= OPERAND(1) || (pos == mark && count >= 0)) {
                    TRACK_ROOM(3);
                    T.Push(mark);
                    T.Push(count);
                    T.Push(-pc);
                    ADVANCE(3);
                }
                TRACK_ROOM(2);
                T.Push(mark);
                T.Push(pc);
                STACK_ROOM(2);
                S.Push(pos);
                S.Push(count + 1);
                GOTO(OPERAND(0));
            }
            case RegexOp::LoopCount | RegexOp::Back: {
                const int32_t previous = T.Pop();
                const int32_t count = S.Pop();
                const int32_t mark = S.Pop();
                if (count > 0) {
                    pos = mark;
                    TRACK_ROOM(3);
                    T.Push(previous);
                    T.Push(count - 1);
                    T.Push(-pc);
                    ADVANCE(3);
                }
                STACK_ROOM(2);
                S.Push(previous);
                S.Push(count - 1);
                FAIL();
            }
            case RegexOp::LoopCount | RegexOp::Back2: {
                const int32_t count = T.Pop();
                const int32_t mark = T.Pop();
                STACK_ROOM(2);
                S.Push(mark);
                S.Push(count);
                FAIL();
            }

            case RegexOp::LazyLoopCount: {
                const int32_t count = S.Pop();
                const int32_t mark = S.Pop();
                if (count < 0) {
                    TRACK_ROOM(2);
                    T.Push(mark);
                    T.Push(-pc);
                    STACK_ROOM(2);
                    S.Push(pos);
                    S.Push(count + 1);
                    GOTO(OPERAND(0));
                }
                TRACK_ROOM(4);
                T.Push(mark);
                T.Push(count);
                T.Push(pos);
                T.Push(pc);
                ADVANCE(3);
            }
            case RegexOp::LazyLoopCount | RegexOp::Back: {
                const int32_t saved = T.Pop();
                const int32_t count = T.Pop();
                const int32_t mark = T.Pop();
                if (count < OPERAND(1) && saved != mark) {
                    pos = saved;
                    STACK_ROOM(2);
                    S.Push(saved);
                    S.Push(count + 1);
                    TRACK_ROOM(2);
                    T.Push(mark);
                    T.Push(-pc);
                    GOTO(OPERAND(0));
                }
                STACK_ROOM(2);
                S.Push(mark);
                S.Push(count);
                FAIL();
            }
            case RegexOp::LazyLoopCount | RegexOp::Back2: {
                const int32_t previous = T.Pop();
                const int32_t count = S.Pop();
                S.Pop();
                STACK_ROOM(2);
                S.Push(previous);
                S.Push(count - 1);
                FAIL();
            }

            // ---- captures and atomic constructs ----------------------------------------------
            case RegexOp::EndCapture: {
                const int32_t slot = OPERAND(0);
                const int32_t balanced = OPERAND(1);
                if (balanced != -1 && !IsMatched(balanced)) FAIL();
                const int32_t mark = S.Pop();
                if (balanced != -1)
                    TransferCapture(slot, balanced, mark, pos);
                else
                    Capture(slot, mark, pos);
                TRACK_ROOM(2);
                T.Push(mark);
                T.Push(pc);
                ADVANCE(3);
            }
            case RegexOp::EndCapture | RegexOp::Back:
                STACK_ROOM(1);
                S.Push(T.Pop());
                Uncapture();
                if (OPERAND(0) != -1 && OPERAND(1) != -1) Uncapture();
                FAIL();

            case RegexOp::ReturnToMark: {
                const int32_t mark = S.Pop();
                TRACK_ROOM(2);
                T.Push(mark);
                T.Push(pc);
                pos = mark;
                ADVANCE(1);
            }
            case RegexOp::ReturnToMark | RegexOp::Back:
                STACK_ROOM(1);
                S.Push(T.Pop());
                FAIL();

            case RegexOp::SaveState:
                STACK_ROOM(2);
                S.Push(int32_t(T.size));
                S.Push(int32_t(crawl_.size));
                TRACK_ROOM(1);
                T.Push(pc);
                ADVANCE(1);
            case RegexOp::SaveState | RegexOp::Back:
                S.size -= 2;
                FAIL();

            case RegexOp::RestoreStateAndFail: {
                const int32_t crawl = S.Pop();
                const int32_t track = S.Pop();
                T.size = std::min(T.size, size_t(track));
                while (crawl_.size > size_t(crawl)) Uncapture();
                FAIL();
            }
            case RegexOp::CommitState: {
                const int32_t crawl = S.Pop();
                const int32_t track = S.Pop();
                T.size = std::min(T.size, size_t(track));
                TRACK_ROOM(2);
                T.Push(crawl);
                T.Push(pc);
                ADVANCE(1);
            }
            case RegexOp::CommitState | RegexOp::Back: {
                const int32_t crawl = T.Pop();
                while (crawl_.size > size_t(crawl)) Uncapture();
                FAIL();
            }

            case RegexOp::TestGroup:
                if (!IsMatched(OPERAND(0))) FAIL();
                ADVANCE(2);
            case RegexOp::Jump:
                GOTO(OPERAND(0));
            case RegexOp::Stop:
                steps_ = steps;
                return IsMatched(0);
            default:
                throw InvalidOperationException("Unknown regular expression operation.");
        }

    backtrack:
        // The first instruction's entry is never removed before the run ends, so T
        // always holds one here.
        {
            int32_t at = T.Pop();
            if (at >= 0) {
                instr = code[at] | RegexOp::Back;
            } else {
                at = -at;
                instr = code[at] | RegexOp::Back2;
            }
            pc = at;
        }
    }

#undef REGEX_CASES
#undef REGEX_BACK_CASES
#undef ADVANCE
#undef GOTO
#undef FAIL
#undef OPERAND
#undef RTL
#undef CI
#undef FORWARD_CHARS
#undef LOWER_IF
#undef NEXT_CHAR
#undef TRACK_ROOM
#undef STACK_ROOM
}

void RegexRunner::BuildResult(RegexMatch& match) {
    const int32_t length = end_;
    if (balancing_) {
        // Drop the references that balancing left: each negative value removes the value
        // before it.
        for (SlotCaptures& captures : slots_) {
            if (captures.count <= 1) continue;
            const int32_t limit = captures.count * 2;
            int32_t i = 0;
            while (i < limit && captures.pairs[size_t(i)] >= 0) ++i;
            int32_t j = i;
            for (; i < limit; ++i) {
                if (captures.pairs[size_t(i)] < 0) {
                    if (j > 0) --j;
                } else {
                    captures.pairs[size_t(j)] = captures.pairs[size_t(i)];
                    ++j;
                }
            }
            captures.count = j / 2;
        }
    }
    const size_t slotCount = slots_.size();
    match.groups_.resize(slotCount);
    for (size_t slot = 0; slot < slotCount; ++slot) {
        const SlotCaptures& captures = slots_[slot];
        if (captures.count <= 0) continue;
        const int32_t index = captures.pairs[size_t(captures.count) * 2 - 2];
        const int32_t size = captures.pairs[size_t(captures.count) * 2 - 1];
        if (index < 0 || size < 0 || index > length - size) continue;
        RegexGroup& group = match.groups_[slot];
        group.success = true;
        group.index = index;
        group.length = size;
        group.value.assign(text_ + index, size_t(size));
    }
    const RegexGroup& whole = match.groups_[0];
    match.success_ = whole.success;
    match.index_ = whole.index;
    match.length_ = whole.length;
    match.value_ = whole.value;
    match.groupCount_ = int32_t(slotCount);
    match.groupListSize_ = regex_.captureTop_;
    if (regex_.captureTop_ != int32_t(slotCount)) match.numbers_ = regex_.groupNumbers_;
}

std::shared_ptr<RegexMatch> Regex::Match(std::u16string_view input, int32_t start) const {
    return Match(input, start, RegexLimits{});
}

std::shared_ptr<RegexMatch> Regex::Match(std::u16string_view input, int32_t start, const RegexLimits& limits) const {
    if (input.size() > size_t(INT32_MAX)) throw ArgumentOutOfRangeException("input");
    if (start < 0 || size_t(start) > input.size()) throw ArgumentOutOfRangeException("startat");
    return RegexRunner(*this, input, start, limits).Scan();
}

}  // namespace DotNet
