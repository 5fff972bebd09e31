#include "avm1/display/Avm1TargetPaths.h"

#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/objects/Avm1Object.h"
#include "base/text/SwfCaseMapping.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObject.h"
#include "display/object/DisplayObjectContainer.h"
#include "display/stage/Stage.h"
#include "player/diagnostics/SwfDiagnostics.h"

namespace {

const char16_t* const CoercionTrace = u"Parameters of primitive types are no longer coerced into the required type - Object.";

bool IgnoreCaseFor(Avm1Context* context) { return context && context->GetSwfVersion() < 7; }

bool NameEquals(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
    if (a.size() != b.size()) return false;
    return ignoreCase ? SwfCaseMapping::IgnoreCaseEqual::Equal(a, b) : a == b;
}

DisplayObject* DisplayOf(Avm1Object* object) { return Avm1DisplayObjectWrapper::DisplayObjectOf(object); }

Avm1Object* ScriptObjectOf(Avm1Context* context, DisplayObject* object) {
    return object ? context->WrapDisplayObject(object) : nullptr;
}

// The next step of a path: a parent step, or a named segment (possibly empty).
struct PathStep {
    bool parent = false;
    // Parent step: ".." was followed by "/".
    bool parentBeforeSlash = false;
    std::u16string_view name;
    // The separator before this segment, and the one that ended it (0 at the end).
    char16_t before = 0;
    char16_t after = 0;
};

class PathCursor {
public:
    PathCursor(const std::u16string& path, int32_t version) : path_(path), version_(version) {
        if (!path_.empty() && path_[0] == u'/') {
            absolute_ = true;
            slashSeen_ = true;
            position_ = 1;
            previous_ = u'/';
        }
    }

    bool IsAbsolute() const noexcept { return absolute_; }

    bool Next(PathStep& step) {
        if (position_ >= path_.size()) {
            // A path ending in ":" still names an empty variable segment.
            if (previous_ == u':' && !finished_ && position_ > 0) {
                finished_ = true;
                step = PathStep{false, false, std::u16string_view(), u':', 0};
                return true;
            }
            return false;
        }
        if (version_ >= 5)
            while (position_ < path_.size() && path_[position_] == u':') ++position_;
        step = PathStep{};
        step.before = previous_;
        const std::u16string_view rest = std::u16string_view(path_).substr(position_);
        const bool parent = rest == u".." || rest.starts_with(u"../") || (version_ >= 5 && rest.starts_with(u"..:"));
        if (parent) {
            step.parent = true;
            position_ += 2;
            previous_ = 0;
            if (position_ < path_.size()) {
                previous_ = path_[position_];
                step.parentBeforeSlash = previous_ == u'/';
                if (previous_ == u'/') slashSeen_ = true;
                ++position_;
            }
            if (position_ >= path_.size()) finished_ = true;
            return true;
        }
        const size_t start = position_;
        while (position_ < path_.size() && !IsSeparator(path_[position_])) ++position_;
        step.name = std::u16string_view(path_).substr(start, position_ - start);
        if (position_ < path_.size()) {
            step.after = path_[position_];
            if (step.after == u'/') slashSeen_ = true;
            ++position_;
        }
        previous_ = step.after;
        if (position_ >= path_.size() && step.after != u':') finished_ = true;
        return true;
    }

private:
    bool IsSeparator(char16_t unit) const {
        if (unit == u'/') return true;
        if (version_ < 5) return false;
        return unit == u':' || (unit == u'.' && !slashSeen_);
    }

    const std::u16string& path_;
    int32_t version_;
    size_t position_ = 0;
    bool absolute_ = false;
    bool slashSeen_ = false;
    bool finished_ = false;
    char16_t previous_ = 0;
};

// The child of that instance name, as the script object of its nearest scriptable ancestor.
Avm1Object* ChildObject(Avm1Context* context, Avm1Object* current, const std::u16string& name) {
    DisplayObject* display = DisplayOf(current);
    DisplayObjectContainer* container = display ? display->AsContainer() : nullptr;
    if (!container) return nullptr;
    const int32_t mode = IgnoreCaseFor(context) ? DisplayObjectContainer::NameIgnoreCase : DisplayObjectContainer::NameExact;
    DisplayObject* child = container->GetChildByName(name, mode);
    return child ? context->WrapScriptableAncestor(child) : nullptr;
}

// The parent of a display object's script object, unless it is the Stage.
Avm1Object* ParentObject(Avm1Context* context, Avm1Object* current) {
    DisplayObject* display = DisplayOf(current);
    DisplayObject* parent = display ? display->GetParent() : nullptr;
    if (!parent || dynamic_cast<Stage*>(parent)) return nullptr;
    return context->WrapScriptableAncestor(parent);
}

void TraceCoercion(Avm1Context* context) {
    if (context->playerVersion >= 10 && context->diagnostics) context->diagnostics->WriteTrace(CoercionTrace);
}

}  // namespace

