#include "swf/SwfByteBlock.h"

namespace {

thread_local SwfByteBlockCache* tCurrentCache = nullptr;

}  // namespace

size_t SwfByteBlockCache::PositionHash::operator()(int32_t key) const noexcept {
    uint32_t hash = 2166136261u;
    const uint32_t bits = static_cast<uint32_t>(key);
    for (int i = 0; i < 4; ++i) {
        hash ^= (bits >> (8 * i)) & 0xFF;
        hash *= 16777619u;
    }
    return hash;
}

SwfByteBlock SwfByteBlockCache::Find(int32_t start) const {
    const auto it = blocks_.find(start);
    return it == blocks_.end() ? nullptr : it->second;
}

void SwfByteBlockCache::Record(int32_t start, const SwfByteBlock& block) {
    if (blocks_.emplace(start, block).second) order_.push_back(start);
}

void SwfByteBlockCache::AppendBlocksInOrder(std::vector<SwfByteBlock>& out) const {
    out.reserve(out.size() + order_.size());
    for (const int32_t start : order_) out.push_back(blocks_.at(start));
}

SwfByteBlockCache* SwfByteBlockCache::Current() {
    return tCurrentCache;
}

SwfByteBlockCache* SwfByteBlockCache::Install(SwfByteBlockCache* cache) {
    SwfByteBlockCache* previous = tCurrentCache;
    tCurrentCache = cache;
    return previous;
}
