#include "tests/support/swfwriter/ActionAssembler.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace TestSwf {

namespace {

struct Mnemonic {
    const char* name;
    uint8_t code;
};

// The published action codes and names.
constexpr Mnemonic Mnemonics[] = {
    {"End", 0x00},           {"NextFrame", 0x04},     {"PreviousFrame", 0x05}, {"PrevFrame", 0x05},
    {"Play", 0x06},          {"Stop", 0x07},          {"ToggleQuality", 0x08}, {"StopSounds", 0x09},
    {"Add", 0x0A},           {"Subtract", 0x0B},      {"Multiply", 0x0C},      {"Divide", 0x0D},
    {"Equals", 0x0E},        {"Less", 0x0F},          {"And", 0x10},           {"Or", 0x11},
    {"Not", 0x12},           {"StringEquals", 0x13},  {"StringLength", 0x14},  {"StringExtract", 0x15},
    {"Pop", 0x17},           {"ToInteger", 0x18},     {"GetVariable", 0x1C},   {"SetVariable", 0x1D},
    {"SetTarget2", 0x20},    {"StringAdd", 0x21},     {"GetProperty", 0x22},   {"SetProperty", 0x23},
    {"CloneSprite", 0x24},   {"RemoveSprite", 0x25},  {"Trace", 0x26},         {"StartDrag", 0x27},
    {"EndDrag", 0x28},       {"StringLess", 0x29},    {"Throw", 0x2A},         {"CastOp", 0x2B},
    {"ImplementsOp", 0x2C},  {"FSCommand2", 0x2D},    {"RandomNumber", 0x30},  {"MBStringLength", 0x31},
    {"CharToAscii", 0x32},   {"AsciiToChar", 0x33},   {"GetTime", 0x34},       {"MBStringExtract", 0x35},
    {"MBCharToAscii", 0x36}, {"MBAsciiToChar", 0x37}, {"Delete", 0x3A},        {"Delete2", 0x3B},
    {"DefineLocal", 0x3C},   {"CallFunction", 0x3D},  {"Return", 0x3E},        {"Modulo", 0x3F},
    {"NewObject", 0x40},     {"DefineLocal2", 0x41},  {"InitArray", 0x42},     {"InitObject", 0x43},
    {"TypeOf", 0x44},        {"TargetPath", 0x45},    {"Enumerate", 0x46},     {"Add2", 0x47},
    {"Less2", 0x48},         {"Equals2", 0x49},       {"ToNumber", 0x4A},      {"ToString", 0x4B},
    {"PushDuplicate", 0x4C}, {"StackSwap", 0x4D},     {"GetMember", 0x4E},     {"SetMember", 0x4F},
    {"Increment", 0x50},     {"Decrement", 0x51},     {"CallMethod", 0x52},    {"NewMethod", 0x53},
    {"InstanceOf", 0x54},    {"Enumerate2", 0x55},    {"BitAnd", 0x60},        {"BitOr", 0x61},
    {"BitXor", 0x62},        {"BitLShift", 0x63},     {"BitRShift", 0x64},     {"BitURShift", 0x65},
    {"StrictEquals", 0x66},  {"Greater", 0x67},       {"StringGreater", 0x68}, {"Extends", 0x69},
    {"GotoFrame", 0x81},     {"GetURL", 0x83},        {"StoreRegister", 0x87}, {"ConstantPool", 0x88},
    {"StrictMode", 0x89},    {"WaitForFrame", 0x8A},  {"SetTarget", 0x8B},     {"GoToLabel", 0x8C},
    {"WaitForFrame2", 0x8D}, {"DefineFunction2", 0x8E}, {"Try", 0x8F},         {"With", 0x94},
    {"Push", 0x96},          {"Jump", 0x99},          {"GetURL2", 0x9A},       {"DefineFunction", 0x9B},
    {"If", 0x9D},            {"Call", 0x9E},          {"GotoFrame2", 0x9F},
};

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

enum class TokenKind { Word, String, Open, Close, Comma };

struct Token {
    TokenKind kind;
    std::string text;
};

[[noreturn]] void Fail(int line, const std::string& message) {
    throw std::invalid_argument("action text line " + std::to_string(line) + ": " + message);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::vector<Token> Tokenize(std::string_view line, int lineNumber) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == ';' || (c == '/' && i + 1 < line.size() && line[i + 1] == '/')) {
            break;
        } else if (c == '(' || c == ')' || c == ',') {
            tokens.push_back({c == '(' ? TokenKind::Open : c == ')' ? TokenKind::Close : TokenKind::Comma, {}});
            ++i;
        } else if (c == '"') {
            std::string text;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d != '\\') {
                    text += d;
                    continue;
                }
                if (i >= line.size()) Fail(lineNumber, "string ends in a backslash");
                d = line[i++];
                switch (d) {
                case 'n': text += '\n'; break;
                case 't': text += '\t'; break;
                case 'r': text += '\r'; break;
                case '0': text += '\0'; break;
                case 'x': {
                    const int high = i < line.size() ? HexDigit(line[i]) : -1;
                    const int low = i + 1 < line.size() ? HexDigit(line[i + 1]) : -1;
                    if (high < 0 || low < 0) Fail(lineNumber, "\\x needs two hex digits");
                    text += char(high * 16 + low);
                    i += 2;
                    break;
                }
                default: text += d; break;
                }
            }
            if (!closed) Fail(lineNumber, "string is not closed");
            tokens.push_back({TokenKind::String, std::move(text)});
        } else {
            const size_t start = i;
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) && line[i] != '(' &&
                   line[i] != ')' && line[i] != ',' && line[i] != '"' && line[i] != ';')
                ++i;
            tokens.push_back({TokenKind::Word, std::string(line.substr(start, i - start))});
        }
    }
    return tokens;
}

