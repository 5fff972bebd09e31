// Pair kerning from the kern table (read whole when the face opens) and from the GPOS
// pair-adjustment lookups of the "kern" feature (located when the face opens, searched
// per pair). Damaged data gives wrong or zero adjustments, never an error.
#include <bit>
#include <limits>

#include "base/core/HashSet.h"
#include "display/fonts/SwfOpenTypeFont.h"

namespace Rendering {

namespace {

constexpr uint32_t kKern = SwfOpenTypeFont::Tag("kern");
constexpr uint32_t kGpos = SwfOpenTypeFont::Tag("GPOS");
constexpr uint32_t kPairAdjustment = 2;
constexpr uint32_t kExtension = 9;
constexpr uint32_t kXAdvance = 4;

// Bytes of a value record: 2 per set bit of the format's low byte.
int64_t ValueRecordSize(uint32_t format) { return 2 * std::popcount(format & 0xFF); }

// Where XAdvance lies inside a value record: after XPlacement and YPlacement when present.
int64_t XAdvanceOffset(uint32_t format) { return 2 * std::popcount(format & 3); }

}  // namespace

void SwfOpenTypeFont::ReadKernTable() {
    const TableEntry* kern = FindTable(kKern);
    if (kern == nullptr || kern->length < 4 || ReadU16(kern->offset) != 0) return;
    const int64_t tableEnd = int64_t(kern->offset) + kern->length;
    const uint32_t subtables = ReadU16(kern->offset + 2);
    int64_t at = kern->offset + 4;
    for (uint32_t seen = 0; seen < subtables && at + 6 <= tableEnd; ++seen) {
        const uint32_t subtableLength = ReadU16(at + 2);
        const uint32_t coverage = ReadU16(at + 4);
        const bool horizontal = (coverage & 1) != 0;
        const bool crossStream = (coverage & 4) != 0;
        if (horizontal && !crossStream && (coverage >> 8) == 0) {
            const uint32_t pairs = ReadU16(at + 6);
            if (!kernPairs) {
                kernPairs.emplace();
                kernPairs->Initialize(pairs);
            }
            for (uint32_t j = 0; j < pairs; ++j) {
                const int64_t pair = at + 14 + 6 * int64_t(j);
                if (pair + 6 > static_cast<int64_t>(length)) break;
                kernPairs->Set(PairKey(ReadU16(pair), ReadU16(pair + 2)), ReadS16(pair + 4));
            }
        }
        at += subtableLength < 6 ? 6 : subtableLength;
    }
}

void SwfOpenTypeFont::ReadGposKerning() {
    const TableEntry* gpos = FindTable(kGpos);
    if (gpos == nullptr || gpos->length < 10) return;
    const int64_t featureList = gpos->offset + int64_t(ReadU16(gpos->offset + 6));
    const int64_t lookupList = gpos->offset + int64_t(ReadU16(gpos->offset + 8));
    // Records may point into one another; a table can list no more lookups and subtables
    // than it has bytes, so reading beyond that is only repetition.
    int64_t workLeft = int64_t(gpos->length) + 1024;

    std::vector<int64_t> lookups;
    HashSet<int64_t> listed;
    HashSet<int64_t> featuresRead;
    const uint32_t featureCount = ReadU16(featureList);
    for (uint32_t i = 0; i < featureCount && workLeft > 0; ++i) {
        const int64_t record = featureList + 2 + 6 * int64_t(i);
        if (ReadU32(record) != kKern) continue;
        const int64_t feature = featureList + ReadU16(record + 4);
        // The same feature table under several scripts names the same lookups.
        if (!featuresRead.Add(feature)) continue;
        const uint32_t indexCount = ReadU16(feature + 2);
        for (uint32_t k = 0; k < indexCount && workLeft > 0; ++k, --workLeft) {
            const int64_t index = ReadU16(feature + 4 + 2 * int64_t(k));
            const int64_t lookup = lookupList + ReadU16(lookupList + 2 + 2 * index);
            if (listed.Add(lookup)) lookups.push_back(lookup);
        }
    }

    std::vector<int32_t> subtables;
    for (const int64_t lookup : lookups) {
        const uint32_t type = ReadU16(lookup);
        const uint32_t count = ReadU16(lookup + 4);
        for (uint32_t s = 0; s < count && workLeft > 0; ++s, --workLeft) {
            int64_t subtable = lookup + ReadU16(lookup + 6 + 2 * int64_t(s));
            uint32_t subtableType = type;
            if (type == kExtension) {
                subtableType = ReadU16(subtable + 2);
                subtable += ReadU32(subtable + 4);
            }
            // A subtable outside the block answers nothing.
            if (subtableType != kPairAdjustment || subtable >= static_cast<int64_t>(length)) continue;
            subtables.push_back(static_cast<int32_t>(subtable));
        }
    }
    if (!subtables.empty()) gposPairSubtables = std::move(subtables);
}

int32_t SwfOpenTypeFont::GetKerning(int32_t left, int32_t right) {
    const uint64_t key = PairKey(left, right);
    if (const int32_t* cached = kerningCache.FindValue(key)) return *cached;
    int32_t result = 0;
    const int16_t* listed = kernPairs ? kernPairs->FindValue(key) : nullptr;
    if (listed != nullptr) {
        result = *listed;
    } else if (gposPairSubtables) {
        result = GetGposPairAdjustment(left, right);
    }
    kerningCache.Set(key, result);
    return result;
}

int32_t SwfOpenTypeFont::GetKernTablePair(int32_t left, int32_t right) const {
    if (!kernPairs) return 0;
    const int16_t* value = kernPairs->FindValue(PairKey(left, right));
    return value ? *value : 0;
}

int32_t SwfOpenTypeFont::GetGposPairAdjustment(int32_t left, int32_t right) const {
    if (!gposPairSubtables) return 0;
    for (const int32_t subtable : *gposPairSubtables) {
        const int64_t s = subtable;
        const int32_t coverageIndex = LookupCoverage(s + ReadU16(s + 2), left);
        if (coverageIndex < 0) continue;
        const uint32_t format1 = ReadU16(s + 4) & 0xFF;
        const uint32_t format2 = ReadU16(s + 6) & 0xFF;
        const int64_t size1 = ValueRecordSize(format1);
        const int64_t size2 = ValueRecordSize(format2);
        const uint32_t format = ReadU16(s);
        if (format == 1) {
            if (coverageIndex >= ReadU16(s + 8)) continue;
            const int64_t pairSet = s + ReadU16(s + 10 + 2 * int64_t(coverageIndex));
            const int64_t recordSize = 2 + size1 + size2;
            int64_t lo = 0;
            int64_t hi = int64_t(ReadU16(pairSet)) - 1;
            while (lo <= hi) {
                const int64_t mid = (lo + hi) / 2;
                const int64_t record = pairSet + 2 + mid * recordSize;
                const int32_t second = ReadU16(record);
                if (second < right) {
                    lo = mid + 1;
                } else if (second > right) {
                    hi = mid - 1;
                } else {
                    // Listed: the answer even without an advance adjustment.
                    return (format1 & kXAdvance) ? ReadS16(record + 2 + XAdvanceOffset(format1)) : 0;
                }
            }
        } else if (format == 2) {
            const int64_t class1 = LookupClass(s + ReadU16(s + 8), left);
            const int64_t class2 = LookupClass(s + ReadU16(s + 10), right);
            const int64_t class1Count = ReadU16(s + 12);
            const int64_t class2Count = ReadU16(s + 14);
            if (class1 < class1Count && class2 < class2Count && (format1 & kXAdvance)) {
                const int64_t record = s + 16 + (class1 * class2Count + class2) * (size1 + size2);
                const int32_t value = ReadS16(record + XAdvanceOffset(format1));
                if (value != 0) return value;
            }
        }
    }
    return 0;
}

int32_t SwfOpenTypeFont::LookupCoverage(int64_t c, int32_t glyph) const {
    const uint32_t format = ReadU16(c);
    int64_t lo = 0;
    int64_t hi = int64_t(ReadU16(c + 2)) - 1;
    if (format == 1) {
        while (lo <= hi) {
            const int64_t mid = (lo + hi) / 2;
            const int32_t value = ReadU16(c + 4 + 2 * mid);
            if (value < glyph) {
                lo = mid + 1;
            } else if (value > glyph) {
                hi = mid - 1;
            } else {
                return static_cast<int32_t>(mid);
            }
        }
    } else if (format == 2) {
        while (lo <= hi) {
            const int64_t mid = (lo + hi) / 2;
            const int64_t range = c + 4 + 6 * mid;
            const int32_t start = ReadU16(range);
            if (int32_t(ReadU16(range + 2)) < glyph) {
                lo = mid + 1;
            } else if (start > glyph) {
                hi = mid - 1;
            } else {
                return int32_t(ReadU16(range + 4)) + glyph - start;
            }
        }
    }
    return -1;
}

int32_t SwfOpenTypeFont::LookupClass(int64_t c, int32_t glyph) const {
    const uint32_t format = ReadU16(c);
    if (format == 1) {
        const int64_t index = int64_t(glyph) - ReadU16(c + 2);
        if (index >= 0 && index < ReadU16(c + 4)) return ReadU16(c + 6 + 2 * index);
        return 0;
    }
    if (format == 2) {
        int64_t lo = 0;
        int64_t hi = int64_t(ReadU16(c + 2)) - 1;
        while (lo <= hi) {
            const int64_t mid = (lo + hi) / 2;
            const int64_t range = c + 4 + 6 * mid;
            if (int32_t(ReadU16(range + 2)) < glyph) {
                lo = mid + 1;
            } else if (int32_t(ReadU16(range)) > glyph) {
                hi = mid - 1;
            } else {
                return ReadU16(range + 4);
            }
        }
    }
    return 0;
}

}  // namespace Rendering
