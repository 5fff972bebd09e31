// Decoded actions: each record of a code buffer is read once into an entry (code, extent,
// branch, pre-converted Push values, the inline cache of a member or variable action), and
// the decoded step runs the frequent actions from that entry without reading the record
// again. Anything that does not decode, or whose decoded form does not fit the state now in
// force, runs through the raw step, whose handlers report the problems.

#include <algorithm>
#include <bit>
#include <cstdio>

#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "base/gc/GcString.h"
#include "base/gc/GcTracer.h"
#include "display/movieclip/MovieClip.h"

namespace {

constexpr size_t MinPruneThreshold = 64;
constexpr int32_t MaxValueBlock = 1024;
constexpr int32_t MinValueBlock = 16;

std::string CodeHex(uint8_t code) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", code);
    return text;
}

}  // namespace

// ---- the decoded form of one buffer ----

Avm1Interpreter::DecodedCode::DecodedCode(int32_t size) : size_(size < 0 ? 0 : size) {
    pages_.resize(static_cast<size_t>(size_ >> PageBits) + 1);
}

Avm1Interpreter::DecodedCode::~DecodedCode() = default;

int32_t Avm1Interpreter::DecodedCode::EntryAt(int32_t offset) const noexcept {
    if (offset < 0 || offset >= size_) return -1;
    const auto& page = pages_[static_cast<size_t>(offset >> PageBits)];
    return page ? page[static_cast<size_t>(offset & ((1 << PageBits) - 1))] : 0;
}

void Avm1Interpreter::DecodedCode::SetEntryAt(int32_t offset, int32_t number) {
    if (offset < 0 || offset >= size_) return;
    auto& page = pages_[static_cast<size_t>(offset >> PageBits)];
    if (!page) page = std::make_unique<int32_t[]>(static_cast<size_t>(1) << PageBits);
    page[static_cast<size_t>(offset & ((1 << PageBits) - 1))] = number;
}

Avm1Interpreter::DecodedCode::PushValue* Avm1Interpreter::DecodedCode::AllocateValues(int32_t n) {
    if (blocks_.empty() || lastBlockCapacity_ - lastBlockUsed_ < n) {
        const int32_t capacity = std::max(n, std::min(std::max(2 * lastBlockCapacity_, MinValueBlock), MaxValueBlock));
        blocks_.push_back(std::make_unique<PushValue[]>(static_cast<size_t>(capacity)));
        lastBlockCapacity_ = capacity;
        lastBlockUsed_ = 0;
    }
    PushValue* values = blocks_.back().get() + lastBlockUsed_;
    lastBlockUsed_ += n;
    return values;
}

Avm1Object::MemberCache* Avm1Interpreter::DecodedCode::NewMemberCache() {
    caches_.push_back(std::make_unique<Avm1Object::MemberCache>());
    return caches_.back().get();
}

Avm1Interpreter::VariableSite* Avm1Interpreter::DecodedCode::NewVariableSite() {
    sites_.push_back(std::make_unique<VariableSite>());
    return sites_.back().get();
}

void Avm1Interpreter::DecodedCode::Trace(GcTracer& tracer) const {
    for (const Entry& entry : entries_)
        if (entry.code == 0x96 && entry.slot) {
            const auto* values = static_cast<const PushValue*>(entry.slot);
            for (int32_t i = 0; i < entry.valueCount; ++i) values[i].literal.Trace(tracer);
        }
    for (const auto& cache : caches_) cache->Trace(tracer);
    for (const auto& site : sites_) site->Trace(tracer);
}

int64_t Avm1Interpreter::DecodedCode::CacheHits() const noexcept {
    int64_t hits = 0;
    for (const auto& cache : caches_) hits += cache->hits;
    for (const auto& site : sites_) hits += site->hits + (site->memberCache ? site->memberCache->hits : 0);
    return hits;
}

void Avm1Interpreter::VariableSite::Trace(GcTracer& tracer) const {
    for (Avm1Object* object : recordedObjects) tracer.Mark(object);
    for (const Record& record : records) {
        tracer.Mark(record.object);
        tracer.Mark(record.shape);
        tracer.Mark(record.clip);
    }
    tracer.Mark(emptyActivationShape);
    if (memberCache) memberCache->Trace(tracer);
}

void Avm1Interpreter::VariableSite::Invalidate() {
    valid = 0;
    recordedObjects.clear();
    recordOffsets.clear();
    records.clear();
}

// ---- the cache of decoded forms ----

