#include "avm1/display/Avm1DisplayProperties.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1TargetPaths.h"
#include "base/text/SwfCaseMapping.h"
#include "display/button/ButtonObject.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObject.h"
#include "display/object/DisplayObjectContainer.h"
#include "display/stage/Stage.h"
#include "display/text/TextFieldObject.h"
#include "display/video/VideoObject.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/SwfTimeline.h"

namespace {

const char16_t* const Names[Avm1DisplayProperties::Count] = {
    u"_x",          u"_y",          u"_xscale",   u"_yscale",   u"_currentframe", u"_totalframes", u"_alpha",    u"_visible",
    u"_width",      u"_height",     u"_rotation", u"_target",   u"_framesloaded", u"_name",        u"_droptarget", u"_url",
    u"_highquality", u"_focusrect", u"_soundbuftime", u"_quality", u"_xmouse",   u"_ymouse"};

const char16_t* const ObjectRefusal = u"This method no longer accepts Objects implementing valueOf() or toString() as values.";

char16_t Fold(char16_t unit) {
    if (unit >= u'a' && unit <= u'z') return static_cast<char16_t>(unit - 32);
    if (unit == 0x0131) return u'I';
    if (unit == 0x017F) return u'S';
    return unit;
}

struct FoldHash {
    uint64_t operator()(const std::u16string& text) const noexcept {
        uint32_t hash = 2166136261u;
        for (char16_t unit : text) hash = (hash ^ Fold(unit)) * 16777619u;
        return hash;
    }
};
struct FoldEqual {
    bool operator()(const std::u16string& a, const std::u16string& b) const noexcept {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (Fold(a[i]) != Fold(b[i])) return false;
        return true;
    }
};

using NameTable = Dictionary<std::u16string, int32_t, FoldHash, FoldEqual>;

const NameTable& BuildNameTable() {
    static const NameTable table = [] {
        NameTable built;
        for (int32_t i = 0; i < Avm1DisplayProperties::Count; ++i) built.Set(Names[i], i);
        return built;
    }();
    return table;
}
// Built before any script runs.
[[maybe_unused]] const NameTable& StartupNameTable = BuildNameTable();

bool IsStage(DisplayObject* object) { return dynamic_cast<Stage*>(object) != nullptr; }

int32_t PlayerVersion(Avm1Context* context) { return context ? context->playerVersion : 32; }

bool RejectsObjectValue(const Avm1Value& value, Avm1Context* context) {
    if (!context || !value.IsObject() || (context->playerVersion != 19 && context->playerVersion != 20)) return false;
    if (context->diagnostics) context->diagnostics->WriteTrace(ObjectRefusal);
    return true;
}

// NaN gives 0; newer players saturate to INT32_MIN outside the 32-bit range, older ones
// truncate in 64 bits.
int64_t TruncateForPlayer(double value, Avm1Context* context) {
    if (std::isnan(value)) return 0;
    if (PlayerVersion(context) >= 10) {
        if (value > -2147483649.0 && value < 2147483648.0) return static_cast<int64_t>(std::trunc(value));
        return -2147483648LL;
    }
    if (value > -9.2e18 && value < 9.2e18) return static_cast<int64_t>(std::trunc(value));
    return 0;
}

double TextFieldOffset(DisplayObject* object, bool horizontal) {
    auto* field = dynamic_cast<TextFieldObject*>(object);
    if (!field) return 0;
    field->CommitLayout();
    const double scale = (horizontal ? field->GetScaleXPercent() : field->GetScaleYPercent()) / 100.0;
    return std::nearbyint(scale * (horizontal ? field->rect.xMin : field->rect.yMin));
}

std::u16string TextOf(const Avm1Value& value, Avm1Context* context) {
    return value.IsString() ? value.AsString() : Avm1Value::ConvertToString(value, context);
}

std::u16string Upper(const std::u16string& text) { return SwfCaseMapping::ConvertCase(text, true); }

std::u16string QualityName(Avm1Context* context) {
    if (context && context->getQuality) return Upper(context->getQuality());
    return u"HIGH";
}

std::u16string LevelPrefix(DisplayObject* object) {
    MovieClip* clip = object ? object->AsMovieClip() : nullptr;
    if (!clip || !clip->movieRoot || !IsStage(clip->GetParent()) || clip->depth <= 0) return {};
    const std::string digits = std::to_string(clip->depth);
    return u"_level" + std::u16string(digits.begin(), digits.end());
}

bool IsSlashPathRoot(DisplayObject* object) {
    DisplayObject* parent = object->GetParent();
    if (!parent || IsStage(parent)) return true;
    MovieClip* clip = object->AsMovieClip();
    if (!clip) return false;
    if (clip->avm1RootInAvm2Loader) return true;
    return clip->movieRoot && !parent->AsMovieClip();
}

Avm1Value FrameProperty(DisplayObject* object, int32_t index, Avm1Context* context);

}  // namespace

