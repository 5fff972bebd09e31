#include "base/regex/RegexSyntax.h"

#include <algorithm>
#include <map>

#include "base/core/Exception.h"
#include "base/regex/RegexProperties.h"
#include "base/regex/RegexUnicode.h"
#include "base/text/Utf.h"

namespace DotNet {

namespace {

using namespace RegexOptions;

bool IsSpecial(char16_t ch) {
    switch (ch) {
        case u'\\':
        case u'(':
        case u')':
        case u'[':
        case u'^':
        case u'$':
        case u'.':
        case u'|':
        case u'*':
        case u'+':
        case u'?':
        case u'{':
            return true;
        default:
            return false;
    }
}

// White space that Extended skips; vertical tab is not among it.
bool IsExtendedSpace(char16_t ch) {
    return ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\f' || ch == u'\r';
}

bool IsStopperExtended(char16_t ch) {
    return IsSpecial(ch) || IsExtendedSpace(ch) || ch == u'#';
}

bool IsDigit(char16_t ch) {
    return ch >= u'0' && ch <= u'9';
}

int HexValue(char16_t ch) {
    if (ch >= u'0' && ch <= u'9') return ch - u'0';
    if (ch >= u'a' && ch <= u'f') return ch - u'a' + 10;
    if (ch >= u'A' && ch <= u'F') return ch - u'A' + 10;
    return -1;
}

uint32_t OptionFromLetter(char16_t ch) {
    if (ch >= u'A' && ch <= u'Z') ch = char16_t(ch + 32);
    switch (ch) {
        case u'i':
            return IgnoreCase;
        case u'm':
            return Multiline;
        case u'n':
            return NoAutoCapture;
        case u's':
            return DotAll;
        case u'x':
            return Extended;
        default:
            return 0;
    }
}

std::string Utf8(std::u16string_view text) {
    return Utf16ToUtf8(text);
}

// The group levels a parse keeps open: each holds the group node with its alternation
// and the concatenation being filled.
struct GroupLevel {
    int32_t group;
    int32_t alternation;
    int32_t concatenation;
};

class Parser {
public:
    Parser(std::u16string_view pattern, uint32_t options) : pattern_(pattern), options_(options) {}

    PatternTree Run() {
        CountCaptures();
        pos_ = 0;
        autoCap_ = 1;
        options_ = topOptions();
        optionsStack_.clear();
        ignoreNextParen_ = false;
        tree_.root = ScanRegex();
        for (const auto& [number, position] : caps_) tree_.groups.emplace_back(number, position);
        tree_.captureCount = capCount_;
        tree_.captureTop = capTop_;
        tree_.rightToLeft = (topOptions_ & RightToLeft) != 0;
        tree_.ecmaScript = (topOptions_ & EcmaScriptMode) != 0;
        return std::move(tree_);
    }

private:
    uint32_t topOptions() const { return topOptions_; }

    [[noreturn]] void Fail(const std::string& message) const {
        throw ArgumentException("parsing \"" + Utf8(pattern_) + "\" - " + message);
    }

    // ---- position -------------------------------------------------------------------
    size_t CharsRight() const { return pattern_.size() - pos_; }
    char16_t RightChar(size_t i = 0) const { return pattern_[pos_ + i]; }
    char16_t MoveRightGetChar() { return pattern_[pos_++]; }
    void MoveRight(size_t n = 1) { pos_ += n; }
    void MoveLeft() { --pos_; }

    bool UseI() const { return (options_ & IgnoreCase) != 0; }
    bool UseM() const { return (options_ & Multiline) != 0; }
    bool UseN() const { return (options_ & NoAutoCapture) != 0; }
    bool UseS() const { return (options_ & DotAll) != 0; }
    bool UseX() const { return (options_ & Extended) != 0; }
    bool UseE() const { return (options_ & EcmaScriptMode) != 0; }

    void PushOptions() { optionsStack_.push_back(options_); }
    void PopOptions() {
        options_ = optionsStack_.back();
        optionsStack_.pop_back();
    }
    void PopKeepOptions() { optionsStack_.pop_back(); }

    // ---- nodes ----------------------------------------------------------------------
    int32_t NewNode(PatternKind kind, uint32_t options) {
        PatternNode node;
        node.kind = kind;
        node.options = options;
        tree_.nodes.push_back(std::move(node));
        return int32_t(tree_.nodes.size() - 1);
    }
    PatternNode& Node(int32_t index) { return tree_.nodes[size_t(index)]; }
    void AddChild(int32_t parent, int32_t child) { Node(parent).children.push_back(child); }

    char16_t Lower(char16_t ch) const { return UseI() ? RegexUnicode::ToLower(ch) : ch; }