Avm1Interpreter::DecodedCode* Avm1Interpreter::GetDecodedCode(const SwfByteBlock& code) {
    if (!code) return nullptr;
    if (decodedMemoBuffer_ == code) return decodedMemo_;
    DecodedCode* result = nullptr;
    auto found = decodedCodes_.find(code.get());
    if (found != decodedCodes_.end() && !found->second.buffer.expired()) {
        if (!found->second.decoded)
            found->second.decoded = std::make_unique<DecodedCode>(static_cast<int32_t>(code->size()));
        result = found->second.decoded.get();
    } else {
        DecodedSlot& slot = decodedCodes_[code.get()];
        slot.buffer = code;
        slot.decoded = std::make_unique<DecodedCode>(static_cast<int32_t>(code->size()));
        result = slot.decoded.get();
        if (decodedCodes_.size() >= decodedPruneThreshold_) {
            std::erase_if(decodedCodes_, [](const auto& entry) {
                return entry.second.buffer.expired() || !entry.second.decoded;
            });
            decodedPruneThreshold_ = std::max(MinPruneThreshold, 2 * decodedCodes_.size());
        }
    }
    decodedMemoBuffer_ = code;
    decodedMemo_ = result;
    return result;
}

int32_t Avm1Interpreter::DecodeAction(DecodedCode* decoded, const std::vector<uint8_t>& code, int32_t offset) {
    const int32_t size = static_cast<int32_t>(code.size());
    if (!decoded || offset < 0 || offset >= size) return -1;
    const auto fail = [&] {
        decoded->SetEntryAt(offset, -1);
        return -1;
    };
    const uint8_t action = code[static_cast<size_t>(offset)];
    int32_t payload = offset + 1;
    int32_t length = 0;
    if (action >= 0x80) {
        if (size - offset < 3) return fail();
        length = ReadPayloadU16(code, offset + 1);
        payload = offset + 3;
    }
    if (static_cast<int64_t>(payload) + length > size) return fail();
    DecodedCode::Entry entry;
    entry.code = action;
    entry.payloadOffset = payload;
    entry.nextOffset = payload + length;
    switch (action) {
        case 0x1C:
        case 0x3D: {
            VariableSite* site = decoded->NewVariableSite();
            site->disabled = inlineCaches ? 0 : 1;
            entry.slot = site;
            break;
        }
        case 0x1D:
        case 0x4E:
        case 0x4F:
        case 0x52: {
            Avm1Object::MemberCache* cache = decoded->NewMemberCache();
            if (!inlineCaches) cache->disabled = 1;
            entry.slot = cache;
            break;
        }
        case 0x99:
        case 0x9D:
            if (length < 2) return fail();
            entry.branch = static_cast<int16_t>(ReadPayloadU16(code, payload));
            break;
        case 0x96: {
            std::vector<DecodedCode::PushValue> values;
            values.reserve(static_cast<size_t>(std::max(1, length)));
            const int32_t end = payload + length;
            int32_t at = payload;
            while (at < end) {
                const uint8_t type = code[static_cast<size_t>(at)];
                const int32_t data = at + 1;
                static constexpr int32_t Sizes[10] = {0, 4, 0, 0, 1, 1, 8, 4, 1, 2};
                if (type > 9 || end - data < Sizes[type]) return fail();
                DecodedCode::PushValue value;
                switch (type) {
                    case 0: {
                        const int32_t terminator = FindPayloadEnd(code, data, end - data);
                        if (terminator >= end) return fail();
                        value.literal = Avm1Value::FromString(DecodePayloadString(code, data, terminator - data));
                        entry.flags |= DecodedCode::VersionDependent;
                        if (context_->GetSwfVersion() >= 6) entry.flags |= DecodedCode::DecodedAboveSwf5;
                        values.push_back(std::move(value));
                        at = terminator + 1;
                        continue;
                    }
                    case 1:
                        value.literal = Avm1Value::FromNumber(
                            std::bit_cast<float>(static_cast<uint32_t>(ReadPayloadI32(code, data))));
                        break;
                    case 2: value.literal = Avm1Value::Null(); break;
                    case 3: value.literal = Avm1Value::Undefined(); break;
                    case 4:
                        value.kind = 1;
                        value.index = code[static_cast<size_t>(data)];
                        break;
                    case 5: value.literal = Avm1Value::FromBoolean(code[static_cast<size_t>(data)] != 0); break;
                    case 6: {
                        const uint64_t high = static_cast<uint32_t>(ReadPayloadI32(code, data));
                        const uint64_t low = static_cast<uint32_t>(ReadPayloadI32(code, data + 4));
                        value.literal = Avm1Value::FromNumber(std::bit_cast<double>((high << 32) | low));
                        break;
                    }
                    case 7: value.literal = Avm1Value::FromNumber(ReadPayloadI32(code, data)); break;
                    case 8:
                        value.kind = 2;
                        value.index = code[static_cast<size_t>(data)];
                        break;
                    case 9:
                        value.kind = 2;
                        value.index = ReadPayloadU16(code, data);
                        break;
                    default: break;
                }
                values.push_back(std::move(value));
                at = data + Sizes[type];
            }
            entry.valueCount = static_cast<int32_t>(values.size());
            if (!values.empty()) {
                DecodedCode::PushValue* stored = decoded->AllocateValues(entry.valueCount);
                std::move(values.begin(), values.end(), stored);
                entry.slot = stored;
            }
            break;
        }
        default: break;
    }
    decoded->AppendEntry() = entry;
    const int32_t number = decoded->EntryCount();
    decoded->SetEntryAt(offset, number);
    return number;
}