namespace Avm1DisplayProperties {

int32_t LookupIndex(const std::u16string& name) {
    if (name.empty() || name[0] != u'_') return -1;
    const int32_t* found = BuildNameTable().FindValue(name);
    return found ? *found : -1;
}

bool IsReadOnly(int32_t index) {
    switch (index) {
        case 4: case 5: case 11: case 12: case 14: case 15: case 20: case 21: return true;
        default: return false;
    }
}

bool AcceptsProperties(DisplayObject* object) {
    if (!object) return false;
    return object->AsMovieClip() || object->AsButton() || dynamic_cast<TextFieldObject*>(object) ||
           dynamic_cast<VideoObject*>(object);
}

bool ParseLevelName(const std::u16string& name, int32_t mode, int32_t& level) {
    return Avm1TargetPaths::ParseLevelName(name, mode == 1, level);
}

bool ToPropertyNumber(const Avm1Value& value, Avm1Context* context, double& number) {
    if (value.IsUndefinedOrNull()) return false;
    if (value.IsString())
        number = Avm1Value::ParseNumber(value.AsString(), 7);
    else if (value.IsBoolean() || value.IsNumber())
        number = value.GetNumber();
    else
        number = Avm1Value::ToNumber(value, context);
    return !std::isnan(number);
}

double ClampToTwipRange(double pixels, Avm1Context* context) {
    const double twips = std::trunc(pixels * 20);
    if (std::isnan(twips) || (twips >= -2147483648.0 && twips <= 2147483647.0)) return pixels;
    if (std::isfinite(twips) && context && context->playerVersion < 10) {
        const int64_t wide = static_cast<int64_t>(std::fmod(twips, 4294967296.0));
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wide))) / 20.0;
    }
    return -107374182.4;
}

std::u16string GetSlashPath(DisplayObject* object) {
    if (!object) return {};
    if (IsSlashPathRoot(object)) {
        std::u16string prefix = LevelPrefix(object);
        return prefix.empty() ? u"/" : prefix;
    }
    std::vector<const std::u16string*> names;
    DisplayObject* at = object;
    while (at && !IsStage(at) && !IsSlashPathRoot(at)) {
        if (at->GetName() && !at->GetName()->empty()) names.push_back(&*at->GetName());
        at = at->GetParent();
    }
    std::u16string path = at && !IsStage(at) ? LevelPrefix(at) : std::u16string();
    if (names.empty()) return path.empty() ? u"/" : path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) path += u"/" + **it;
    return path;
}

int32_t GetHighQuality(Avm1Context* context) {
    const std::u16string name = QualityName(context);
    if (name == u"BEST") return 2;
    if (name == u"HIGH") return 1;
    return 0;
}

