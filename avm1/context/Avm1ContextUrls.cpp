// The context at the border between scripts and the player: the routing of every
// getURL-like call (print URLs, "fscommand:" URLs, navigations), the decoding of loaded
// text, getTimer, the script time limit, the registers of requests in flight and the two
// clip-unloading operations of movie loading.

#include "avm1/context/Avm1Context.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>

#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/loading/Avm1MovieLoadQueue.h"
#include "base/text/ShiftJis.h"
#include "base/text/SwfCaseMapping.h"
#include "base/text/Utf.h"
#include "display/bitmap/SwfBitmapSurface.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObject.h"
#include "storage/print/ISwfPrinter.h"
#include "swf/SwfLegacyText.h"

namespace {

const std::u16string FsCommandPrefix = u"fscommand:";
const std::u16string PrintPrefix = u"print:";
const std::u16string PrintAsBitmapPrefix = u"printasbitmap:";

// Pages larger than this many pixels, or wider or higher than 8191, are drawn at a lower
// resolution: a page bitmap must stay within what one render target and one upload allow.
constexpr double MaxPagePixels = 16000000.0;
constexpr double MaxPageEdge = 8191.0;

bool StartsWithIgnoreCase(const std::u16string& text, const std::u16string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char16_t a = text[i];
        const char16_t b = prefix[i];
        if (a == b) continue;
        if (SwfCaseMapping::FoldUpper(a) != SwfCaseMapping::FoldUpper(b)) return false;
    }
    return true;
}

bool IsTimeoutSpace(char16_t unit) { return unit == u' ' || (unit >= 9 && unit <= 13); }

// The matrix that moves the pixel rectangle's top-left corner to the origin (in twips) and
// scales it onto the job's page.
Matrix2D FitToPrintPage(double x, double y, double width, double height, const ISwfPrintJob& job) {
    double scale = std::min(job.PageWidth() / width, job.PageHeight() / height);
    if (!std::isfinite(scale) || scale <= 0) scale = 1;
    Matrix2D matrix;
    matrix.a = static_cast<float>(scale);
    matrix.d = static_cast<float>(scale);
    matrix.tx = static_cast<float>(-x * 20.0 * scale);
    matrix.ty = static_cast<float>(-y * 20.0 * scale);
    return matrix;
}

// Renders the object onto one page of the job through the draw hook; false when the page
// or the hook is missing.
bool PrintDisplayObjectPage(ISwfPrintJob& job, DisplayObject* object, const Matrix2D& matrix, bool asBitmap,
                            const std::function<void(DisplayObject*, const std::shared_ptr<SwfBitmapSurface>&,
                                                     const Matrix2D&, const ColorTransform&)>& draw) {
    if (!object || !draw || !(job.PageWidth() > 0) || !(job.PageHeight() > 0)) return false;
    double resolution = asBitmap ? 72.0 : std::max(72.0, static_cast<double>(job.Resolution()));
    double width = 1;
    double height = 1;
    for (;;) {
        width = std::max(1.0, std::floor(job.PageWidth() * resolution / 72.0));
        height = std::max(1.0, std::floor(job.PageHeight() * resolution / 72.0));
        const bool tooLarge = width * height > MaxPagePixels || width > MaxPageEdge || height > MaxPageEdge;
        if (!tooLarge || resolution <= 72.0) break;
        resolution = std::max(72.0, resolution * 0.8);
    }
    const auto surface = std::make_shared<SwfBitmapSurface>(static_cast<int32_t>(width), static_cast<int32_t>(height),
                                                            false, 0xFFFFFFFFu);
    const float factor = static_cast<float>(resolution / 72.0);
    Matrix2D scaled = matrix;
    scaled.a *= factor;
    scaled.b *= factor;
    scaled.c *= factor;
    scaled.d *= factor;
    scaled.tx *= factor;
    scaled.ty *= factor;
    draw(object, surface, scaled, ColorTransform{});
    job.AddPage(surface->EnsurePixels(), static_cast<int32_t>(width), static_cast<int32_t>(height));
    return true;
}

}  // namespace

// ---- getURL ----

bool Avm1Context::TryParseFsCommand(const std::u16string& url, std::u16string& command) {
    if (!StartsWithIgnoreCase(url, FsCommandPrefix)) {
        command.clear();
        return false;
    }
    command = url.substr(FsCommandPrefix.size());
    return true;
}

