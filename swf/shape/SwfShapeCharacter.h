#pragma once
// DefineShape 1-4: a shape character whose records are decoded on first use. The tag
// reader installs a decoder over the tag body; the first GetShapeData runs it under
// shapeMutex, possibly on a mesh-building thread, and every later caller shares the
// result. The parse counts each body's edges beforehand (SwfPendingShape) so that the
// decode reserves its edge list once and a body that cannot be read never gets registered.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "swf/SwfByteBlock.h"
#include "swf/SwfCharacter.h"
#include "swf/SwfGeometry.h"
#include "swf/shape/SwfShapeData.h"

class SwfShapeCharacter : public SwfCharacter {
public:
    // Runs at most once successfully; a decoder that throws is kept for the next call.
    using Decoder = std::function<std::shared_ptr<SwfShapeData>()>;

    using SwfCharacter::SwfCharacter;
    SwfShapeCharacter(const SwfShapeCharacter&) = delete;
    SwfShapeCharacter& operator=(const SwfShapeCharacter&) = delete;

    std::optional<SwfRect> scalingGrid;  // DefineScalingGrid

    // The decoded shape, decoding it first when a decoder is pending; a second thread that
    // asks meanwhile waits for that one decode. A decoder's exception reaches this caller
    // and leaves the decoder in place. Thread-safe.
    std::shared_ptr<SwfShapeData> GetShapeData();
    // Makes the shape pending again: drops decoded data, keeps the decoder and the count.
    void SetDecoder(Decoder newDecoder, uint32_t count);
    void SetEdgeCount(uint32_t count);
    // The decoded edge list's size once decoded, else the counted number (0 until known).
    int32_t GetEdgeCount();

private:
    std::mutex shapeMutex;
    // Guarded by shapeMutex.
    bool decodeDone = true;
    std::shared_ptr<SwfShapeData> shapeData;
    Decoder decoder;
    uint32_t edgeCount = 0;
};

// One deferred edge count. Count touches only this record and reads bytes that nobody
// writes, so several records may be counted on different threads at once.
struct SwfPendingShape {
    std::shared_ptr<SwfShapeCharacter> pendingCharacter;
    // The movie's body with the tag body's offset, or a private copy of the tag body at 0.
    SwfByteBlock shapeBytes;
    int32_t shapeOffset = 0;
    int32_t shapeLength = 0;
    uint32_t shapeVersion = 1;  // 1..4
    uint32_t tagCode = 0;
    // Read by the character's decoder to size its edge list; written only by the parse.
    std::shared_ptr<std::atomic<int32_t>> edgeCountCell;
    uint32_t countedEdges = 0;
    std::string countError;  // empty when the count succeeded

    // countedEdges, or the failure's text in countError ("unreadable" when it has none).
    // Never throws.
    void Count() noexcept;
};