Avm1Value Get(DisplayObject* object, int32_t index, Avm1Context* context) {
    if (!object || index < 0 || index >= Count) return Avm1Value::Undefined();
    switch (index) {
        case 0:
        case 1: {
            const double translation = index == 0 ? object->GetMatrix().tx : object->GetMatrix().ty;
            if (dynamic_cast<TextFieldObject*>(object))
                return Avm1Value::FromNumber((std::nearbyint(translation) + TextFieldOffset(object, index == 0)) / 20);
            return Avm1Value::FromNumber(translation / 20);
        }
        case 2: return Avm1Value::FromNumber(object->GetScaleXPercent());
        case 3: return Avm1Value::FromNumber(object->GetScaleYPercent());
        case 4:
        case 5:
        case 12: return FrameProperty(object, index, context);
        case 6: return Avm1Value::FromNumber(static_cast<double>(object->GetColorTransform().alphaMultiplier) * 100);
        case 7: return Avm1Value::FromBoolean(object->IsVisible());
        case 8: return Avm1Value::FromNumber(object->GetWidthPixels());
        case 9: return Avm1Value::FromNumber(object->GetHeightPixels());
        case 10: return Avm1Value::FromNumber(object->GetRotation());
        case 11: return Avm1Value::FromString(GetSlashPath(object));
        case 13: return Avm1Value::FromString(object->GetName() ? *object->GetName() : std::u16string());
        case 14: {
            MovieClip* clip = object->AsMovieClip();
            if (!clip) return Avm1Value::FromString(u"");
            Stage* stage = context ? context->stage : nullptr;
            if (stage && stage->dragState && stage->dragState->target == clip)
                return Avm1Value::FromString(GetSlashPath(stage->FindDropTarget()));
            return Avm1Value::FromString(clip->dropTarget ? GetSlashPath(clip->dropTarget) : std::u16string());
        }
        case 15: {
            DisplayObject* at = object;
            while (at && !at->AsMovieClip()) at = at->GetParent();
            if (!at || !context) return Avm1Value::FromString(u"");
            const auto url = context->GetMovieUrl(at->AsMovieClip());
            return Avm1Value::FromString(url ? std::u16string(*url) : std::u16string());
        }
        case 16: return Avm1Value::FromNumber(GetHighQuality(context));
        case 17: {
            const int32_t version = context ? context->GetSwfVersion() : 7;
            if (version <= 5 || IsStage(object->GetParent())) {
                const bool flag = context ? context->focusRect : true;
                return version <= 5 ? Avm1Value::FromNumber(flag ? 1 : 0) : Avm1Value::FromBoolean(flag);
            }
            if (object->AsMovieClip() || object->AsButton() || dynamic_cast<TextFieldObject*>(object))
                return object->hasFocusRect ? Avm1Value::FromBoolean(object->focusRect != 0) : Avm1Value::Null();
            return Avm1Value::Undefined();
        }
        case 18: return Avm1Value::FromNumber(context ? context->soundBufferTime : 5.0);
        case 19: return Avm1Value::FromString(QualityName(context));
        case 20:
        case 21: {
            const DisplayPoint pointer =
                context && context->getPointerPosition ? context->getPointerPosition() : DisplayPoint{};
            const DisplayPoint local = object->GetLocalPointerPosition(pointer);
            return Avm1Value::FromNumber((index == 20 ? local.x : local.y) / 20);
        }
        default: return Avm1Value::Undefined();
    }
}

