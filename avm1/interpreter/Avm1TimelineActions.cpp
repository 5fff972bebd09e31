// Actions that act on the movie rather than on values: the playhead of the target clip,
// frames-loaded tests, the current target, URLs, trace output, the timer and the random
// generator; frame calls and the quality toggle.

#include <cmath>

#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/interpreter/Avm1ThrownException.h"
#include "avm1/loading/Avm1MovieLoadQueue.h"
#include "avm1/loading/Avm1MovieLoading.h"
#include "base/gc/GcRoot.h"
#include "base/number/NumberText.h"
#include "base/text/SwfCaseMapping.h"
#include "base/text/Utf.h"
#include "display/movieclip/MovieClip.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/SwfLegacyText.h"
#include "swf/SwfTimeline.h"

namespace {

// Every frame up to this index counts as loaded: the whole movie is always available.
constexpr int32_t LastLoadedFrameIndex = 16000;

// ---- the load and navigation routines of GetURL and GetURL2 ----

// The object whose members GET and POST send: the activation (kept past its call), else
// the source clip's script object (the root's without one).
Avm1Object* VariablesSource(Avm1Context* context, Avm1Frame* frame) {
    if (frame && frame->activation) {
        frame->activationCaptured = 1;
        return frame->activation;
    }
    DisplayObject* clip = frame && frame->sourceClip ? frame->sourceClip : context->rootClip;
    return clip ? context->WrapDisplayObject(clip) : nullptr;
}

void NavigateToUrl(Avm1Context* context, Avm1Frame* frame, const std::u16string& url, const std::u16string& window,
                   int32_t method, bool loadTarget, bool loadVariables, bool fromGetUrl2) {
    std::u16string finalUrl = url;
    std::shared_ptr<const std::vector<uint8_t>> body;
    std::u16string contentType;
    std::optional<std::u16string> formText;
    if ((method == 1 || method == 2) && !loadTarget && !loadVariables) {
        formText = Avm1MovieLoading::EncodeFormVariables(VariablesSource(context, frame), context);
        if (method == 1) {
            finalUrl = Avm1MovieLoading::AppendQuery(url, *formText);
        } else {
            const std::string bytes = Utf16ToUtf8(*formText);
            body = std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
            contentType = Avm1MovieLoading::FormContentType;
        }
    }
    DisplayObject* clip = frame && frame->sourceClip ? frame->sourceClip : context->rootClip;
    bool isFsCommand = false;
    const bool handled = context->GetUrl(finalUrl, window, method, loadTarget, loadVariables, fromGetUrl2, clip,
                                         isFsCommand, body, contentType, nullptr, url, formText);
    if (handled || !context->diagnostics) return;
    std::u16string command;
    if (isFsCommand && Avm1Context::TryParseFsCommand(url, command))
        context->diagnostics->ReportWarning(SwfDiagnostics::Category::Avm1,
                                            "Unhandled FSCommand '" + Utf16ToUtf8(command) + "'.");
    else
        context->diagnostics->ReportWarning(SwfDiagnostics::Category::Network,
                                            "getURL('" + Utf16ToUtf8(finalUrl) + "', '" + Utf16ToUtf8(window) +
                                                "') has no host navigation handler.");
}

// True when the request was dealt with here (loaded, unloaded or dropped); false when
// the caller navigates instead.
bool LoadIntoTarget(Avm1Interpreter& interpreter, Avm1Context* context, Avm1Frame* frame, const std::u16string& url,
                    const std::u16string& targetText, const Avm1Value& targetValue, int32_t method, bool loadTarget,
                    bool loadVariables) {
    const int32_t level = Avm1MovieLoading::ParseLevelName(targetText);
    const bool isLevel = level >= 0;
    MovieClip* targetClip = nullptr;
    DisplayObject* resolved = nullptr;
    if (isLevel) {
        DisplayObject* existing = context->GetLevel(level);
        targetClip = existing ? existing->AsMovieClip() : nullptr;
    } else if (loadTarget || loadVariables) {
        DisplayObject* base = nullptr;
        if (!targetValue.IsObject())
            base = frame->sourceClip ? frame->sourceClip : context->FindRoot(frame->targetClip);
        resolved = interpreter.ResolveTargetFrom(base, targetValue, true);
        targetClip = resolved ? resolved->AsMovieClip() : nullptr;
    }
    const std::optional<int32_t> loaderMethod =
        method == 1 ? std::optional<int32_t>(0) : method == 2 ? std::optional<int32_t>(1) : std::nullopt;
    Avm1Object* variables = VariablesSource(context, frame);

    if (loadVariables) {
        if (!loadTarget && !isLevel &&
            !(targetValue.IsObject() && targetClip && targetClip == context->FindRoot(frame->targetClip)))
            return false;
        if (targetClip) {
            Avm1MovieLoading::LoadVariables(context, targetClip, context->WrapDisplayObject(targetClip), url,
                                            loaderMethod, variables);
        } else if (resolved) {
            DisplayObject* parent = resolved->GetParent();
            MovieClip* owner = parent ? parent->AsMovieClip() : nullptr;
            if (!owner && frame->sourceClip) owner = frame->sourceClip->AsMovieClip();
            Avm1MovieLoading::LoadVariables(context, owner, context->WrapDisplayObject(resolved), url, loaderMethod,
                                            variables);
        }
        return true;
    }
    if (!loadTarget && !isLevel) return false;
    if (url.empty()) {
        if (targetClip) context->GetMovieLoadQueue()->StartUnload(targetClip);
        return true;
    }
    if (!targetClip && isLevel) targetClip = Avm1MovieLoading::GetOrCreateLevel(context, level);
    Avm1MovieLoading::LoadMovie(context, targetClip, url, isLevel && !loadTarget ? std::nullopt : loaderMethod,
                                variables, isLevel ? "loadMovieNum" : "loadMovie");
    return true;
}

}  // namespace