bool Avm1Context::GetUrl(const std::u16string& url, const std::u16string& window, int32_t method, bool loadTarget,
                         bool loadVariables, bool fromGetUrl2, DisplayObject* clip, bool& isFsCommand, Bytes postData,
                         const std::u16string& contentType, const Avm1NavigationRequest::Headers* headers,
                         const OptionalText& scriptUrl, const OptionalText& variables) {
    isFsCommand = false;
    if (HandlePrintUrl(url, window, clip)) return true;

    std::u16string command;
    if (TryParseFsCommand(url, command)) {
        isFsCommand = true;
        if (!fsCommandRequested.HasSubscribers()) return false;
        fsCommandRequested.Invoke(Avm1FsCommandRequest{command, window, clip});
        return true;
    }

    std::u16string target = window;
    if (!loadTarget && !loadVariables) {
        // One leading "_" is set aside; "blank" in any case names the new-window target.
        const std::u16string rest = !target.empty() && target[0] == u'_' ? target.substr(1) : target;
        if (rest.size() == 5 && StartsWithIgnoreCase(rest, u"blank")) target = u"_blank";
    }
    Avm1NavigationRequest request;
    request.url = url;
    request.window = std::move(target);
    request.method = method;
    request.loadTarget = loadTarget;
    request.loadVariables = loadVariables;
    request.fromGetUrl2 = fromGetUrl2;
    request.clip = clip;
    request.postData = postData ? postData : std::make_shared<const std::vector<uint8_t>>();
    request.contentType = contentType;
    if (headers)
        for (const auto& [name, values] : *headers) request.headers.Set(name, values);
    request.scriptUrl = scriptUrl ? *scriptUrl : url;
    request.variables = variables;
    const bool hasSubscribers = navigationRequested.HasSubscribers();
    if (onNavigation) onNavigation(request, hasSubscribers);
    if (!hasSubscribers) return false;
    navigationRequested.Invoke(request);
    return true;
}

bool Avm1Context::HandlePrintUrl(const std::u16string& url, const std::u16string& target, DisplayObject* clip) {
    bool asBitmap = false;
    if (StartsWithIgnoreCase(url, PrintAsBitmapPrefix))
        asBitmap = true;
    else if (!StartsWithIgnoreCase(url, PrintPrefix))
        return false;
    // From here on the URL is handled, whether or not anything prints.
    if (!printer || !drawIntoBitmap || !interpreter) return true;
    DisplayObject* object = interpreter->ResolveTarget(Avm1Value::FromString(target), clip, true);
    if (!object) return true;
    const DisplayRect bounds = object->GetBounds();
    double x = bounds.xMin * 0.05;
    double y = bounds.yMin * 0.05;
    double width = (static_cast<double>(bounds.xMax) - bounds.xMin) * 0.05;
    double height = (static_cast<double>(bounds.yMax) - bounds.yMin) * 0.05;
    if (bounds.xMax < bounds.xMin || bounds.yMax < bounds.yMin) width = height = 0;
    if (!(width > 0 && height > 0)) return true;
    std::shared_ptr<ISwfPrintJob> job;
    try {
        job = printer->CreateJob(clip, u"Zarad Uzevad");
    } catch (const std::exception&) {
        return true;
    }
    if (!job) return true;
    try {
        const Matrix2D page = FitToPrintPage(x, y, width, height, *job);
        PrintDisplayObjectPage(*job, object, page, asBitmap, drawIntoBitmap);
        job->Send();
    } catch (const std::exception&) {
        job->Cancel();
    }
    return true;
}

// ---- loaded text ----

std::u16string Avm1Context::DecodeLenientUtf8(const uint8_t* bytes, size_t length) {
    std::u16string out;
    out.reserve(length);
    size_t at = 0;
    while (at < length) {
        const uint32_t lead = bytes[at];
        uint32_t value = 0;
        size_t follow = 0;
        if (lead < 0xC0) {
            out.push_back(static_cast<char16_t>(lead));
            ++at;
            continue;
        }
        if (lead < 0xE0) {
            follow = 1;
            value = lead - 0xC0;
        } else if (lead < 0xF0) {
            follow = 2;
            value = lead - 0xE0;
        } else {
            follow = 3;
            value = lead - 0xF0;
        }
        // An incomplete final sequence is dropped.
        if (length - at - 1 < follow) break;
        for (size_t i = 1; i <= follow; ++i) value = value * 64 + (static_cast<uint32_t>(bytes[at + i]) - 0x80);
        at += follow + 1;
        if (value >= 0x10000 && value <= 0x10FFFF) {
            out.push_back(static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(value & 0xFFFF));
        }
    }
    return out;
}

