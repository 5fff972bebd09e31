#include "display/codecs/JpegDecoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

#include "base/core/Exception.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Index:
//   [errors]    failure texts and throw helpers
//   [reader]    header reads, bit reader, Huffman decoding
//   [tables]    DHT, DQT, frame and scan headers
//   [entropy]   block decoders of the four processes and the scan loop
//   [finish]    inverse DCT, upsampling, colour conversion
//   [entry]     Decode and LooksLikeJpeg

namespace {

// ---- [errors] ----

constexpr const char* TextEndedInHeader = "JPEG data ended in a header";
constexpr const char* TextUnsupported = "unsupported JPEG process (lossless, hierarchical or arithmetic)";
constexpr const char* TextScanBeforeFrame = "JPEG scan before its frame";
constexpr const char* TextNoFrame = "no JPEG frame";
constexpr const char* TextPrecision = "only 8-bit JPEG samples are supported";
constexpr const char* TextBadFrame = "bad JPEG frame";
constexpr const char* TextBadSampling = "bad JPEG sampling factors";
constexpr const char* TextNoHeight = "JPEG frame without a height";
constexpr const char* TextFrameBeyondData = "JPEG frame larger than its data can describe";
constexpr const char* TextBadHuffman = "bad JPEG Huffman table";
constexpr const char* TextMissingHuffman = "missing JPEG Huffman table";
constexpr const char* TextMissingDc = "missing JPEG DC table";
constexpr const char* TextMissingAc = "missing JPEG AC table";
constexpr const char* TextMissingQuant = "missing JPEG quantisation table";
constexpr const char* TextCopyOutOfBounds =
    "Offset and length were out of bounds for the array or count is greater than the number of elements "
    "from index to the end of the source collection.";

[[noreturn]] void Fail(const char* text) { throw InvalidDataException(text); }
[[noreturn]] void FailIndex() { throw IndexOutOfRangeException(ExceptionText::IndexOutOfRange); }

// Natural positions of the zig-zag order; 16 trailing entries let a run that overshoots
// position 63 land on the last coefficient instead of outside the block.
constexpr uint8_t ZigZag[80] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33,
    40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36,
    29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54,
    47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

inline int32_t NaturalIndex(int32_t k) {
    if (k < 0 || k >= 80) FailIndex();
    return ZigZag[k];
}

// ---- [reader] ----

int32_t ReadByte(JpegDecoderState& s) {
    if (s.position < 0 || s.position >= s.length) FailIndex();
    return s.data[s.position++];
}

int32_t ReadWord(JpegDecoderState& s) {
    if (s.position < 0 || s.length - s.position < 2) Fail(TextEndedInHeader);
    int32_t v = (s.data[s.position] << 8) | s.data[s.position + 1];
    s.position += 2;
    return v;
}

// A segment's end from the start of its length field. Lengths below 2 would send
// the reader backwards and loop for ever, so they count as 2.
int64_t SegmentEnd(int32_t lengthStart, int32_t length) {
    return int64_t(lengthStart) + std::max(length, 2);
}

void SetPosition(JpegDecoderState& s, int64_t end) {
    s.position = int32_t(std::min<int64_t>(end, std::numeric_limits<int32_t>::max()));
}

void RefillSlow(JpegDecoderState& s) {
    uint64_t buffer = s.bitBuffer;
    int32_t count = s.bitCount;
    int32_t pos = s.position;
    const int32_t length = s.length;
    const uint8_t* data = s.data;
    bool marker = s.markerReached;
    while (count <= 56) {
        uint32_t byte = 0;
        if (!marker && pos < length) {
            byte = data[pos];
            if (byte != 0xFF) {
                ++pos;
            } else {
                int32_t p = pos + 1;
                while (p < length && data[p] == 0xFF) ++p;
                if (p < length && data[p] == 0) {
                    pos = p + 1;
                } else {
                    marker = true;  // the marker loop resumes at the first 0xFF
                    byte = 0;
                }
            }
        }
        buffer |= uint64_t(byte) << (56 - count);
        count += 8;
    }
    s.bitBuffer = buffer;
    s.bitCount = count;
    s.position = pos;
    s.markerReached = marker;
}

// Takes whole bytes while none of them is 0xFF, eight at a time; anything else
// (a stuffed byte, a marker, the end of the data) goes the byte-wise way.
inline void Refill(JpegDecoderState& s) {
    if (!s.markerReached && s.length - s.position >= 8) {
        uint64_t word;
        std::memcpy(&word, s.data + s.position, 8);
        word = __builtin_bswap64(word);
        int32_t bytes = (63 - s.bitCount) >> 3;  // fills the buffer to 57..64 bits
        uint64_t taken = word >> (64 - 8 * bytes);
        // A byte of `taken` is 0xFF exactly when the same byte of ~taken is zero.
        uint64_t inverted = ~taken & (~uint64_t(0) >> (64 - 8 * bytes));
        uint64_t lows = 0x0101010101010101ull >> (64 - 8 * bytes);
        uint64_t highs = 0x8080808080808080ull >> (64 - 8 * bytes);
        bool hasFF = ((inverted - lows) & ~inverted & highs) != 0;
        if (!hasFF) {
            s.bitBuffer |= taken << (64 - 8 * bytes - s.bitCount);
            s.bitCount += 8 * bytes;
            s.position += bytes;
            return;
        }
    }
    RefillSlow(s);
}

inline uint32_t GetBits(JpegDecoderState& s, int32_t n) {
    if (n == 0) return 0;
    if (s.bitCount < n) Refill(s);
    uint32_t v = uint32_t(s.bitBuffer >> (64 - n));
    s.bitBuffer <<= n;
    s.bitCount -= n;
    return v;
}

inline uint32_t GetBit(JpegDecoderState& s) { return GetBits(s, 1); }

inline int32_t Extend(uint32_t v, int32_t n) {
    return v < (1u << (n - 1)) ? int32_t(v) - (1 << n) + 1 : int32_t(v);
}

inline int32_t ReceiveExtend(JpegDecoderState& s, int32_t n) {
    if (n == 0) return 0;
    return Extend(GetBits(s, n), n);
}

// Returns the symbol, or -1 for an invalid code (one bit consumed).
inline int32_t DecodeSymbol(JpegDecoderState& s, const JpegHuffmanTable& t) {
    if (s.bitCount < 16) Refill(s);
    uint32_t entry = t.lookup[s.bitBuffer >> (64 - 9)];
    if (entry & JpegHuffmanTable::PresentBit) {
        int32_t len = int32_t((entry >> 8) & 0xFF);
        s.bitBuffer <<= len;
        s.bitCount -= len;
        return int32_t(entry & 0xFF);
    }
    for (int32_t len = 10; len <= 16; ++len) {
        int32_t code = int32_t(s.bitBuffer >> (64 - len));
        if (code <= t.maxCode[len]) {
            s.bitBuffer <<= len;
            s.bitCount -= len;
            return t.values[(t.valueOffset[len] + code) & 255];
        }
    }
    s.bitBuffer <<= 1;
    s.bitCount -= 1;
    return -1;
}

void ResetEntropy(JpegDecoderState& s) {
    s.bitBuffer = 0;
    s.bitCount = 0;
    s.markerReached = false;
    s.endOfBandRun = 0;
}

// ---- [tables] ----

void BuildHuffmanTable(JpegHuffmanTable& t, const uint8_t counts[17]) {
    int32_t code = 0;
    int32_t index = 0;
    for (int32_t len = 1; len <= 16; ++len) {
        t.valueOffset[len] = index - code;
        for (int32_t i = 0; i < counts[len]; ++i) {
            if (len <= 9) {
                int32_t shift = 9 - len;
                int32_t first = code << shift;
                int32_t span = 1 << shift;
                if (first + span > 512) FailIndex();
                uint32_t entry = uint32_t(t.values[index]) | uint32_t(len) << 8 | JpegHuffmanTable::PresentBit;
                for (int32_t j = 0; j < span; ++j) t.lookup[first + j] = entry;
            }
            ++code;
            ++index;
        }
        t.maxCode[len] = counts[len] ? code - 1 : -1;
        code <<= 1;
    }
    t.maxCode[17] = std::numeric_limits<int32_t>::max();
}

void ReadHuffmanTables(JpegDecoderState& s) {
    int32_t start = s.position;
    int64_t end = SegmentEnd(start, ReadWord(s));
    while (s.position < end) {
        int32_t c = ReadByte(s);
        uint8_t counts[17] = {};
        int32_t total = 0;
        for (int32_t i = 1; i <= 16; ++i) {
            counts[i] = uint8_t(ReadByte(s));
            total += counts[i];
        }
        if (total > 256) Fail(TextBadHuffman);
        if (s.length - s.position < total) throw ArgumentException(TextCopyOutOfBounds);
        auto table = std::make_unique<JpegHuffmanTable>();
        std::memcpy(table->values, s.data + s.position, size_t(total));
        s.position += total;
        BuildHuffmanTable(*table, counts);
        (c > 15 ? s.acTables : s.dcTables)[c & 3] = std::move(table);
    }
    SetPosition(s, end);
}

void ReadQuantTables(JpegDecoderState& s) {
    int32_t start = s.position;
    int64_t end = SegmentEnd(start, ReadWord(s));
    while (s.position < end) {
        int32_t p = ReadByte(s);
        uint16_t* table = s.quantTables[p & 3];
        for (int32_t k = 0; k < 64; ++k) table[ZigZag[k]] = uint16_t(p < 16 ? ReadByte(s) : ReadWord(s));
        s.quantDefined[p & 3] = true;
    }
    SetPosition(s, end);
}

// The coefficient arrays and the result are written once from end to end; for large
// ones, huge pages turn thousands of first-touch page faults into a few.
void AdviseHugePages(void* p, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t Huge = uintptr_t(2) << 20;
    if (!p || bytes < 2 * Huge) return;
    uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + Huge - 1) & ~(Huge - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(Huge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

int32_t CeilDiv(int64_t a, int64_t b) { return int32_t((a + b - 1) / b); }

void CheckArrayBytes(int64_t bytes) {
    if (bytes > std::numeric_limits<int32_t>::max()) throw OverflowException(ExceptionText::Overflow);
    if (bytes > JpegDecoder::MaxArrayBytes) throw OutOfMemoryException(ExceptionText::OutOfMemory);
}

void ReadFrame(JpegDecoderState& s, bool progressive) {
    int32_t start = s.position;
    int64_t end = SegmentEnd(start, ReadWord(s));
    if (ReadByte(s) != 8) Fail(TextPrecision);
    int32_t height = ReadWord(s);
    int32_t width = ReadWord(s);
    int32_t count = ReadByte(s);
    if (width <= 0 || count < 1 || count > 4) Fail(TextBadFrame);
    s.components.clear();
    for (int32_t i = 0; i < count; ++i) {
        auto c = std::make_unique<JpegComponent>();
        c->id = ReadByte(s);
        int32_t sampling = ReadByte(s);
        c->horizontalFactor = sampling >> 4;
        c->verticalFactor = sampling & 15;
        c->quantTableIndex = ReadByte(s) & 3;
        if (c->horizontalFactor < 1 || c->horizontalFactor > 4 || c->verticalFactor < 1 || c->verticalFactor > 4)
            Fail(TextBadSampling);
        s.components.push_back(std::move(c));
    }
    if (height <= 0) Fail(TextNoHeight);

    s.progressive = progressive;
    s.width = width;
    s.height = height;
    s.maxHorizontalFactor = 1;
    s.maxVerticalFactor = 1;
    for (auto& c : s.components) {
        s.maxHorizontalFactor = std::max(s.maxHorizontalFactor, c->horizontalFactor);
        s.maxVerticalFactor = std::max(s.maxVerticalFactor, c->verticalFactor);
    }
    s.mcuColumns = CeilDiv(width, 8 * s.maxHorizontalFactor);
    s.mcuRows = CeilDiv(height, 8 * s.maxVerticalFactor);
    for (auto& c : s.components) {
        c->blocksAcross = c->horizontalFactor * s.mcuColumns;
        c->blocksDown = c->verticalFactor * s.mcuRows;
        c->componentWidth = CeilDiv(int64_t(width) * c->horizontalFactor, s.maxHorizontalFactor);
        c->componentHeight = CeilDiv(int64_t(height) * c->verticalFactor, s.maxVerticalFactor);
        int64_t values = int64_t(c->blocksAcross) * c->blocksDown * 64;
        if (values > std::numeric_limits<int32_t>::max()) throw OverflowException(ExceptionText::Overflow);
    }
    // Every plane and the result buffer must be made when the image is finished; a
    // frame whose arrays cannot be made fails now, before its coefficients are
    // allocated, so a few header bytes cannot claim gigabytes that are never used.
    for (auto& c : s.components) CheckArrayBytes(int64_t(c->blocksAcross) * c->blocksDown * 64);
    CheckArrayBytes(int64_t(width) * height * 4);
    // Every scan codes each block it covers with at least one bit, so a complete image
    // needs a bit per block of every component after its frame header. A frame that
    // claims more blocks than that would have its size paid in memory and work while
    // almost all of it decodes from zero bits: a few bytes must not cost gigabytes.
    int64_t blocks = 0;
    for (auto& c : s.components) blocks += int64_t(CeilDiv(c->componentWidth, 8)) * CeilDiv(c->componentHeight, 8);
    if (blocks > std::max<int64_t>(int64_t(s.length) - end, 0) * 8) Fail(TextFrameBeyondData);
    for (auto& c : s.components) {
        size_t values = size_t(c->blocksAcross) * size_t(c->blocksDown) * 64;
        c->coefficients.reset(static_cast<int16_t*>(std::calloc(values, sizeof(int16_t))));
        if (!c->coefficients) throw OutOfMemoryException(ExceptionText::OutOfMemory);
        AdviseHugePages(c->coefficients.get(), values * sizeof(int16_t));
    }
    s.frameRead = true;
    SetPosition(s, end);
}

// ---- [entropy] ----

struct ScanComponent {
    JpegComponent* component;
    const JpegHuffmanTable* dc;  // null when the slot is empty or the index is out of range
    const JpegHuffmanTable* ac;
    bool dcIndexBad;
    bool acIndexBad;
};

struct ScanParams {
    int32_t ss, se, ah, al;
};

// The bit buffer lives in locals for the length of one block; the state holds it
// between blocks.
struct LocalBits {
    JpegDecoderState& s;
    uint64_t buffer;
    int32_t count;

    explicit LocalBits(JpegDecoderState& state) : s(state), buffer(state.bitBuffer), count(state.bitCount) {}
    ~LocalBits() {
        s.bitBuffer = buffer;
        s.bitCount = count;
    }
    void Refill() {
        s.bitBuffer = buffer;
        s.bitCount = count;
        ::Refill(s);
        buffer = s.bitBuffer;
        count = s.bitCount;
    }
    inline int32_t Symbol(const JpegHuffmanTable& t) {
        if (count < 16) Refill();
        uint32_t entry = t.lookup[buffer >> (64 - 9)];
        if (entry & JpegHuffmanTable::PresentBit) {
            int32_t len = int32_t((entry >> 8) & 0xFF);
            buffer <<= len;
            count -= len;
            return int32_t(entry & 0xFF);
        }
        for (int32_t len = 10; len <= 16; ++len) {
            int32_t code = int32_t(buffer >> (64 - len));
            if (code <= t.maxCode[len]) {
                buffer <<= len;
                count -= len;
                return t.values[(t.valueOffset[len] + code) & 255];
            }
        }
        buffer <<= 1;
        count -= 1;
        return -1;
    }
    // n from 1 to 16: n bits, sign-extended as a JPEG magnitude.
    inline int32_t Receive(int32_t n) {
        if (count < n) Refill();
        int32_t v = int32_t(buffer >> (64 - n));
        buffer <<= n;
        count -= n;
        int32_t positiveMask = (v >> (n - 1)) - 1;  // all ones when the top bit is clear
        return v + (positiveMask & (1 - (1 << n)));
    }
};

inline void DecodeSequential(JpegDecoderState& s, const ScanComponent& sc, int16_t* block) {
    if (sc.dcIndexBad) FailIndex();
    if (!sc.dc) Fail(TextMissingDc);
    if (sc.acIndexBad) FailIndex();
    if (!sc.ac) Fail(TextMissingAc);
    LocalBits bits(s);
    int32_t t = bits.Symbol(*sc.dc);
    // Categories above 16 do not exist for 8-bit samples; like an invalid code they
    // count as 0 rather than asking the bit reader for more bits than it can hold.
    int32_t diff = t > 0 && t <= 16 ? bits.Receive(t) : 0;
    int32_t pred = int32_t(uint32_t(sc.component->dcPredictor) + uint32_t(diff));
    sc.component->dcPredictor = pred;
    block[0] = int16_t(pred);
    const JpegHuffmanTable& ac = *sc.ac;
    for (int32_t k = 1; k < 64;) {
        int32_t rs = bits.Symbol(ac);
        if (rs < 0) return;
        int32_t r = rs >> 4, size = rs & 15;
        if (size) {
            k += r;  // at most 63 + 15, inside the 80-entry table
            block[ZigZag[k]] = int16_t(bits.Receive(size));
            ++k;
        } else if (rs < 0xF0) {
            return;
        } else {
            k += 16;
        }
    }
}

inline void DecodeDcFirst(JpegDecoderState& s, const ScanComponent& sc, int16_t* block, int32_t al) {
    if (sc.dcIndexBad) FailIndex();
    if (!sc.dc) Fail(TextMissingHuffman);
    int32_t t = DecodeSymbol(s, *sc.dc);
    if (t < 0 || t > 16) t = 0;
    int32_t diff = ReceiveExtend(s, t);
    int32_t pred = int32_t(uint32_t(sc.component->dcPredictor) + uint32_t(diff));
    sc.component->dcPredictor = pred;
    block[0] = int16_t(uint32_t(pred) << (al & 31));
}

inline void DecodeDcRefine(JpegDecoderState& s, int16_t* block, int32_t al) {
    if (GetBit(s)) block[0] = int16_t(uint32_t(uint16_t(block[0])) | (1u << (al & 31)));
}

inline void DecodeAcFirst(JpegDecoderState& s, const ScanComponent& sc, int16_t* block, const ScanParams& p) {
    if (s.endOfBandRun > 0) {
        --s.endOfBandRun;
        return;
    }
    for (int32_t k = p.ss; k <= p.se; ++k) {
        if (sc.acIndexBad) FailIndex();
        if (!sc.ac) Fail(TextMissingHuffman);
        int32_t rs = DecodeSymbol(s, *sc.ac);
        if (rs < 0) return;
        int32_t r = rs >> 4, size = rs & 15;
        if (size) {
            k += r;
            int32_t v = ReceiveExtend(s, size);
            block[NaturalIndex(k)] = int16_t(uint32_t(v) << (p.al & 31));
        } else if (r < 15) {
            s.endOfBandRun = (1 << r) - 1 + int32_t(GetBits(s, r));
            return;
        } else {
            k += 15;
        }
    }
}

inline void RefineNonZero(JpegDecoderState& s, int16_t& coef, int32_t p1, int32_t m1) {
    if (GetBit(s) && (coef & p1) == 0) coef = int16_t(coef >= 0 ? coef + p1 : coef + m1);
}

void DecodeAcRefine(JpegDecoderState& s, const ScanComponent& sc, int16_t* block, const ScanParams& p) {
    const int32_t p1 = int32_t(1u << (p.al & 31));
    const int32_t m1 = int32_t(~0u << (p.al & 31));
    int32_t k = p.ss;
    if (s.endOfBandRun == 0) {
        for (; k <= p.se; ++k) {
            if (sc.acIndexBad) FailIndex();
            if (!sc.ac) Fail(TextMissingHuffman);
            int32_t rs = DecodeSymbol(s, *sc.ac);
            if (rs < 0) {
                s.endOfBandRun = 1;
                break;
            }
            int32_t r = rs >> 4, size = rs & 15;
            int32_t value = 0;
            if (size) {
                value = GetBit(s) ? p1 : m1;
            } else if (r < 15) {
                s.endOfBandRun = (1 << r) + int32_t(GetBits(s, r));
                break;
            }
            for (; k <= p.se; ++k) {
                int16_t& coef = block[NaturalIndex(k)];
                if (coef != 0) {
                    RefineNonZero(s, coef, p1, m1);
                } else if (r > 0) {
                    --r;
                } else {
                    if (value) coef = int16_t(value);
                    break;
                }
            }
        }
    }
    if (s.endOfBandRun > 0) {
        for (; k <= p.se; ++k) {
            int16_t& coef = block[NaturalIndex(k)];
            if (coef != 0) RefineNonZero(s, coef, p1, m1);
        }
        --s.endOfBandRun;
    }
}

void RestartSearch(JpegDecoderState& s) {
    int32_t pos = s.position;
    while (pos >= 0 && s.length - pos >= 2) {
        if (s.data[pos] == 0xFF) {
            uint8_t next = s.data[pos + 1];
            if (next >= 0xD0 && next <= 0xD7) {
                pos += 2;
                break;
            }
            if (next != 0 && next != 0xFF) break;
        }
        ++pos;
    }
    s.position = pos;
}

inline void DecodeUnit(JpegDecoderState& s, const ScanComponent& sc, int16_t* block, const ScanParams& p) {
    if (!s.progressive) {
        DecodeSequential(s, sc, block);
    } else if (p.ss == 0) {
        if (p.ah == 0) DecodeDcFirst(s, sc, block, p.al);
        else DecodeDcRefine(s, block, p.al);
    } else if (p.ah == 0) {
        DecodeAcFirst(s, sc, block, p);
    } else {
        DecodeAcRefine(s, sc, block, p);
    }
}

void DecodeScan(JpegDecoderState& s) {
    int32_t start = s.position;
    int64_t end = SegmentEnd(start, ReadWord(s));
    int32_t count = ReadByte(s);
    std::vector<ScanComponent> scan;
    const int32_t frameCount = int32_t(s.components.size());
    for (int32_t i = 0; i < count; ++i) {
        int32_t selector = ReadByte(s);
        int32_t tables = ReadByte(s);
        JpegComponent* chosen = nullptr;
        for (auto& c : s.components) {
            if (c->id == selector) {
                chosen = c.get();
                break;
            }
        }
        if (!chosen) chosen = s.components[size_t(std::min(i, frameCount - 1))].get();
        chosen->dcTableIndex = tables >> 4;
        chosen->acTableIndex = tables & 15;
        scan.push_back(ScanComponent{chosen, nullptr, nullptr, false, false});
    }
    ScanParams p;
    p.ss = ReadByte(s);
    p.se = ReadByte(s);
    int32_t a = ReadByte(s);
    p.ah = a >> 4;
    p.al = a & 15;
    SetPosition(s, end);

    // Table indices are resolved after every selector was read: a component named
    // twice in one scan uses its last table byte, as each block reads them afresh.
    for (auto& sc : scan) {
        int32_t dc = sc.component->dcTableIndex, ac = sc.component->acTableIndex;
        sc.dcIndexBad = dc > 3;
        sc.acIndexBad = ac > 3;
        sc.dc = sc.dcIndexBad ? nullptr : s.dcTables[dc].get();
        sc.ac = sc.acIndexBad ? nullptr : s.acTables[ac].get();
        sc.component->dcPredictor = 0;
    }
    ResetEntropy(s);

    const int32_t interval = s.restartInterval;
    int32_t sinceRestart = 0;
    auto restart = [&]() {
        if (interval <= 0) return;
        if (sinceRestart == interval) {
            for (auto& sc : scan) sc.component->dcPredictor = 0;
            ResetEntropy(s);
            RestartSearch(s);
            sinceRestart = 0;
        }
        ++sinceRestart;
    };

    if (count == 1) {
        const ScanComponent& sc = scan[0];
        JpegComponent& c = *sc.component;
        int32_t rows = CeilDiv(c.componentHeight, 8);
        int32_t cols = CeilDiv(c.componentWidth, 8);
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t col = 0; col < cols; ++col) {
                restart();
                int16_t* block = c.coefficients.get() + (size_t(r) * size_t(c.blocksAcross) + size_t(col)) * 64;
                DecodeUnit(s, sc, block, p);
            }
        }
    } else {
        for (int32_t mr = 0; mr < s.mcuRows; ++mr) {
            for (int32_t mc = 0; mc < s.mcuColumns; ++mc) {
                restart();
                for (const ScanComponent& sc : scan) {
                    JpegComponent& c = *sc.component;
                    for (int32_t v = 0; v < c.verticalFactor; ++v) {
                        size_t row = size_t(mr) * size_t(c.verticalFactor) + size_t(v);
                        for (int32_t h = 0; h < c.horizontalFactor; ++h) {
                            size_t col = size_t(mc) * size_t(c.horizontalFactor) + size_t(h);
                            DecodeUnit(s, sc, c.coefficients.get() + (row * size_t(c.blocksAcross) + col) * 64, p);
                        }
                    }
                }
            }
        }
    }
    if (s.position < 0) s.position = 0;
}

// ---- [finish] ----

static_assert(std::endian::native == std::endian::little, "pixels are stored as little-endian words");

struct ColourTables {
    int32_t crR[256], cbB[256], crG[256], cbG[256];
    ColourTables() {
        for (int32_t i = 0; i < 256; ++i) {
            int32_t x = i - 128;
            crR[i] = (91881 * x + 32768) >> 16;
            cbB[i] = (116130 * x + 32768) >> 16;
            cbG[i] = -22554 * x;
            crG[i] = -46802 * x + 32768;
        }
    }
};

const ColourTables& Colours() {
    static const ColourTables tables;  // initialised once, thread-safe
    return tables;
}

inline uint8_t Clamp255(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// x modulo 1024 as a 10-bit two's-complement value, re-centred on 128 and clamped.
inline uint8_t RangeLimit(int64_t x) {
    int32_t v = int32_t(uint64_t(x) & 1023);
    if (v >= 512) v -= 1024;
    return Clamp255(v + 128);
}

constexpr int64_t Fix0_298631336 = 2446, Fix0_390180644 = 3196, Fix0_541196100 = 4433,
                  Fix0_765366865 = 6270, Fix0_899976223 = 7373, Fix1_175875602 = 9633,
                  Fix1_501321110 = 12299, Fix1_847759065 = 15137, Fix1_961570560 = 16069,
                  Fix2_053119869 = 16819, Fix2_562915447 = 20995, Fix3_072711026 = 25172;

// One 8-point pass of the accurate integer IDCT, results unscaled (the caller
// descales). Every partial sum is a combination of the inputs whose absolute
// weights add up to at most 61214, so inputs within +-Int32SafeInput keep every
// intermediate (plus the rounding constants) inside 32 bits; larger inputs, which
// only corrupt data produces, take the 64-bit instance.
constexpr int32_t Int32SafeInput = 35000;

// Rows of a component plane made on demand, so that Finish converts row by row
// instead of holding a full-size copy of every component.
class ComponentRows {
public:
    ComponentRows(const JpegDecoderState& s, const JpegComponent& c) : s_(s), c_(c) {
        h_ = s.maxHorizontalFactor / c.horizontalFactor;
        v_ = s.maxVerticalFactor / c.verticalFactor;
        if (h_ == 1 && v_ == 1) {
            mode_ = Mode::Direct;
        } else if (h_ == 2 && v_ == 1 && c.componentWidth > 2) {
            mode_ = Mode::Horizontal;
        } else if (h_ == 2 && v_ == 2 && c.componentWidth > 2) {
            mode_ = Mode::Both;
        } else {
            mode_ = Mode::Nearest;
            // The index grows with x and y, so the last pixel decides whether any is outside.
            int64_t last = int64_t((s.height - 1) / v_) * c.sampleStride + (s.width - 1) / h_;
            if (last >= c.sampleSize) FailIndex();
        }
        if (mode_ != Mode::Direct) row_.resize(size_t(std::max<int64_t>(int64_t(c.componentWidth) * 2, s.width)));
        if (mode_ == Mode::Both) sums_.resize(size_t(c.componentWidth));
    }

    // Samples of output row y, at least the image width of them.
    const uint8_t* Row(int32_t y) {
        const uint8_t* plane = c_.samples.get();
        const size_t stride = size_t(c_.sampleStride);
        const int32_t cw = c_.componentWidth;
        uint8_t* out = row_.data();
        switch (mode_) {
        case Mode::Direct:
            return plane + size_t(y) * stride;
        case Mode::Horizontal: {
            const uint8_t* in = plane + size_t(y) * stride;
            out[0] = in[0];
            out[1] = uint8_t((3 * in[0] + in[1] + 2) >> 2);
            for (int32_t i = 1; i < cw - 1; ++i) {
                int32_t t = 3 * in[i];
                out[2 * i] = uint8_t((t + in[i - 1] + 1) >> 2);
                out[2 * i + 1] = uint8_t((t + in[i + 1] + 2) >> 2);
            }
            out[2 * cw - 2] = uint8_t((3 * in[cw - 1] + in[cw - 2] + 1) >> 2);
            out[2 * cw - 1] = in[cw - 1];
            return out;
        }
        case Mode::Both: {
            const int32_t ch = c_.componentHeight;
            int32_t nearRow = std::min(y >> 1, ch - 1);
            int32_t farRow = std::clamp((y & 1) ? (y >> 1) + 1 : (y >> 1) - 1, 0, ch - 1);
            const uint8_t* n = plane + size_t(nearRow) * stride;
            const uint8_t* f = plane + size_t(farRow) * stride;
            int32_t* c = sums_.data();
            for (int32_t i = 0; i < cw; ++i) c[i] = 3 * n[i] + f[i];
            out[0] = uint8_t((4 * c[0] + 8) >> 4);
            out[1] = uint8_t((3 * c[0] + c[1] + 7) >> 4);
            for (int32_t i = 1; i < cw - 1; ++i) {
                int32_t t = 3 * c[i];
                out[2 * i] = uint8_t((t + c[i - 1] + 8) >> 4);
                out[2 * i + 1] = uint8_t((t + c[i + 1] + 7) >> 4);
            }
            out[2 * cw - 2] = uint8_t((3 * c[cw - 1] + c[cw - 2] + 8) >> 4);
            out[2 * cw - 1] = uint8_t((4 * c[cw - 1] + 7) >> 4);
            return out;
        }
        case Mode::Nearest: {
            const uint8_t* in = plane + size_t(y / v_) * stride;
            const int32_t w = s_.width;
            if (h_ == 1) {
                std::memcpy(out, in, size_t(w));
            } else {
                for (int32_t x = 0; x < w; ++x) out[x] = in[x / h_];
            }
            return out;
        }
        }
        return out;
    }

private:
    enum class Mode { Direct, Horizontal, Both, Nearest };
    const JpegDecoderState& s_;
    const JpegComponent& c_;
    int32_t h_ = 1, v_ = 1;
    Mode mode_ = Mode::Direct;
    std::vector<uint8_t> row_;
    std::vector<int32_t> sums_;
};

}  // namespace

namespace {

// RangeLimit over x & 1023, as a table.
struct RangeTable {
    uint8_t v[1024];
    RangeTable() {
        for (int32_t i = 0; i < 1024; ++i) v[i] = RangeLimit(i);
    }
};

const RangeTable& Ranges() {
    static const RangeTable table;
    return table;
}

// Eight 8-point transforms side by side: x[k][lane] is input k of transform `lane`.
// Written lane-parallel and branch-free so that the compiler can vectorise it; the
// all-zero shortcuts of the scalar form are dropped, which changes no value.
template <typename T>
[[gnu::always_inline]] inline void Idct8Lanes(const T (&x)[8][8], T (&o)[8][8]) {
    for (int32_t l = 0; l < 8; ++l) {
        T z2 = x[2][l], z3 = x[6][l];
        T z1 = (z2 + z3) * T(Fix0_541196100);
        T tmp2 = z1 + z3 * T(-Fix1_847759065);
        T tmp3 = z1 + z2 * T(Fix0_765366865);
        T tmp0 = (x[0][l] + x[4][l]) * 8192;
        T tmp1 = (x[0][l] - x[4][l]) * 8192;
        T tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
        T t0 = x[7][l], t1 = x[5][l], t2 = x[3][l], t3 = x[1][l];
        T y1 = t0 + t3, y2 = t1 + t2, y3 = t0 + t2, y4 = t1 + t3;
        T z5 = (y3 + y4) * T(Fix1_175875602);
        t0 *= T(Fix0_298631336);
        t1 *= T(Fix2_053119869);
        t2 *= T(Fix3_072711026);
        t3 *= T(Fix1_501321110);
        y1 *= T(-Fix0_899976223);
        y2 *= T(-Fix2_562915447);
        y3 = y3 * T(-Fix1_961570560) + z5;
        y4 = y4 * T(-Fix0_390180644) + z5;
        t0 += y1 + y3;
        t1 += y2 + y4;
        t2 += y2 + y3;
        t3 += y1 + y4;
        o[0][l] = tmp10 + t3;
        o[7][l] = tmp10 - t3;
        o[1][l] = tmp11 + t2;
        o[6][l] = tmp11 - t2;
        o[2][l] = tmp12 + t1;
        o[5][l] = tmp12 - t1;
        o[3][l] = tmp13 + t0;
        o[4][l] = tmp13 - t0;
    }
}

template <typename T>
[[gnu::always_inline]] inline void TwoPassIdct(const int32_t* dequantised, uint8_t* plane, size_t offset, int32_t stride, bool rowsSafe32) {
    T x[8][8], o[8][8];
    for (int32_t k = 0; k < 8; ++k)
        for (int32_t l = 0; l < 8; ++l) x[k][l] = dequantised[k * 8 + l];
    Idct8Lanes<T>(x, o);
    // Work block, transposed: w[k][r] is value k of row r. Kept to 32 bits.
    int32_t w[8][8];
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t k = 0; k < 8; ++k) w[k][r] = int32_t(uint32_t(int64_t((o[r][k] + 1024) >> 11)));
    const uint8_t* range = Ranges().v;
    auto rows = [&](auto zero) {
        using R = decltype(zero);
        R y[8][8], out[8][8];
        for (int32_t k = 0; k < 8; ++k)
            for (int32_t r = 0; r < 8; ++r) y[k][r] = w[k][r];
        Idct8Lanes<R>(y, out);
        for (int32_t r = 0; r < 8; ++r) {
            uint8_t* dst = plane + offset + size_t(r) * size_t(stride);
            for (int32_t i = 0; i < 8; ++i) dst[i] = range[uint64_t(int64_t((out[i][r] + 131072) >> 18)) & 1023];
        }
    };
    bool safe = rowsSafe32;
    if (safe) {
        for (int32_t k = 0; k < 8; ++k)
            for (int32_t r = 0; r < 8; ++r) safe &= w[k][r] >= -Int32SafeInput && w[k][r] <= Int32SafeInput;
    }
    if (safe) rows(int32_t(0));
    else rows(int64_t(0));
}

}  // namespace

