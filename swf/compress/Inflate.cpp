#include "swf/compress/Inflate.h"

#include "base/core/Exception.h"
#include "swf/compress/DeflateTables.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// Thrown inside the decoder only; the block loop turns them into statuses.
struct TruncatedException {};
struct CorruptException {};
struct LimitException {};

constexpr int kDirectBits = 10;
constexpr uint32_t kDirectSize = 1u << kDirectBits;
constexpr uint32_t kDirectMask = kDirectSize - 1;
constexpr unsigned kMaxCodeLength = 15;
constexpr int kLiteralSymbols = 288;
constexpr int kDistanceSymbols = 30;
constexpr int kCodeLengthSymbols = 19;
constexpr int kMaxLiteralCodes = 286;
constexpr int kMaxDistanceCodes = 30;

// Room the fast path needs in the output: the longest match (258) plus the up to
// 7 bytes that an 8-byte move may write past it.
constexpr size_t kFastOutputRoom = 266;
// One unaligned 8-byte load per symbol must stay inside the input.
constexpr size_t kFastInputRoom = 8;
// Largest capacity a growing output may take; beyond it the stream is refused.
constexpr uint64_t kMaxGrowableCapacity = 0x7FFFFFBF;
constexpr int32_t kNoLimit = std::numeric_limits<int32_t>::max();

using DeflateTables::kDistanceBase;
using DeflateTables::kDistanceExtra;
using DeflateTables::kLengthBase;
using DeflateTables::kLengthExtra;
constexpr uint8_t kCodeLengthOrder[kCodeLengthSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

// Canonical Huffman code of one alphabet. direct[] is indexed by the next 10 input
// bits (least significant first) and holds length | symbol << 4 for codes of up
// to 10 bits; 0 means a longer code or none, resolved from counts and symbols.
struct HuffmanTable {
    uint16_t counts[kMaxCodeLength + 1];
    uint16_t total;  // codes of any length, so a search past the last one stops early
    uint16_t symbols[kLiteralSymbols];
    int32_t direct[kDirectSize];
};

enum class BuildResult { Complete, Incomplete, OverSubscribed, Empty };

struct BuiltCode {
    BuildResult result;
    int codes;  // symbols with a non-zero length
};

BuiltCode BuildTable(HuffmanTable& table, const uint8_t* lengths, int symbolCount)
{
    std::memset(table.counts, 0, sizeof(table.counts));
    std::memset(table.direct, 0, sizeof(table.direct));
    for (int i = 0; i < symbolCount; ++i)
        ++table.counts[lengths[i]];
    const int codes = symbolCount - table.counts[0];
    table.total = static_cast<uint16_t>(codes);
    if (codes == 0)
        return {BuildResult::Empty, 0};

    // Code space left after each length; negative means more codes than fit.
    int left = 1;
    for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
        left = (left << 1) - table.counts[len];
        if (left < 0)
            return {BuildResult::OverSubscribed, codes};
    }

    uint16_t offsets[kMaxCodeLength + 2];
    offsets[1] = 0;
    for (unsigned len = 1; len <= kMaxCodeLength; ++len)
        offsets[len + 1] = static_cast<uint16_t>(offsets[len] + table.counts[len]);
    for (int sym = 0; sym < symbolCount; ++sym) {
        if (lengths[sym] != 0)
            table.symbols[offsets[lengths[sym]]++] = static_cast<uint16_t>(sym);
    }

    // Canonical codes in (length, symbol) order; the input delivers them most
    // significant bit first, so the direct index is the bit-reversed code.
    uint32_t code = 0;
    int index = 0;
    for (unsigned len = 1; len <= static_cast<unsigned>(kDirectBits); ++len) {
        for (unsigned k = 0; k < table.counts[len]; ++k, ++code, ++index) {
            uint32_t reversed = 0;
            for (unsigned b = 0; b < len; ++b)
                reversed |= ((code >> b) & 1u) << (len - 1 - b);
            const int32_t entry = static_cast<int32_t>(len | (static_cast<uint32_t>(table.symbols[index]) << 4));
            for (uint32_t i = reversed; i < kDirectSize; i += 1u << len)
                table.direct[i] = entry;
        }
        code <<= 1;
    }
    return {left == 0 ? BuildResult::Complete : BuildResult::Incomplete, codes};
}