    // ---- captures -------------------------------------------------------------------
    void NoteCaptureSlot(int32_t number, int32_t position) {
        if (caps_.emplace(number, position).second) {
            ++capCount_;
            if (capTop_ <= number) capTop_ = number == 2147483647 ? number : number + 1;
        }
    }
    bool IsCaptureSlot(int32_t number) const { return caps_.count(number) != 0; }
    bool IsCaptureName(std::u16string_view name) const { return capNames_.count(std::u16string(name)) != 0; }
    int32_t CaptureSlotFromName(std::u16string_view name) const { return capNames_.at(std::u16string(name)); }

    // Decimal digits at the position; a value beyond 2147483647 is an error.
    int32_t ScanDecimal() {
        int32_t value = 0;
        while (CharsRight() > 0 && IsDigit(RightChar())) {
            const int32_t digit = RightChar() - u'0';
            MoveRight();
            if (value > 214748364 || (value == 214748364 && digit > 7))
                Fail("Capture group numbers must be less than or equal to Int32.MaxValue.");
            value = value * 10 + digit;
        }
        return value;
    }

    std::u16string_view ScanCapname() {
        const size_t start = pos_;
        while (CharsRight() > 0) {
            if (!RegexUnicode::IsWordChar(MoveRightGetChar())) {
                MoveLeft();
                break;
            }
        }
        return pattern_.substr(start, pos_ - start);
    }

    void ScanOptions() {
        bool off = false;
        for (; CharsRight() > 0; MoveRight()) {
            const char16_t ch = RightChar();
            if (ch == u'-') {
                off = true;
            } else if (ch == u'+') {
                off = false;
            } else {
                const uint32_t option = OptionFromLetter(ch);
                if (option == 0) return;
                if (off)
                    options_ &= ~option;
                else
                    options_ |= option;
            }
        }
    }

    // White space and "#" comments under Extended, "(?#...)" comments always.
    void ScanBlank() {
        for (;;) {
            if (UseX()) {
                while (CharsRight() > 0 && IsExtendedSpace(RightChar())) MoveRight();
                if (CharsRight() == 0) return;
                if (RightChar() == u'#') {
                    while (CharsRight() > 0 && RightChar() != u'\n') MoveRight();
                    continue;
                }
            }
            if (CharsRight() < 3 || RightChar() != u'(' || RightChar(1) != u'?' || RightChar(2) != u'#') return;
            while (CharsRight() > 0 && RightChar() != u')') MoveRight();
            if (CharsRight() == 0) Fail("Unterminated (?#...) comment.");
            MoveRight();
        }
    }

    // ---- capture pre-scan -----------------------------------------------------------
    void CountCaptures() {
        NoteCaptureSlot(0, 0);
        autoCap_ = 1;
        while (CharsRight() > 0) {
            const int32_t position = int32_t(pos_);
            const char16_t ch = MoveRightGetChar();
            switch (ch) {
                case u'\\':
                    if (CharsRight() > 0) MoveRight();
                    break;
                case u'#':
                    if (UseX()) {
                        MoveLeft();
                        ScanBlank();
                    }
                    break;
                case u'[':
                    ScanCharClass(false, true);
                    break;
                case u')':
                    if (!optionsStack_.empty()) PopOptions();
                    break;
                case u'(':
                    if (CharsRight() >= 2 && RightChar() == u'?' && RightChar(1) == u'#') {
                        MoveLeft();
                        ScanBlank();
                    } else {
                        PushOptions();
                        if (CharsRight() > 0 && RightChar() == u'?') {
                            MoveRight();
                            if (CharsRight() > 1 && (RightChar() == u'<' || RightChar() == u'\'')) {
                                MoveRight();
                                const char16_t first = RightChar();
                                if (first != u'0' && RegexUnicode::IsWordChar(first)) {
                                    if (first >= u'1' && first <= u'9')
                                        NoteCaptureSlot(ScanDecimal(), position);
                                    else
                                        NoteCaptureName(ScanCapname(), position);
                                }
                            } else {
                                ScanOptions();
                                if (CharsRight() > 0) {
                                    if (RightChar() == u')') {
                                        MoveRight();
                                        PopKeepOptions();
                                    } else if (RightChar() == u'(') {
                                        // The condition's own parenthesis must not count.
                                        ignoreNextParen_ = true;
                                        break;
                                    }
                                }
                            }
                        } else if (!UseN() && !ignoreNextParen_) {
                            NoteCaptureSlot(autoCap_++, position);
                        }
                    }
                    ignoreNextParen_ = false;
                    break;
                default:
                    break;
            }
        }
        // Named groups take the numbers left free after the unnamed ones.
        for (const std::u16string& name : capNameList_) {
            while (IsCaptureSlot(autoCap_)) ++autoCap_;
            auto found = capNames_.find(name);
            const int32_t position = found->second;
            found->second = autoCap_;
            NoteCaptureSlot(autoCap_, position);
            ++autoCap_;
        }
    }

    void NoteCaptureName(std::u16string_view name, int32_t position) {
        if (capNames_.emplace(std::u16string(name), position).second) capNameList_.emplace_back(name);
    }

