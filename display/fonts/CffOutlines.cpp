// CFF table parsing and the Type 2 charstring interpreter.
#include "display/fonts/CffOutlines.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/number/Double.h"

namespace Rendering {

namespace {

constexpr int32_t kCharStrings = 17;
constexpr int32_t kPrivate = 18;
constexpr int32_t kSubrs = 19;
constexpr int32_t kFdArray = 1236;
constexpr int32_t kFdSelect = 1237;

// Parsing may touch each byte of the block a few times over; anything beyond that is
// data pointing back into itself.
constexpr int64_t kParseWorkPerByte = 8;
constexpr int64_t kParseWorkBase = int64_t(1) << 20;

int32_t SubroutineBias(size_t count) {
    if (count < 1240) return 107;
    if (count < 33900) return 1131;
    return 32768;
}

// Operand of a DICT entry, IndexOutOfRangeException when the entry has too few.
double Operand(const SwfOpenTypeFont::CffTable::Dict& dict, int32_t op, size_t index) {
    const auto found = dict.find(op);
    if (found == dict.end() || index >= found->second.size()) SwfOpenTypeFont::ThrowIndexOutOfRange();
    return found->second[index];
}

}  // namespace

int32_t CffOperandToInt(double value) {
    if (std::isnan(value) || value >= 2147483648.0 || value <= -2147483649.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

SwfOpenTypeFont::CffTable::CffTable(const SwfOpenTypeFont& font)
    : face(&font), parseWorkLeft_(kParseWorkPerByte * static_cast<int64_t>(font.length) + kParseWorkBase) {}

void SwfOpenTypeFont::CffTable::SpendParseWork(int64_t units) {
    parseWorkLeft_ -= units;
    if (parseWorkLeft_ < 0) SwfOpenTypeFont::ThrowIndexOutOfRange();
}

// ---- parsing ----

int64_t SwfOpenTypeFont::CffTable::ReadIndex(int64_t p, Boundaries& boundaries) {
    const SwfOpenTypeFont& f = *face;
    boundaries.clear();
    const int64_t count = int64_t(f.ReadByte(p)) << 8 | f.ReadByte(p + 1);
    if (count == 0) {
        boundaries.push_back(static_cast<int32_t>(std::min<int64_t>(p + 2, std::numeric_limits<int32_t>::max())));
        return p + 2;
    }
    SpendParseWork(count + 1);
    const int64_t offSize = f.ReadByte(p + 2);
    const int64_t base = p + 2 + offSize * (count + 1);
    boundaries.reserve(static_cast<size_t>(count + 1));
    int64_t at = p + 3;
    for (int64_t i = 0; i <= count; ++i) {
        uint64_t offset = 0;
        for (int64_t k = 0; k < offSize; ++k) offset = offset << 8 | f.ReadByte(at++);
        // Beyond 32-bit positions nothing is inside the block; reading there raises.
        const int64_t position = offset > uint64_t(std::numeric_limits<int32_t>::max())
                                     ? std::numeric_limits<int32_t>::max()
                                     : std::min<int64_t>(base + int64_t(offset), std::numeric_limits<int32_t>::max());
        boundaries.push_back(static_cast<int32_t>(position));
    }
    return boundaries.back();
}

SwfOpenTypeFont::CffTable::Dict SwfOpenTypeFont::CffTable::ParseDict(int64_t start, int64_t end) {
    const SwfOpenTypeFont& f = *face;
    Dict dict;
    std::vector<double> operands;
    int64_t p = start;
    if (end > start) SpendParseWork(end - start);
    while (p < end) {
        const int32_t b = f.ReadByte(p++);
        if (b <= 21) {
            int32_t op = b;
            if (b == 12) op = 1200 + f.ReadByte(p++);
            dict[op] = std::move(operands);
            operands.clear();
        } else if (b == 28) {
            const int16_t value = static_cast<int16_t>(f.ReadByte(p) << 8 | f.ReadByte(p + 1));
            operands.push_back(value);
            p += 2;
        } else if (b == 29) {
            const uint32_t value = uint32_t(f.ReadByte(p)) << 24 | uint32_t(f.ReadByte(p + 1)) << 16 |
                                   uint32_t(f.ReadByte(p + 2)) << 8 | f.ReadByte(p + 3);
            operands.push_back(static_cast<int32_t>(value));
            p += 4;
        } else if (b == 30) {
            std::u16string text;
            bool done = false;
            while (!done && p < end) {
                const int32_t byte = f.ReadByte(p++);
                for (int32_t nibble : {byte >> 4, byte & 15}) {
                    if (nibble <= 9) {
                        text.push_back(static_cast<char16_t>(u'0' + nibble));
                    } else if (nibble == 0xA) {
                        text.push_back(u'.');
                    } else if (nibble == 0xB) {
                        text.push_back(u'E');
                    } else if (nibble == 0xC) {
                        text += u"E-";
                    } else if (nibble == 0xE) {
                        text.push_back(u'-');
                    } else if (nibble == 0xF) {
                        done = true;
                        break;
                    }
                }
            }
            double value = 0.0;
            if (!Double::TryParse(text, value)) value = 0.0;
            operands.push_back(value);
        } else if (b >= 32 && b <= 246) {
            operands.push_back(b - 139);
        } else if (b >= 247 && b <= 250) {
            operands.push_back((b - 247) * 256 + f.ReadByte(p++) + 108);
        } else if (b >= 251 && b <= 254) {
            operands.push_back(-(b - 251) * 256 - f.ReadByte(p++) - 108);
        }
        // 22 to 27, 31 and 255 are reserved: skipped.
    }
    return dict;
}

std::optional<SwfOpenTypeFont::CffTable::Boundaries> SwfOpenTypeFont::CffTable::ReadPrivateSubrs(int64_t table,
                                                                                                  int32_t privateOffset,
                                                                                                  int32_t privateSize) {
    const int64_t start = table + privateOffset;
    const Dict dict = ParseDict(start, start + privateSize);
    if (dict.find(kSubrs) == dict.end()) return std::nullopt;
    Boundaries subrs;
    ReadIndex(start + CffOperandToInt(Operand(dict, kSubrs, 0)), subrs);
    return subrs;
}

std::unique_ptr<SwfOpenTypeFont::CffTable> SwfOpenTypeFont::CffTable::ParseCff(const SwfOpenTypeFont& font,
                                                                               int64_t t) {
    auto table = std::make_unique<CffTable>(font);
    Boundaries names;
    Boundaries topDicts;
    Boundaries strings;
    int64_t p = t + font.ReadByte(t + 2);
    p = table->ReadIndex(p, names);
    p = table->ReadIndex(p, topDicts);
    p = table->ReadIndex(p, strings);
    table->ReadIndex(p, table->globalSubrs);
    if (topDicts.size() < 2) return nullptr;

    const Dict top = table->ParseDict(topDicts[0], topDicts[1]);
    if (top.find(kCharStrings) == top.end()) return nullptr;
    table->ReadIndex(t + CffOperandToInt(Operand(top, kCharStrings, 0)), table->charStrings);
    table->glyphCount = static_cast<int32_t>(table->charStrings.size()) - 1;

    if (const auto priv = top.find(kPrivate); priv != top.end() && priv->second.size() >= 2) {
        table->localSubrs =
            table->ReadPrivateSubrs(t, CffOperandToInt(priv->second[1]), CffOperandToInt(priv->second[0]));
    }

    if (top.find(kFdArray) != top.end() && top.find(kFdSelect) != top.end()) {
        Boundaries fontDicts;
        table->ReadIndex(t + CffOperandToInt(Operand(top, kFdArray, 0)), fontDicts);
        // Font dicts of one font usually share Private DICTs; read each Subrs INDEX once.
        std::map<std::pair<int32_t, int32_t>, std::shared_ptr<const Boundaries>> byPrivate;
        for (size_t i = 0; i + 1 < fontDicts.size(); ++i) {
            const Dict fontDict = table->ParseDict(fontDicts[i], fontDicts[i + 1]);
            std::shared_ptr<const Boundaries> subrs;
            if (const auto priv = fontDict.find(kPrivate); priv != fontDict.end() && priv->second.size() >= 2) {
                const std::pair<int32_t, int32_t> key{CffOperandToInt(priv->second[1]),
                                                      CffOperandToInt(priv->second[0])};
                if (const auto known = byPrivate.find(key); known != byPrivate.end()) {
                    subrs = known->second;
                } else {
                    if (auto read = table->ReadPrivateSubrs(t, key.first, key.second)) {
                        subrs = std::make_shared<const Boundaries>(std::move(*read));
                    }
                    byPrivate.emplace(key, subrs);
                }
            }
            table->fontDictSubrs.push_back(std::move(subrs));
        }
        table->fdSelect = static_cast<int32_t>(std::min<int64_t>(
            t + CffOperandToInt(Operand(top, kFdSelect, 0)), std::numeric_limits<int32_t>::max()));
        table->isCid = true;
    }
    return table;
}

// ---- glyphs ----

int32_t SwfOpenTypeFont::CffTable::FontDictOf(int32_t glyph) const {
    const SwfOpenTypeFont& f = *face;
    const int64_t s = fdSelect;
    const int32_t format = f.ReadByte(s);
    if (format == 0) return f.ReadByte(s + 1 + glyph);
    if (format != 3) return 0;
    const int32_t ranges = f.ReadByte(s + 1) << 8 | f.ReadByte(s + 2);
    auto firstOf = [&](int32_t range) {
        const int64_t at = s + 3 + 3 * int64_t(range);
        return f.ReadByte(at) << 8 | f.ReadByte(at + 1);
    };
    for (int32_t r = 0; r < ranges; ++r) {
        if (firstOf(r) <= glyph && glyph < firstOf(r + 1)) return f.ReadByte(s + 3 + 3 * int64_t(r) + 2);
    }
    return 0;
}

void SwfOpenTypeFont::CffTable::BuildGlyph(int32_t glyph, GlyphOutlineBuilder& builder) const {
    if (glyph < 0 || glyph >= glyphCount) return;
    const std::vector<int32_t>* subrs = localSubrs ? &*localSubrs : nullptr;
    if (isCid && fdSelect >= 0) {
        const int32_t fd = FontDictOf(glyph);
        subrs = fd < static_cast<int32_t>(fontDictSubrs.size()) && fontDictSubrs[static_cast<size_t>(fd)]
                    ? fontDictSubrs[static_cast<size_t>(fd)].get()
                    : nullptr;
    }
    CharstringState state;
    state.builder = &builder;
    state.subrs = subrs;
    RunCharstring(charStrings[static_cast<size_t>(glyph)], charStrings[static_cast<size_t>(glyph) + 1], state, 0);
    if (state.pathOpen) {
        builder.CloseContour();
        state.pathOpen = false;
    }
}

void CharstringState::MoveBy(double dx, double dy) {
    if (pathOpen) builder->CloseContour();
    penX = static_cast<float>(double(penX) + dx);
    penY = static_cast<float>(double(penY) + dy);
    builder->StartContour(penX, penY);
    pathOpen = true;
}

void CharstringState::LineBy(double dx, double dy) {
    if (!pathOpen) MoveBy(0.0, 0.0);
    penX = static_cast<float>(double(penX) + dx);
    penY = static_cast<float>(double(penY) + dy);
    builder->LineTo(penX, penY);
}

void CharstringState::CurveBy(double a, double b, double c, double d, double e, double f) {
    if (!pathOpen) MoveBy(0.0, 0.0);
    const float c1x = static_cast<float>(double(penX) + a);
    const float c1y = static_cast<float>(double(penY) + b);
    const float c2x = static_cast<float>(double(c1x) + c);
    const float c2y = static_cast<float>(double(c1y) + d);
    penX = static_cast<float>(double(c2x) + e);
    penY = static_cast<float>(double(c2y) + f);
    builder->CubicTo(c1x, c1y, c2x, c2y, penX, penY);
}

void SwfOpenTypeFont::CffTable::RunCharstring(int64_t s, int64_t e, CharstringState& st, int32_t depth) const {
    if (depth > MaxSubroutineDepth || s >= e) return;
    const SwfOpenTypeFont& f = *face;
    GlyphOutlineBuilder& builder = *st.builder;
    // The first stack-clearing operator may carry the advance width below its operands.
    auto widthCheck = [&](bool hasWidth) {
        if (st.widthSeen) return;
        if (hasWidth && st.top > 0) {
            for (int32_t i = 1; i < st.top; ++i) st.stack[static_cast<size_t>(i - 1)] = st.stack[static_cast<size_t>(i)];
            --st.top;
        }
        st.widthSeen = true;
    };
    int64_t p = s;
    while (p < e && !st.ended) {
        const int32_t b = f.ReadByte(p++);
        builder.Spend(1);
        if (b >= 32) {
            if (b <= 246) {
                st.Push(b - 139);
            } else if (b <= 250) {
                st.Push((b - 247) * 256 + f.ReadByte(p++) + 108);
            } else if (b <= 254) {
                st.Push(-(b - 251) * 256 - f.ReadByte(p++) - 108);
            } else {
                const uint32_t bits = uint32_t(f.ReadByte(p)) << 24 | uint32_t(f.ReadByte(p + 1)) << 16 |
                                      uint32_t(f.ReadByte(p + 2)) << 8 | f.ReadByte(p + 3);
                p += 4;
                st.Push(static_cast<int32_t>(bits) / 65536.0);
            }
            continue;
        }
        // Operators cost their operands too: one may draw a line per operand pair.
        builder.Spend(st.top);
        const int32_t n = st.top;
        switch (b) {
            case 28: {
                const int16_t value = static_cast<int16_t>(f.ReadByte(p) << 8 | f.ReadByte(p + 1));
                p += 2;
                st.Push(value);
                break;
            }
            case 1:
            case 3:
            case 18:
            case 23:
                widthCheck(st.top % 2 == 1);
                st.stemCount += st.top / 2;
                st.Clear();
                break;
            case 19:
            case 20:
                widthCheck(st.top % 2 == 1);
                st.stemCount += st.top / 2;
                st.Clear();
                p += (int64_t(st.stemCount) + 7) / 8;
                break;
            case 21:
                widthCheck(st.top > 2);
                if (st.top < 2) SwfOpenTypeFont::ThrowIndexOutOfRange();
                st.MoveBy(st.At(st.top - 2), st.At(st.top - 1));
                st.Clear();
                break;
            case 22:
                widthCheck(st.top > 1);
                if (st.top < 1) SwfOpenTypeFont::ThrowIndexOutOfRange();
                st.MoveBy(st.At(st.top - 1), 0.0);
                st.Clear();
                break;
            case 4:
                widthCheck(st.top > 1);
                if (st.top < 1) SwfOpenTypeFont::ThrowIndexOutOfRange();
                st.MoveBy(0.0, st.At(st.top - 1));
                st.Clear();
                break;
            case 5:
                for (int32_t i = 0; i + 1 < n; i += 2) st.LineBy(st.At(i), st.At(i + 1));
                st.Clear();
                break;
            case 6:
            case 7: {
                bool horizontal = b == 6;
                for (int32_t i = 0; i < n; ++i) {
                    if (horizontal) {
                        st.LineBy(st.At(i), 0.0);
                    } else {
                        st.LineBy(0.0, st.At(i));
                    }
                    horizontal = !horizontal;
                }
                st.Clear();
                break;
            }
            case 8:
                for (int32_t i = 0; i + 6 <= n; i += 6) {
                    st.CurveBy(st.At(i), st.At(i + 1), st.At(i + 2), st.At(i + 3), st.At(i + 4), st.At(i + 5));
                }
                st.Clear();
                break;
            case 24: {
                int32_t i = 0;
                for (; n - i >= 8; i += 6) {
                    st.CurveBy(st.At(i), st.At(i + 1), st.At(i + 2), st.At(i + 3), st.At(i + 4), st.At(i + 5));
                }
                if (n - i >= 2) st.LineBy(st.At(i), st.At(i + 1));
                st.Clear();
                break;
            }
            case 25: {
                int32_t i = 0;
                for (; n - i >= 8; i += 2) st.LineBy(st.At(i), st.At(i + 1));
                if (n - i >= 6) {
                    st.CurveBy(st.At(i), st.At(i + 1), st.At(i + 2), st.At(i + 3), st.At(i + 4), st.At(i + 5));
                }
                st.Clear();
                break;
            }
            case 26:
            case 27: {
                int32_t i = 0;
                double first = 0.0;
                if (n % 2 == 1) {
                    first = st.At(0);
                    i = 1;
                }
                for (; n - i >= 4; i += 4) {
                    if (b == 26) {
                        st.CurveBy(first, st.At(i), st.At(i + 1), st.At(i + 2), 0.0, st.At(i + 3));
                    } else {
                        st.CurveBy(st.At(i), first, st.At(i + 1), st.At(i + 2), st.At(i + 3), 0.0);
                    }
                    first = 0.0;
                }
                st.Clear();
                break;
            }
            case 30:
            case 31: {
                bool horizontal = b == 31;
                for (int32_t i = 0; n - i >= 4; i += 4) {
                    const double last = n - i == 5 ? st.At(i + 4) : 0.0;
                    if (horizontal) {
                        st.CurveBy(st.At(i), 0.0, st.At(i + 1), st.At(i + 2), last, st.At(i + 3));
                    } else {
                        st.CurveBy(0.0, st.At(i), st.At(i + 1), st.At(i + 2), st.At(i + 3), last);
                    }
                    horizontal = !horizontal;
                }
                st.Clear();
                break;
            }
            case 10:
            case 29: {
                if (st.top == 0) break;
                const int32_t operand = CffOperandToInt(st.At(--st.top));
                const std::vector<int32_t>* list = b == 10 ? st.subrs : &globalSubrs;
                if (list == nullptr || list->empty()) break;
                const int64_t count = static_cast<int64_t>(list->size()) - 1;
                const int64_t index = int64_t(operand) + SubroutineBias(static_cast<size_t>(count));
                if (index >= 0 && index < count) {
                    RunCharstring((*list)[static_cast<size_t>(index)], (*list)[static_cast<size_t>(index) + 1], st,
                                  depth + 1);
                }
                break;
            }
            case 11:
                return;
            case 14:
                widthCheck(st.top == 1 || st.top == 5);
                if (st.pathOpen) {
                    builder.CloseContour();
                    st.pathOpen = false;
                }
                st.ended = true;
                st.Clear();
                break;
            case 12:
                p = RunEscapeOperator(p, st);
                break;
            default:
                st.Clear();
                break;
        }
    }
}

int64_t SwfOpenTypeFont::CffTable::RunEscapeOperator(int64_t p, CharstringState& st) const {
    const int32_t x = face->ReadByte(p);
    double* S = st.stack.data();
    int32_t& top = st.top;
    auto replaceTwo = [&](double value) {
        S[top - 2] = value;
        --top;
    };
    switch (x) {
        case 3:
            if (top >= 2) replaceTwo(S[top - 2] != 0.0 && S[top - 1] != 0.0 ? 1.0 : 0.0);
            break;
        case 4:
            if (top >= 2) replaceTwo(S[top - 2] != 0.0 || S[top - 1] != 0.0 ? 1.0 : 0.0);
            break;
        case 5:
            if (top >= 1) S[top - 1] = S[top - 1] == 0.0 ? 1.0 : 0.0;
            break;
        case 9:
            if (top >= 1) S[top - 1] = std::fabs(S[top - 1]);
            break;
        case 10:
            if (top >= 2) replaceTwo(S[top - 2] + S[top - 1]);
            break;
        case 11:
            if (top >= 2) replaceTwo(S[top - 2] - S[top - 1]);
            break;
        case 12:
            if (top >= 2) replaceTwo(S[top - 1] == 0.0 ? 0.0 : S[top - 2] / S[top - 1]);
            break;
        case 14:
            if (top >= 1) S[top - 1] = -S[top - 1];
            break;
        case 15:
            if (top >= 2) replaceTwo(S[top - 2] == S[top - 1] ? 1.0 : 0.0);
            break;
        case 18:
            if (top >= 1) --top;
            break;
        case 20:
            if (top >= 2) {
                const int32_t index = CffOperandToInt(S[top - 1]);
                if (index >= 0 && index < CharstringState::TransientCount) {
                    st.transient[static_cast<size_t>(index)] = S[top - 2];
                }
                top -= 2;
            }
            break;
        case 21:
            if (top >= 1) {
                const int32_t index = CffOperandToInt(S[top - 1]);
                S[top - 1] = index >= 0 && index < CharstringState::TransientCount ? st.transient[static_cast<size_t>(index)]
                                                                                  : 0.0;
            }
            break;
        case 22:
            if (top >= 4) {
                const double chosen = S[top - 2] <= S[top - 1] ? S[top - 4] : S[top - 3];
                top -= 4;
                st.Push(chosen);
            }
            break;
        case 23:
            // Reproducible outlines: the "random" operand is always the same.
            st.Push(0.5);
            break;
        case 24:
            if (top >= 2) replaceTwo(S[top - 2] * S[top - 1]);
            break;
        case 26:
            if (top >= 1) S[top - 1] = S[top - 1] < 0.0 ? 0.0 : std::sqrt(S[top - 1]);
            break;
        case 27:
            if (top >= 1) st.Push(S[top - 1]);
            break;
        case 28:
            if (top >= 2) std::swap(S[top - 2], S[top - 1]);
            break;
        case 29:
            if (top >= 1) {
                const int64_t index = std::max(CffOperandToInt(S[top - 1]), 0);
                const int64_t at = int64_t(top) - 2 - index;
                S[top - 1] = at < 0 ? 0.0 : S[at];
            }
            break;
        case 30:
            if (top >= 2) {
                const int64_t count = CffOperandToInt(S[top - 2]);
                const int64_t shift = CffOperandToInt(S[top - 1]);
                top -= 2;
                if (count >= 1 && count <= top) {
                    st.builder->Spend(count);
                    double* first = S + (top - count);
                    const int64_t by = ((shift % count) + count) % count;
                    // Element k moves to (k + by) mod count: a right rotation.
                    std::rotate(first, first + (count - by), first + count);
                }
            }
            break;
        case 34:
            if (top >= 7) {
                st.CurveBy(S[0], 0.0, S[1], S[2], S[3], 0.0);
                st.CurveBy(S[4], 0.0, S[5], -S[2], S[6], 0.0);
            }
            st.Clear();
            break;
        case 35:
            if (top >= 12) {
                st.CurveBy(S[0], S[1], S[2], S[3], S[4], S[5]);
                st.CurveBy(S[6], S[7], S[8], S[9], S[10], S[11]);
            }
            st.Clear();
            break;
        case 36:
            if (top >= 9) {
                const double dy6 = -(S[1] + S[3] + S[7]);
                st.CurveBy(S[0], S[1], S[2], S[3], S[4], 0.0);
                st.CurveBy(S[5], 0.0, S[6], S[7], S[8], dy6);
            }
            st.Clear();
            break;
        case 37:
            if (top >= 11) {
                double dx = 0.0;
                double dy = 0.0;
                for (int32_t i = 0; i < 10; i += 2) {
                    dx += S[i];
                    dy += S[i + 1];
                }
                st.CurveBy(S[0], S[1], S[2], S[3], S[4], S[5]);
                if (std::fabs(dx) > std::fabs(dy)) {
                    st.CurveBy(S[6], S[7], S[8], S[9], S[10], -dy);
                } else {
                    st.CurveBy(S[6], S[7], S[8], S[9], -dx, S[10]);
                }
            }
            st.Clear();
            break;
        default:
            st.Clear();
            break;
    }
    return p + 1;
}

}  // namespace Rendering
