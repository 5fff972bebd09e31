// Loading a movie into the runtime: the byte form (parse, source bytes, address rules,
// script machine) and the parsed-movie tail that builds the root context, the stage, the
// root clip, sound and input wiring. Also the quality resolution Load needs, the stage's
// pointer and focus-rectangle rules and the stream-sound handler.

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "audio/SwfAudioManager.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/objects/Avm1Object.h"
#include "avm2/Avm2Runtime.h"
#include "base/text/Utf.h"
#include "base/uri/Uri.h"
#include "display/fonts/SwfDeviceFontProvider.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "input/SwfInputManager.h"
#include "media/SwfCaptureHub.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/diagnostics/SwfLoadTiming.h"
#include "player/runtime/SwfRuntime.h"
#include "player/services/SwfMovieContext.h"
#include "swf/SwfHeader.h"
#include "swf/SwfMovie.h"
#include "swf/SwfParser.h"
#include "swf/shape/SwfShapeCharacter.h"

namespace Core {

namespace {

// ---- addresses ----
// The capture site of a movie address: the host of an http(s) address, else "localhost".
std::string CaptureSiteOf(const std::u16string& movieUrl) {
    Uri uri;
    if (Uri::TryCreate(movieUrl, UriKind::Absolute, uri) &&
        (uri.GetScheme() == u"http" || uri.GetScheme() == u"https") && !uri.GetHost().empty())
        return Utf16ToUtf8(uri.GetHost());
    return "localhost";
}

// A local file address without a host names the host "localhost"; every other address
// (network, UNC, relative) is returned unchanged.
std::u16string WithLocalhostFileHost(const std::u16string& movieUrl) {
    Uri uri;
    if (!Uri::TryCreate(movieUrl, UriKind::Absolute, uri) || !uri.IsFile() || uri.IsUnc() || !uri.GetHost().empty()) {
        return movieUrl;
    }
    UriBuilder builder(uri);
    builder.host = u"localhost";
    try {
        return builder.GetUri().GetAbsoluteUri();
    } catch (const UriFormatException&) {
        return movieUrl;
    }
}

// ---- process-wide movie address and identity ----

std::mutex publishedLock;
std::u16string publishedMovieUrl;
std::shared_ptr<SwfMovie> publishedMovie;

// Whether `swf` is one of the file forms that the parsed body rebuilds exactly.
bool IsRebuildableFile(const std::vector<uint8_t>& swf, const SwfMovie& movie) {
    if (swf.size() < 8 || !movie.header) return false;
    if (swf[1] != 'W' || swf[2] != 'S' || swf[3] != static_cast<uint32_t>(movie.header->version)) return false;
    if (swf[0] == 'C' || swf[0] == 'Z') return true;
    if (swf[0] != 'F') return false;
    const uint32_t declared = static_cast<uint32_t>(swf[4]) | static_cast<uint32_t>(swf[5]) << 8 |
                              static_cast<uint32_t>(swf[6]) << 16 | static_cast<uint32_t>(swf[7]) << 24;
    return declared == swf.size() && movie.body && swf.size() == movie.body->size() + 8;
}

// Each phase mark of a timed load; nothing when timing is off.
struct LoadTimer {
    bool on = SwfLoadTiming::IsLoadTimingEnabled();
    int64_t mark = 0;
    void Start() {
        if (on) mark = SwfLoadTiming::NowNanoseconds();
    }
    void Mark(const char* phase) {
        if (on) SwfLoadTiming::LogLoadPhase(mark, phase);
    }
};

constexpr uint32_t ButtonClipEventMask = 0x3FC00;

}  // namespace

// ---- the byte form ----

void SwfRuntime::Load(const std::vector<uint8_t>& swf, SwfQuality requestedQuality, bool withAudio, bool withInput) {
    Shutdown();
    verifyErrorSeen = false;
    ThrowIfNull(captureHub)->SetSite(CaptureSiteOf(movieUrl));
    if (deviceFonts) deviceFonts->Shutdown();
    deviceFonts = std::make_shared<SwfDeviceFontProvider>();
    soundEnabled = withAudio;
    soundActive = withAudio;

    LoadTimer timer;
    timer.Start();
    SwfParser parser(diagnostics);
    std::shared_ptr<SwfMovie> movie = parser.Parse(swf);
    rootMovie = movie;
    timer.Mark("parse");

    sourceBytes.reset();
    if (movie->isActionScript3 && !IsRebuildableFile(swf, *movie))
        sourceBytes = std::make_shared<const std::vector<uint8_t>>(swf);
    if (movie->isActionScript3 && urlOptions[1]) movieUrl = WithLocalhostFileHost(movieUrl);
    {
        std::lock_guard<std::mutex> hold(publishedLock);
        publishedMovieUrl = movieUrl;
        publishedMovie = movie;
    }
    if (movie->header) diagnostics->ReportInfo(SwfDiagnostics::Category::Parser, SwfParser::DescribeHeader(*movie->header));

    BuildLoadedMovie(movie, requestedQuality, withInput, &timer.mark);

    if (movie->isActionScript3) {
        SetupAvm2();
        timer.Mark("AVM2 setup");
    } else {
        SetupAvm1(movie, rootClip, movies.front());
        timer.Mark("AVM1 setup");
    }
    // The dispatch asks which machine runs, so the input waits for the setup.
    WireInputManager();
    if (input) input->SetConfiguration(inputConfiguration);
}

std::u16string SwfRuntime::PublishedMovieUrl() {
    std::lock_guard<std::mutex> hold(publishedLock);
    return publishedMovieUrl;
}

std::shared_ptr<SwfMovie> SwfRuntime::PublishedMovie() {
    std::lock_guard<std::mutex> hold(publishedLock);
    return publishedMovie;
}

// ---- the parsed-movie form ----

void SwfRuntime::Load(std::shared_ptr<SwfMovie> movie) {
    if (!movie) throw ArgumentNullException("movie");
    if (rootMovie || !movies.empty() || stage) Shutdown();
    rootMovie = movie;
    BuildLoadedMovie(movie, quality, false, nullptr);
}

void SwfRuntime::BuildLoadedMovie(const std::shared_ptr<SwfMovie>& movie, SwfQuality requestedQuality, bool withInput,
                                  int64_t* timingMark) {
    const auto mark = [timingMark](const char* phase) {
        if (timingMark) SwfLoadTiming::LogLoadPhase(*timingMark, phase);
    };
    const bool timed = timingMark && SwfLoadTiming::IsLoadTimingEnabled();
    const bool as3 = movie->isActionScript3;

    // Quality: the resolved value draws; scripts start from "HIGH" unless the player named one.
    quality = ResolveQuality(requestedQuality);
    qualityName = u"HIGH";
    if (!qualityRequest.empty()) SetQualityByName(qualityRequest);

    // Root movie context.
    SwfMovieContext* context =
        SwfMovieContext::Create(this, movie, 0, static_cast<int32_t>(quality), diagnostics);
    context->url = movieUrl;
    context->trustedLocal = contextFlag;
    // The movie arrives fully parsed, so every frame counts as loaded.
    if (movie->mainTimeline) context->framesLoaded = static_cast<int32_t>(movie->mainTimeline->frames.size());
    movies.push_back(context);
    {
        // Entered under its canonical form, the form every resolved address takes. (An
        // empty address resolves to nothing, so the address resolves against itself.)
        const std::u16string own = ResolveUrl(context->url, context->url);
        Uri parsed;
        if (!own.empty() && Uri::TryCreate(own, UriKind::Absolute, parsed)) movieContextsByUrl.Set(own, context);
    }
    usesExecutionList = !(movie->header && movie->header->version >= 9 && !movie->abcBlocks.empty());
    if (timed) mark("file bytes + imports");

    // Stage.
    stage = NewStage();
    if (movie->header) {
        const SwfRect& bounds = movie->header->frameBounds;
        stage->frameRect = DisplayRect{bounds.xMin, bounds.xMax, bounds.yMin, bounds.yMax};
        stage->frameRate = movie->header->frameRate;
    }
    const StageColor background{movie->backgroundColor[0], movie->backgroundColor[1], movie->backgroundColor[2],
                                movie->backgroundColor[3]};
    stage->color = background;
    stage->movieColor = background;
    stage->hasMovieColor = movie->hasBackgroundColor ? 1 : 0;
    stage->scaleMode = stageSettings.scaleMode;
    stage->overrideActive = stageSettings.secondFlag ? 1 : 0;
    stage->overrideScaleMode = static_cast<int32_t>(stageSettings.value);
    stage->SetAlign(stageSettings.alignMode);
    stage->showDefaultContextMenu = stageSettings.firstFlag ? 1 : 0;
    float viewportWidth = stageSettings.stageWidth;
    float viewportHeight = stageSettings.stageHeight;
    if (!stageSettings.hasStageSize) {
        const DisplayRect& frame = stage->frameRect;
        viewportWidth = std::max(1.0f, static_cast<float>(frame.xMax - frame.xMin) / 20.0f);
        viewportHeight = std::max(1.0f, static_cast<float>(frame.yMax - frame.yMin) / 20.0f);
    }
    if (viewportWidth > 0 && viewportHeight > 0)
        stage->SetViewportSize(viewportWidth, viewportHeight);
    else
        stage->UpdateLayout();
    stage->objectVersionQuery = [this](DisplayObject& object) {
        const SwfMovieContext* owner = FindMovieContext(object.movieId);
        const std::shared_ptr<SwfMovie>& owned = owner && owner->movie ? owner->movie : rootMovie;
        return owned && owned->header ? owned->header->version : 10;
    };
    stage->focusRectCallback = [this]() { return WantsAutomaticFocusRect() ? 1 : 0; };
    stage->buttonFilter = [this](DisplayObject& object) { return IsMouseActiveClip(object.AsMovieClip()); };
    stage->buttonRemap = [this](DisplayObject& object) -> DisplayObject* {
        if (!avm1 || !avm1->GetContext()) return nullptr;
        Avm1Context* script = avm1->GetContext();
        Avm1Object* wrapper = nullptr;
        if (!script->TryGetWrapper(&object, wrapper)) return nullptr;
        const Avm1Value area = wrapper->GetMember(u"hitArea", script);
        DisplayObject* target = Avm1DisplayObjectWrapper::DisplayObjectOf(area.AsObject());
        MovieClip* clip = target ? target->AsMovieClip() : nullptr;
        return clip && !clip->removed ? clip : nullptr;
    };

    // Frame rate and scheduler.
    const float headerRate = movie->header ? movie->header->frameRate : 12.0f;
    frameRate = std::isnan(headerRate) ? 12.0f : std::clamp(headerRate, 0.01f, 1000.0f);
    frameScheduler.SetFrameRate(frameRate);
    frameScheduler.Reset();

    // Root clip.
    rootClip = NewMovieClip(context, movie->mainTimeline);
    rootClip->movieRoot = 1;
    rootClip->movieId = context->movieId;
    rootClip->AssignName(as3 ? std::optional<std::u16string>(u"root1") : std::nullopt);
    context->contentClip = rootClip;
    stage->PlaceChildAtDepth(rootClip, 0);

    startupWrapperWatch = as3 ? nullptr : Avm1StartupWrapperWatch::Create(*movie, diagnostics);

    // Movie clock.
    movieClock.Reset();
    movieClockEnabled = true;
    if (!startPaused) movieClock.Start();
    movieClock.SetRate(requestedSpeed);

    // Sound.
    if (soundEnabled) {
        for (SwfMovieContext* each : movies)
            if (each) each->EnsureAudio(playerVolume, soundActive, masterVolume, masterPan);
        audio = context->audio;
        soundStreamSubscription = SoundStreamBlock.Add(
            [this](MovieClip* clip, Bytes block, int32_t frame) { OnStreamSoundBlock(clip, block, frame); });
        // Timeline sounds play on the root movie's sound manager.
        timelineSoundSubscription = TimelineSoundStarted.Add([this](const std::shared_ptr<SwfStartSoundCommand>& command) {
            if (audio && command && command->soundId != 0) audio->StartTimelineSound(command->soundId, command->soundInfo);
        });
    }

    // Input.
    if (withInput) {
        input = GcNew<SwfInputManager>(stage);
        inputSubscriptions[0] = input->Changed.Add([this] { NotifyStateChanged(); });
    }
    if (timed) mark("stage + audio + input");
    NotifyStateChanged();
}

// ---- quality ----

SwfQuality SwfRuntime::ResolveQuality(SwfQuality requested) const {
    if (requested != SwfQuality::High8x8) return requested;
    int64_t edges = 0;
    bool anyShape = false;
    if (rootMovie) {
        for (const auto& [id, character] : rootMovie->characters) {
            auto* shape = dynamic_cast<SwfShapeCharacter*>(character.get());
            if (!shape) continue;
            anyShape = true;
            edges += std::max(0, shape->GetEdgeCount());
        }
    }
    if (!anyShape) return SwfQuality::High;
    if (edges > 500000) return SwfQuality::Low;
    if (edges <= 100000) return SwfQuality::High;
    return SwfQuality::Medium;
}

void SwfRuntime::SetQualityByName(const std::u16string& name) {
    if (name.empty()) return;
    size_t first = 0;
    size_t last = name.size();
    const auto blank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x85 || c == 0xA0 || c == 0x3000; };
    while (first < last && blank(name[first])) ++first;
    while (last > first && blank(name[last - 1])) --last;
    std::u16string upper;
    for (size_t i = first; i < last; ++i) {
        const char16_t c = name[i];
        upper.push_back(c >= u'a' && c <= u'z' ? char16_t(c - 32) : c);
    }
    std::u16string canonical;
    if (upper == u"LOW" || upper == u"MEDIUM" || upper == u"HIGH" || upper == u"BEST")
        canonical = upper;
    else if (upper == u"8X8" || upper == u"8X8LINEAR")
        canonical = u"8X8";
    else if (upper == u"16X16" || upper == u"16X16LINEAR")
        canonical = u"16X16";
    if (canonical.empty()) {
        diagnostics->ReportWarning(SwfDiagnostics::Category::Avm1,
                                   "Unknown quality setting '" + Utf16ToUtf8(name) + "'; the current quality is kept.");
        return;
    }
    if (canonical == qualityName) return;
    qualityName = canonical;
    NotifyStateChanged();
}