    // ---- tree-building scan ---------------------------------------------------------
    void StartGroup(int32_t group) {
        group_ = group;
        alternation_ = NewNode(PatternKind::Alternation, options_);
        concatenation_ = NewNode(PatternKind::Concatenation, options_);
    }
    void PushGroup() { stack_.push_back({group_, alternation_, concatenation_}); }
    void PopGroup() {
        const GroupLevel level = stack_.back();
        stack_.pop_back();
        group_ = level.group;
        alternation_ = level.alternation;
        concatenation_ = level.concatenation;
        // The first group inside a conditional on an expression is its condition.
        if (Node(group_).kind == PatternKind::ConditionalOnExpression && Node(group_).children.empty()) {
            if (unit_ < 0) Fail("Illegal conditional (?(...)) expression.");
            AddChild(group_, unit_);
            unit_ = -1;
        }
    }
    bool IsConditional(int32_t node) {
        const PatternKind kind = Node(node).kind;
        return kind == PatternKind::ConditionalOnGroup || kind == PatternKind::ConditionalOnExpression;
    }
    int32_t ReverseLeft(int32_t concatenation) {
        PatternNode& node = Node(concatenation);
        if ((node.options & RightToLeft) != 0) std::reverse(node.children.begin(), node.children.end());
        return concatenation;
    }
    void AddAlternate() {
        if (IsConditional(group_))
            AddChild(group_, ReverseLeft(concatenation_));
        else
            AddChild(alternation_, ReverseLeft(concatenation_));
        concatenation_ = NewNode(PatternKind::Concatenation, options_);
    }
    void AddGroup() {
        if (IsConditional(group_)) {
            AddChild(group_, ReverseLeft(concatenation_));
            const PatternNode& group = Node(group_);
            if ((group.kind == PatternKind::ConditionalOnGroup && group.children.size() > 2) ||
                group.children.size() > 3)
                Fail("Too many | in (?()|).");
        } else {
            AddChild(alternation_, ReverseLeft(concatenation_));
            AddChild(group_, alternation_);
        }
        unit_ = group_;
    }

    void AddLiteralRun(size_t start, size_t count) {
        if (count == 0) return;
        int32_t node;
        if (count > 1) {
            node = NewNode(PatternKind::String, options_);
            std::u16string text(pattern_.substr(start, count));
            if (UseI()) {
                for (char16_t& ch : text) ch = RegexUnicode::ToLower(ch);
            }
            Node(node).str = std::move(text);
        } else {
            node = NewNode(PatternKind::Literal, options_);
            Node(node).ch = Lower(pattern_[start]);
        }
        AddChild(concatenation_, node);
    }
    void AddUnitChar(PatternKind kind, char16_t ch) {
        unit_ = NewNode(kind, options_);
        Node(unit_).ch = Lower(ch);
    }
    void AddUnitSet(std::shared_ptr<CharClass> set) {
        unit_ = NewNode(PatternKind::Set, options_);
        Node(unit_).charClass = std::move(set);
    }
    void AddUnitType(PatternKind kind) { unit_ = NewNode(kind, options_); }
    void AddConcatenate() {
        AddChild(concatenation_, unit_);
        unit_ = -1;
    }
    void AddQuantified(bool lazy, int32_t min, int32_t max) {
        AddChild(concatenation_, MakeQuantifier(unit_, lazy, min, max));
        unit_ = -1;
    }
    int32_t MakeQuantifier(int32_t unit, bool lazy, int32_t min, int32_t max) {
        if (min == 0 && max == 0) return NewNode(PatternKind::Empty, options_);
        if (min == 1 && max == 1) return unit;
        PatternNode& node = Node(unit);
        switch (node.kind) {
            case PatternKind::Literal:
            case PatternKind::NotLiteral:
            case PatternKind::Set: {
                const int32_t offset = int32_t(node.kind) - int32_t(PatternKind::Literal);
                const PatternKind base = lazy ? PatternKind::LiteralLazy : PatternKind::LiteralLoop;
                node.kind = PatternKind(int32_t(base) + offset);
                node.m = min;
                node.n = max;
                return unit;
            }
            default: {
                const uint32_t options = node.options;
                const int32_t loop = NewNode(lazy ? PatternKind::LazyLoop : PatternKind::Loop, options);
                Node(loop).m = min;
                Node(loop).n = max;
                AddChild(loop, unit);
                return loop;
            }
        }
    }

    // A quantifier starts here: "*", "+", "?", or "{" digits ("}" | "," digits* "}").
    bool IsTrueQuantifier() const {
        size_t left = CharsRight();
        if (left == 0) return false;
        size_t at = pos_;
        char16_t ch = pattern_[at];
        if (ch != u'{') return ch == u'*' || ch == u'+' || ch == u'?';
        while (--left > 0 && IsDigit(ch = pattern_[++at])) {
        }
        if (left == 0 || at - pos_ == 1) return false;
        if (ch == u'}') return true;
        if (ch != u',') return false;
        while (--left > 0 && IsDigit(ch = pattern_[++at])) {
        }
        return left > 0 && ch == u'}';
    }