std::u16string Avm1Context::DecodeLoadedText(const Bytes& bytes) {
    if (!bytes || bytes->empty()) return {};
    const uint8_t* data = bytes->data();
    const size_t size = bytes->size();
    if (GetEffectiveSwfVersion() <= 5 && !useCodepage) return SwfLegacyText::Decode(data, 0, size);
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) return Utf16BytesToString(data + 2, size - 2, false);
    if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF) return Utf16BytesToString(data + 2, size - 2, true);
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) return Utf8ToUtf16(data + 3, size - 3);
    if (useCodepage) {
        std::u16string text;
        if (TryUtf8ToUtf16(data, size, text)) return text;
        if (ShiftJis::LooksLikeShiftJis(data, size)) return ShiftJis::Decode(data, size);
        return SwfLegacyText::DecodeWindows1252(data, 0, size);
    }
    return DecodeLenientUtf8(data, size);
}

// ---- script time limit ----

bool Avm1Context::TryParseInt32(std::u16string_view text, int32_t& value) {
    value = 0;
    size_t start = 0;
    size_t end = text.size();
    while (start < end && IsTimeoutSpace(text[start])) ++start;
    while (end > start && IsTimeoutSpace(text[end - 1])) --end;
    if (start == end) return false;
    bool negative = false;
    if (text[start] == u'+' || text[start] == u'-') {
        negative = text[start] == u'-';
        ++start;
    }
    if (start == end) return false;
    int64_t magnitude = 0;
    for (size_t i = start; i < end; ++i) {
        if (text[i] < u'0' || text[i] > u'9') return false;
        magnitude = magnitude * 10 + (text[i] - u'0');
        if (magnitude > 2147483648LL) return false;
    }
    if (magnitude > (negative ? 2147483648LL : 2147483647LL)) return false;
    value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return true;
}

int32_t Avm1Context::ReadScriptTimeoutOverride() {
    static const int32_t override = [] {
        const char* text = std::getenv("VORBELIN_SCRIPT_TIMEOUT_SECONDS");
        if (!text) return 0;
        int32_t value = 0;
        if (!TryParseInt32(Utf8ToUtf16FromString(text), value) || value <= 0) return 0;
        return value;
    }();
    return override;
}

int32_t Avm1Context::GetScriptTimeoutSeconds() const {
    const int32_t override = ReadScriptTimeoutOverride();
    return override > 0 ? override : scriptTimeoutSeconds;
}

// ---- getTimer ----

double Avm1Context::GetTimer() {
    ++getTimerCalls;
    // A script that polls in a loop sees time pass although the movie clock stands still.
    if (getTimerCalls >= 20 && getTimerCalls % 5 == 0) ++getTimerBump;
    double time = getMovieTime ? getMovieTime() : 0.0;
    if (!std::isfinite(time)) time = 0.0;
    double wrapped = std::fmod(std::floor(time), 4294967296.0);
    if (wrapped < 0) wrapped += 4294967296.0;
    const uint32_t base = static_cast<uint32_t>(wrapped);
    return static_cast<double>(static_cast<uint32_t>(base + static_cast<uint32_t>(getTimerBump)));
}

// ---- requests in flight ----

void Avm1Context::AddActiveDataRequest(Avm1DataRequest* request) {
    if (!request) return;
    std::lock_guard<std::mutex> guard(queueMutex);
    if (!shuttingDown) activeDataRequests.Add(request);
}

void Avm1Context::AddActiveSocketRequest(Avm1XmlSocketRequest* request) {
    if (!request) return;
    std::lock_guard<std::mutex> guard(queueMutex);
    if (!shuttingDown) activeSocketRequests.Add(request);
}

void Avm1Context::RemoveActiveDataRequest(Avm1DataRequest* request) {
    std::lock_guard<std::mutex> guard(queueMutex);
    activeDataRequests.Remove(request);
}

void Avm1Context::RemoveActiveSocketRequest(Avm1XmlSocketRequest* request) {
    std::lock_guard<std::mutex> guard(queueMutex);
    activeSocketRequests.Remove(request);
}

// ---- clips and movie loads ----

Avm1Context::OptionalText Avm1Context::GetMovieUrl(MovieClip* clip) {
    if (!getClipUrl) return std::nullopt;
    return getClipUrl(clip);
}

void Avm1Context::PrepareClipForLoad(MovieClip* clip) {
    if (unloadClipMovie) unloadClipMovie(clip);
    if (onClipMovieInstalled) onClipMovieInstalled(clip, std::nullopt);
    if (!clip || clip->removed) return;
    clip->waitingForLoad = 1;
    clip->failedLoadUrl.reset();
}

bool Avm1Context::UnloadClip(MovieClip* clip) {
    if (!clip) return false;
    if (movieLoadQueue) movieLoadQueue->CancelLoadsOf(clip);
    return unloadClipMovie ? unloadClipMovie(clip) : false;
}
