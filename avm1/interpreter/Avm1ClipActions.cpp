// Actions that act on clips by target: SetTarget and the target change of SetTarget2,
// GotoFrame2, CloneSprite, RemoveSprite, StartDrag and EndDrag, and the target resolvers
// they and the other actions share. Every path goes through Avm1TargetPaths, so a target
// names the same clip whichever action or builtin resolves it.

#include <algorithm>
#include <cmath>
#include <limits>

#include "avm1/builtins/Avm1CoreClasses.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/display/Avm1TargetPaths.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "base/text/Utf.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObjectContainer.h"
#include "display/stage/Stage.h"
#include "display/text/TextFieldObject.h"
#include "display/video/VideoObject.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/SwfTimeline.h"

namespace {

constexpr uint8_t CloneSpriteCode = 0x24;
constexpr uint8_t RemoveSpriteCode = 0x25;
constexpr uint8_t StartDragCode = 0x27;
constexpr uint8_t EndDragCode = 0x28;

bool IsRemovedClip(DisplayObject* object) {
    MovieClip* clip = object ? object->AsMovieClip() : nullptr;
    return clip && clip->removed;
}

// "+12", "-3", "7": an optional sign and decimal digits only.
bool IsSignedDecimal(const std::u16string& text) {
    size_t at = !text.empty() && (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
    if (at >= text.size()) return false;
    for (; at < text.size(); ++at)
        if (text[at] < u'0' || text[at] > u'9') return false;
    return true;
}

double ParseSignedDecimal(const std::u16string& text) {
    double value = 0;
    size_t at = !text.empty() && (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
    for (; at < text.size(); ++at) value = value * 10 + (text[at] - u'0');
    return !text.empty() && text[0] == u'-' ? -value : value;
}

// The part before the later of the first ":" and the first "."; false without either.
bool SplitAtPathEnd(const std::u16string& text, std::u16string& path, std::u16string& rest) {
    const size_t colon = text.find(u':');
    const size_t point = text.find(u'.');
    size_t split = std::u16string::npos;
    if (colon != std::u16string::npos && point != std::u16string::npos)
        split = colon > point ? colon : point;
    else
        split = colon != std::u16string::npos ? colon : point;
    if (split == std::u16string::npos) return false;
    path = text.substr(0, split);
    rest = text.substr(split + 1);
    return true;
}

}  // namespace

// ---- target resolvers ----

DisplayObject* Avm1Interpreter::GetEffectiveTarget(Avm1Frame* frame) const {
    if (frame && frame->targetClip) return frame->targetClip;
    return context_->FindRoot(frame ? frame->sourceClip : nullptr);
}

DisplayObject* Avm1Interpreter::ResolveTarget(const Avm1Value& target, DisplayObject* base, bool emptyPathIsBase) {
    if (!base) {
        Avm1Frame* running = frameStack_.empty() ? currentFrame_ : frameStack_.back();
        base = GetEffectiveTarget(running);
    }
    return ResolveTargetFrom(base, target, emptyPathIsBase);
}

DisplayObject* Avm1Interpreter::ResolveTargetOrSelf(const Avm1Value& target) { return ResolveTarget(target, nullptr, true); }

DisplayObject* Avm1Interpreter::ResolveTargetStrict(const Avm1Value& target) {
    return ResolveTarget(target, nullptr, false);
}

MovieClip* Avm1Interpreter::ResolveClipFrom(Avm1Frame* frame, const Avm1Value& target, DisplayObject* base,
                                            bool emptyMeansSelf) {
    DisplayObject* found = ResolveTargetFrom(base ? base : GetEffectiveTarget(frame), target, emptyMeansSelf);
    return found ? found->AsMovieClip() : nullptr;
}

Avm1Object* Avm1Interpreter::ResolveInScopeChain(Avm1Frame* frame, const std::u16string& path) {
    const Avm1ScriptFrame view = ScriptFrameOf(frame);
    return Avm1TargetPaths::ResolveInScopeChain(context_, view, path);
}

Avm1Object* Avm1Interpreter::RefreshTargetScope(Avm1Frame* frame) {
    DisplayObject* target = GetEffectiveTarget(frame);
    Avm1Object* object = target ? context_->WrapDisplayObject(target) : nullptr;
    if (!object) return nullptr;
    if (frame->scopeChain.size() < 2)
        frame->scopeChain.push_back(object);
    else
        frame->scopeChain[1] = object;
    return object;
}

// ---- SetTarget ----

void Avm1Interpreter::SetTargetByName(Avm1Frame* frame, const std::u16string& name) {
    if (name.empty()) {
        frame->targetClip = frame->sourceClip;
        RefreshTargetScope(frame);
        return;
    }
    DisplayObject* base = frame->sourceClip ? frame->sourceClip : context_->rootClip;
    if (!base) base = frame->targetClip;
    DisplayObject* found = ResolveTargetFrom(base, Avm1Value::FromString(name), false);
    if (found && found->AsMovieClip()) {
        frame->targetClip = found;
        RefreshTargetScope(frame);
        return;
    }
    ReportSetTargetFailure(frame, name);
}

void Avm1Interpreter::ReportSetTargetFailure(Avm1Frame* frame, const std::u16string& name) {
    Warn("setTarget('" + Utf16ToUtf8(name) + "') did not resolve to a clip.");
    frame->targetClip = nullptr;
    RefreshTargetScope(frame);
}

// ---- GotoFrame2 ----

void Avm1Interpreter::GotoFrame2(Avm1Frame* frame, int32_t payloadOffset, int32_t payloadLength) {
    if (payloadLength < 1) {
        Warn("GotoFrame2 payload is missing its flags byte.");
        return;
    }
    const SwfByteBlock hold = frame->code;
    const std::vector<uint8_t>& bytes = *hold;
    const uint8_t flags = bytes[static_cast<size_t>(payloadOffset)];
    int32_t bias = 0;
    if (flags & 0x02) {
        if (payloadLength < 3) {
            Warn("GotoFrame2 payload is missing its scene-bias value.");
            return;
        }
        bias = ReadPayloadU16(bytes, payloadOffset + 1);
    }
    const Avm1Value value = state_->Pop();
    MovieClip* clip = nullptr;
    if (DisplayObject* target = GetEffectiveTarget(frame)) clip = target->AsMovieClip();
    if (!clip) return;

    int32_t number = 0;
    if (value.IsNumber() && std::isfinite(value.GetNumber()) && value.GetNumber() == std::trunc(value.GetNumber())) {
        number = Avm1Value::ToInt32(value, context_);
    } else {
        const std::u16string text = value.IsString() ? value.AsString() : Avm1Value::ConvertToString(value, context_);
        std::u16string label = text;
        std::u16string path;
        std::u16string rest;
        if (SplitAtPathEnd(text, path, rest) && !path.empty()) {
            auto* clipObject = dynamic_cast<Avm1MovieClipObject*>(ResolveInScopeChain(frame, path));
            if (MovieClip* named = clipObject ? clipObject->ResolveClip() : nullptr) {
                clip = named;
                label = rest;
            }
        }
        if (IsSignedDecimal(label)) {
            number = Avm1Value::DoubleToInt32(ParseSignedDecimal(label));
        } else {
            const std::shared_ptr<SwfTimeline>& timeline = clip->GetTimeline();
            const int32_t index = timeline ? timeline->FindLabelFrame(label) : -1;
            if (index < 0) {
                if (!value.IsUndefined() && !value.IsNumber())
                    Warn("gotoAndPlay/Stop referenced unknown frame label '" + Utf16ToUtf8(label) + "'.");
                return;
            }
            number = index + 1;
        }
    }
    number = static_cast<int32_t>(static_cast<uint32_t>(number) + static_cast<uint32_t>(bias));
    if (number == std::numeric_limits<int32_t>::min()) number = std::numeric_limits<int32_t>::max();
    if (frame->eventCode && clip == frame->targetClip && clip == frame->sourceClip) return;
    if (number > 0) clip->GotoFrame(number - 1, (flags & 0x01) == 0);
}

// ---- sprite actions ----

void Avm1Interpreter::SpriteAction(Avm1Frame* frame, uint8_t code) {
    const int32_t version = context_->GetSwfVersion();
    auto pointer = [this] { return context_->getPointerPosition ? context_->getPointerPosition() : DisplayPoint{}; };
    switch (code) {
        case CloneSpriteCode: {
            const int32_t depth = Avm1Value::ToInt32(state_->Pop(), context_);
            const Avm1Value nameValue = state_->Pop();
            const std::u16string name =
                nameValue.IsString() ? nameValue.AsString() : Avm1Value::ConvertToString(nameValue, context_);
            const Avm1Value sourceValue = state_->Pop();
            DisplayObject* source = ResolveTargetFrom(GetEffectiveTarget(frame), sourceValue, true);
            const bool duplicable = source && (source->AsMovieClip() || source->AsButton() ||
                                               dynamic_cast<TextFieldObject*>(source) || dynamic_cast<VideoObject*>(source));
            if (!duplicable || !source->GetParent()) {
                Warn("duplicateMovieClip had no valid source clip.");
                return;
            }
            if (Avm1Builtins::IsDepthInRange(depth) && context_->duplicateMovieClip) context_->duplicateMovieClip(source, name, depth, nullptr);
            return;
        }
        case RemoveSpriteCode: {
            DisplayObject* found = ResolveTargetFrom(GetEffectiveTarget(frame), state_->Pop(), true);
            MovieClip* clip = found ? found->AsMovieClip() : nullptr;
            if (!clip) {
                Avm1Builtins::RemoveByScript(found, version);
                return;
            }
            if (!Avm1Builtins::CanRemoveAtDepth(clip, version) || clip->TryDeferRemoval(false)) return;
            DisplayObjectContainer* parent = clip->GetParent();
            clip->OnRemoved();
            parent->RemoveChild(clip);
            if (frame->targetClip == clip) {
                DisplayObject* source = frame->sourceClip;
                frame->targetClip = source && !IsRemovedClip(source) ? source : nullptr;
                RefreshTargetScope(frame);
            }
            return;
        }
        case StartDragCode: {
            DisplayObject* found = ResolveTargetFrom(GetEffectiveTarget(frame), state_->Pop(), true);
            MovieClip* clip = found ? found->AsMovieClip() : nullptr;
            const bool lockCenter = Avm1Value::ToInt32(state_->Pop(), context_) == 1;
            const bool constrained = Avm1Value::ToInt32(state_->Pop(), context_) == 1;
            DisplayRect bounds{0, 0, 0, 0};
            if (constrained) {
                int32_t twips[4];  // y2, x2, y1, x1: the order they come off the stack
                for (int32_t& bound : twips) {
                    const Avm1Value value = state_->Pop();
                    const double number =
                        value.IsBoolean() || value.IsNumber() ? value.GetNumber() : Avm1Value::ToNumber(value, context_);
                    bound = Avm1Builtins::DragBoundTwips(number);
                }
                const int32_t y2 = twips[0], x2 = twips[1], y1 = twips[2], x1 = twips[3];
                bounds = DisplayRect{std::min(x1, x2), std::max(x1, x2), std::min(y1, y2), std::max(y1, y2)};
            }
            if (clip && context_->stage) context_->stage->StartDrag(clip, lockCenter, constrained, bounds, pointer());
            return;
        }
        case EndDragCode:
            if (Stage* stage = context_->stage) {
                stage->UpdateDrag(pointer());
                stage->StopDrag();
            }
            return;
        default: return;
    }
}