    int32_t ScanRegex() {
        bool isQuantifier = false;
        const int32_t root = NewNode(PatternKind::Capture, options_);
        Node(root).m = 0;
        Node(root).n = -1;
        StartGroup(root);

        while (CharsRight() > 0) {
            const bool wasPrevQuantifier = isQuantifier;
            isQuantifier = false;
            ScanBlank();
            const size_t start = pos_;
            char16_t ch = 0;
            if (UseX()) {
                while (CharsRight() > 0 &&
                       (!IsStopperExtended(ch = RightChar()) || (ch == u'{' && !IsTrueQuantifier())))
                    MoveRight();
            } else {
                while (CharsRight() > 0 && (!IsSpecial(ch = RightChar()) || (ch == u'{' && !IsTrueQuantifier())))
                    MoveRight();
            }
            const size_t end = pos_;
            ScanBlank();

            enum class Next { End, Continue, Special } next;
            if (CharsRight() == 0) {
                next = Next::End;
            } else if (IsSpecial(ch = RightChar())) {
                next = Next::Special;
                isQuantifier = ch == u'*' || ch == u'+' || ch == u'?' || ch == u'{';
                MoveRight();
            } else {
                next = Next::Continue;
            }

            bool previousCounts = wasPrevQuantifier;
            if (start < end) {
                const size_t unquantified = end - start - (isQuantifier ? 1 : 0);
                previousCounts = false;
                AddLiteralRun(start, unquantified);
                if (isQuantifier) AddUnitChar(PatternKind::Literal, pattern_[end - 1]);
            }

            if (next == Next::End) break;
            if (next == Next::Continue) continue;

            switch (ch) {
                case u'[':
                    AddUnitSet(ScanCharClass(UseI(), false));
                    break;
                case u'(': {
                    PushOptions();
                    const int32_t grouper = ScanGroupOpen();
                    if (grouper < 0) {
                        PopKeepOptions();
                    } else {
                        PushGroup();
                        StartGroup(grouper);
                    }
                    continue;
                }
                case u'|':
                    AddAlternate();
                    continue;
                case u')':
                    if (stack_.empty()) Fail("Too many )'s.");
                    AddGroup();
                    PopGroup();
                    PopOptions();
                    if (unit_ < 0) continue;
                    break;
                case u'\\':
                    unit_ = ScanBackslash();
                    break;
                case u'^':
                    AddUnitType(UseM() ? PatternKind::LineStart : PatternKind::TextStart);
                    break;
                case u'$':
                    AddUnitType(UseM() ? PatternKind::LineEnd : PatternKind::TextEndOrFinalNewline);
                    break;
                case u'.':
                    if (UseS()) {
                        auto any = std::make_shared<CharClass>();
                        any->AddRange(0x0000, 0xFFFF);
                        any->Freeze();
                        AddUnitSet(std::move(any));
                    } else {
                        AddUnitChar(PatternKind::NotLiteral, u'\n');
                    }
                    break;
                case u'{':
                case u'*':
                case u'+':
                case u'?':
                    if (unit_ < 0) {
                        if (previousCounts) Fail(std::string("Nested quantifier ") + char(ch) + ".");
                        Fail("Quantifier {x,y} following nothing.");
                    }
                    MoveLeft();
                    break;
                default:
                    Fail("Internal error in ScanRegex.");
            }

            ScanBlank();
            if (CharsRight() == 0 || !(isQuantifier = IsTrueQuantifier())) {
                AddConcatenate();
                continue;
            }
            ch = MoveRightGetChar();

            int32_t min = 0;
            int32_t max = 0;
            switch (ch) {
                case u'*':
                    min = 0;
                    max = kUnboundedRepeat;
                    break;
                case u'?':
                    min = 0;
                    max = 1;
                    break;
                case u'+':
                    min = 1;
                    max = kUnboundedRepeat;
                    break;
                default: {  // '{'
                    const size_t numberStart = pos_;
                    max = min = ScanDecimal();
                    if (numberStart < pos_ && CharsRight() > 0 && RightChar() == u',') {
                        MoveRight();
                        max = (CharsRight() == 0 || RightChar() == u'}') ? kUnboundedRepeat : ScanDecimal();
                    }
                    if (numberStart == pos_ || CharsRight() == 0 || MoveRightGetChar() != u'}') {
                        // Not a quantifier after all: the "{" is read again as text.
                        AddConcatenate();
                        pos_ = numberStart - 1;
                        continue;
                    }
                    break;
                }
            }
            ScanBlank();
            bool lazy = false;
            if (CharsRight() > 0 && RightChar() == u'?') {
                MoveRight();
                lazy = true;
            }
            if (min > max) Fail("Illegal {x,y} with x > y.");
            AddQuantified(lazy, min, max);
        }

        if (!stack_.empty()) Fail("Not enough )'s.");
        AddGroup();
        return unit_;
    }