// Bit-by-bit canonical decode for codes the direct table does not resolve.
// Returns the symbol, -1 when no code can match (within 15 bits, or no longer
// codes are left), -2 when the available bits end first.
int DecodeCanonical(const HuffmanTable& table, uint64_t bits, unsigned available, unsigned& length)
{
    int code = 0;   // bits read so far, most significant first
    int first = 0;  // first code of the current length
    int index = 0;  // index of that code's symbol in symbols[]
    for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
        if (len > available)
            return -2;
        code |= static_cast<int>((bits >> (len - 1)) & 1u);
        const int count = table.counts[len];
        if (code - first < count) {
            length = len;
            return table.symbols[index + (code - first)];
        }
        index += count;
        if (index == table.total)
            return -1;
        first = (first + count) << 1;
        code <<= 1;
    }
    return -1;
}

struct FixedTables {
    HuffmanTable literals;
    HuffmanTable distances;
};

const FixedTables& GetFixedTables()
{
    // Never destroyed: detached read-ahead threads may still inflate while the
    // process exits.
    static const FixedTables* const tables = [] {
        auto* t = new FixedTables;
        uint8_t lengths[kLiteralSymbols];
        std::fill(lengths, lengths + 144, uint8_t{8});
        std::fill(lengths + 144, lengths + 256, uint8_t{9});
        std::fill(lengths + 256, lengths + 280, uint8_t{7});
        std::fill(lengths + 280, lengths + 288, uint8_t{8});
        BuildTable(t->literals, lengths, kLiteralSymbols);
        std::fill(lengths, lengths + kDistanceSymbols, uint8_t{5});
        BuildTable(t->distances, lengths, kDistanceSymbols);
        return t;
    }();
    return *tables;
}

inline uint64_t LoadLittleEndian64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof(v));
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the bit buffer refill assumes a little-endian host");
    return v;
}

class Decoder {
public:
    // `out` holds `capacity` bytes of which the first `produced` are history.
    // `growable`, when given, owns `out` and may be resized up to the limit.
    Decoder(const uint8_t* input, size_t count, uint8_t* out, size_t capacity, size_t produced, size_t limit,
            std::vector<uint8_t>* growable)
        : pos_(input), end_(input + count), out_(out), capacity_(capacity), produced_(produced), limit_(limit),
          growable_(growable)
    {
        assert(growable_ != nullptr || limit_ <= capacity_);
    }

    // Input in pieces, read one after the other as one stream; the pieces (and the
    // list) must outlive the decoder.
    void SetMorePieces(const std::span<const uint8_t>* first, const std::span<const uint8_t>* last)
    {
        nextPiece_ = first;
        lastPiece_ = last;
    }

    // Decodes until the stream ends, is damaged or fills the output to the limit.
    // After StatusLimit the state stays consistent: with a later limit (see
    // SetOutput) Run carries on where it stopped, also inside a block or a match.
    int32_t Run()
    {
        try {
            for (;;) {
                switch (phase_) {
                case Phase::Header:
                    ReadBlockHeader();
                    break;
                case Phase::Stored:
                    StoredBlock();
                    EndBlock();
                    break;
                case Phase::Codes:
                    CodesBlock(*literals_, *distances_);
                    EndBlock();
                    break;
                case Phase::Finished:
                    return Inflate::StatusComplete;
                }
            }
        } catch (const TruncatedException&) {
            return Inflate::StatusTruncated;
        } catch (const CorruptException&) {
            return Inflate::StatusCorrupt;
        } catch (const LimitException&) {
            return Inflate::StatusLimit;
        }
    }