MovieClip* Avm1Interpreter::TimelineTarget(Avm1Frame* frame) const {
    if (frame->eventCode && frame->targetClip == frame->sourceClip) return nullptr;
    return frame->targetClip ? frame->targetClip->AsMovieClip() : nullptr;
}

void Avm1Interpreter::ExecuteTimelineAction(Avm1Frame* frame, uint8_t code) {
    switch (code) {
        case 0x04:
            if (MovieClip* clip = TimelineTarget(frame)) clip->NextFrame();
            return;
        case 0x05:
            if (MovieClip* clip = TimelineTarget(frame)) clip->PrevFrame();
            return;
        case 0x06:
            if (MovieClip* clip = TimelineTarget(frame)) clip->Play();
            return;
        case 0x07:
            if (MovieClip* clip = TimelineTarget(frame)) clip->Stop();
            return;
        case 0x08: ToggleQuality(); return;
        case 0x09:
            if (context_->stopAllSounds) context_->stopAllSounds();
            return;
        default: return;
    }
}

void Avm1Interpreter::TimelineAction(Avm1Frame* frame, uint8_t code, int32_t payloadOffset, int32_t payloadLength) {
    const SwfByteBlock hold = frame->code;
    const std::vector<uint8_t>& bytes = *hold;
    switch (code) {
        case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: case 0x09:
            ExecuteTimelineAction(frame, code);
            return;
        case 0x20:
        case 0x26:
            ExecuteUnaryAction(frame, code, state_->Pop());
            return;
        case 0x30:  // RandomNumber
            state_->Push(Avm1Value::FromNumber(RandomBelow(ToNumberOf(state_->Pop()))));
            return;
        case 0x34:  // GetTime
            state_->Push(Avm1Value::FromNumber(GetTimeValue()));
            return;
        case 0x81: {  // GotoFrame
            if (!CheckPayloadLength(code, payloadLength, 2)) return;
            const int32_t index = ReadPayloadU16(bytes, payloadOffset);
            if (MovieClip* clip = TimelineTarget(frame)) clip->GotoFrame(index, true);
            return;
        }
        case 0x8C: {  // GoToLabel
            const std::u16string label = ReadPayloadString(bytes, payloadOffset, payloadLength);
            MovieClip* clip = TimelineTarget(frame);
            if (clip && !clip->GotoLabel(label, true))
                Warn("gotoAndStop referenced unknown frame label '" + Utf16ToUtf8(label) + "'.");
            return;
        }
        case 0x8A: {  // WaitForFrame
            if (!CheckPayloadLength(code, payloadLength, 3)) return;
            const int32_t index = ReadPayloadU16(bytes, payloadOffset);
            const int32_t skip = bytes[static_cast<size_t>(payloadOffset) + 2];
            if (index > LastLoadedFrameIndex) frame->SkipActions(skip);
            return;
        }
        case 0x8D: {  // WaitForFrame2
            if (!CheckPayloadLength(code, payloadLength, 1)) return;
            const int32_t skip = bytes[static_cast<size_t>(payloadOffset)];
            const Avm1Value value = state_->Pop();
            int32_t number = 0;
            if (value.IsNumber() && std::isfinite(value.GetNumber()) && value.GetNumber() == std::trunc(value.GetNumber())) {
                number = Avm1Value::ToInt32(value, context_);
            } else {
                double parsed = 0;
                if (NumberText::TryParseDouble(Avm1Value::ToString(value, context_), parsed) && std::isfinite(parsed) &&
                    parsed == std::trunc(parsed))
                    number = Avm1Value::DoubleToInt32(parsed);
            }
            if (number > LastLoadedFrameIndex + 1) frame->SkipActions(skip);
            return;
        }
        case 0x8B:  // SetTarget
            SetTargetByName(frame, ReadPayloadString(bytes, payloadOffset, payloadLength));
            return;
        case 0x83: GetUrlAction(frame, payloadOffset, payloadLength); return;
        case 0x9A: GetUrl2Action(frame, payloadOffset, payloadLength); return;
        case 0x9E: {  // Call
            const Avm1Value operand = state_->Pop();
            CallFrame(frame, operand);
            return;
        }
        default: return;
    }
}

