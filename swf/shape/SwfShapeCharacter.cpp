#include "swf/shape/SwfShapeCharacter.h"

#include <exception>
#include <limits>

#include "swf/SwfBitReader.h"
#include "swf/shape/SwfShapeParser.h"

std::shared_ptr<SwfShapeData> SwfShapeCharacter::GetShapeData() {
    std::lock_guard<std::mutex> lock(shapeMutex);
    if (!decodeDone && !shapeData && decoder) {
        // Decoding under the lock is the point: other threads asking for this shape wait
        // for the one decode instead of repeating it. A throw leaves decoder and flag as
        // they were, so the next call tries again.
        shapeData = decoder();
        decoder = nullptr;  // releases the body bytes it held
    }
    decodeDone = true;
    return shapeData;
}

void SwfShapeCharacter::SetDecoder(Decoder newDecoder, uint32_t count) {
    std::lock_guard<std::mutex> lock(shapeMutex);
    shapeData.reset();
    decoder = std::move(newDecoder);
    edgeCount = count;
    decodeDone = false;
}

void SwfShapeCharacter::SetEdgeCount(uint32_t count) {
    std::lock_guard<std::mutex> lock(shapeMutex);
    edgeCount = count;
}

int32_t SwfShapeCharacter::GetEdgeCount() {
    std::lock_guard<std::mutex> lock(shapeMutex);
    constexpr uint64_t Largest = std::numeric_limits<int32_t>::max();
    const uint64_t count = shapeData ? shapeData->edges.size() : edgeCount;
    return static_cast<int32_t>(count < Largest ? count : Largest);
}

void SwfPendingShape::Count() noexcept {
    // "unreadable" fits the string's inline storage, so the fallbacks cannot throw.
    try {
        SwfBitReader reader(shapeBytes, shapeOffset, shapeLength);
        countedEdges = SwfShapeParser::CountEdges(reader, static_cast<SwfShapeParser::ShapeVersion>(shapeVersion));
    } catch (const std::exception& error) {
        const char* text = error.what();
        try {
            countError = (text && *text) ? text : "unreadable";
        } catch (...) {
            countError = "unreadable";
        }
    } catch (...) {
        countError = "unreadable";
    }
}