void Set(DisplayObject* object, int32_t index, const Avm1Value& value, Avm1Context* context) {
    if (!object || index < 0 || index >= Count || IsReadOnly(index)) return;
    double n = 0;
    switch (index) {
        case 0:
        case 1: {
            if (!ToPropertyNumber(value, context, n)) return;
            if (std::isinf(n)) n = PlayerVersion(context) < 10 ? 0.0 : -std::numeric_limits<double>::infinity();
            if (std::isfinite(n)) n -= TextFieldOffset(object, index == 0) / 20;
            const double pixels = ClampToTwipRange(n, context);
            if (index == 0)
                object->SetX(pixels);
            else
                object->SetY(pixels);
            return;
        }
        case 2:
        case 3:
            if (!ToPropertyNumber(value, context, n)) return;
            if (index == 2)
                object->SetScaleX(n);
            else
                object->SetScaleY(n);
            return;
        case 10: {
            if (!ToPropertyNumber(value, context, n)) return;
            double r = std::fmod(n, 360.0);
            if (r < -180) r += 360;
            else if (r > 180) r -= 360;
            object->SetRotation(r);
            return;
        }
        case 6: {
            if (RejectsObjectValue(value, context) || !ToPropertyNumber(value, context, n)) return;
            const double scaled = std::isinf(n) ? 0.0 : n / 100 * 256;
            const auto s = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(TruncateForPlayer(scaled, context))));
            object->SetAlpha(static_cast<float>(s / 256.0));
            return;
        }
        case 7:
            if (!ToPropertyNumber(value, context, n)) return;
            object->SetVisible(n != 0);
            return;
        case 8:
        case 9:
            if (!ToPropertyNumber(value, context, n)) return;
            if (index == 8)
                object->SetWidth(n);
            else
                object->SetHeight(n);
            return;
        case 13: {
            const int32_t version = context ? context->GetSwfVersion() : 7;
            std::u16string text;
            if (version >= 7 && value.IsNumber() && std::isnan(value.GetNumber()))
                text = u"0";
            else
                text = TextOf(value, context);
            object->AssignName(text);
            return;
        }
        case 16:
            if (!ToPropertyNumber(value, context, n) || !context || !context->setQuality) return;
            context->setQuality(n > 1.5 ? u"BEST" : n == 0 ? u"LOW" : u"HIGH");
            return;
        case 19:
            if (!context || !context->setQuality) return;
            context->setQuality(TextOf(value, context));
            return;
        case 17: {
            const int32_t version = context ? context->GetSwfVersion() : 7;
            if (version <= 5 || IsStage(object->GetParent())) {
                if (!context || value.IsUndefinedOrNull()) return;
                if (value.IsObject()) {
                    context->focusRect = false;
                    return;
                }
                if (!ToPropertyNumber(value, context, n)) return;
                context->focusRect = n != 0;
                return;
            }
            if (!(object->AsMovieClip() || object->AsButton() || dynamic_cast<TextFieldObject*>(object))) return;
            if (value.IsUndefinedOrNull()) {
                object->hasFocusRect = 0;
                return;
            }
            bool flag = true;
            if (value.IsBoolean() || value.IsNumber())
                flag = !(value.GetNumber() == 0 || std::isnan(value.GetNumber()));
            else if (value.IsString())
                flag = Avm1Value::StringToBoolean(value, version);
            object->hasFocusRect = 1;
            object->focusRect = flag ? 1 : 0;
            return;
        }
        case 18:
            if (RejectsObjectValue(value, context) || !context || !ToPropertyNumber(value, context, n)) return;
            context->soundBufferTime =
                (std::isinf(n) || n < -2147483648.0 || n > 2147483647.0) ? -2147483648.0 : std::trunc(n);
            return;
        default: return;
    }
}

bool TryGet(DisplayObject* object, const std::u16string& name, Avm1Context* context, Avm1Value& value) {
    value = Avm1Value::Undefined();
    if (!AcceptsProperties(object)) return false;
    const int32_t index = LookupIndex(name);
    if (index < 0) return false;
    value = Get(object, index, context);
    return true;
}

bool TrySet(DisplayObject* object, const std::u16string& name, const Avm1Value& value, Avm1Context* context) {
    if (!AcceptsProperties(object)) return false;
    const int32_t index = LookupIndex(name);
    if (index < 0) return false;
    Set(object, index, value, context);
    return true;
}

void CoerceIgnoredValue(int32_t index, const Avm1Value& value, Avm1Context* context) {
    switch (index) {
        case 13:
        case 19:
            if (!value.IsString()) Avm1Value::ConvertToString(value, context);
            return;
        case 16: case 18: case 20: case 21:
            if (!value.IsBoolean() && !value.IsNumber()) Avm1Value::ToNumber(value, context);
            return;
        case 11: case 14: case 15: case 17: return;
        default:
            if (value.IsString() || value.IsObject()) Avm1Value::ToNumber(value, context);
            return;
    }
}

}  // namespace Avm1DisplayProperties

namespace {

Avm1Value FrameProperty(DisplayObject* object, int32_t index, Avm1Context* context) {
    MovieClip* clip = object->AsMovieClip();
    if (!clip) return Avm1Value::Undefined();
    if (clip->unloaded) return Avm1Value::FromNumber(0);
    const SwfTimeline* timeline = clip->GetTimeline().get();
    const int32_t parsed = timeline ? static_cast<int32_t>(timeline->frames.size()) : 0;
    const int32_t declared = timeline ? timeline->declaredFrameCount : -1;
    if (index == 4) {
        if (clip->deferredConstruction && !clip->constructed) return Avm1Value::FromNumber(0);
        if (declared != 0 && parsed > 0) return Avm1Value::FromNumber(clip->currentFrame + 1);
        return Avm1Value::FromNumber(0);
    }
    const int32_t total = declared < 0 ? std::max(parsed, 1) : declared;
    // A loaded movie still streaming in has only its parsed frames.
    if (index == 12 && clip->movieRoot && clip->waitingForLoad)
        return Avm1Value::FromNumber(std::min(total, std::max(parsed, 1)));
    return Avm1Value::FromNumber(total);
}

}  // namespace