std::optional<long long> ParseInteger(const std::string& word) {
    if (word.empty()) return std::nullopt;
    size_t used = 0;
    try {
        const long long value = std::stoll(word, &used, 0);
        if (used != word.size()) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

class Assembler {
private:
    // A 16-bit field worked out once the labels are known: (to − from) where `from` is a
    // label or a byte position, or for Try parts the distance between two labels.
    struct Fixup {
        int line;
        size_t at;
        std::string toLabel;
        std::string fromLabel;  // empty: from `fromPosition`
        size_t fromPosition;
        bool isSigned;
    };

    void Line(std::string_view line, int lineNumber) {
        std::vector<Token> tokens = Tokenize(line, lineNumber);
        if (tokens.empty()) return;
        if (tokens[0].kind == TokenKind::Word && tokens[0].text.size() > 1 && tokens[0].text.back() == ':') {
            const std::string name = tokens[0].text.substr(0, tokens[0].text.size() - 1);
            if (!labels_.emplace(name, out_.size()).second) Fail(lineNumber, "label " + name + " is defined twice");
            tokens.erase(tokens.begin());
            if (tokens.empty()) return;
        }
        if (tokens[0].kind != TokenKind::Word) Fail(lineNumber, "a line starts with an action name");
        line_ = lineNumber;
        tokens_ = std::move(tokens);
        next_ = 1;
        Action(Lower(tokens_[0].text));
        if (next_ < tokens_.size()) Fail(lineNumber, "unexpected operand after the action");
    }

    // ---- operand reading ----
    bool More() const { return next_ < tokens_.size(); }
    bool PeekWord(std::string_view lowered) const {
        return More() && tokens_[next_].kind == TokenKind::Word && Lower(tokens_[next_].text) == lowered;
    }
    bool Skip(TokenKind kind) {
        if (More() && tokens_[next_].kind == kind) {
            ++next_;
            return true;
        }
        return false;
    }
    std::string String() {
        if (!More() || tokens_[next_].kind != TokenKind::String) Fail(line_, "a quoted string is expected");
        return tokens_[next_++].text;
    }
    std::string Word() {
        if (!More() || tokens_[next_].kind != TokenKind::Word) Fail(line_, "a name or number is expected");
        return tokens_[next_++].text;
    }
    long long Integer(long long low, long long high) {
        const std::string word = Word();
        const std::optional<long long> value = ParseInteger(word);
        if (!value || *value < low || *value > high)
            Fail(line_, word + " is not a number from " + std::to_string(low) + " to " + std::to_string(high));
        return *value;
    }

    // ---- output ----
    void U8(uint32_t v) { out_.push_back(uint8_t(v)); }
    void U16(uint32_t v) {
        U8(v & 0xFF);
        U8((v >> 8) & 0xFF);
    }
    void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void Text(const std::string& text) {
        out_.insert(out_.end(), text.begin(), text.end());
        U8(0);
    }
    // A long action's header; the length is filled in by EndLong.
    size_t BeginLong(uint8_t code) {
        U8(code);
        U16(0);
        return out_.size();
    }
    void EndLong(size_t payloadStart) {
        const size_t length = out_.size() - payloadStart;
        if (length > 0xFFFF) Fail(line_, "the payload is longer than 65535 bytes");
        out_[payloadStart - 2] = uint8_t(length & 0xFF);
        out_[payloadStart - 1] = uint8_t(length >> 8);
    }
    // A 16-bit size or offset to a label, or a number given as it is.
    void Distance(size_t from, bool isSigned) {
        const std::string word = Word();
        if (const std::optional<long long> value = ParseInteger(word)) {
            if (isSigned ? (*value < -32768 || *value > 32767) : (*value < 0 || *value > 0xFFFF))
                Fail(line_, word + " does not fit the field");
            U16(uint32_t(*value) & 0xFFFF);
            return;
        }
        fixups_.push_back({line_, out_.size(), word, {}, from, isSigned});
        U16(0);
    }

    void Patch(const Fixup& fixup) {
        const auto to = labels_.find(fixup.toLabel);
        if (to == labels_.end()) Fail(fixup.line, "label " + fixup.toLabel + " is not defined");
        long long from = static_cast<long long>(fixup.fromPosition);
        if (!fixup.fromLabel.empty()) {
            const auto found = labels_.find(fixup.fromLabel);
            if (found == labels_.end()) Fail(fixup.line, "label " + fixup.fromLabel + " is not defined");
            from = static_cast<long long>(found->second);
        }
        const long long distance = static_cast<long long>(to->second) - from;
        if (fixup.isSigned ? (distance < -32768 || distance > 32767) : (distance < 0 || distance > 0xFFFF))
            Fail(fixup.line, "label " + fixup.toLabel + " is out of the field's reach");
        out_[fixup.at] = uint8_t(uint64_t(distance) & 0xFF);
        out_[fixup.at + 1] = uint8_t((uint64_t(distance) >> 8) & 0xFF);
    }

    void PushValue() {
        if (More() && tokens_[next_].kind == TokenKind::String) {
            U8(0);
            Text(String());
            return;
        }
        const std::string word = Word();
        const std::string lowered = Lower(word);
        if (lowered == "true" || lowered == "false") {
            U8(5);
            U8(lowered == "true" ? 1 : 0);
        } else if (lowered == "null") {
            U8(2);
        } else if (lowered == "undefined") {
            U8(3);
        } else if (lowered.size() > 1 && lowered[0] == 'r' && std::isdigit(static_cast<unsigned char>(lowered[1]))) {
            const std::optional<long long> index = ParseInteger(lowered.substr(1));
            if (!index || *index > 255) Fail(line_, word + " is no register");
            U8(4);
            U8(uint32_t(*index));
        } else if (lowered.size() > 1 && lowered[0] == 'c' &&
                   (std::isdigit(static_cast<unsigned char>(lowered[1])) || lowered[1] == 'c')) {
            const bool wide = lowered[1] == 'c';
            const std::optional<long long> index = ParseInteger(lowered.substr(wide ? 2 : 1));
            if (!index || *index > 0xFFFF) Fail(line_, word + " is no constant index");
            if (wide || *index > 255) {
                U8(9);
                U16(uint32_t(*index));
            } else {
                U8(8);
                U8(uint32_t(*index));
            }
        } else if (const std::optional<long long> integer = ParseInteger(word);
                   integer && lowered.find("0x") == std::string::npos) {
            if (*integer < std::numeric_limits<int32_t>::min() || *integer > std::numeric_limits<int32_t>::max())
                Fail(line_, word + " does not fit an integer value; write it as a double");
            U8(7);
            U32(uint32_t(int32_t(*integer)));
        } else {
            Number(word, lowered);
        }
    }

    void Number(const std::string& word, const std::string& lowered) {
        double value = 0;
        bool single = false;
        if (lowered == "nan") {
            value = std::numeric_limits<double>::quiet_NaN();
        } else if (lowered == "infinity" || lowered == "+infinity") {
            value = std::numeric_limits<double>::infinity();
        } else if (lowered == "-infinity") {
            value = -std::numeric_limits<double>::infinity();
        } else {
            std::string digits = word;
            if (lowered.back() == 'f' || lowered.back() == 'd') {
                single = lowered.back() == 'f';
                digits.pop_back();
            }
            size_t used = 0;
            try {
                value = std::stod(digits, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            if (used == 0 || used != digits.size()) Fail(line_, word + " is no value to push");
        }
        if (single) {
            const float narrow = float(value);
            uint32_t bits = 0;
            std::memcpy(&bits, &narrow, 4);
            U8(1);
            U32(bits);
            return;
        }
        uint64_t bits = 0;
        std::memcpy(&bits, &value, 8);
        U8(6);
        // The high word first, each word little-endian.
        U32(uint32_t(bits >> 32));
        U32(uint32_t(bits));
    }

    void HexBytes() {
        while (More()) {
            const std::string word = Word();
            if (word.size() != 2 || HexDigit(word[0]) < 0 || HexDigit(word[1]) < 0)
                Fail(line_, word + " is not a hex byte");
            U8(uint32_t(HexDigit(word[0]) * 16 + HexDigit(word[1])));
        }
    }

    void Action(const std::string& name) {
        if (name == "bytes") {
            HexBytes();
            return;
        }
        if (name == "action") {
            const uint8_t code = uint8_t(Integer(0, 255));
            if (code < 0x80) {
                U8(code);
                HexBytes();
            } else {
                const size_t start = BeginLong(code);
                HexBytes();
                EndLong(start);
            }
            return;
        }
        const int found = ActionAssembler::CodeOf(name);
        if (found < 0) Fail(line_, "unknown action " + tokens_[0].text);
        const uint8_t code = uint8_t(found);
        if (code < 0x80) {
            U8(code);
            return;
        }
        const size_t start = BeginLong(code);
        switch (code) {
        case 0x81: U16(uint32_t(Integer(0, 0xFFFF))); break;
        case 0x83:
            Text(String());
            Text(String());
            break;
        case 0x87:
        case 0x89:
        case 0x8D: U8(uint32_t(Integer(0, 255))); break;
        case 0x88: {
            std::vector<std::string> entries;
            while (More()) {
                entries.push_back(String());
                Skip(TokenKind::Comma);
            }
            U16(uint32_t(entries.size()));
            for (const std::string& entry : entries) Text(entry);
            break;
        }
        case 0x8A:
            U16(uint32_t(Integer(0, 0xFFFF)));
            U8(uint32_t(Integer(0, 255)));
            break;
        case 0x8B:
        case 0x8C: Text(String()); break;
        case 0x8E:
        case 0x9B: Function(code == 0x8E); break;
        case 0x8F: TryBlock(); break;
        case 0x94:
            // The block size counts from the end of this action.
            Distance(start + 2, false);
            break;
        case 0x96:
            while (More()) {
                PushValue();
                if (More() && !Skip(TokenKind::Comma)) Fail(line_, "push values are separated by commas");
            }
            break;
        case 0x99:
        case 0x9D: Distance(start + 2, true); break;
        case 0x9A: GetUrl2Flags(); break;
        case 0x9E: break;
        case 0x9F: {
            uint32_t flags = 0;
            std::optional<uint32_t> bias;
            while (More()) {
                const std::string word = Lower(Word());
                if (word == "play") {
                    flags |= 1;
                } else if (word == "scenebias") {
                    flags |= 2;
                    bias = uint32_t(Integer(0, 0xFFFF));
                } else {
                    Fail(line_, "GotoFrame2 takes Play and SceneBias N");
                }
            }
            U8(flags);
            if (bias) U16(*bias);
            break;
        }
        default: Fail(line_, "action " + tokens_[0].text + " has no operand form");
        }
        EndLong(start);
    }

    void GetUrl2Flags() {
        if (More()) {
            if (const std::optional<long long> raw = ParseInteger(tokens_[next_].text); raw) {
                U8(uint32_t(Integer(0, 255)));
                return;
            }
        }
        uint32_t flags = 0;
        while (More()) {
            const std::string word = Lower(Word());
            if (word == "none") {
            } else if (word == "get") {
                flags |= 1;
            } else if (word == "post") {
                flags |= 2;
            } else if (word == "loadtarget") {
                flags |= 0x40;
            } else if (word == "loadvariables") {
                flags |= 0x80;
            } else {
                Fail(line_, "GetURL2 takes NONE, GET or POST, LoadTarget and LoadVariables");
            }
        }
        U8(flags);
    }

    void Function(bool second) {
        Text(String());
        uint32_t registers = 0;
        uint32_t flags = 0;
        if (second) {
            registers = uint32_t(Integer(0, 255));
            static const std::map<std::string, uint32_t> names = {
                {"preloadthis", 0x001},      {"suppressthis", 0x002}, {"preloadarguments", 0x004},
                {"suppressarguments", 0x008}, {"preloadsuper", 0x010}, {"suppresssuper", 0x020},
                {"preloadroot", 0x040},       {"preloadparent", 0x080}, {"preloadglobal", 0x100},
            };
            while (More() && tokens_[next_].kind == TokenKind::Word) {
                const std::string word = Lower(tokens_[next_].text);
                const auto flag = names.find(word);
                if (flag != names.end()) {
                    flags |= flag->second;
                    ++next_;
                } else if (const std::optional<long long> raw = ParseInteger(word); raw && next_ + 1 < tokens_.size()) {
                    flags |= uint32_t(Integer(0, 0xFFFF));
                } else {
                    break;
                }
            }
        }
        std::vector<std::pair<uint32_t, std::string>> parameters;
        if (Skip(TokenKind::Open)) {
            while (!Skip(TokenKind::Close)) {
                uint32_t reg = 0;
                if (second) {
                    const std::string word = Lower(Word());
                    const std::optional<long long> index =
                        word.size() > 1 && word[0] == 'r' ? ParseInteger(word.substr(1)) : std::nullopt;
                    if (!index || *index > 255) Fail(line_, "a DefineFunction2 parameter starts with its register, r0 for none");
                    reg = uint32_t(*index);
                }
                parameters.emplace_back(reg, String());
                if (!Skip(TokenKind::Comma) && !(More() && tokens_[next_].kind == TokenKind::Close))
                    Fail(line_, "parameters are separated by commas");
            }
        }
        U16(uint32_t(parameters.size()));
        if (second) {
            U8(registers);
            U16(flags);
        }
        for (const auto& [reg, name] : parameters) {
            if (second) U8(reg);
            Text(name);
        }
        // The body follows the record: its size counts from the end of the payload, which
        // ends with this field.
        Distance(out_.size() + 2, false);
    }

    void TryBlock() {
        std::optional<std::string> catchName;
        std::optional<uint32_t> catchRegister;
        if (More() && tokens_[next_].kind == TokenKind::String) {
            catchName = String();
        } else {
            const std::string word = Lower(Word());
            const std::optional<long long> index = word.size() > 1 && word[0] == 'r' ? ParseInteger(word.substr(1)) : std::nullopt;
            if (!index || *index > 255) Fail(line_, "Try takes a catch name or register first");
            catchRegister = uint32_t(*index);
        }
        const std::string tryEnd = Word();
        const std::string catchEnd = Word();
        const std::string finallyEnd = Word();
        const size_t flagsAt = out_.size();
        U8(0);
        const size_t sizesAt = out_.size();
        U16(0);
        U16(0);
        U16(0);
        if (catchName) {
            Text(*catchName);
        } else {
            U8(*catchRegister);
        }
        const size_t bodyStart = out_.size();
        fixups_.push_back({line_, sizesAt, tryEnd, {}, bodyStart, false});
        fixups_.push_back({line_, sizesAt + 2, catchEnd, tryEnd, 0, false});
        fixups_.push_back({line_, sizesAt + 4, finallyEnd, catchEnd, 0, false});
        tryFlags_.push_back({flagsAt, tryEnd, catchEnd, finallyEnd, catchRegister.has_value()});
    }

public:
    // Try's flag byte depends on which parts are empty, known once the labels are.
    void PatchTryFlags() {
        for (const TryFlags& t : tryFlags_) {
            const size_t tryEnd = labels_.at(t.tryEnd);
            const size_t catchEnd = labels_.at(t.catchEnd);
            const size_t finallyEnd = labels_.at(t.finallyEnd);
            uint8_t flags = 0;
            if (catchEnd != tryEnd) flags |= 1;
            if (finallyEnd != catchEnd) flags |= 2;
            if (t.inRegister) flags |= 4;
            out_[t.at] = flags;
        }
    }

    std::vector<uint8_t> RunAll(std::string_view text) {
        int lineNumber = 0;
        size_t at = 0;
        while (at <= text.size()) {
            const size_t end = std::min(text.find('\n', at), text.size());
            ++lineNumber;
            Line(text.substr(at, end - at), lineNumber);
            at = end + 1;
        }
        for (const Fixup& fixup : fixups_) Patch(fixup);
        PatchTryFlags();
        return std::move(out_);
    }

private:
    struct TryFlags {
        size_t at;
        std::string tryEnd;
        std::string catchEnd;
        std::string finallyEnd;
        bool inRegister;
    };

    std::vector<uint8_t> out_;
    std::map<std::string, size_t> labels_;
    std::vector<Fixup> fixups_;
    std::vector<TryFlags> tryFlags_;
    std::vector<Token> tokens_;
    size_t next_ = 0;
    int line_ = 0;
};

}  // namespace

int ActionAssembler::CodeOf(std::string_view mnemonic) {
    std::string lowered = Lower(mnemonic);
    if (lowered.size() > 6 && lowered.compare(0, 6, "action") == 0) lowered.erase(0, 6);
    for (const Mnemonic& m : Mnemonics)
        if (Lower(m.name) == lowered) return m.code;
    return -1;
}

std::vector<uint8_t> ActionAssembler::AssembleBody(std::string_view text) {
    Assembler assembler;
    return assembler.RunAll(text);
}

std::vector<uint8_t> ActionAssembler::Assemble(std::string_view text) {
    std::vector<uint8_t> bytes = AssembleBody(text);
    bytes.push_back(0);
    return bytes;
}

}  // namespace TestSwf