    // Points the decoder at a (moved or refilled) output for the next Run: the first
    // `produced` bytes of `out` are history that back-references may reach.
    void SetOutput(uint8_t* out, size_t capacity, size_t produced, size_t limit)
    {
        assert(growable_ == nullptr && produced <= limit && limit <= capacity);
        out_ = out;
        capacity_ = capacity;
        produced_ = produced;
        limit_ = limit;
    }

    size_t Produced() const { return produced_; }

private:
    enum class Phase { Header, Stored, Codes, Finished };

    struct DynamicTables {
        std::unique_ptr<HuffmanTable> literals = std::make_unique<HuffmanTable>();
        std::unique_ptr<HuffmanTable> distances = std::make_unique<HuffmanTable>();
        std::unique_ptr<HuffmanTable> codeLengths = std::make_unique<HuffmanTable>();
    };

    // ---- bits, slow path ----

    // Byte-wise refill; keeps bitCount_ below 64 so the fast refill's shift is defined.
    void RefillSlow()
    {
        for (;;) {
            while (bitCount_ < 56 && pos_ < end_) {
                bitBuffer_ |= static_cast<uint64_t>(*pos_++) << bitCount_;
                bitCount_ += 8;
            }
            if (bitCount_ >= 56 || !NextPiece())
                return;
        }
    }

    // Moves to the next input piece once the current one is used up. No bits above
    // bitCount_ can stem from a used-up piece: the fast refill never loads past its end.
    bool NextPiece()
    {
        if (nextPiece_ == lastPiece_)
            return false;
        pos_ = nextPiece_->data();
        end_ = pos_ + nextPiece_->size();
        ++nextPiece_;
        return true;
    }

    uint32_t GetBits(unsigned n)
    {
        if (bitCount_ < n) {
            RefillSlow();
            if (bitCount_ < n)
                throw TruncatedException{};
        }
        const uint32_t v = static_cast<uint32_t>(bitBuffer_ & ((uint64_t{1} << n) - 1));
        bitBuffer_ >>= n;
        bitCount_ -= n;
        return v;
    }

    int DecodeSlow(const HuffmanTable& table)
    {
        RefillSlow();
        // Bits above bitCount_ are either zero or the next input bytes; a code found
        // there that is longer than the bits held proves the input ended inside it.
        const int32_t entry = table.direct[bitBuffer_ & kDirectMask];
        unsigned length;
        int symbol;
        if (entry != 0) {
            length = static_cast<unsigned>(entry) & 15u;
            if (length > bitCount_)
                throw TruncatedException{};
            symbol = entry >> 4;
        } else {
            symbol = DecodeCanonical(table, bitBuffer_, bitCount_, length);
            if (symbol == -2)
                throw TruncatedException{};
            if (symbol < 0)
                throw CorruptException{};
        }
        bitBuffer_ >>= length;
        bitCount_ -= length;
        return symbol;
    }

    // ---- output ----

    void EnsureCapacity(size_t extra)
    {
        const size_t needed = produced_ + extra;
        if (needed <= capacity_)
            return;
        // Callers never ask past the limit, and a caller's buffer covers its limit.
        assert(growable_ != nullptr && needed <= limit_);
        const uint64_t grown = std::min<uint64_t>(std::max<uint64_t>(needed, limit_),
                                                  std::max<uint64_t>(needed, uint64_t{2} * capacity_));
        if (grown > kMaxGrowableCapacity)
            throw CorruptException{};
        growable_->resize(static_cast<size_t>(grown));
        out_ = growable_->data();
        capacity_ = growable_->size();
    }

    // ---- blocks ----