void Avm1Interpreter::TraceValue(Avm1Frame* frame, const Avm1Value& value) {
    std::u16string text;
    if (value.IsUndefined()) {
        text = u"undefined";
    } else {
        try {
            text = Avm1Value::ToString(value, context_);
        } catch (const Avm1ThrownException&) {
            if (diagnostics) diagnostics->WriteTrace(u"[type Object]");
            throw;
        }
    }
    if (FrameVersion(frame) < 6) text = SwfLegacyText::Redecode(text);
    if (diagnostics) diagnostics->WriteTrace(text);
}

double Avm1Interpreter::GetTimeValue() { return context_->GetTimer(); }

double Avm1Interpreter::RandomBelow(double maximum) {
    if (std::isnan(maximum) || maximum <= 0) return 0;
    if (maximum >= 2147483647.0) return context_->flashRandom.Next() % 2147483647;
    const int64_t k = static_cast<int64_t>(maximum);
    if (k == 0) return 0;
    return static_cast<double>(context_->flashRandom.Next() % k);
}

void Avm1Interpreter::GetUrlAction(Avm1Frame* frame, int32_t payloadOffset, int32_t payloadLength) {
    // Held while the load routines run: a load that replaces the movie must not free it.
    const std::shared_ptr<const std::vector<uint8_t>> code = frame->code;
    const std::vector<uint8_t>& bytes = *code;
    const int32_t end = payloadOffset + payloadLength;
    const int32_t urlEnd = FindPayloadEnd(bytes, payloadOffset, payloadLength);
    if (urlEnd >= end) {
        Warn("GetUrl payload is missing its URL terminator.");
        return;
    }
    const std::u16string url = ReadPayloadString(bytes, payloadOffset, urlEnd - payloadOffset);
    const std::u16string window = ReadPayloadString(bytes, urlEnd + 1, end - urlEnd - 1);
    const int32_t level = window.size() >= 7 ? Avm1MovieLoading::ParseLevelName(window) : -1;
    std::u16string command;
    if (level < 0 || Avm1Context::TryParseFsCommand(url, command)) {
        NavigateToUrl(context_, frame, url, window, 0, false, false, false);
        return;
    }
    if (!url.empty()) {
        Avm1MovieLoading::LoadMovie(context_, Avm1MovieLoading::GetOrCreateLevel(context_, level), url, std::nullopt,
                                    nullptr, "getURL");
        return;
    }
    if (DisplayObject* existing = context_->GetLevel(level))
        if (MovieClip* clip = existing->AsMovieClip()) context_->GetMovieLoadQueue()->StartUnload(clip);
}

void Avm1Interpreter::GetUrl2Action(Avm1Frame* frame, int32_t payloadOffset, int32_t payloadLength) {
    if (!CheckPayloadLength(0x9A, payloadLength, 1)) return;
    const std::shared_ptr<const std::vector<uint8_t>> code = frame->code;
    const Avm1Value targetValue = state_->Pop();
    const std::u16string target = Avm1Value::ToString(targetValue, context_);
    const std::u16string url = Avm1Value::ToString(state_->Pop(), context_);
    const uint8_t flags = (*code)[static_cast<size_t>(payloadOffset)];
    int32_t method = flags & 3;
    if (method == 3) {
        Warn("GetUrl2 has invalid send-vars method 3; using none.");
        method = 0;
    }
    const bool loadTarget = (flags & 0x40) != 0;
    const bool loadVariables = (flags & 0x80) != 0;
    std::u16string command;
    if (!Avm1Context::TryParseFsCommand(url, command) &&
        LoadIntoTarget(*this, context_, frame, url, target, targetValue, method, loadTarget, loadVariables))
        return;
    NavigateToUrl(context_, frame, url, target, method, loadTarget, loadVariables, true);
}

// ---- frame calls and quality ----