namespace {

[[gnu::always_inline]] inline void IdctBlock(const int16_t* coefficients, size_t blockIndex, const uint16_t* quantTable,
                                             uint8_t* plane, size_t offset, int32_t stride) {
    const int16_t* in = coefficients + blockIndex * 64;
    int32_t ac = 0;
    for (int32_t i = 1; i < 64; ++i) ac |= in[i];
    if (ac == 0) {
        // Only a DC value: both passes take their all-zero shortcuts and give one value.
        uint32_t dc = uint32_t(int32_t(in[0]) * int32_t(quantTable[0])) * 4u;
        uint8_t v = RangeLimit((int64_t(int32_t(dc)) + 16) >> 5);
        for (int32_t r = 0; r < 8; ++r) std::memset(plane + offset + size_t(r) * size_t(stride), v, 8);
        return;
    }
    // 16-bit signed times 16-bit unsigned always fits 32 bits.
    int32_t dequantised[64];
    bool safe = true;
    for (int32_t i = 0; i < 64; ++i) {
        dequantised[i] = int32_t(in[i]) * int32_t(quantTable[i]);
        safe &= dequantised[i] >= -Int32SafeInput && dequantised[i] <= Int32SafeInput;
    }
    if (safe) TwoPassIdct<int32_t>(dequantised, plane, offset, stride, true);
    else TwoPassIdct<int64_t>(dequantised, plane, offset, stride, true);
}

// Every block of a component into its plane, which is written over the coefficient
// array: plane block row i (64 bytes a block) ends where coefficient block row i
// (128 bytes a block) begins when i >= 1, so only row 0 is copied first. Built
// twice, the wider vector unit chosen at load time where the processor has it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
[[gnu::target_clones("avx2", "default")]]
#endif
void TransformComponent(JpegComponent& c, const uint16_t* q) {
    int16_t* coefs = c.coefficients.get();
    uint8_t* plane = reinterpret_cast<uint8_t*>(coefs);
    const size_t across = size_t(c.blocksAcross);
    std::vector<int16_t> firstRow(coefs, coefs + across * 64);
    for (int32_t i = 0; i < c.blocksDown; ++i) {
        const int16_t* source = i == 0 ? firstRow.data() : coefs + size_t(i) * across * 64;
        for (size_t j = 0; j < across; ++j) {
            size_t offset = size_t(i) * 8 * size_t(c.sampleStride) + j * 8;
            IdctBlock(source, j, q, plane, offset, c.sampleStride);
        }
    }
}

}  // namespace