    // After "(": a node for the group, or -1 for an options-only group.
    int32_t ScanGroupOpen() {
        if (CharsRight() == 0 || RightChar() != u'?' || (CharsRight() > 1 && RightChar(1) == u')')) {
            if (UseN() || ignoreNextParen_) {
                ignoreNextParen_ = false;
                return NewNode(PatternKind::Group, options_);
            }
            const int32_t node = NewNode(PatternKind::Capture, options_);
            Node(node).m = autoCap_++;
            Node(node).n = -1;
            return node;
        }
        MoveRight();
        if (CharsRight() == 0) Fail("Unrecognized grouping construct.");

        PatternKind kind;
        char16_t close = u'>';
        char16_t ch = MoveRightGetChar();
        switch (ch) {
            case u':':
                kind = PatternKind::Group;
                break;
            case u'=':
                options_ &= ~RightToLeft;
                kind = PatternKind::PositiveLookaround;
                break;
            case u'!':
                options_ &= ~RightToLeft;
                kind = PatternKind::NegativeLookaround;
                break;
            case u'>':
                kind = PatternKind::Atomic;
                break;
            case u'\'':
            case u'<': {
                if (ch == u'\'') close = u'\'';
                if (CharsRight() == 0) Fail("Unrecognized grouping construct.");
                ch = MoveRightGetChar();
                if (ch == u'=' || ch == u'!') {
                    if (close == u'\'') Fail("Unrecognized grouping construct.");
                    options_ |= RightToLeft;
                    kind = ch == u'=' ? PatternKind::PositiveLookaround : PatternKind::NegativeLookaround;
                    break;
                }
                MoveLeft();
                int32_t capnum = -1;
                int32_t uncapnum = -1;
                bool proceed = false;
                const char* invalidName = "Invalid group name: Group names must begin with a word character.";
                if (IsDigit(ch)) {
                    capnum = ScanDecimal();
                    if (!IsCaptureSlot(capnum)) capnum = -1;
                    if (CharsRight() > 0 && !(RightChar() == close || RightChar() == u'-')) Fail(invalidName);
                    if (capnum == 0) Fail("Capture number cannot be zero.");
                } else if (RegexUnicode::IsWordChar(ch)) {
                    const std::u16string_view name = ScanCapname();
                    if (IsCaptureName(name)) capnum = CaptureSlotFromName(name);
                    if (CharsRight() > 0 && !(RightChar() == close || RightChar() == u'-')) Fail(invalidName);
                } else if (ch == u'-') {
                    proceed = true;
                } else {
                    Fail(invalidName);
                }

                if ((capnum != -1 || proceed) && CharsRight() > 0 && RightChar() == u'-') {
                    MoveRight();
                    if (CharsRight() == 0) Fail(invalidName);
                    ch = RightChar();
                    if (IsDigit(ch)) {
                        uncapnum = ScanDecimal();
                        if (!IsCaptureSlot(uncapnum))
                            Fail("Reference to undefined group number " + std::to_string(uncapnum) + ".");
                        if (CharsRight() > 0 && RightChar() != close) Fail(invalidName);
                    } else if (RegexUnicode::IsWordChar(ch)) {
                        const std::u16string_view name = ScanCapname();
                        if (!IsCaptureName(name)) Fail("Reference to undefined group name " + Utf8(name) + ".");
                        uncapnum = CaptureSlotFromName(name);
                        if (CharsRight() > 0 && RightChar() != close) Fail(invalidName);
                    } else {
                        Fail(invalidName);
                    }
                }

                if ((capnum != -1 || uncapnum != -1) && CharsRight() > 0 && MoveRightGetChar() == close) {
                    const int32_t node = NewNode(PatternKind::Capture, options_);
                    Node(node).m = capnum;
                    Node(node).n = uncapnum;
                    return node;
                }
                Fail("Unrecognized grouping construct.");
            }
            case u'(': {
                const size_t parenPos = pos_;
                if (CharsRight() > 0) {
                    ch = RightChar();
                    if (IsDigit(ch)) {
                        const int32_t capnum = ScanDecimal();
                        if (CharsRight() > 0 && MoveRightGetChar() == u')') {
                            if (!IsCaptureSlot(capnum))
                                Fail("(?(" + std::to_string(capnum) + ") ) reference to undefined group.");
                            const int32_t node = NewNode(PatternKind::ConditionalOnGroup, options_);
                            Node(node).m = capnum;
                            return node;
                        }
                        Fail("(?(" + std::to_string(capnum) + ") ) malformed.");
                    }
                    if (RegexUnicode::IsWordChar(ch)) {
                        const std::u16string_view name = ScanCapname();
                        if (IsCaptureName(name) && CharsRight() > 0 && MoveRightGetChar() == u')') {
                            const int32_t node = NewNode(PatternKind::ConditionalOnGroup, options_);
                            Node(node).m = CaptureSlotFromName(name);
                            return node;
                        }
                    }
                }
                kind = PatternKind::ConditionalOnExpression;
                pos_ = parenPos - 1;
                ignoreNextParen_ = true;
                const size_t left = CharsRight();
                if (left >= 3 && RightChar(1) == u'?') {
                    const char16_t third = RightChar(2);
                    if (third == u'#') Fail("Alternation conditions cannot be comments.");
                    if (third == u'\'') Fail("Alternation conditions do not capture and cannot be named.");
                    if (left >= 4 && third == u'<' && RightChar(3) != u'!' && RightChar(3) != u'=')
                        Fail("Alternation conditions do not capture and cannot be named.");
                }
                break;
            }
            default:
                MoveLeft();
                kind = PatternKind::Group;
                ScanOptions();
                if (CharsRight() == 0) Fail("Unrecognized grouping construct.");
                ch = MoveRightGetChar();
                if (ch == u')') return -1;
                if (ch != u':') Fail("Unrecognized grouping construct.");
                break;
        }
        return NewNode(kind, options_);
    }