namespace Avm1TargetPaths {

bool ParseLevelName(const std::u16string& name, bool ignoreCase, int32_t& level) {
    level = 0;
    if (name.size() < 6) return false;
    const std::u16string_view prefix = std::u16string_view(name).substr(0, 6);
    if (!NameEquals(prefix, u"_level", ignoreCase) && !NameEquals(prefix, u"_flash", ignoreCase)) return false;
    size_t at = 6;
    bool negative = false;
    if (at < name.size() && name[at] == u'-') {
        negative = true;
        ++at;
    }
    uint32_t value = 0;
    for (; at < name.size() && name[at] >= u'0' && name[at] <= u'9'; ++at) value = value * 10u + (name[at] - u'0');
    level = static_cast<int32_t>(negative ? 0u - value : value);
    return true;
}

DisplayObject* GetEffectiveTarget(Avm1Context* context, const Avm1ScriptFrame& frame) {
    if (frame.targetClip) return frame.targetClip;
    return context->FindRoot(frame.sourceClip);
}

DisplayObject* GetPropertyBaseClip(Avm1Context* context, const Avm1ScriptFrame& frame) {
    DisplayObject* clip = frame.targetClip ? frame.targetClip : frame.sourceClip;
    MovieClip* movieClip = clip ? clip->AsMovieClip() : nullptr;
    const bool stale = movieClip && movieClip->removed && movieClip->avm1HoldCount <= 0;
    if (!clip || stale) return context->FindRoot(frame.sourceClip);
    return clip;
}

DisplayObject* ResolvePath(Avm1Context* context, DisplayObject* base, const std::u16string& path, bool emptyMeansSelf) {
    if (!context || !base) return nullptr;
    if (path.empty()) return emptyMeansSelf ? base : nullptr;
    const int32_t version = context->GetSwfVersion();
    const bool ignoreCase = IgnoreCaseFor(context);
    PathCursor cursor(path, version);
    Avm1Object* current = ScriptObjectOf(context, cursor.IsAbsolute() ? context->FindRoot(base) : base);
    if (!current) return nullptr;
    bool first = !cursor.IsAbsolute();
    PathStep step;
    while (cursor.Next(step)) {
        const bool isFirst = first;
        first = false;
        if (step.parent) {
            if (Avm1Object* parent = ParentObject(context, current))
                current = parent;
            else if (step.parentBeforeSlash)
                return nullptr;
            continue;
        }
        if (step.name.empty() && (step.before == u'.' || (step.before == u':' && step.after != 0))) continue;
        const std::u16string name(step.name);
        if (isFirst && version >= 5 && NameEquals(name, u"_root", ignoreCase)) {
            current = ScriptObjectOf(context, context->FindRoot(base));
            if (!current) return nullptr;
            continue;
        }
        int32_t level = 0;
        if (isFirst && ParseLevelName(name, ignoreCase, level)) {
            current = ScriptObjectOf(context, context->GetLevel(level));
            if (!current) return nullptr;
            continue;
        }
        if (Avm1Object* child = ChildObject(context, current, name)) {
            current = child;
            continue;
        }
        const Avm1Value member = current->GetMember(name, context);
        if (member.IsObject()) {
            current = member.AsObject();
            continue;
        }
        if (version >= 5 && !member.IsUndefinedOrNull()) TraceCoercion(context);
        return nullptr;
    }
    return DisplayOf(current);
}

DisplayObject* ResolveTargetFrom(Avm1Context* context, DisplayObject* base, const Avm1Value& target,
                                 bool emptyMeansSelf) {
    if (DisplayObject* display = DisplayOf(target.AsObject())) return display;
    if (!base) return nullptr;
    const std::u16string text = target.IsString() ? target.AsString() : Avm1Value::ConvertToString(target, context);
    return ResolvePath(context, base, text, emptyMeansSelf);
}

namespace {
DisplayObject* FrameBase(Avm1Context* context, const Avm1ScriptFrame* frame) {
    return frame ? GetEffectiveTarget(context, *frame) : context->FindRoot(nullptr);
}
}  // namespace

DisplayObject* ResolveTargetOrSelf(Avm1Context* context, const Avm1ScriptFrame* frame, const Avm1Value& target) {
    return ResolveTargetFrom(context, FrameBase(context, frame), target, true);
}

DisplayObject* ResolveTargetStrict(Avm1Context* context, const Avm1ScriptFrame* frame, const Avm1Value& target) {
    return ResolveTargetFrom(context, FrameBase(context, frame), target, false);
}

Avm1Object* ResolveScopePath(Avm1Context* context, const Avm1ScriptFrame& frame, Avm1Object* start,
                             const std::u16string& path, bool allowRootAndLevels, bool allowThis) {
    if (!context || !start) return nullptr;
    if (path.empty()) return start;
    const int32_t version = frame.swfVersion > 0 ? frame.swfVersion : context->GetSwfVersion();
    const bool ignoreCase = IgnoreCaseFor(context);
    DisplayObject* root = context->FindRoot(frame.targetClip ? frame.targetClip : frame.sourceClip);
    PathCursor cursor(path, version);
    Avm1Object* current = cursor.IsAbsolute() ? ScriptObjectOf(context, root) : start;
    if (!current) return nullptr;
    bool first = !cursor.IsAbsolute();
    PathStep step;
    while (cursor.Next(step)) {
        const bool isFirst = first;
        first = false;
        if (step.parent) {
            current = ParentObject(context, current);
            if (!current) return nullptr;
            continue;
        }
        if (step.name.empty() && step.before == u'.' && step.after == 0) continue;
        const std::u16string name(step.name);
        int32_t level = 0;
        const bool levelName = ParseLevelName(name, ignoreCase, level);
        if (isFirst && version >= 5 && allowThis && NameEquals(name, u"this", ignoreCase)) {
            current = frame.thisValue.AsObject();
            if (!current) return nullptr;
            continue;
        }
        if (isFirst && version >= 5 && allowRootAndLevels && NameEquals(name, u"_root", ignoreCase)) {
            current = ScriptObjectOf(context, root);
            if (!current) return nullptr;
            continue;
        }
        if (isFirst && allowRootAndLevels && levelName) {
            current = ScriptObjectOf(context, context->GetLevel(level));
            if (!current) return nullptr;
            continue;
        }
        if (Avm1Object* child = ChildObject(context, current, name)) {
            current = child;
            continue;
        }
        Avm1Value member;
        if (!isFirst && context->playerVersion >= 10 && levelName)
            member = current->HasOwnMember(name, context) ? current->GetMember(name, context) : Avm1Value::Undefined();
        else
            member = current->GetMember(name, context);
        current = member.AsObject();
        if (!current) return nullptr;
    }
    return current;
}

Avm1Object* RedirectStaleClipObject(Avm1Context* context, const Avm1ScriptFrame* frame, Avm1Object* object) {
    auto* clipObject = dynamic_cast<Avm1MovieClipObject*>(object);
    if (!context || !clipObject || !clipObject->IsDetached()) return object;
    DisplayObject* source = frame ? frame->sourceClip : nullptr;
    MovieClip* sourceClip = source ? source->AsMovieClip() : nullptr;
    if (source && source->GetParent() && !(sourceClip && sourceClip->removed)) return context->WrapDisplayObject(source);
    return ScriptObjectOf(context, context->FindRoot(nullptr));
}

Avm1Object* ResolveInScopeChain(Avm1Context* context, const Avm1ScriptFrame& frame, const std::u16string& path) {
    for (auto it = frame.scopeChain.rbegin(); it != frame.scopeChain.rend(); ++it)
        if (Avm1Object* found = ResolveScopePath(context, frame, *it, path, true, true)) return found;
    return nullptr;
}

}  // namespace Avm1TargetPaths