    void ReadBlockHeader()
    {
        const uint32_t header = GetBits(3);
        finalBlock_ = (header & 1) != 0;
        switch (header >> 1) {
        case 0: {
            // Align to a byte; the whole bytes still buffered are the next ones.
            const unsigned partial = bitCount_ & 7u;
            bitBuffer_ >>= partial;
            bitCount_ -= partial;
            const uint32_t len = GetBits(16);
            const uint32_t nlen = GetBits(16);
            if (nlen != (len ^ 0xFFFFu))
                throw CorruptException{};
            storedLeft_ = len;
            phase_ = Phase::Stored;
            break;
        }
        case 1: {
            const FixedTables& fixed = GetFixedTables();
            literals_ = &fixed.literals;
            distances_ = &fixed.distances;
            phase_ = Phase::Codes;
            break;
        }
        case 2:
            ReadDynamicTables();
            literals_ = dynamic_->literals.get();
            distances_ = dynamic_->distances.get();
            phase_ = Phase::Codes;
            break;
        default:
            throw CorruptException{};
        }
    }

    void EndBlock() { phase_ = finalBlock_ ? Phase::Finished : Phase::Header; }

    void StoredBlock()
    {
        // Bytes still in the bit buffer come first (bitCount_ is a multiple of 8 here).
        while (storedLeft_ != 0 && bitCount_ != 0 && produced_ != limit_) {
            EnsureCapacity(1);
            out_[produced_++] = static_cast<uint8_t>(bitBuffer_);
            bitBuffer_ >>= 8;
            bitCount_ -= 8;
            --storedLeft_;
        }
        if (bitCount_ == 0) {
            // Copies of the bytes at pos_ above bitCount_ go stale once pos_ moves.
            bitBuffer_ = 0;
            while (storedLeft_ != 0 && produced_ != limit_) {
                if (pos_ == end_ && !NextPiece())
                    break;
                const size_t n = std::min<size_t>(
                    {storedLeft_, static_cast<size_t>(end_ - pos_), limit_ - produced_});
                EnsureCapacity(n);
                std::memcpy(out_ + produced_, pos_, n);
                produced_ += n;
                pos_ += n;
                storedLeft_ -= n;
            }
        }
        if (storedLeft_ != 0) {
            // When the output and the input run out together, the limit is the cause.
            if (produced_ == limit_)
                throw LimitException{};
            throw TruncatedException{};
        }
    }

    void ReadDynamicTables()
    {
        const int hlit = static_cast<int>(GetBits(5)) + 257;
        const int hdist = static_cast<int>(GetBits(5)) + 1;
        const int hclen = static_cast<int>(GetBits(4)) + 4;
        if (hlit > kMaxLiteralCodes || hdist > kMaxDistanceCodes)
            throw CorruptException{};
        if (!dynamic_)
            dynamic_ = std::make_unique<DynamicTables>();

        uint8_t codeLengthLengths[kCodeLengthSymbols] = {};
        for (int i = 0; i < hclen; ++i)
            codeLengthLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(GetBits(3));
        if (BuildTable(*dynamic_->codeLengths, codeLengthLengths, kCodeLengthSymbols).result != BuildResult::Complete)
            throw CorruptException{};

        const int total = hlit + hdist;
        int n = 0;
        while (n < total) {
            const int symbol = DecodeSlow(*dynamic_->codeLengths);
            if (symbol < 16) {
                lengths_[n++] = static_cast<uint8_t>(symbol);
                continue;
            }
            uint8_t value = 0;
            int repeat;
            if (symbol == 16) {
                if (n == 0)
                    throw CorruptException{};
                value = lengths_[n - 1];
                repeat = 3 + static_cast<int>(GetBits(2));
            } else if (symbol == 17) {
                repeat = 3 + static_cast<int>(GetBits(3));
            } else {
                repeat = 11 + static_cast<int>(GetBits(7));
            }
            if (repeat > total - n)
                throw CorruptException{};
            std::memset(lengths_ + n, value, static_cast<size_t>(repeat));
            n += repeat;
        }
        if (lengths_[256] == 0)
            throw CorruptException{};

        // Incomplete codes are accepted only in the one-code form encoders emit for
        // a single used symbol. A distance code with no codes at all is a block of
        // literals only (RFC 1951, 3.2.7); using a distance there is then an error.
        const BuiltCode lit = BuildTable(*dynamic_->literals, lengths_, hlit);
        if (lit.result == BuildResult::OverSubscribed || (lit.result == BuildResult::Incomplete && lit.codes != 1))
            throw CorruptException{};
        const BuiltCode dist = BuildTable(*dynamic_->distances, lengths_ + hlit, hdist);
        if (dist.result == BuildResult::OverSubscribed || (dist.result == BuildResult::Incomplete && dist.codes != 1))
            throw CorruptException{};
    }