// ---- stage rules ----

bool SwfRuntime::IsMouseActiveClip(MovieClip* clip) {
    if (!clip) return false;
    for (const auto& record : clip->clipActions)
        if (record && (record->eventFlags & ButtonClipEventMask) != 0) return true;
    if (!avm1 || !avm1->GetContext() || clip->removed) return false;
    if (clip->movieRoot && clip->GetParent() == stage) return false;
    Avm1Context* script = avm1->GetContext();
    Avm1Object* wrapper = nullptr;
    if (!script->TryGetWrapper(clip, wrapper)) return false;
    static const std::vector<std::u16string> Handlers = {u"onDragOver", u"onDragOut", u"onPress", u"onRelease",
                                                         u"onReleaseOutside", u"onRollOut", u"onRollOver"};
    if (auto* clipObject = dynamic_cast<Avm1MovieClipObject*>(wrapper)) return clipObject->HasAnyMember(Handlers, script);
    for (const std::u16string& handler : Handlers)
        if (wrapper->HasMember(handler, script)) return true;
    return false;
}

bool SwfRuntime::WantsAutomaticFocusRect() {
    if (!stage || !stage->stageFocusRect) return false;
    DisplayObject* focused = stage->GetFocus();
    if (!focused || focused == stage) return false;
    const DisplayRect bounds = focused->GetBounds();
    return bounds.xMax >= bounds.xMin && bounds.yMax >= bounds.yMin;
}