// ---- the decoded step ----

int32_t Avm1Interpreter::StepDecoded(Avm1Frame* frame, DecodedCode* decoded, const std::vector<uint8_t>& code,
                                     int32_t hint) {
    const int32_t u = frame->pc;
    int32_t number = hint > 0 ? hint : decoded->EntryAt(u);
    if (number == 0) number = DecodeAction(decoded, code, u);
    if (number < 0) return 0;
    const DecodedCode::Entry& entry = decoded->GetEntry(number);
    if (entry.code == 0) {
        frame->pc = u + 1;
        return -1;
    }
    if (entry.nextOffset > frame->end) return 0;
    if ((entry.flags & DecodedCode::VersionDependent) &&
        ((entry.flags & DecodedCode::DecodedAboveSwf5) != 0) != (context_->GetSwfVersion() >= 6))
        return 0;
    frame->pc = entry.nextOffset;
    Avm1ExecutionState& stack = *state_;
    switch (entry.code) {
        case 0x17:  // Pop
            stack.Pop();
            break;
        case 0x96: {  // Push
            const auto* values = static_cast<const DecodedCode::PushValue*>(entry.slot);
            stack.Reserve(entry.valueCount);
            for (int32_t i = 0; i < entry.valueCount; ++i) {
                const DecodedCode::PushValue& value = values[i];
                if (value.kind == 0)
                    stack.Push(value.literal);
                else if (value.kind == 1)
                    stack.Push(GetRegister(frame, value.index));
                else
                    stack.Push(GetConstant(frame, value.index));
            }
            stack.RaiseHighWater();
            break;
        }
        case 0x99:  // Jump
            frame->pc += entry.branch;
            break;
        case 0x9D:  // If
            if (TruthOf(frame, stack.Pop())) frame->pc += entry.branch;
            break;
        case 0x1C: {  // GetVariable
            const std::u16string name = Avm1Value::ToString(stack.Pop(), context_);
            const Avm1Value value = GetVariableCached(frame, name, static_cast<VariableSite*>(entry.slot));
            stack.Push(FinishGetVariable(frame, name, value, frame->code, entry.payloadOffset));
            break;
        }
        case 0x1D: {  // SetVariable
            const Avm1Value value = stack.Pop();
            const std::u16string name = Avm1Value::ToString(stack.Pop(), context_);
            SetVariableCached(frame, name, value, static_cast<Avm1Object::MemberCache*>(entry.slot));
            break;
        }
        case 0x3D:  // CallFunction
            CallFunctionCached(frame, stack.Pop(), static_cast<VariableSite*>(entry.slot));
            break;
        case 0x4E: {  // GetMember
            const Avm1Value name = stack.Pop();
            const Avm1Value object = stack.Pop();
            stack.Push(GetMemberCached(frame, object, name, entry.payloadOffset,
                                       static_cast<Avm1Object::MemberCache*>(entry.slot)));
            break;
        }
        case 0x4F: {  // SetMember
            const Avm1Value value = stack.Pop();
            const Avm1Value name = stack.Pop();
            const Avm1Value object = stack.Pop();
            SetMemberCached(object, name, value, static_cast<Avm1Object::MemberCache*>(entry.slot));
            break;
        }
        case 0x52: {  // CallMethod
            const Avm1Value name = stack.Pop();
            const Avm1Value object = stack.Pop();
            CallMethodCached(frame, object, name, static_cast<Avm1Object::MemberCache*>(entry.slot));
            break;
        }
        default: Dispatch(frame, entry.code, entry.payloadOffset, entry.nextOffset - entry.payloadOffset); break;
    }
    if (frame->pc >= 0 && frame->pc <= frame->CodeSize()) return 1;
    Warn("Action 0x" + CodeHex(entry.code) + " at " + std::to_string(u) + " jumped outside the bytecode buffer.");
    return -1;
}
