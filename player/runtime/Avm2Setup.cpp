// Set-up of the AS3 machine for a root movie, and the runtime-side answers that the set-up
// and the machine's hooks share (Avm2Hooks.cpp installs the hooks).

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "avm2/Avm2Builtins.h"
#include "avm2/Avm2Class.h"
#include "avm2/Avm2ExecutionOptions.h"
#include "avm2/Avm2FrameServices.h"
#include "avm2/Avm2Object.h"
#include "avm2/Avm2Runtime.h"
#include "avm2/Avm2Value.h"
#include "avm2/IAvm2WorkerHost.h"
#include "base/text/TextUtil.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/diagnostics/SwfLoadTiming.h"
#include "player/runtime/SwfRuntime.h"
#include "player/services/SwfMovieContext.h"
#include "player/services/SwfWorkerHost.h"
#include "swf/SwfHeader.h"
#include "swf/SwfMovie.h"
#include "swf/SwfParser.h"
#include "swf/SwfTimeline.h"

namespace Core {

namespace {

bool Contains(const std::vector<uint8_t>& bytes, std::string_view needle) {
    if (needle.empty()) return true;
    return std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end(),
                       [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }) != bytes.end();
}

// The phase marks of the set-up; without load timing nothing is measured.
class LoadPhaseTimer {
public:
    LoadPhaseTimer() : on_(SwfLoadTiming::IsLoadTimingEnabled()) {
        if (on_) mark_ = SwfLoadTiming::NowNanoseconds();
    }
    void Mark(const char* label) {
        if (on_) SwfLoadTiming::LogLoadPhase(mark_, label);
    }

private:
    bool on_ = false;
    int64_t mark_ = 0;
};

}  // namespace

bool SwfRuntime::AbcBlocksContainBoth(const SwfMovie& movie, std::string_view first, std::string_view second) {
    bool foundFirst = false;
    bool foundSecond = false;
    for (const std::shared_ptr<SwfAbcBlock>& block : movie.abcBlocks) {
        if (!block || !block->abcBytes) continue;
        foundFirst = foundFirst || Contains(*block->abcBytes, first);
        foundSecond = foundSecond || Contains(*block->abcBytes, second);
        if (foundFirst && foundSecond) return true;
    }
    return false;
}

std::string SwfRuntime::ApplicationStorageFolder(const std::string& base) {
    if (base.empty()) return std::string();
    std::string folder = base;
    std::replace(folder.begin(), folder.end(), '\\', '/');
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder + "/AIR/Storage";
}

SwfRuntime::Bytes SwfRuntime::RebuildMovieBytes() const {
    if (!rootMovie || !rootMovie->header) return nullptr;
    const size_t bodySize = rootMovie->body ? rootMovie->body->size() : 0;
    // The length field is 32 bits; a body that cannot be described is not rebuilt.
    if (bodySize > 0xFFFFFFFFull - 8) return nullptr;
    const uint32_t length = static_cast<uint32_t>(bodySize + 8);
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    bytes->reserve(bodySize + 8);
    bytes->insert(bytes->end(), {'F', 'W', 'S', static_cast<uint8_t>(rootMovie->header->version & 0xFF)});
    for (int shift = 0; shift < 32; shift += 8) bytes->push_back(static_cast<uint8_t>(length >> shift));
    if (bodySize) bytes->insert(bytes->end(), rootMovie->body->begin(), rootMovie->body->end());
    return bytes;
}

SwfRuntime::Bytes SwfRuntime::DecompressSwfForLoaderBytes(const Bytes& bytes) {
    if (!bytes || bytes->size() <= 7) return bytes;
    const std::vector<uint8_t>& in = *bytes;
    if ((in[0] != 'C' && in[0] != 'Z') || in[1] != 'W' || in[2] != 'S') return bytes;
    SwfHeaderResult read;
    try {
        read = SwfParser::ReadHeader(in);
    } catch (const std::exception&) {
        return bytes;
    }
    const size_t bodySize = read.body ? read.body->size() : 0;
    if (bodySize > 0xFFFFFFFFull - 8) return bytes;
    const uint32_t length = static_cast<uint32_t>(bodySize + 8);
    auto out = std::make_shared<std::vector<uint8_t>>();
    out->reserve(bodySize + 8);
    out->insert(out->end(), {'F', 'W', 'S', in[3]});
    for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<uint8_t>(length >> shift));
    if (bodySize) out->insert(out->end(), read.body->begin(), read.body->end());
    return out;
}

int32_t SwfRuntime::LoadFrameAbc(int32_t frame) {
    if (!avm2 || !rootMovie) return 0;
    const int32_t movieId = movies.empty() || !movies.front() ? 0 : movies.front()->movieId;
    for (const std::shared_ptr<SwfAbcBlock>& block : rootMovie->abcBlocks) {
        if (!block || block->frameIndex != frame) continue;
        avm2->RegisterAbc(block->abcBytes, block->abcName, block->lazyInitialize ? 1u : 0u, movieId);
    }
    return avm2->RunPendingScriptInitializers();
}

void SwfRuntime::OnRootFrameReached(int32_t frame) {
    if (!avm2) return;
    while (lastAbcFrame < frame) {
        ++lastAbcFrame;
        LoadFrameAbc(lastAbcFrame);
    }
}

