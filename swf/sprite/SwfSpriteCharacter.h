#pragma once
// DefineSprite: a movie clip symbol with a timeline of its own. A body made only of plain
// timeline tags is parsed on the first GetTimeline (under spriteMutex); every other body
// is parsed when the sprite is defined. Before that first parse, CollectActionBlocks lets
// the runtime take the sprite's action blocks; the later parse hands out the very same
// block objects.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "swf/SwfByteBlock.h"
#include "swf/SwfCharacter.h"
#include "swf/SwfGeometry.h"
#include "swf/SwfTimeline.h"

class SwfParser;

class SwfSpriteCharacter : public SwfCharacter {
public:
    // Fills the timeline it is given from the sprite's body bytes, which it keeps alive.
    using LazyParser = std::function<void(SwfTimeline&)>;

    explicit SwfSpriteCharacter(uint16_t characterId = 0);
    ~SwfSpriteCharacter() override;
    SwfSpriteCharacter(const SwfSpriteCharacter&) = delete;
    SwfSpriteCharacter& operator=(const SwfSpriteCharacter&) = delete;

    std::optional<SwfRect> scalingGrid;  // DefineScalingGrid

    // Makes the sprite pending. bufferId is the buffer the body lies in; null disables
    // CollectActionBlocks.
    void SetLazyParser(LazyParser parser, const void* bufferId);

    // Runs a pending parse first, once: a parse that throws leaves what it read and is
    // not retried (the exception propagates to this caller only). Thread-safe.
    std::shared_ptr<SwfTimeline> GetTimeline();

    // The action blocks (DoAction bodies, clip-action bodies) of a still pending sprite,
    // in body order; the first call scans the body, later ones reuse that scan. False,
    // with the vector empty, once the sprite is parsed or when it was never lazy.
    bool CollectActionBlocks(std::vector<SwfByteBlock>& blocks);

    bool IsParsePending() const noexcept { return parsePending.load(std::memory_order_acquire); }
    // Body bytes still waiting for the first GetTimeline; 0 once parsed or never lazy.
    int64_t PendingBodySize() const {
        std::lock_guard lock(spriteMutex);
        return parsePending.load(std::memory_order_relaxed) && lazyParser ? static_cast<int64_t>(timeline->bodyLength)
                                                                          : 0;
    }

private:
    // DefineSprite fills an eager sprite's timeline before the sprite is registered.
    friend class SwfParser;

    mutable std::mutex spriteMutex;
    // Never replaced, so the pointer itself may be read without the lock.
    const std::shared_ptr<SwfTimeline> timeline;
    // Guarded by spriteMutex.
    LazyParser lazyParser;
    // Compared by the block cache, never dereferenced.
    const void* bodyBufferId = nullptr;
    std::unique_ptr<SwfByteBlockCache> blockCache;
    // Set before the sprite is shared; cleared (release) only after the parse has
    // written the timeline, so a reader that sees false needs no lock.
    std::atomic<bool> parsePending{false};
};