bool Avm1Interpreter::ResolveFrameOperand(Avm1Frame* frame, const Avm1Value& operand, MovieClip*& clip,
                                          int32_t& frameNumber) {
    DisplayObject* base = frame->sourceClip;
    if (!base) base = context_->FindRoot(frame->targetClip);
    MovieClip* baseClip = base ? base->AsMovieClip() : nullptr;
    if (baseClip && baseClip->removed && baseClip->avm1HoldCount <= 0) baseClip = context_->rootClip;
    clip = baseClip;
    if (operand.IsNumber()) {
        frameNumber = Avm1Value::ToInt32(operand, context_);
        return clip && frameNumber >= 1 && frameNumber <= 65535;
    }
    const std::u16string text = operand.IsString() ? operand.AsString() : Avm1Value::ConvertToString(operand, context_);
    const size_t colon = text.find(u':');
    const size_t point = text.find(u'.');
    size_t split = std::u16string::npos;
    if (colon != std::u16string::npos && point != std::u16string::npos) split = colon > point ? colon : point;
    else if (colon != std::u16string::npos) split = colon;
    else if (point != std::u16string::npos) split = point;
    std::u16string framePart = text;
    if (split != std::u16string::npos) {
        const std::u16string path = text.substr(0, split);
        framePart = text.substr(split + 1);
        if (path.empty()) return false;
        auto* clipObject = dynamic_cast<Avm1MovieClipObject*>(ResolveInScopeChain(frame, path));
        clip = clipObject ? clipObject->ResolveClip() : nullptr;
    }
    if (!clip) return false;
    double parsed = 0;
    if (NumberText::TryParseDouble(framePart, parsed)) {
        frameNumber = Avm1Value::DoubleToInt32(parsed);
        return frameNumber >= 1 && frameNumber <= 65535;
    }
    const std::shared_ptr<SwfTimeline>& timeline = clip->GetTimeline();
    const int32_t index = timeline ? timeline->FindLabelFrame(framePart) : -1;
    if (index < 0) return false;
    frameNumber = index + 1;
    return true;
}

void Avm1Interpreter::CallFrame(Avm1Frame* frame, const Avm1Value& operand) {
    MovieClip* clip = nullptr;
    int32_t number = 0;
    if (!ResolveFrameOperand(frame, operand, clip, number)) {
        Warn("Call could not resolve its " + Utf16ToUtf8(Avm1Value::TypeOf(operand)) + " frame operand.");
        return;
    }
    const std::shared_ptr<SwfTimeline> timeline = clip->GetTimeline();
    if (!timeline || number - 1 >= static_cast<int32_t>(timeline->frames.size())) return;
    const std::shared_ptr<SwfFrame> called = timeline->frames[static_cast<size_t>(number) - 1];
    if (!called) return;
    for (const SwfByteBlock& block : called->actions) {
        if (!block || block->empty()) continue;
        const int32_t limit = GetRecursionLimit();
        if (frameCallDepth_ >= limit) {
            Error("Frame-call recursion limit (" + std::to_string(limit) + ") reached at frame " + std::to_string(number) +
                  ".");
            break;
        }
        Avm1Frame* callFrame = Avm1Frame::Create();
        const GcRoot<Avm1Frame> pin(callFrame);
        callFrame->code = block;
        callFrame->end = static_cast<int32_t>(block->size());
        callFrame->swfVersion = context_->GetSwfVersionOf(clip);
        callFrame->name = u"[frame call]";
        callFrame->stackBase = state_->top;
        callFrame->scopeChain = BuildClipScopeChain(context_, clip, nullptr);
        callFrame->constantPool = constantPool_;
        callFrame->thisValue = Avm1Value::FromObject(context_->WrapDisplayObject(clip));
        callFrame->sourceClip = clip;
        callFrame->targetClip = clip;
        callFrame->haltOnTargetRemoval = IsTargetRemoved(clip) ? 0 : 1;
        ++frameCallDepth_;
        try {
            Run(callFrame);
        } catch (...) {
            --frameCallDepth_;
            throw;
        }
        --frameCallDepth_;
    }
}

void Avm1Interpreter::ToggleQuality() {
    const std::u16string quality = SwfCaseMapping::ConvertCase(context_->getQuality ? context_->getQuality() : u"HIGH", true);
    if (quality == u"HIGH" || quality == u"BEST" || quality == u"8X8" || quality == u"16X16") {
        rememberedQuality_ = quality == u"BEST" || quality == u"16X16" ? u"BEST" : u"HIGH";
        if (context_->setQuality) context_->setQuality(u"LOW");
    } else if (context_->setQuality) {
        context_->setQuality(rememberedQuality_);
    }
}