    bool FastPathAllowed() const
    {
        return static_cast<size_t>(end_ - pos_) >= kFastInputRoom &&
               std::min(capacity_, limit_) - produced_ >= kFastOutputRoom;
    }

    void CodesBlock(const HuffmanTable& literals, const HuffmanTable& distances)
    {
        if (matchLeft_ != 0) {
            // The rest of a match that an earlier Run cut at its limit.
            const size_t n = std::min(matchLeft_, limit_ - produced_);
            EnsureCapacity(n);
            uint8_t* dst = out_ + produced_;
            const uint8_t* src = dst - matchDistance_;
            for (size_t i = 0; i < n; ++i)
                dst[i] = src[i];
            produced_ += n;
            matchLeft_ -= n;
            if (matchLeft_ != 0)
                throw LimitException{};
        }
        for (;;) {
            if (FastPathAllowed() && FastCodes(literals, distances))
                return;

            // A literal that finds the output full is given back, so that a later Run
            // decodes it again.
            const uint8_t* const symbolPos = pos_;
            const uint8_t* const symbolEnd = end_;
            const std::span<const uint8_t>* const symbolNextPiece = nextPiece_;
            const uint64_t symbolBits = bitBuffer_;
            const unsigned symbolBitCount = bitCount_;
            const int symbol = DecodeSlow(literals);
            if (symbol < 256) {
                if (produced_ == limit_) {
                    pos_ = symbolPos;
                    end_ = symbolEnd;
                    nextPiece_ = symbolNextPiece;
                    bitBuffer_ = symbolBits;
                    bitCount_ = symbolBitCount;
                    throw LimitException{};
                }
                EnsureCapacity(1);
                out_[produced_++] = static_cast<uint8_t>(symbol);
                continue;
            }
            if (symbol == 256)
                return;
            const int lengthCode = symbol - 257;
            if (lengthCode >= 29)
                throw CorruptException{};
            const size_t length = kLengthBase[lengthCode] + GetBits(kLengthExtra[lengthCode]);
            const int distanceCode = DecodeSlow(distances);
            if (distanceCode >= kDistanceSymbols)
                throw CorruptException{};
            const size_t distance = kDistanceBase[distanceCode] + GetBits(kDistanceExtra[distanceCode]);
            if (distance > produced_)
                throw CorruptException{};
            const size_t n = std::min(length, limit_ - produced_);
            EnsureCapacity(n);
            uint8_t* dst = out_ + produced_;
            const uint8_t* src = dst - distance;
            for (size_t i = 0; i < n; ++i)
                dst[i] = src[i];
            produced_ += n;
            if (n < length) {
                matchLeft_ = length - n;
                matchDistance_ = distance;
                throw LimitException{};
            }
        }
    }