    std::shared_ptr<CharClass> ShorthandClass(char16_t letter) {
        auto set = std::make_shared<CharClass>();
        AddShorthand(*set, letter);
        set->Freeze();
        return set;
    }

    // \d \D \s \S \w \W into a class: fixed ranges in the ECMAScript mode, category
    // entries otherwise.
    void AddShorthand(CharClass& set, char16_t letter) {
        const bool negated = letter == u'D' || letter == u'S' || letter == u'W';
        const char16_t lower = char16_t(letter | 0x20);
        if (UseE()) {
            const auto ranges = lower == u'd'   ? CharClass::EcmaDigitRanges()
                                : lower == u's' ? CharClass::EcmaSpaceRanges()
                                                : CharClass::EcmaWordRanges();
            if (negated)
                set.AddComplementOf(ranges);
            else
                set.AddRanges(ranges);
        } else if (lower == u'd') {
            set.AddCategory(256, negated);
        } else if (lower == u's') {
            set.AddWhiteSpace(negated);
        } else {
            set.AddCategory(262463, negated);
        }
    }

    // After "\" outside a class.
    int32_t ScanBackslash() {
        if (CharsRight() == 0) Fail("Illegal \\ at end of pattern.");
        const char16_t ch = RightChar();
        switch (ch) {
            case u'b':
            case u'B':
            case u'A':
            case u'G':
            case u'Z':
            case u'z': {
                MoveRight();
                PatternKind kind;
                switch (ch) {
                    case u'b':
                        kind = UseE() ? PatternKind::EcmaWordBoundary : PatternKind::WordBoundary;
                        break;
                    case u'B':
                        kind = UseE() ? PatternKind::NotEcmaWordBoundary : PatternKind::NotWordBoundary;
                        break;
                    case u'A':
                        kind = PatternKind::TextStart;
                        break;
                    case u'G':
                        kind = PatternKind::SearchStart;
                        break;
                    case u'Z':
                        kind = PatternKind::TextEndOrFinalNewline;
                        break;
                    default:
                        kind = PatternKind::TextEnd;
                        break;
                }
                return NewNode(kind, options_);
            }
            case u'w':
            case u'W':
            case u's':
            case u'S':
            case u'd':
            case u'D': {
                MoveRight();
                const int32_t node = NewNode(PatternKind::Set, options_);
                Node(node).charClass = ShorthandClass(ch);
                return node;
            }
            case u'p':
            case u'P': {
                MoveRight();
                auto set = std::make_shared<CharClass>();
                AddProperty(*set, ParseProperty(), ch != u'p', UseI());
                if (UseI()) set->AddLowercase();
                set->Freeze();
                const int32_t node = NewNode(PatternKind::Set, options_);
                Node(node).charClass = std::move(set);
                return node;
            }
            default:
                return ScanBasicBackslash();
        }
    }

    int32_t BackReference(int32_t number) {
        const int32_t node = NewNode(PatternKind::BackReference, options_);
        Node(node).m = number;
        return node;
    }

