#include "player/services/Avm1StartupWrapperWatch.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "avm1/network/Avm1Requests.h"
#include "base/gc/GcTracer.h"
#include "display/movieclip/MovieClip.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/SwfMovie.h"
#include "swf/SwfTimeline.h"

namespace {

constexpr uint8_t ActionCallFunction = 0x3D;
constexpr uint8_t ActionNewObject = 0x40;
constexpr uint8_t ActionGetMember = 0x4E;
constexpr uint8_t ActionCallMethod = 0x52;
constexpr uint8_t ActionNewMethod = 0x53;
constexpr uint8_t ActionGetUrl = 0x83;
constexpr uint8_t ActionConstantPool = 0x88;
constexpr uint8_t ActionDefineFunction2 = 0x8E;
constexpr uint8_t ActionTry = 0x8F;
constexpr uint8_t ActionWith = 0x94;
constexpr uint8_t ActionPush = 0x96;
constexpr uint8_t ActionGetUrl2 = 0x9A;
constexpr uint8_t ActionDefineFunction = 0x9B;

// GetURL2's flag for a load into a level or clip.
constexpr uint8_t GetUrl2LoadTarget = 0x40;

uint16_t ReadU16(const uint8_t* bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Reads a NUL-terminated string of bytes[at, end); false when it runs past `end`.
bool ReadString(const uint8_t* bytes, size_t& at, size_t end, std::string* out) {
    const uint8_t* nul = std::find(bytes + at, bytes + end, uint8_t(0));
    if (nul == bytes + end) return false;
    if (out) out->assign(reinterpret_cast<const char*>(bytes + at), static_cast<size_t>(nul - (bytes + at)));
    at = static_cast<size_t>(nul - bytes) + 1;
    return true;
}

// The string a Push leaves on top: its last value when that is a string. Every string
// pushed on the way is checked for the load-error handler's name.
std::optional<std::string> ParsePush(const uint8_t* bytes, size_t at, size_t end,
                                     const Avm1StartupWrapperWatch::ConstantPool& pool,
                                     Avm1StartupWrapperWatch::ScanFlags& flags) {
    std::optional<std::string> last;
    while (at < end) {
        const uint8_t type = bytes[at++];
        std::optional<std::string> value;
        size_t size = 0;
        switch (type) {
        case 0: {
            std::string text;
            if (!ReadString(bytes, at, end, &text)) return std::nullopt;
            value = std::move(text);
            break;
        }
        case 1: size = 4; break;
        case 2: case 3: size = 0; break;
        case 4: case 5: size = 1; break;
        case 6: size = 8; break;
        case 7: size = 4; break;
        case 8: case 9: {
            size = type == 8 ? 1 : 2;
            if (end - at < size) return std::nullopt;
            const size_t index = type == 8 ? bytes[at] : ReadU16(bytes, at);
            if (index < pool.size()) value = pool[index];
            break;
        }
        default:
            return std::nullopt;
        }
        if (end - at < size) return std::nullopt;
        at += size;
        if (value && *value == "onLoadError") flags.hasLoadErrorHandler = true;
        last = std::move(value);
    }
    return last;
}

std::optional<Avm1StartupWrapperWatch::ConstantPool> ParseConstantPool(const uint8_t* bytes, size_t at, size_t end) {
    if (end - at < 2) return std::nullopt;
    const uint16_t count = ReadU16(bytes, at);
    at += 2;
    Avm1StartupWrapperWatch::ConstantPool pool;
    pool.reserve(std::min<size_t>(count, end - at));
    for (uint16_t i = 0; i < count; ++i) {
        std::string text;
        if (!ReadString(bytes, at, end, &text)) return std::nullopt;
        pool.push_back(std::move(text));
    }
    return pool;
}

// The body size of a DefineFunction or DefineFunction2 header in bytes[at, end).
std::optional<uint16_t> ParseFunctionHeader(const uint8_t* bytes, size_t at, size_t end, bool second) {
    if (!ReadString(bytes, at, end, nullptr) || end - at < 2) return std::nullopt;
    const uint16_t parameters = ReadU16(bytes, at);
    at += 2;
    if (second) {
        if (end - at < 3) return std::nullopt;  // register count and flags
        at += 3;
    }
    for (uint16_t i = 0; i < parameters; ++i) {
        if (second) {
            if (at >= end) return std::nullopt;
            ++at;  // the parameter's register
        }
        if (!ReadString(bytes, at, end, nullptr)) return std::nullopt;
    }
    if (end - at < 2) return std::nullopt;
    return ReadU16(bytes, at);
}

}  // namespace

std::unique_ptr<Avm1StartupWrapperWatch> Avm1StartupWrapperWatch::Create(const SwfMovie& movie,
                                                                         std::shared_ptr<SwfDiagnostics> diagnostics) {
    auto watch = std::make_unique<Avm1StartupWrapperWatch>();
    watch->diagnostics = std::move(diagnostics);
    const SwfTimeline* timeline = movie.mainTimeline.get();
    watch->longMovie = timeline && timeline->frames.size() > 1;
    if (timeline && !timeline->frames.empty() && timeline->frames[0]) {
        ScanFlags flags;
        ConstantPool pool;
        for (const SwfByteBlock& block : timeline->frames[0]->actions) {
            if (!block || block->empty()) continue;
            ScanActions(block->data(), 0, block->size(), pool, flags, 0);
        }
        watch->loadsMovie = flags.loadsMovie;
        watch->readsSandboxType = flags.readsSandboxType;
        watch->hasLoadErrorHandler = flags.hasLoadErrorHandler;
    }
    return watch;
}

void Avm1StartupWrapperWatch::ScanActions(const uint8_t* bytes, size_t start, size_t end, ConstantPool& pool,
                                          ScanFlags& flags, int32_t depth) {
    if (depth > MaxScanDepth) return;
    std::string lastPushed;
    size_t at = start;
    while (at < end) {
        const uint8_t code = bytes[at++];
        if (code == 0) return;
        size_t dataStart = at;
        size_t dataEnd = at;
        if (code >= 0x80) {
            if (end - at < 2) return;
            const uint16_t length = ReadU16(bytes, at);
            dataStart = at + 2;
            if (end - dataStart < length) return;
            dataEnd = dataStart + length;
        }
        at = dataEnd;
        switch (code) {
        case ActionPush:
            lastPushed = ParsePush(bytes, dataStart, dataEnd, pool, flags).value_or(std::string());
            break;
        case ActionCallFunction:
        case ActionCallMethod:
            if (lastPushed == "loadMovie" || lastPushed == "loadClip") flags.loadsMovie = true;
            lastPushed.clear();
            break;
        case ActionNewObject:
        case ActionNewMethod:
            if (lastPushed == "MovieClipLoader") flags.loadsMovie = true;
            lastPushed.clear();
            break;
        case ActionGetMember:
            if (lastPushed == "sandboxType") flags.readsSandboxType = true;
            lastPushed.clear();
            break;
        case ActionGetUrl2:
            if (dataEnd > dataStart && (bytes[dataStart] & GetUrl2LoadTarget) != 0) flags.loadsMovie = true;
            lastPushed.clear();
            break;
        case ActionConstantPool:
            if (std::optional<ConstantPool> parsed = ParseConstantPool(bytes, dataStart, dataEnd)) {
                pool = std::move(*parsed);
            }
            lastPushed.clear();
            break;
        case ActionDefineFunction:
        case ActionDefineFunction2: {
            const std::optional<uint16_t> bodySize =
                ParseFunctionHeader(bytes, dataStart, dataEnd, code == ActionDefineFunction2);
            if (!bodySize || end - at < *bodySize) return;
            ConstantPool bodyPool = pool;
            ScanActions(bytes, at, at + *bodySize, bodyPool, flags, depth + 1);
            at += *bodySize;
            break;
        }
        case ActionTry: {
            if (dataEnd - dataStart <= 6) return;
            const size_t sizes[3] = {ReadU16(bytes, dataStart + 1), ReadU16(bytes, dataStart + 3),
                                     ReadU16(bytes, dataStart + 5)};
            if (end - at < sizes[0] + sizes[1] + sizes[2]) return;
            for (size_t size : sizes) {
                ScanActions(bytes, at, at + size, pool, flags, depth + 1);
                at += size;
            }
            break;
        }
        case ActionWith: {
            if (dataEnd - dataStart <= 1) return;
            const size_t size = ReadU16(bytes, dataStart);
            if (end - at < size) return;
            ScanActions(bytes, at, at + size, pool, flags, depth + 1);
            at += size;
            break;
        }
        default:
            // GetURL and every action not listed above.
            lastPushed.clear();
            break;
        }
    }
}

bool Avm1StartupWrapperWatch::Listening(const MovieClip* root) const {
    return !done && root && root->currentFrame == 0;
}

void Avm1StartupWrapperWatch::NoteDataRequest(Avm1DataRequest* request, MovieClip* root) {
    if (!request || !Listening(root) || request->kind != Avm1DataRequest::KindMovieLoad) return;
    if (request->hasErrorListener) loadWithErrorListener = true;
    if (std::find(trackedLoads.begin(), trackedLoads.end(), request) == trackedLoads.end()) {
        trackedLoads.push_back(request);
    }
}

void Avm1StartupWrapperWatch::NoteMovieNavigation(MovieClip* root, bool handled) {
    if (!Listening(root)) return;
    if (handled) {
        handledLoadNavigation = true;
    } else {
        unhandledLoadNavigation = true;
    }
}

void Avm1StartupWrapperWatch::NoteOtherNavigation(MovieClip* root) {
    if (Listening(root)) browserNavigation = true;
}

void Avm1StartupWrapperWatch::CheckFrame(MovieClip* root, bool transportHooked) {
    if (done) return;
    if (!transportHooked) {
        stuckCount = 0;
        return;
    }
    if (!root || !longMovie || root->timeline->frames.size() <= 1 || root->currentFrame > 0) {
        done = true;
        return;
    }
    if (!(root->constructed && !root->playing)) {
        stuckCount = 0;
        return;
    }
    if (hasLoadErrorHandler || loadWithErrorListener || browserNavigation) {
        done = true;
        return;
    }

    bool pending = handledLoadNavigation;
    bool failed = unhandledLoadNavigation;
    for (const Avm1DataRequest* request : trackedLoads) {
        const int32_t state = request->state.load(std::memory_order_relaxed);
        if (state == Avm1DataRequest::StateCancelled) continue;
        if (state != Avm1DataRequest::StateCompleted) {
            pending = true;
            continue;
        }
        if (request->result.load(std::memory_order_relaxed) != Avm1DataRequest::ResultSuccess) {
            failed = true;
            continue;
        }
        switch (request->installOutcome.load(std::memory_order_relaxed)) {
        case Avm1DataRequest::InstallDone:
            done = true;  // a load worked: the wrapper is alive
            return;
        case Avm1DataRequest::InstallFailed:
            failed = true;
            break;
        default:
            pending = true;
            break;
        }
    }
    if (pending) {
        stuckCount = 0;
        return;
    }
    if (!((loadsMovie && readsSandboxType) || failed)) {
        stuckCount = 0;
        return;
    }
    if (++stuckCount < StuckChecksToResume) return;
    done = true;
    root->Play();
    if (diagnostics) diagnostics->ReportInfo(SwfDiagnostics::Category::Avm1, StartupWatchText::Resumed);
}

void Avm1StartupWrapperWatch::Trace(GcTracer& tracer) {
    for (Avm1DataRequest* request : trackedLoads) tracer.Mark(request);
}