void SwfRuntime::PostToMainThread(Callback callback) {
    if (!callback) return;
    std::lock_guard<std::mutex> hold(mainThreadMutex);
    mainThreadActions.push_back(std::move(callback));
}

int32_t SwfRuntime::DrainMainThreadActions() {
    std::deque<Callback> due;
    {
        std::lock_guard<std::mutex> hold(mainThreadMutex);
        due.swap(mainThreadActions);
    }
    // One failing callback must not cost the rest of the batch their turn.
    auto report = [this](const std::string& text) {
        if (diagnostics) diagnostics->ReportWarning(SwfDiagnostics::Category::Network, "Main-thread action failed: " + text);
    };
    int32_t ran = 0;
    for (Callback& callback : due) {
        try {
            callback();
        } catch (const std::exception& e) {
            report(e.what());
        } catch (...) {
            report("unknown exception");
        }
        callback = nullptr;
        ++ran;
    }
    return ran;
}

void SwfRuntime::SetupAvm2() {
    ThrowIfNull(rootMovie.get());
    const std::shared_ptr<SwfMovie> movie = rootMovie;
    const SwfHeader* header = ThrowIfNull(movie->header.get());

    PublishCurrentMovieVersion(header->version);

    // A new machine; an earlier one goes first.
    avm2.reset();
    avm2 = std::make_unique<Avm2Runtime>();
    Avm2Runtime& machine = *avm2;
    machine.diagnostics = diagnostics;
    machine.executionOptions = avm2ExecutionOptions;
    if (!avm2Counted) {
        Avm2RuntimeCount.fetch_add(1, std::memory_order_relaxed);
        avm2Counted = true;
    }

    // Player version. A known game family checks for 11.9 and refuses later players.
    machine.debuggerPlayer = debuggerPlayer;
    machine.playerMajorVersion = playerVersion;
    machine.playerMinorVersion = 0;
    if (playerVersion >= 12 && AbcBlocksContainBoth(*movie, "mochicrypt", "parse_vsn")) {
        machine.playerMajorVersion = 11;
        machine.playerMinorVersion = 9;
    }

    machine.desktopApplication = desktopApplication;
    if (desktopApplication) {
        machine.applicationFolder = desktopApplicationPath;
        machine.applicationId = desktopApplicationText;
    }

    machine.SetStage(stage);
    machine.rootClip = rootClip;
    machine.soundService = audio;
    machine.byteTotal = header->effectiveLength != 0 ? header->effectiveLength : header->declaredLength;
    machine.rootAddress = movieUrl;
    if (!TextUtil::IsBlank(pageUrl)) machine.pageAddress = pageUrl;

    InstallAvm2Hooks(machine);
    machine.storageBaseFolder = saveFolder;
    machine.swfVersion = header->version;
    machine.frameRate = header->frameRate;
    machine.deviceFontProvider = deviceFonts.get();
    machine.scriptTimeLimitSeconds = static_cast<int32_t>(std::min<uint32_t>(movie->scriptTimeoutSeconds, 0x7FFFFFFF));
    machine.printer = printer.get();
    machine.captureHub = captureHub;
    machine.inputMethod = imeState.bridge.get();

    LoadPhaseTimer timer;
    if (!isWorker) timer.Mark("  stage3d backend");

    Avm2Builtins::InstallAll(machine);
    timer.Mark("  builtins");

    if (isWorker) {
        machine.workerHost = workerSharedState;
        machine.isWorker = true;
    } else {
        workerHost = NewWorkerHost();
        // The host has no worker-facing side until workers are built.
        machine.workerHost = dynamic_cast<IAvm2WorkerHost*>(workerHost);
    }

    machine.CreateRootLoaderInfo();
    lastAbcFrame = 0;
    timer.Mark("  workers + loader info");

    const int32_t initializers = LoadFrameAbc(0);
    timer.Mark("  frame one ABC + scripts");

    diagnostics->ReportInfo(SwfDiagnostics::Category::Avm2,
                            "AVM2 ready: " + std::to_string(movie->abcBlocks.size()) + " ABC block(s), " +
                                std::to_string(initializers) + " script initialiser(s) executed.");

    ThrowIfNull(rootClip)->AdvanceFrame();
    timer.Mark("  root frame one");

    ConstructRootDocumentClass();
    timer.Mark("  document class");

    ConstructFrameChildren();
    avm2->BroadcastFrameConstructed();
    avm2->PushFrameScope();
    try {
        CollectFrameScripts(rootClip);
        RunAvm2FrameScripts();
    } catch (...) {
        avm2->PopFrameScope();
        throw;
    }
    avm2->PopFrameScope();
    timer.Mark("  frame scripts");

    if (avm2->FrameScopeDepth() == 0) avm2->FinishDeferredClips();
    avm2->BroadcastExitFrame();
    Avm2Stage3D::DispatchPendingTextureEvents();
    Avm2PixelBender::FinishPendingJobs();
    avm2->SendRootLoaderEvents();
    Avm2DisplayBuiltins::RunFrameStep();
    timer.Mark("  loader events");
}

}  // namespace Core
