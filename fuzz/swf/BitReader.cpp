// Drives every SwfBitReader operation, the block cache and origins, and the text decoders
// with fuzz-chosen operations and arguments over fuzz-chosen bytes. Besides the
// sanitizers, it checks the reader's window invariants after every step.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <vector>

#include "base/core/Exception.h"
#include "base/text/ShiftJis.h"
#include "base/text/Utf.h"
#include "swf/SwfBitReader.h"
#include "swf/SwfBlockOrigins.h"
#include "swf/SwfLegacyText.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckInvariants(const SwfBitReader& r) {
    Check(0 <= r.WindowStart() && r.WindowStart() <= r.WindowEnd() && r.WindowEnd() <= r.Length());
    Check(r.WindowStart() <= r.Position() && r.Position() <= r.WindowEnd());
    Check(r.BitOffset() >= 0 && r.BitOffset() <= 7);
    Check(r.BitOffset() == 0 || r.Position() < r.WindowEnd());
}

void CheckTextDecoders(const std::vector<uint8_t>& bytes) {
    const std::u16string strict = Utf8ToUtf16(bytes.data(), bytes.size());
    const std::u16string lenient = Utf8ToUtf16Lenient(bytes.data(), bytes.size());
    Check(strict.size() <= bytes.size() && lenient.size() <= bytes.size());
    // Strict output is well-formed UTF-16, so it survives a round trip unchanged.
    Check(Utf8ToUtf16FromString(Utf16ToUtf8(strict)) == strict);
    Utf16ToUtf8FromString(lenient);
    const std::u16string sjis = ShiftJis::Decode(bytes.data(), bytes.size());
    Check(sjis.size() <= bytes.size());
    ShiftJis::Encode(sjis);
    ShiftJis::LooksLikeShiftJis(bytes.data(), bytes.size());
    SwfLegacyText::Decode(bytes.data(), 0, bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    const size_t scriptLength = fdp.ConsumeIntegralInRange<size_t>(0, 256);
    const std::vector<uint8_t> script = fdp.ConsumeBytes<uint8_t>(scriptLength);
    const auto bytes = std::make_shared<const std::vector<uint8_t>>(fdp.ConsumeRemainingBytes<uint8_t>());
    const int32_t length = static_cast<int32_t>(bytes->size());

    CheckTextDecoders(*bytes);

    FuzzedDataProvider ops(script.data(), script.size());
    const bool borrowed = ops.ConsumeBool();
    SwfBitReader reader = borrowed ? SwfBitReader(bytes->data(), length) : SwfBitReader(bytes);
    SwfByteBlockCache cache(bytes.get(), true);
    SwfByteBlockCache::Scope scope(&cache);
    std::vector<SwfByteBlock> blocks;
    std::vector<uint8_t> scratch;

    while (ops.remaining_bytes() > 0) {
        const int op = ops.ConsumeIntegralInRange(0, 24);
        try {
            switch (op) {
                case 0:
                    reader.ReadUB(ops.ConsumeIntegralInRange(-2, 34));
                    break;
                case 1:
                    reader.ReadSB(ops.ConsumeIntegralInRange(-2, 34));
                    break;
                case 2:
                    reader.ReadU8();
                    break;
                case 3:
                    reader.ReadU16();
                    break;
                case 4:
                    reader.ReadU32();
                    break;
                case 5:
                    reader.ReadFloat();
                    break;
                case 6:
                    reader.ReadEncodedU32();
                    break;
                case 7: {
                    reader.ReadBytes(ops.ConsumeIntegralInRange<int64_t>(-2, length + 2), scratch);
                    Check(scratch.size() <= static_cast<size_t>(length));
                    break;
                }
                case 8: {
                    const SwfByteBlock block = reader.ReadBlock(ops.ConsumeIntegralInRange<int64_t>(-2, length + 2));
                    Check(block != nullptr);
                    blocks.push_back(block);
                    break;
                }
                case 9:
                    reader.ReadString(ops.ConsumeIntegralInRange(1, 12));
                    break;
                case 10:
                    reader.ReadShortString(ops.ConsumeIntegralInRange(1, 12));
                    break;
                case 11:
                    reader.ReadUtf8String();
                    break;
                case 12:
                    reader.ReadRect();
                    break;
                case 13:
                    reader.ReadMatrix();
                    break;
                case 14:
                    reader.ReadColorTransform();
                    break;
                case 15:
                    reader.ReadColorTransformWithAlpha();
                    break;
                case 16:
                    reader.Seek(ops.ConsumeIntegral<int32_t>() % (length + 3));
                    break;
                case 17:
                    reader.Skip(ops.ConsumeIntegral<int64_t>());
                    break;
                case 18:
                    reader.Align();
                    break;
                case 19: {
                    const int64_t start = ops.ConsumeIntegralInRange<int64_t>(-1, length + 1);
                    const int64_t count = ops.ConsumeIntegralInRange<int64_t>(-1, length + 1);
                    reader.SetWindow(start, count);
                    break;
                }
                case 20: {
                    const int64_t start = ops.ConsumeIntegralInRange<int64_t>(-1, length + 1);
                    const int64_t count = ops.ConsumeIntegralInRange<int64_t>(-1, length + 1);
                    SwfBitReader window = reader.Window(start, count);
                    CheckInvariants(window);
                    reader = window;
                    break;
                }
                case 21:
                    cache.SetRecording(!cache.IsRecording());
                    break;
                case 22: {
                    if (!blocks.empty()) {
                        SwfByteBlock source;
                        int32_t start = 0;
                        const SwfByteBlock& block = blocks[ops.ConsumeIntegralInRange<size_t>(0, blocks.size() - 1)];
                        if (SwfBlockOrigins::Find(block, source, start)) {
                            Check(source == bytes && start >= 0 &&
                                  start + static_cast<int64_t>(block->size()) <= length);
                            Check(std::equal(block->begin(), block->end(), bytes->begin() + start));
                        }
                    }
                    break;
                }
                case 23:
                    blocks.clear();
                    SwfBlockOrigins::PurgeExpired();
                    break;
                default: {
                    std::vector<SwfByteBlock> recorded;
                    cache.AppendBlocksInOrder(recorded);
                    Check(recorded.size() == cache.Count());
                    break;
                }
            }
        } catch (const SwfReadException&) {
        } catch (const ArgumentException&) {
        }
        CheckInvariants(reader);
    }
    return 0;
}
