#include "swf/SwfParser.h"

#include "player/diagnostics/SwfLoadTiming.h"
#include "swf/SwfTags.h"
#include "swf/prefetch/SwfPrefetch.h"

SwfParser::SwfParser(std::shared_ptr<SwfDiagnostics> diagnosticsIn)
    : diagnostics(diagnosticsIn ? std::move(diagnosticsIn) : std::make_shared<SwfDiagnostics>()) {}

std::shared_ptr<SwfMovie> SwfParser::Parse(std::span<const uint8_t> input) {
    const bool timing = SwfLoadTiming::IsLoadTimingEnabled();
    int64_t mark = timing ? SwfLoadTiming::NowNanoseconds() : 0;

    // The read-ahead of game files may already have decoded exactly this input.
    SwfHeaderResult decoded;
    if (!SwfPrefetch::TakeDecodedHeader(input, decoded)) decoded = ReadHeader(input);
    SwfLoadTiming::LogLoadPhase(mark, "decompress");

    movie = std::make_shared<SwfMovie>();
    movie->header = decoded.header;
    movie->body = decoded.body;
    const SwfHeader& header = *movie->header;
    version = header.version;

    SwfBitReader reader(movie->body);
    reader.ReadRect();
    reader.ReadU16();  // frame rate and count: already in the header
    reader.ReadU16();

    SwfTimeline& mainTimeline = *movie->mainTimeline;
    deferShapeCounting = true;
    try {
        ReadTimeline(reader, mainTimeline, 0);
    } catch (...) {
        deferShapeCounting = false;
        pendingShapes.clear();
        throw;
    }
    deferShapeCounting = false;
    SwfLoadTiming::LogLoadPhase(mark, "parse tags");
    CountShapeEdges();
    SwfLoadTiming::LogLoadPhase(mark, "count shape edges");
    if (timing) ReportTagTiming();

    const size_t framesBeforeTrim = mainTimeline.frames.size();
    const bool trimmed = mainTimeline.TrimTrailingEmptyFrame();
    mainTimeline.ApplySceneLabels();
    mainTimeline.declaredFrameCount = header.frameCount;
    const bool cutShort = header.declaredLength > 8 &&
                          static_cast<int64_t>(header.declaredLength) > static_cast<int64_t>(header.effectiveLength);
    if (cutShort || (framesBeforeTrim >= 2 && !trimmed)) mainTimeline.incomplete = true;

    ReportSkippedTags();
    return movie;
}

void SwfParser::ReadTimeline(SwfBitReader& reader, SwfTimeline& timeline, int32_t depth) {
    bool endSeen = false;
    try {
        ReadTags(reader, timeline, depth, endSeen);
    } catch (...) {
        if (depth > 0) timeline.incomplete = true;
        throw;
    }
    if (depth > 0 && !endSeen) timeline.incomplete = true;
}

std::u16string SwfParser::ReadName(SwfBitReader& reader) const {
    if (movie && movie->isActionScript3) return reader.ReadUtf8String();
    return reader.ReadString(version);
}

bool SwfParser::TryShareBody(const SwfBitReader& reader, SwfBodySlice& slice) const {
    if (!movie || !movie->body || reader.Buffer() != movie->body) return false;
    // A partly read byte is not part of the rest.
    const int32_t start = reader.Position() + (reader.BitOffset() != 0 ? 1 : 0);
    slice.buffer = movie->body;
    slice.offset = start;
    slice.length = reader.WindowEnd() > start ? reader.WindowEnd() - start : 0;
    return true;
}

bool SwfParser::SkipsDoAction() const {
    if (skipDoActionOverride) return *skipDoActionOverride;
    return movie && movie->isActionScript3;
}

void SwfParser::CountSkipped(int32_t code) { ++movie->skippedTagCounts.GetOrAddDefault(code); }

void SwfParser::ReportSkippedTags() {
    if (!movie) return;
    for (const auto& [code, count] : movie->skippedTagCounts) {
        diagnostics->ReportWarning(SwfDiagnostics::Category::UnsupportedTag,
                                   SwfTags::TagName(code) + " appeared " + std::to_string(count) +
                                       " time(s) and was skipped.");
    }
}