    int32_t ScanBasicBackslash() {
        if (CharsRight() == 0) Fail("Illegal \\ at end of pattern.");
        const size_t backpos = pos_;
        char16_t ch = RightChar();
        bool angled = false;
        char16_t close = 0;
        if (ch == u'k') {
            if (CharsRight() >= 2) {
                MoveRight();
                ch = MoveRightGetChar();
                if (ch == u'<' || ch == u'\'') {
                    angled = true;
                    close = ch == u'\'' ? u'\'' : u'>';
                }
            }
            if (!angled || CharsRight() == 0) Fail("Malformed \\k<...> named back reference.");
            ch = RightChar();
        } else if ((ch == u'<' || ch == u'\'') && CharsRight() > 1) {
            angled = true;
            close = ch == u'\'' ? u'\'' : u'>';
            MoveRight();
            ch = RightChar();
        }

        if (angled && IsDigit(ch)) {
            const int32_t capnum = ScanDecimal();
            if (CharsRight() > 0 && MoveRightGetChar() == close) {
                if (IsCaptureSlot(capnum)) return BackReference(capnum);
                Fail("Reference to undefined group number " + std::to_string(capnum) + ".");
            }
        } else if (!angled && ch >= u'1' && ch <= u'9') {
            if (UseE()) {
                // The longest run of digits naming a group opened before this backslash;
                // the digits are read only while the number could still name a group.
                int32_t capnum = -1;
                int64_t newcapnum = ch - u'0';
                const int32_t backslash = int32_t(pos_) - 1;
                while (newcapnum <= capTop_) {
                    const auto found = caps_.find(int32_t(newcapnum));
                    if (found != caps_.end() && found->second < backslash) capnum = int32_t(newcapnum);
                    MoveRight();
                    if (CharsRight() == 0 || !IsDigit(ch = RightChar())) break;
                    newcapnum = newcapnum * 10 + (ch - u'0');
                }
                if (capnum >= 0) return BackReference(capnum);
            } else {
                const int32_t capnum = ScanDecimal();
                if (IsCaptureSlot(capnum)) return BackReference(capnum);
                if (capnum <= 9) Fail("Reference to undefined group number " + std::to_string(capnum) + ".");
            }
        } else if (angled && RegexUnicode::IsWordChar(ch)) {
            const std::u16string_view name = ScanCapname();
            if (CharsRight() > 0 && MoveRightGetChar() == close) {
                if (IsCaptureName(name)) return BackReference(CaptureSlotFromName(name));
                Fail("Reference to undefined group name " + Utf8(name) + ".");
            }
        }

        // Not a back reference: a character escape.
        pos_ = backpos;
        const int32_t node = NewNode(PatternKind::Literal, options_);
        Node(node).ch = Lower(ScanCharEscape());
        return node;
    }

    char16_t ScanCharEscape() {
        const char16_t ch = MoveRightGetChar();
        if (ch >= u'0' && ch <= u'7') {
            MoveLeft();
            return ScanOctal();
        }
        switch (ch) {
            case u'x':
                return ScanHex(2);
            case u'u':
                return ScanHex(4);
            case u'a':
                return 0x0007;
            case u'b':
                return 0x0008;
            case u'e':
                return 0x001B;
            case u'f':
                return 0x000C;
            case u'n':
                return 0x000A;
            case u'r':
                return 0x000D;
            case u't':
                return 0x0009;
            case u'v':
                return 0x000B;
            case u'c':
                return ScanControl();
            default:
                if (!UseE() && RegexUnicode::IsWordChar(ch))
                    Fail("Unrecognized escape sequence \\" + Utf8(std::u16string_view(&ch, 1)) + ".");
                return ch;
        }
    }

    char16_t ScanOctal() {
        size_t count = std::min<size_t>(3, CharsRight());
        int value = 0;
        for (; count > 0 && RightChar() >= u'0' && RightChar() <= u'7'; --count) {
            value = value * 8 + (RightChar() - u'0');
            MoveRight();
            if (UseE() && value >= 0x20) break;
        }
        return char16_t(value & 0xFF);
    }

    char16_t ScanHex(int digits) {
        int value = 0;
        if (CharsRight() >= size_t(digits)) {
            for (; digits > 0; --digits) {
                const int digit = HexValue(MoveRightGetChar());
                if (digit < 0) break;
                value = value * 16 + digit;
            }
        }
        if (digits > 0) Fail("Insufficient hex digits.");
        return char16_t(value);
    }

    char16_t ScanControl() {
        if (CharsRight() == 0) Fail("Missing control character.");
        char16_t ch = MoveRightGetChar();
        if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - 32);
        if (ch >= 0x40 && ch < 0x60) return char16_t(ch - 0x40);
        Fail("Unrecognized control character.");
    }

    std::u16string_view ParseProperty() {
        if (CharsRight() < 3) Fail("Incomplete \\p{X} character escape.");
        if (MoveRightGetChar() != u'{') Fail("Malformed \\p{X} character escape.");
        const size_t start = pos_;
        while (CharsRight() > 0) {
            const char16_t ch = MoveRightGetChar();
            if (!(RegexUnicode::IsWordChar(ch) || ch == u'-')) {
                MoveLeft();
                break;
            }
        }
        const std::u16string_view name = pattern_.substr(start, pos_ - start);
        if (CharsRight() == 0 || MoveRightGetChar() != u'}') Fail("Incomplete \\p{X} character escape.");
        return name;
    }

    void AddProperty(CharClass& set, std::u16string_view name, bool negated, bool caseInsensitive) {
        if (!RegexProperties::Add(set, name, negated, caseInsensitive)) Fail("Unknown property '" + Utf8(name) + "'.");
    }