// ---- stream sounds ----

void SwfRuntime::OnStreamSoundBlock(MovieClip* clip, const Bytes&, int32_t frame) {
    if (!clip || !clip->GetTimeline() || !clip->GetTimeline()->soundStreamHead) return;
    SwfAudioManager* voice = nullptr;
    if (!streamSoundChannels.TryGetValue(clip, voice) || !voice) {
        SwfMovieContext* context = FindMovieContext(clip->movieId);
        voice = context ? context->audio : nullptr;
        if (!voice) return;
        streamSoundChannels.Set(clip, voice);
    }
    voice->StartStreamVoice(clip, clip->GetTimeline());
    // A block on the frame that follows the last one continues the voice unless it lags
    // behind the timeline.
    int32_t expected = -1;
    const bool next = streamExpectedFrame.TryGetValue(clip, expected) && expected == frame;
    const double lag = voice->GetStreamLag(clip, frame);
    if (!next || std::isnan(lag) || lag <= -0.2) voice->PlayStreamAtFrame(clip, frame);
    streamExpectedFrame.Set(clip, frame + 1);
    streamLastBlockTick.Set(clip, frameCounter);
}

void SwfRuntime::TraceLoading(GcTracer& tracer) {
    for (const auto& [address, context] : movieContextsByUrl) tracer.Mark(context);
    for (const auto& [clip, frame] : streamExpectedFrame) tracer.Mark(clip);
    for (const auto& [clip, tick] : streamLastBlockTick) tracer.Mark(clip);
}

}  // namespace Core