    // Decodes symbols with no per-read input checks while at least 8 input bytes
    // and 266 bytes of output room remain. Returns true at the end of the block,
    // false when the slow path must take over.
    bool FastCodes(const HuffmanTable& literals, const HuffmanTable& distances)
    {
        enum { kStopped, kBlockEnd, kCorrupt } result = kStopped;
        const uint8_t* in = pos_;
        const uint8_t* const inLast = end_ - kFastInputRoom;
        uint8_t* const outBase = out_;
        uint8_t* out = out_ + produced_;
        uint8_t* const outLast = out_ + (std::min(capacity_, limit_) - kFastOutputRoom);
        uint64_t bits = bitBuffer_;
        unsigned count = bitCount_;
        const int32_t* const litDirect = literals.direct;
        const int32_t* const distDirect = distances.direct;

        while (in <= inLast && out <= outLast) {
            // At least 56 bits: enough for the longest length code, its extra
            // bits, the longest distance code and its extra bits (48).
            bits |= LoadLittleEndian64(in) << count;
            in += (63 - count) >> 3;
            count |= 56;

            int32_t entry = litDirect[bits & kDirectMask];
            unsigned n;
            int symbol;
            if (entry != 0) {
                n = static_cast<unsigned>(entry) & 15u;
                symbol = entry >> 4;
            } else {
                symbol = DecodeCanonical(literals, bits, count, n);
                if (symbol < 0) {
                    result = kCorrupt;
                    break;
                }
            }
            bits >>= n;
            count -= n;
            if (symbol < 256) {
                *out++ = static_cast<uint8_t>(symbol);
                // A second literal always fits: at least 41 bits are still held.
                entry = litDirect[bits & kDirectMask];
                if (entry != 0 && (entry >> 4) < 256) {
                    n = static_cast<unsigned>(entry) & 15u;
                    bits >>= n;
                    count -= n;
                    *out++ = static_cast<uint8_t>(entry >> 4);
                }
                continue;
            }
            if (symbol == 256) {
                result = kBlockEnd;
                break;
            }
            const int lengthCode = symbol - 257;
            if (lengthCode >= 29) {
                result = kCorrupt;
                break;
            }
            unsigned extra = kLengthExtra[lengthCode];
            const size_t length = kLengthBase[lengthCode] + static_cast<size_t>(bits & ((uint64_t{1} << extra) - 1));
            bits >>= extra;
            count -= extra;

            entry = distDirect[bits & kDirectMask];
            int distanceCode;
            if (entry != 0) {
                n = static_cast<unsigned>(entry) & 15u;
                distanceCode = entry >> 4;
            } else {
                distanceCode = DecodeCanonical(distances, bits, count, n);
                if (distanceCode < 0) {
                    result = kCorrupt;
                    break;
                }
            }
            if (distanceCode >= kDistanceSymbols) {
                result = kCorrupt;
                break;
            }
            bits >>= n;
            count -= n;
            extra = kDistanceExtra[distanceCode];
            const size_t distance =
                kDistanceBase[distanceCode] + static_cast<size_t>(bits & ((uint64_t{1} << extra) - 1));
            bits >>= extra;
            count -= extra;
            if (distance > static_cast<size_t>(out - outBase)) {
                result = kCorrupt;
                break;
            }

            const uint8_t* src = out - distance;
            uint8_t* const stop = out + length;
            if (distance >= 8) {
                // May write up to 7 bytes past the match, inside the reserved room.
                do {
                    std::memcpy(out, src, 8);
                    out += 8;
                    src += 8;
                } while (out < stop);
            } else if (distance == 1) {
                std::memset(out, out[-1], length);
            } else {
                while (out < stop)
                    *out++ = *src++;
            }
            out = stop;
        }

        pos_ = in;
        bitBuffer_ = bits;
        bitCount_ = count;
        produced_ = static_cast<size_t>(out - outBase);
        if (result == kCorrupt)
            throw CorruptException{};
        return result == kBlockEnd;
    }

    const uint8_t* pos_;
    const uint8_t* end_;
    const std::span<const uint8_t>* nextPiece_ = nullptr;
    const std::span<const uint8_t>* lastPiece_ = nullptr;
    // Bits above bitCount_ are zero or copies of the bytes at pos_: a refill may OR
    // the same bytes in again.
    uint64_t bitBuffer_ = 0;
    unsigned bitCount_ = 0;

    uint8_t* out_;
    size_t capacity_;
    size_t produced_;
    size_t limit_;
    std::vector<uint8_t>* growable_;

    uint8_t lengths_[kMaxLiteralCodes + kMaxDistanceCodes] = {};
    std::unique_ptr<DynamicTables> dynamic_;