void JpegDecoder::InverseDct(const int16_t* coefficients, size_t blockIndex, const uint16_t* quantTable,
                             uint8_t* plane, size_t offset, int32_t stride) {
    IdctBlock(coefficients, blockIndex, quantTable, plane, offset, stride);
}

std::vector<uint8_t> JpegDecoder::Upsample(const JpegDecoderState& state, const JpegComponent& component) {
    ComponentRows rows(state, component);
    CheckArrayBytes(int64_t(state.width) * state.height);
    std::vector<uint8_t> plane(size_t(state.width) * size_t(state.height));
    for (int32_t y = 0; y < state.height; ++y)
        std::memcpy(plane.data() + size_t(y) * size_t(state.width), rows.Row(y), size_t(state.width));
    return plane;
}

void JpegDecoder::YccToRgb(int32_t y, int32_t cb, int32_t cr, uint8_t* destination, size_t offset) {
    const ColourTables& t = Colours();
    destination[offset] = Clamp255(y + t.crR[cr & 255]);
    destination[offset + 1] = Clamp255(y + ((t.cbG[cb & 255] + t.crG[cr & 255]) >> 16));
    destination[offset + 2] = Clamp255(y + t.cbB[cb & 255]);
}

namespace {

// The YCbCr conversion of one row, computed rather than looked up so that it
// vectorises; each term is the same expression the colour tables hold.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
[[gnu::target_clones("avx2", "default")]]
#endif
void ConvertYccRow(const uint8_t* __restrict c0, const uint8_t* __restrict c1, const uint8_t* __restrict c2,
                   uint8_t* __restrict out, int32_t w) {
    for (int32_t x = 0; x < w; ++x) {
        int32_t y = c0[x], c = int32_t(c1[x]) - 128, d = int32_t(c2[x]) - 128;
        int32_t r = y + ((91881 * d + 32768) >> 16);
        int32_t g = y + ((32768 - 22554 * c - 46802 * d) >> 16);
        int32_t b = y + ((116130 * c + 32768) >> 16);
        r = std::min(std::max(r, 0), 255);
        g = std::min(std::max(g, 0), 255);
        b = std::min(std::max(b, 0), 255);
        uint32_t px = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | 0xFF000000u;
        std::memcpy(out + 4 * x, &px, 4);  // bytes R, G, B, A on this little-endian target
    }
}

}  // namespace

