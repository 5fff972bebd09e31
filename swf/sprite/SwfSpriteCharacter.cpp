#include "swf/sprite/SwfSpriteCharacter.h"

#include <utility>

SwfSpriteCharacter::SwfSpriteCharacter(uint16_t characterId)
    : SwfCharacter(characterId), timeline(std::make_shared<SwfTimeline>()) {}

SwfSpriteCharacter::~SwfSpriteCharacter() = default;

void SwfSpriteCharacter::SetLazyParser(LazyParser parser, const void* bufferId) {
    std::lock_guard lock(spriteMutex);
    lazyParser = std::move(parser);
    bodyBufferId = bufferId;
    blockCache.reset();
    parsePending.store(lazyParser != nullptr, std::memory_order_release);
}

std::shared_ptr<SwfTimeline> SwfSpriteCharacter::GetTimeline() {
    if (!parsePending.load(std::memory_order_acquire)) return timeline;

    std::lock_guard lock(spriteMutex);
    // A thread that waited here finds the parser already taken and runs nothing.
    LazyParser parser = std::exchange(lazyParser, nullptr);
    std::unique_ptr<SwfByteBlockCache> cache = std::move(blockCache);
    // Destroyed first, still under the lock: the sprite stops being pending whether the
    // parse returned or threw, and only after it wrote the timeline.
    struct ClearPending {
        std::atomic<bool>& pending;
        ~ClearPending() { pending.store(false, std::memory_order_release); }
    } clearPending{parsePending};

    if (parser) {
        // The scan's recorded blocks (or no cache at all) replace whatever this thread
        // had installed, for the length of the parse only.
        SwfByteBlockCache::Scope scope(cache.get());
        parser(*timeline);
    }
    return timeline;
}

bool SwfSpriteCharacter::CollectActionBlocks(std::vector<SwfByteBlock>& blocks) {
    blocks.clear();
    std::lock_guard lock(spriteMutex);
    if (!parsePending.load(std::memory_order_relaxed) || !lazyParser || bodyBufferId == nullptr) return false;

    if (!blockCache) {
        auto cache = std::make_unique<SwfByteBlockCache>(bodyBufferId, true);
        {
            SwfByteBlockCache::Scope scope(cache.get());
            SwfTimeline scratch;
            try {
                // The parser stays: the real parse runs it again, replaying this cache.
                lazyParser(scratch);
            } catch (...) {
                // A failed scan keeps the blocks recorded before the failure.
            }
        }
        cache->SetRecording(false);
        blockCache = std::move(cache);
    }
    blockCache->AppendBlocksInOrder(blocks);
    return true;
}