    // Where a resumed Run carries on.
    Phase phase_ = Phase::Header;
    bool finalBlock_ = false;
    const HuffmanTable* literals_ = nullptr;
    const HuffmanTable* distances_ = nullptr;
    size_t storedLeft_ = 0;
    size_t matchLeft_ = 0;
    size_t matchDistance_ = 0;
};

void CheckWindow(std::span<const uint8_t> bytes, int32_t offset, int32_t count)
{
    if (offset < 0 || count < 0 || static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) > bytes.size())
        throw ArgumentOutOfRangeException("Specified argument was out of the range of valid values.");
}

void CheckDestination(const uint8_t* destination, int32_t destinationSize)
{
    if (destinationSize < 0 || (destination == nullptr && destinationSize > 0))
        throw ArgumentOutOfRangeException("Specified argument was out of the range of valid values.");
}

size_t EffectiveLimit(int32_t limit) { return static_cast<size_t>(limit <= 0 ? kNoLimit : limit); }

} // namespace

std::vector<uint8_t> Inflate::Decompress(std::span<const uint8_t> bytes, int32_t offset, int32_t count,
                                         int32_t capacityHint, int32_t limit, int32_t& status)
{
    CheckWindow(bytes, offset, count);
    const size_t effectiveLimit = EffectiveLimit(limit);
    int64_t hint = capacityHint;
    if (hint <= 0) {
        const int64_t scaled = count >= 0x10000000 ? 0x3FFFFFFF : int64_t{4} * count;
        hint = std::max<int64_t>(1024, scaled);
    }
    const size_t first = static_cast<size_t>(std::max<int64_t>(1, std::min<int64_t>(effectiveLimit, hint)));

    std::vector<uint8_t> output(first);
    Decoder decoder(bytes.data() + offset, static_cast<size_t>(count), output.data(), output.size(), 0,
                    effectiveLimit, &output);
    status = decoder.Run();
    output.resize(decoder.Produced());
    // A generous hint must not pin its whole allocation behind a short result.
    if (output.capacity() - output.size() > output.size() / 4 + 4096)
        output.shrink_to_fit();
    return output;
}

std::vector<uint8_t> Inflate::DecompressZlib(std::span<const uint8_t> bytes, int32_t capacityHint, int32_t& status)
{
    if (bytes.size() <= 2) {
        status = StatusTruncated;
        return {};
    }
    if (bytes.size() > static_cast<size_t>(kNoLimit))
        throw ArgumentOutOfRangeException("Specified argument was out of the range of valid values.");
    return Decompress(bytes, 2, static_cast<int32_t>(bytes.size() - 2), capacityHint, 0, status);
}

int32_t Inflate::DecompressInto(std::span<const uint8_t> bytes, int32_t offset, int32_t count, uint8_t* destination,
                                int32_t destinationSize, int32_t limit, int32_t& status)
{
    CheckWindow(bytes, offset, count);
    CheckDestination(destination, destinationSize);
    const size_t effectiveLimit = std::min(EffectiveLimit(limit), static_cast<size_t>(destinationSize));
    Decoder decoder(bytes.data() + offset, static_cast<size_t>(count), destination, effectiveLimit, 0,
                    effectiveLimit, nullptr);
    status = decoder.Run();
    return static_cast<int32_t>(decoder.Produced());
}

int32_t Inflate::DecompressWithHistory(std::span<const uint8_t> bytes, int32_t offset, int32_t count,
                                       std::span<const uint8_t> history, uint8_t* destination,
                                       int32_t destinationSize, int32_t limit, int32_t& status)
{
    CheckWindow(bytes, offset, count);
    CheckDestination(destination, destinationSize);
    const size_t newLimit = std::min(EffectiveLimit(limit), static_cast<size_t>(destinationSize));

    std::vector<uint8_t> window(history.size() + newLimit);
    if (!history.empty())
        std::memcpy(window.data(), history.data(), history.size());
    Decoder decoder(bytes.data() + offset, static_cast<size_t>(count), window.data(), window.size(), history.size(),
                    window.size(), nullptr);
    status = decoder.Run();
    const size_t produced = decoder.Produced() - history.size();
    if (produced != 0)
        std::memcpy(destination, window.data() + history.size(), produced);
    return static_cast<int32_t>(produced);
}