    // After "[". A subtraction opens a nested level; levels are kept on a list rather
    // than the call stack, so nesting depth is bounded only by the pattern's length.
    // Skip-only mode builds nothing but scans and fails exactly the same way.
    std::shared_ptr<CharClass> ScanCharClass(bool caseInsensitive, bool scanOnly) {
        struct Level {
            std::shared_ptr<CharClass> set;
            bool firstChar = true;
            bool inRange = false;
            char16_t chPrev = 0;
        };
        std::vector<Level> levels;
        const auto open = [&] {
            Level level;
            if (!scanOnly) level.set = std::make_shared<CharClass>();
            if (CharsRight() > 0 && RightChar() == u'^') {
                MoveRight();
                if (level.set) level.set->SetNegated(true);
            }
            levels.push_back(std::move(level));
        };
        open();

        for (;;) {
            if (CharsRight() == 0) Fail("Unterminated [] set.");
            Level& level = levels.back();
            CharClass* set = level.set.get();
            bool translated = false;
            char16_t ch = MoveRightGetChar();

            if (ch == u']' && !level.firstChar) {
                if (set && caseInsensitive) set->AddLowercase();
                if (levels.size() == 1) {
                    std::shared_ptr<CharClass> result = std::move(level.set);
                    if (result) result->Freeze();
                    return result;
                }
                std::shared_ptr<CharClass> subtracted = std::move(level.set);
                levels.pop_back();
                if (levels.back().set) levels.back().set->SetSubtraction(std::move(subtracted));
                if (CharsRight() > 0 && RightChar() != u']')
                    Fail("A subtraction must be the last element in a character class.");
                levels.back().firstChar = false;
                continue;
            }
            if (ch == u'\\' && CharsRight() > 0) {
                ch = MoveRightGetChar();
                switch (ch) {
                    case u'D':
                    case u'd':
                    case u'S':
                    case u's':
                    case u'W':
                    case u'w':
                        if (level.inRange)
                            Fail("Cannot include class \\" + Utf8(std::u16string_view(&ch, 1)) +
                                 " in character range.");
                        if (set) AddShorthand(*set, ch);
                        level.firstChar = false;
                        continue;
                    case u'p':
                    case u'P': {
                        if (level.inRange)
                            Fail("Cannot include class \\" + Utf8(std::u16string_view(&ch, 1)) +
                                 " in character range.");
                        const std::u16string_view name = ParseProperty();
                        CharClass probe;  // a skip-only scan still rejects unknown names
                        AddProperty(set ? *set : probe, name, ch != u'p', caseInsensitive);
                        level.firstChar = false;
                        continue;
                    }
                    case u'-':
                        if (set) set->AddChar(u'-');
                        level.firstChar = false;
                        continue;
                    default:
                        MoveLeft();
                        ch = ScanCharEscape();
                        translated = true;
                        break;
                }
            } else if (ch == u'[') {
                // "[:name:]" is skipped; the "[" itself stays an ordinary character.
                if (CharsRight() > 0 && RightChar() == u':' && !level.inRange) {
                    const size_t save = pos_;
                    MoveRight();
                    ScanCapname();
                    if (CharsRight() < 2 || MoveRightGetChar() != u':' || MoveRightGetChar() != u']') pos_ = save;
                }
            }

            if (level.inRange) {
                level.inRange = false;
                if (ch == u'[' && !translated && !level.firstChar) {
                    // Not a range after all: the start stands alone and a subtraction begins.
                    if (set) set->AddChar(level.chPrev);
                    level.firstChar = false;
                    open();
                    continue;
                }
                if (level.chPrev > ch) Fail("[x-y] range in reverse order.");
                if (set) set->AddRange(level.chPrev, ch);
            } else if (CharsRight() >= 2 && RightChar() == u'-' && RightChar(1) != u']') {
                level.chPrev = ch;
                level.inRange = true;
                MoveRight();
            } else if (CharsRight() >= 1 && ch == u'-' && !translated && RightChar() == u'[' && !level.firstChar) {
                MoveRight();
                level.firstChar = false;
                open();
                continue;
            } else {
                if (set) set->AddChar(ch);
            }
            level.firstChar = false;
        }
    }

    std::u16string_view pattern_;
    size_t pos_ = 0;
    uint32_t options_;
    const uint32_t topOptions_ = options_;
    std::vector<uint32_t> optionsStack_;

    PatternTree tree_;
    std::vector<GroupLevel> stack_;
    int32_t group_ = -1;
    int32_t alternation_ = -1;
    int32_t concatenation_ = -1;
    int32_t unit_ = -1;

    std::map<int32_t, int32_t> caps_;
    std::map<std::u16string, int32_t> capNames_;
    std::vector<std::u16string> capNameList_;
    int32_t capCount_ = 0;
    int32_t capTop_ = 0;
    int32_t autoCap_ = 1;
    bool ignoreNextParen_ = false;
};

}  // namespace

PatternTree ParseRegexPattern(std::u16string_view pattern, uint32_t options) {
    return Parser(pattern, options).Run();
}

}  // namespace DotNet