void JpegDecoder::Finish(JpegDecoderState& s, JpegImage& image) {
    if (s.components.empty()) Fail(TextNoFrame);
    for (auto& cp : s.components) {
        JpegComponent& c = *cp;
        if (!s.quantDefined[c.quantTableIndex]) Fail(TextMissingQuant);
        c.sampleStride = c.blocksAcross * 8;
        c.sampleSize = int64_t(c.sampleStride) * c.blocksDown * 8;
        CheckArrayBytes(c.sampleSize);
        TransformComponent(c, s.quantTables[c.quantTableIndex]);
        c.samples.reset(reinterpret_cast<uint8_t*>(c.coefficients.release()));
    }

    std::vector<std::unique_ptr<ComponentRows>> rows;
    for (auto& cp : s.components) rows.push_back(std::make_unique<ComponentRows>(s, *cp));

    const int32_t w = s.width, h = s.height;
    CheckArrayBytes(int64_t(w) * h * 4);
    std::vector<uint8_t> pixels;
    pixels.reserve(size_t(w) * size_t(h) * 4);
    AdviseHugePages(pixels.data(), pixels.capacity());
    pixels.resize(size_t(w) * size_t(h) * 4);

    const size_t count = s.components.size();
    bool rgb = false;
    if (count == 3) {
        bool idsRgb = s.components[0]->id == 'R' && s.components[1]->id == 'G' && s.components[2]->id == 'B';
        rgb = !s.jfifSeen && (s.adobeTransform == 0 || (s.adobeTransform == -1 && idsRgb));
    }
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* out = pixels.data() + size_t(y) * size_t(w) * 4;
        if (count <= 2) {
            const uint8_t* g = rows[0]->Row(y);
            for (int32_t x = 0; x < w; ++x) {
                out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = g[x];
                out[4 * x + 3] = 255;
            }
        } else if (count == 3) {
            const uint8_t* c0 = rows[0]->Row(y);
            const uint8_t* c1 = rows[1]->Row(y);
            const uint8_t* c2 = rows[2]->Row(y);
            if (rgb) {
                for (int32_t x = 0; x < w; ++x) {
                    out[4 * x] = c0[x];
                    out[4 * x + 1] = c1[x];
                    out[4 * x + 2] = c2[x];
                    out[4 * x + 3] = 255;
                }
            } else {
                ConvertYccRow(c0, c1, c2, out, w);
            }
        } else {
            const uint8_t* c0 = rows[0]->Row(y);
            const uint8_t* c1 = rows[1]->Row(y);
            const uint8_t* c2 = rows[2]->Row(y);
            const uint8_t* k = rows[3]->Row(y);
            const bool ycck = s.adobeTransform == 2;
            for (int32_t x = 0; x < w; ++x) {
                uint8_t px[3] = {c0[x], c1[x], c2[x]};
                if (ycck) {
                    YccToRgb(c0[x], c1[x], c2[x], px, 0);
                    for (uint8_t& v : px) v = uint8_t(255 - v);
                }
                for (int32_t i = 0; i < 3; ++i) out[4 * x + i] = uint8_t(int32_t(k[x]) * px[i] / 255);
                out[4 * x + 3] = 255;
            }
        }
    }
    image.width = w;
    image.height = h;
    image.pixels = std::move(pixels);
    for (auto& cp : s.components) cp->samples.reset();
}