// ---- InflateReader ----

namespace {

// Back-references reach at most this far.
constexpr size_t kHistorySize = 32768;
// New output decoded per refill. Every refill first moves the history to the front
// of the window, so a larger step moves fewer bytes per byte produced; this one keeps
// the window (96 KiB) cache-resident and below the size at which the C library maps
// fresh pages for each allocation.
constexpr size_t kDecodeStep = 64 * 1024;

// A stream whose whole output fits the window never moves its history; one byte
// more than the limit keeps the capacity above the history size whenever a move
// can happen.
size_t WindowCapacity(size_t limit) { return std::min(kHistorySize + kDecodeStep, limit + 1); }

} // namespace

struct InflateReader::State {
    State(const uint8_t* input, size_t count, size_t capacity, size_t limit)
        : window(new uint8_t[capacity]), capacity(capacity), limit(limit),
          decoder(input, count, window.get(), capacity, 0, std::min(capacity, limit), nullptr)
    {
    }

    // Decodes the next piece into the window; called only when every byte decoded
    // so far has been read.
    void Refill()
    {
        size_t produced = Produced();
        if (produced == capacity) {
            // Only the history is kept; everything before it has been read.
            std::memmove(window.get(), window.get() + produced - kHistorySize, kHistorySize);
            dropped += produced - kHistorySize;
            readPos = kHistorySize;
            produced = kHistorySize;
        }
        const size_t total = dropped + produced;
        decoder.SetOutput(window.get(), capacity, produced, produced + std::min(capacity - produced, limit - total));
        const int32_t result = decoder.Run();
        // A limit inside the window only pauses the decoder; the stream's own limit ends it.
        if (result != Inflate::StatusLimit || dropped + Produced() == limit)
            status = result;
    }

    size_t Produced() const { return decoder.Produced(); }

    std::unique_ptr<uint8_t[]> window;
    const size_t capacity;
    const size_t limit;
    Decoder decoder;
    size_t readPos = 0;     // next window byte to hand out
    uint64_t dropped = 0;   // output bytes moved out of the window
    int32_t status = InflateReader::StatusRunning;
};

InflateReader::InflateReader(std::span<const uint8_t> bytes, int32_t offset, int32_t count, int32_t limit)
{
    CheckWindow(bytes, offset, count);
    const size_t effectiveLimit = EffectiveLimit(limit);
    state_ = std::make_unique<State>(bytes.data() + offset, static_cast<size_t>(count),
                                     WindowCapacity(effectiveLimit), effectiveLimit);
}

InflateReader::InflateReader(std::span<const std::span<const uint8_t>> pieces, int32_t limit)
{
    const size_t effectiveLimit = EffectiveLimit(limit);
    state_ = std::make_unique<State>(nullptr, 0, WindowCapacity(effectiveLimit), effectiveLimit);
    state_->decoder.SetMorePieces(pieces.data(), pieces.data() + pieces.size());
}

InflateReader::~InflateReader() = default;

int32_t InflateReader::Read(uint8_t* destination, int32_t size)
{
    CheckDestination(destination, size);
    State& s = *state_;
    size_t done = 0;
    const size_t wanted = static_cast<size_t>(size);
    while (done < wanted) {
        const size_t available = s.Produced() - s.readPos;
        if (available == 0) {
            if (s.status != StatusRunning)
                break;
            s.Refill();
            continue;
        }
        const size_t n = std::min(available, wanted - done);
        std::memcpy(destination + done, s.window.get() + s.readPos, n);
        s.readPos += n;
        done += n;
    }
    return static_cast<int32_t>(done);
}

int32_t InflateReader::Status() const { return state_->status; }

int64_t InflateReader::Position() const { return static_cast<int64_t>(state_->dropped + state_->readPos); }

int64_t InflateReader::Limit() const { return static_cast<int64_t>(state_->limit); }
