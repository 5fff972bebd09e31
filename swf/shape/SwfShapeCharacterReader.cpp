// The DefineShape tags and the parse's edge-count pass (members of SwfParser).

#include <algorithm>
#include <limits>
#include <numeric>

#include "base/threading/SwfParallel.h"
#include "swf/SwfParser.h"
#include "swf/SwfTags.h"
#include "swf/shape/SwfShapeCharacter.h"
#include "swf/shape/SwfShapeParser.h"

namespace {

// Below this many queued shapes, handing work to helper threads costs more than it saves.
constexpr size_t ParallelCountMinimum = 64;

int32_t ToCell(uint32_t count) {
    return static_cast<int32_t>(std::min<uint32_t>(count, std::numeric_limits<int32_t>::max()));
}

}  // namespace

void SwfParser::DefineShape(SwfBitReader& reader, uint32_t shapeVersion, int32_t tagCode) {
    // A partly read byte is not part of the body (the dispatch hands over fresh windows).
    const int32_t start = reader.Position() + (reader.BitOffset() != 0 ? 1 : 0);
    const int32_t end = std::max(reader.WindowEnd(), start);

    SwfPendingShape pending;
    if (movie && movie->body && reader.Buffer() == movie->body && reader.Data() == movie->body->data()) {
        // The movie keeps its body anyway: share it instead of copying the tag.
        pending.shapeBytes = movie->body;
        pending.shapeOffset = start;
    } else {
        pending.shapeBytes = std::make_shared<const std::vector<uint8_t>>(reader.Data() + start, reader.Data() + end);
        pending.shapeOffset = 0;
    }
    pending.shapeLength = end - start;
    pending.shapeVersion = shapeVersion;
    pending.tagCode = static_cast<uint32_t>(tagCode);

    auto character = std::make_shared<SwfShapeCharacter>();
    pending.pendingCharacter = character;
    pending.edgeCountCell = std::make_shared<std::atomic<int32_t>>(0);
    character->id = reader.ReadU16();  // the decoder reads it again from the body

    character->SetDecoder(
        [bytes = pending.shapeBytes, offset = pending.shapeOffset, length = pending.shapeLength,
         grammar = static_cast<SwfShapeParser::ShapeVersion>(shapeVersion), swfVersion = version,
         cell = pending.edgeCountCell]() {
            SwfBitReader body(bytes, offset, length);
            return SwfShapeParser::ParseShape(body, grammar, swfVersion, cell->load(std::memory_order_relaxed));
        },
        0);

    if (deferShapeCounting) {
        movie->AddCharacter(character);
        pendingShapes.push_back(std::move(pending));
        return;
    }

    pending.Count();
    if (!pending.countError.empty()) throw SwfReadException(pending.countError);
    pending.edgeCountCell->store(ToCell(pending.countedEdges), std::memory_order_relaxed);
    character->SetEdgeCount(pending.countedEdges);
    movie->AddCharacter(character);
}

void SwfParser::CountShapeEdges() {
    std::vector<SwfPendingShape> records = std::move(pendingShapes);
    pendingShapes.clear();
    if (records.empty()) return;

    // Largest first, so that no long body starts last and leaves the other threads idle.
    std::vector<size_t> order(records.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return records[a].shapeLength > records[b].shapeLength; });

    const int threads = records.size() < ParallelCountMinimum ? 1 : SwfParallel::RecommendedThreads();
    // Each step writes only its own record; everything shared is written below, on this thread.
    SwfParallel::For(static_cast<int>(records.size()), threads,
                     [&](int k) { records[order[static_cast<size_t>(k)]].Count(); });

    for (SwfPendingShape& record : records) {
        if (record.countError.empty()) {
            record.edgeCountCell->store(ToCell(record.countedEdges), std::memory_order_relaxed);
            record.pendingCharacter->SetEdgeCount(record.countedEdges);
            continue;
        }
        diagnostics->ReportWarning(SwfDiagnostics::Category::Parser,
                                   SwfTags::TagName(static_cast<int32_t>(record.tagCode)) + " at offset " +
                                       std::to_string(record.shapeOffset) + " is malformed: " + record.countError);
        if (!movie) continue;
        const uint16_t id = record.pendingCharacter->id;
        // A later definition of the same id is not this shape's to remove.
        const std::shared_ptr<SwfCharacter>* entry = movie->characters.FindValue(id);
        if (entry && entry->get() == record.pendingCharacter.get()) movie->characters.Remove(id);
    }
}