// ---- [entry] ----

bool JpegDecoder::LooksLikeJpeg(const uint8_t* data, int32_t length) {
    return data != nullptr && length > 3 && data[0] == 0xFF && (data[1] == 0xD8 || data[1] == 0xD9);
}

namespace {

void RunMarkerLoop(JpegDecoderState& s, JpegImage& image) {
    for (;;) {
        int32_t pos = s.position;
        while (pos < s.length && s.data[pos] != 0xFF) ++pos;
        while (pos < s.length && s.data[pos] == 0xFF) ++pos;
        if (pos >= s.length) break;
        int32_t code = s.data[pos];
        s.position = pos + 1;
        switch (code) {
        case 0x00: case 0x01:
        case 0xD0: case 0xD1: case 0xD2: case 0xD3: case 0xD4: case 0xD5: case 0xD6: case 0xD7: case 0xD8:
            break;
        case 0xC0: case 0xC1: case 0xC2:
            if (!s.frameRead) {
                ReadFrame(s, code == 0xC2);
            } else {
                int32_t start = s.position;
                SetPosition(s, SegmentEnd(start, ReadWord(s)));
            }
            break;
        case 0xC3: case 0xC5: case 0xC6: case 0xC7: case 0xC9: case 0xCA: case 0xCB: case 0xCD: case 0xCE:
        case 0xCF:
            Fail(TextUnsupported);
        case 0xC4:
            ReadHuffmanTables(s);
            break;
        case 0xDB:
            ReadQuantTables(s);
            break;
        case 0xDD:
            ReadWord(s);
            s.restartInterval = ReadWord(s);
            break;
        case 0xDA:
            if (!s.frameRead) Fail(TextScanBeforeFrame);
            DecodeScan(s);
            break;
        case 0xD9:
            if (s.frameRead) {
                JpegDecoder::Finish(s, image);
                return;
            }
            break;
        case 0xE0: {
            int32_t start = s.position;
            int32_t len = ReadWord(s);
            if (len > 6 && s.length - s.position >= 5 && std::memcmp(s.data + s.position, "JFIF\0", 5) == 0)
                s.jfifSeen = true;
            SetPosition(s, SegmentEnd(start, len));
            break;
        }
        case 0xEE: {
            int32_t start = s.position;
            int32_t len = ReadWord(s);
            if (len > 13 && s.length - s.position >= 12 && std::memcmp(s.data + s.position, "Adobe", 5) == 0)
                s.adobeTransform = s.data[s.position + 11];
            SetPosition(s, SegmentEnd(start, len));
            break;
        }
        default: {
            int32_t start = s.position;
            SetPosition(s, SegmentEnd(start, ReadWord(s)));
            break;
        }
        }
    }
    if (!s.frameRead) Fail(TextNoFrame);
    JpegDecoder::Finish(s, image);
}

}  // namespace

bool JpegDecoder::Decode(const uint8_t* data, int32_t length, JpegImage& image, std::string& error) {
    image = JpegImage();
    error.clear();
    JpegDecoderState state;
    state.data = data;
    state.length = data ? std::max(length, 0) : 0;
    try {
        RunMarkerLoop(state, image);
        return true;
    } catch (const Exception& e) {
        error = e.what();
    } catch (const std::bad_alloc&) {
        error = ExceptionText::OutOfMemory;
    } catch (const std::length_error&) {
        error = ExceptionText::OutOfMemory;
    }
    image = JpegImage();
    return false;
}
