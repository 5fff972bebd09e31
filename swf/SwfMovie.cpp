#include "swf/SwfMovie.h"

#include <algorithm>

#include "base/crypto/Sha256.h"

namespace {

constexpr uint64_t kContentHashStart = 0x14650fb0739d0383ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;
// The fingerprint reads the head, 63 evenly spaced samples and the tail, so large bodies
// cost the same as small ones.
constexpr size_t kEdgeBytes = 65536;
constexpr size_t kSampleCount = 64;
constexpr size_t kSampleBytes = 1024;

uint64_t Mix(uint64_t h, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        h ^= bytes[i];
        h *= kFnvPrime;
    }
    return h;
}

}  // namespace

SwfMovie::SwfMovie() : mainTimeline(std::make_shared<SwfTimeline>()) {}

void SwfMovie::AddCharacter(const std::shared_ptr<SwfCharacter>& character) {
    if (!character) return;
    const uint16_t id = character->id;
    if (id == 0 && !dynamic_cast<const SwfVideoCharacter*>(character.get())) return;
    characters.Set(id, character);
    characterFrames.TryInsert(id, mainTimeline->CurrentFrameIndex(), InsertionBehavior::KeepExisting);
    // Names declared before the definition reach it here; later ones are written by the
    // tags that declare them.
    if (const std::u16string* exported = exportNames.FindValue(id)) character->exportName = *exported;
    if (const std::u16string* bound = classNames.FindValue(id)) character->className = *bound;
    if (const std::u16string* named = characterNames.FindValue(id)) character->name = *named;
}

std::shared_ptr<SwfCharacter> SwfMovie::GetCharacter(uint16_t id) const {
    const std::shared_ptr<SwfCharacter>* found = characters.FindValue(id);
    return found ? *found : nullptr;
}

bool SwfMovie::FindExportedCharacter(const std::u16string& exportName, uint16_t& id,
                                     std::shared_ptr<SwfCharacter>& character) const {
    id = 0;
    character.reset();
    const uint16_t* exact = exportIds.FindValue(exportName);
    if (exact) {
        id = *exact;
    } else {
        bool matched = false;
        for (const auto& [name, exportedId] : exportIds) {
            if (SwfLabelEqual::Equal(name, exportName)) {
                id = exportedId;
                matched = true;
                break;
            }
        }
        if (!matched) return false;
    }
    character = GetCharacter(id);
    return character != nullptr;
}

uint64_t SwfMovie::ContentHash() const {
    if (!body || body->empty()) return 0;
    const uint8_t* data = body->data();
    const size_t length = body->size();
    uint64_t h = kContentHashStart;
    const uint64_t length64 = length;
    for (int i = 0; i < 8; ++i) {
        const uint8_t byte = static_cast<uint8_t>(length64 >> (8 * i));
        h = Mix(h, &byte, 1);
    }
    h = Mix(h, data, std::min(length, kEdgeBytes));
    for (size_t i = 1; i < kSampleCount; ++i) {
        const size_t start = (length / kSampleCount) * i;
        h = Mix(h, data + start, std::min(kSampleBytes, length - start));
    }
    const size_t tail = length > kEdgeBytes ? length - kEdgeBytes : 0;
    return Mix(h, data + tail, length - tail);
}

SwfMovie::Identity SwfMovie::ComputeIdentity() {
    if (!body || !header) return {};
    const uint32_t fileLength = static_cast<uint32_t>(body->size() + 8);
    if (identityDigest.empty()) {
        const uint8_t fileHeader[8] = {
            'F',
            'W',
            'S',
            static_cast<uint8_t>(header->version),
            static_cast<uint8_t>(fileLength),
            static_cast<uint8_t>(fileLength >> 8),
            static_cast<uint8_t>(fileLength >> 16),
            static_cast<uint8_t>(fileLength >> 24),
        };
        Sha256 sha;
        sha.Update(fileHeader, sizeof fileHeader);
        sha.Update(body->data(), body->size());
        const Sha256Digest digest = sha.Final();
        identityDigest.assign(digest.begin(), digest.end());
    }
    return Identity{identityDigest, fileLength};
}
