#include "avm1/display/Avm1DisplayObjectWrapper.h"

#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayProperties.h"
#include "avm1/display/Avm1TargetPaths.h"
#include "base/gc/GcTracer.h"
#include "base/text/SwfCaseMapping.h"
#include "display/button/ButtonObject.h"
#include "display/button/ButtonStateContainer.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObject.h"
#include "display/stage/Stage.h"
#include "display/object/DisplayObjectContainer.h"
#include "display/text/TextFieldObject.h"
#include "display/video/VideoObject.h"

Avm1DisplayObjectWrapper::Avm1DisplayObjectWrapper(DisplayObject* object, Avm1Context* context)
    : displayObject(object), wrapperContext_(context) {
    _isBuiltinInstance = true;
    if (dynamic_cast<TextFieldObject*>(object)) {
        wrapsTextField_ = true;
        rememberedParent_ = object->GetParent();
        if (object->GetName()) rememberedName_ = *object->GetName();
    }
}

void Avm1DisplayObjectWrapper::Trace(GcTracer& tracer) {
    Avm1Object::Trace(tracer);
    tracer.Mark(displayObject);
    tracer.Mark(rememberedParent_);
    tracer.NotTraced(wrapperContext_);  // the context owns its wrapper table, not the reverse
}

bool Avm1DisplayObjectWrapper::TryResolveRemovedTextField(Avm1Object*& replacement) const {
    replacement = nullptr;
    if (!wrapsTextField_ || !displayObject) return false;
    if (DisplayObject* parent = displayObject->GetParent()) {
        rememberedParent_ = parent;
        rememberedName_ = displayObject->GetName() ? std::optional<std::u16string>(*displayObject->GetName())
                                                   : std::nullopt;
        return false;
    }
    DisplayObjectContainer* parent = rememberedParent_ ? rememberedParent_->AsContainer() : nullptr;
    if (!parent || !rememberedName_ || rememberedName_->empty()) return false;
    const int32_t mode = wrapperContext_ && wrapperContext_->GetSwfVersion() <= 6 ? 1 : 0;
    DisplayObject* child = parent->GetChildByName(*rememberedName_, mode);
    if (child && child != displayObject && wrapperContext_) replacement = wrapperContext_->WrapScriptableAncestor(child);
    return true;
}

bool Avm1DisplayObjectWrapper::IsPathReference() const noexcept {
    if (!wrapsTextField_) return false;
    Avm1Object* replacement = nullptr;
    if (!TryResolveRemovedTextField(replacement)) return false;
    return !replacement || replacement->IsPathReference();
}

std::u16string Avm1DisplayObjectWrapper::GetClassName() const {
    if (dynamic_cast<const TextFieldObject*>(displayObject)) return u"TextField";
    if (dynamic_cast<const VideoObject*>(displayObject)) return u"Video";
    return u"Object";
}

DisplayObject* Avm1DisplayObjectWrapper::DisplayObjectOf(const Avm1Object* object) noexcept {
    const auto* wrapper = dynamic_cast<const Avm1DisplayObjectWrapper*>(object);
    return wrapper ? wrapper->displayObject : nullptr;
}

Avm1MovieClipObject::Avm1MovieClipObject(DisplayObject* object, Avm1Context* context)
    : Avm1DisplayObjectWrapper(object, context), context_(context) {
    _isClipObject = true;
    // The clip holds this object (and so keeps it alive) and tells it of its removal; the
    // runtime's count of queued actions holds the release back until unload handlers ran.
    if (MovieClip* clip = object ? object->AsMovieClip() : nullptr) {
        clip->avm1Object = this;
        clip->scriptHooks = this;
        if (clip->GetParent() && !clip->removed) rememberedPath_ = clip->GetTargetPath();
    }
}

// The clip holds its script object, so the object dies only together with its clip; the clip
// may already be gone here and is not touched.
Avm1MovieClipObject::~Avm1MovieClipObject() {
    pathSegments_.clear();
    rememberedPath_.reset();
}

void Avm1MovieClipObject::Trace(GcTracer& tracer) {
    Avm1DisplayObjectWrapper::Trace(tracer);
    for (int32_t i = 0; i < memberTest_.count; ++i) tracer.Mark(memberTest_.chain[i]);
    tracer.NotTraced(context_);  // the context owns its wrapper table, not the reverse
}

namespace {

bool IgnoresCase(Avm1Context* context) { return context && context->GetSwfVersion() < 7; }

bool NameEquals(const std::u16string& a, std::u16string_view b, bool ignoreCase) {
    if (a.size() != b.size()) return false;
    return ignoreCase ? SwfCaseMapping::IgnoreCaseEqual::Equal(a, b) : a == b;
}

Avm1Value ObjectOrNull(Avm1Object* object) { return object ? Avm1Value::FromObject(object) : Avm1Value::Null(); }

// Children reversed, each named one once (ignoring case before SWF 7) after the given names.
void AppendChildNames(DisplayObjectContainer* container, std::vector<std::u16string>& names, size_t from,
                      Avm1Context* context) {
    if (!container) return;
    const bool ignoreCase = IgnoresCase(context);
    const auto& children = container->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        DisplayObject* child = *it;
        if (!child || !child->GetName() || child->GetName()->empty()) continue;
        const std::u16string& name = *child->GetName();
        bool seen = false;
        for (size_t i = from; i < names.size() && !seen; ++i) seen = NameEquals(names[i], name, ignoreCase);
        if (!seen) names.push_back(name);
    }
}

}  // namespace

bool Avm1DisplayProperties::TryGetPseudoMember(DisplayObject* object, const std::u16string& name, Avm1Context* context,
                                               Avm1Value& value) {
    value = Avm1Value::Undefined();
    if (!object || !context || name.empty() || name[0] != u'_') return false;
    const int32_t version = context->GetSwfVersion();
    if (version <= 4) return false;
    const bool ignoreCase = version < 7;
    if (NameEquals(name, u"_root", ignoreCase)) {
        value = ObjectOrNull(context->WrapDisplayObject(context->FindRoot(object)));
        return true;
    }
    if (NameEquals(name, u"_parent", ignoreCase)) {
        MovieClip* clip = object->AsMovieClip();
        if (clip && clip->avm1RootInAvm2Loader) return true;
        DisplayObject* parent = object->GetParent();
        if (parent && dynamic_cast<ButtonStateContainer*>(parent)) parent = parent->GetParent();
        if (!parent || dynamic_cast<Stage*>(parent)) return true;
        value = ObjectOrNull(context->WrapScriptableAncestor(parent));
        return true;
    }
    if (version >= 6 && NameEquals(name, u"_global", ignoreCase)) {
        value = ObjectOrNull(context->GetGlobalObject());
        return true;
    }
    int32_t level = 0;
    if (Avm1TargetPaths::ParseLevelName(name, ignoreCase, level)) {
        if (DisplayObject* clip = context->GetLevel(level)) value = ObjectOrNull(context->WrapDisplayObject(clip));
        return true;
    }
    return false;
}

// ---- every display object ----

std::u16string Avm1DisplayObjectWrapper::ToString(Avm1Context*) {
    return displayObject ? displayObject->GetTargetPath() : std::u16string();
}

// Every member operation of a text field that left the display list goes to the field now of
// its name, or gives the fixed answers of a stale clip object when there is none.
#define VORBELIN_FORWARD_REMOVED_FIELD(call, fixed)                         \
    if (wrapsTextField_) {                                                  \
        Avm1Object* replacement = nullptr;                                  \
        if (TryResolveRemovedTextField(replacement)) {                      \
            if (replacement && replacement != this) return replacement->call; \
            fixed;                                                          \
        }                                                                   \
    }

Avm1Value Avm1DisplayObjectWrapper::GetMember(const std::u16string& name, Avm1Context* context) {
    VORBELIN_FORWARD_REMOVED_FIELD(GetMember(name, context), return Avm1Value::Undefined())
    if (!HasOwnMember(name, context)) {
        Avm1Value value;
        if (Avm1DisplayProperties::TryGetPseudoMember(displayObject, name, context, value)) return value;
        if (Avm1DisplayProperties::TryGet(displayObject, name, context, value)) return value;
    }
    return Avm1Object::GetMember(name, context);
}

bool Avm1DisplayObjectWrapper::TryGetMember(const std::u16string& name, Avm1Context* context, Avm1Value& value) {
    VORBELIN_FORWARD_REMOVED_FIELD(TryGetMember(name, context, value), value = Avm1Value::Undefined(); return true)
    bool exists = false;
    if (TryGetOwnMemberAt(name, this, context, value, exists)) return true;
    if (exists) {
        if (!TryGetInheritedMember(name, context, value)) value = Avm1Value::Undefined();
        return true;
    }
    if (Avm1DisplayProperties::TryGetPseudoMember(displayObject, name, context, value)) return true;
    if (Avm1DisplayProperties::TryGet(displayObject, name, context, value)) return true;
    return TryGetInheritedMember(name, context, value);
}

void Avm1DisplayObjectWrapper::SetMember(const std::u16string& name, const Avm1Value& value, Avm1Context* context) {
    VORBELIN_FORWARD_REMOVED_FIELD(SetMember(name, value, context), return)
    Avm1Value current;
    if (HasOwnMember(name, context) || !Avm1DisplayProperties::TryGet(displayObject, name, context, current)) {
        Avm1Object::SetMember(name, value, context);
        return;
    }
    const Avm1Value written = CallWatcher(name, value, context, true, current);
    if (context && _boundToText && context->onDisplayMemberSet) context->onDisplayMemberSet(this, name, written);
    Avm1DisplayProperties::TrySet(displayObject, name, written, context);
}

bool Avm1DisplayObjectWrapper::HasMember(const std::u16string& name, Avm1Context* context) {
    VORBELIN_FORWARD_REMOVED_FIELD(HasMember(name, context), return false)
    if (HasOwnMember(name, context)) return true;
    Avm1Value pseudo;
    if (Avm1DisplayProperties::TryGetPseudoMember(displayObject, name, context, pseudo)) return true;
    if (Avm1DisplayProperties::AcceptsProperties(displayObject) && Avm1DisplayProperties::LookupIndex(name) >= 0)
        return true;
    return Avm1Object::HasMember(name, context);
}

bool Avm1DisplayObjectWrapper::DeleteMember(const std::u16string& name, Avm1Context* context) {
    VORBELIN_FORWARD_REMOVED_FIELD(DeleteMember(name, context), return false)
    return Avm1Object::DeleteMember(name, context);
}

std::vector<std::u16string> Avm1DisplayObjectWrapper::GetEnumerableNames(Avm1Context* context) {
    VORBELIN_FORWARD_REMOVED_FIELD(GetEnumerableNames(context), return {})
    return Avm1Object::GetEnumerableNames(context);
}

#undef VORBELIN_FORWARD_REMOVED_FIELD

// ---- buttons ----

bool Avm1ButtonObject::TryGetStateChild(const std::u16string& name, Avm1Context* context, Avm1Value& value) {
    value = Avm1Value::Undefined();
    auto* button = dynamic_cast<ButtonObject*>(displayObject);
    if (!button || name.empty() || name[0] == u'_' || !context) return false;
    DisplayObject* state = button->GetButtonStateContainer();
    DisplayObjectContainer* container = state ? state->AsContainer() : nullptr;
    if (!container) return false;
    const bool ignoreCase = IgnoresCase(context);
    for (DisplayObject* child : container->Children()) {
        if (!child || !child->GetName() || child->GetName()->empty()) continue;
        if (!NameEquals(*child->GetName(), name, ignoreCase)) continue;
        value = ObjectOrNull(context->WrapScriptableAncestor(child));
        return true;
    }
    return false;
}

Avm1Value Avm1ButtonObject::GetMember(const std::u16string& name, Avm1Context* context) {
    Avm1Value child;
    if (TryGetStateChild(name, context, child) && !HasOwnMember(name, context)) return child;
    return Avm1DisplayObjectWrapper::GetMember(name, context);
}

bool Avm1ButtonObject::TryGetMember(const std::u16string& name, Avm1Context* context, Avm1Value& value) {
    if (TryGetStateChild(name, context, value) && !HasOwnMember(name, context)) return true;
    return Avm1DisplayObjectWrapper::TryGetMember(name, context, value);
}

void Avm1ButtonObject::AppendEnumerableNames(std::vector<std::u16string>& names, Avm1Context* context) {
    const size_t from = names.size();
    Avm1Object::AppendEnumerableNames(names, context);
    auto* button = dynamic_cast<ButtonObject*>(displayObject);
    DisplayObject* state = button ? button->GetButtonStateContainer() : nullptr;
    AppendChildNames(state ? state->AsContainer() : nullptr, names, from, context);
}

// ---- movie clips ----

bool Avm1MovieClipObject::TryGetChild(const std::u16string& name, Avm1Context* context, Avm1Value& value) const {
    DisplayObjectContainer* container = displayObject ? displayObject->AsContainer() : nullptr;
    if (!container || name.empty()) return false;
    const int32_t mode = IgnoresCase(context) ? DisplayObjectContainer::NameIgnoreCase : DisplayObjectContainer::NameExact;
    DisplayObject* child = container->GetChildByName(name, mode);
    if (!child) return false;
    Avm1Context* owner = context_ ? context_ : context;
    value = owner ? ObjectOrNull(owner->WrapScriptableAncestor(child)) : Avm1Value::Null();
    return true;
}

Avm1Value Avm1MovieClipObject::GetMember(const std::u16string& name, Avm1Context* context) {
    if (!context) context = context_;
    if (IsStale()) {
        Avm1Object* rebound = Forward();
        return rebound ? rebound->GetMember(name, context) : Avm1Value::Undefined();
    }
    if (!HasOwnMember(name, context)) {
        Avm1Value value;
        if (Avm1DisplayProperties::TryGetPseudoMember(displayObject, name, context, value)) return value;
        if (TryGetChild(name, context, value)) return value;
        if (Avm1DisplayProperties::TryGet(displayObject, name, context, value)) return value;
    }
    return Avm1Object::GetMember(name, context);
}

bool Avm1MovieClipObject::TryGetMember(const std::u16string& name, Avm1Context* context, Avm1Value& value) {
    if (!context) context = context_;
    if (IsStale()) {
        value = Avm1Value::Undefined();
        Avm1Object* rebound = Forward();
        return rebound ? rebound->TryGetMember(name, context, value) : true;
    }
    bool exists = false;
    if (TryGetOwnMemberAt(name, this, context, value, exists)) return true;
    if (exists) {
        if (!TryGetInheritedMember(name, context, value)) value = Avm1Value::Undefined();
        return true;
    }
    if (Avm1DisplayProperties::TryGetPseudoMember(displayObject, name, context, value)) return true;
    if (TryGetChild(name, context, value)) return true;
    if (Avm1DisplayProperties::TryGet(displayObject, name, context, value)) return true;
    return TryGetInheritedMember(name, context, value);
}

bool Avm1MovieClipObject::HasMember(const std::u16string& name, Avm1Context* context) {
    if (!context) context = context_;
    if (IsStale()) {
        Avm1Object* rebound = Forward();
        return rebound && rebound->HasMember(name, context);
    }
    if (HasOwnMember(name, context)) return true;
    Avm1Value found;
    if (Avm1DisplayProperties::TryGetPseudoMember(displayObject, name, context, found)) return true;
    if (!name.empty() && (TryGetChild(name, context, found) || Avm1DisplayProperties::LookupIndex(name) >= 0)) return true;
    return Avm1Object::HasMember(name, context);
}

bool Avm1MovieClipObject::HasAnyMember(const std::vector<std::u16string>& names, Avm1Context* context) {
    if (!context) context = context_;
    if (IsStale()) {
        Avm1Object* rebound = Forward();
        for (const std::u16string& name : names)
            if (rebound && rebound->HasMember(name, context)) return true;
        return false;
    }
    const int32_t version = context ? context->GetSwfVersion() : 0;
    DisplayObjectContainer* container = displayObject ? displayObject->AsContainer() : nullptr;
    const int64_t childVersion = container ? static_cast<int64_t>(container->NameVersion()) : -1;
    MemberTestCache& cache = memberTest_;
    if (cache.valid && cache.list == &names && cache.swfVersion == version && cache.childVersion == childVersion &&
        cache.instanceVersion == childInstanceVersion_) {
        int32_t at = 0;
        Avm1Object* link = this;
        while (link && at < cache.count && link == cache.chain[at] && link->GetMemberVersion() == cache.versions[at]) {
            link = link->_proto;
            ++at;
        }
        if (!link && at == cache.count) return cache.answer;
    }
    bool answer = false;
    bool cacheable = true;
    for (const std::u16string& name : names) {
        // Pseudo-members and display properties answer by the display list, not by versions.
        if (!name.empty() && name[0] == u'_') cacheable = false;
        if (!answer && HasMember(name, context)) answer = true;
    }
    cache.valid = false;
    cache.count = 0;
    int32_t count = 0;
    for (Avm1Object* link = this; link && cacheable; link = link->_proto) {
        if (count == MemberTestCache::MaxChain || link->_hasSpecialMembers) cacheable = false;
        else {
            cache.chain[count] = link;
            cache.versions[count] = link->GetMemberVersion();
            ++count;
        }
    }
    if (cacheable) {
        cache.valid = true;
        cache.answer = answer;
        cache.list = &names;
        cache.swfVersion = version;
        cache.childVersion = childVersion;
        cache.instanceVersion = childInstanceVersion_;
        cache.count = count;
    }
    return answer;
}

void Avm1MovieClipObject::AppendEnumerableNames(std::vector<std::u16string>& names, Avm1Context* context) {
    if (!context) context = context_;
    if (IsStale()) {
        if (Avm1Object* rebound = Forward()) rebound->AppendEnumerableNames(names, context);
        return;
    }
    const size_t from = names.size();
    Avm1Object::AppendEnumerableNames(names, context);
    AppendChildNames(displayObject ? displayObject->AsContainer() : nullptr, names, from, context);
}

// ---- re-binding ----

bool Avm1MovieClipObject::IsStale() const {
    MovieClip* clip = displayObject ? displayObject->AsMovieClip() : nullptr;
    return released_ && clip && clip->removed && clip->avm1HoldCount <= 0;
}

MovieClip* Avm1MovieClipObject::ResolveByPath() {
    if (!rememberedPath_ || rememberedPath_->empty() || !context_) return nullptr;
    if (pathSegments_.empty()) {
        size_t start = 0;
        for (;;) {
            const size_t dot = rememberedPath_->find(u'.', start);
            pathSegments_.push_back(rememberedPath_->substr(start, dot == std::u16string::npos ? std::u16string::npos : dot - start));
            if (dot == std::u16string::npos) break;
            start = dot + 1;
        }
    }
    const std::u16string& first = pathSegments_[0];
    if (first.size() <= 6 || first.compare(0, 6, u"_level") != 0) return nullptr;
    int64_t level = 0;
    for (size_t i = 6; i < first.size(); ++i) {
        if (first[i] < u'0' || first[i] > u'9') return nullptr;
        level = level * 10 + (first[i] - u'0');
        if (level > 2147483647) return nullptr;
    }
    DisplayObject* at = context_->GetLevel(static_cast<int32_t>(level));
    const int32_t mode = context_->GetSwfVersion() < 7 ? DisplayObjectContainer::NameIgnoreCase : DisplayObjectContainer::NameExact;
    for (size_t i = 1; i < pathSegments_.size(); ++i) {
        if (!at) return nullptr;
        DisplayObjectContainer* container = at->AsContainer();
        if (!container) return nullptr;
        at = container->GetChildByName(pathSegments_[i], mode);
    }
    MovieClip* clip = at ? at->AsMovieClip() : nullptr;
    if (!clip || clip->removed || clip == displayObject) return nullptr;
    return clip;
}

MovieClip* Avm1MovieClipObject::ResolveClip() {
    MovieClip* clip = displayObject ? displayObject->AsMovieClip() : nullptr;
    if (!clip) return nullptr;
    if (clip->removed) {
        if (clip->avm1HoldCount > 0) return clip;
        MovieClip* rebound = ResolveByPath();
        return rebound ? rebound : clip;
    }
    if (!rememberedPath_ && clip->GetParent()) rememberedPath_ = clip->GetTargetPath();
    return clip;
}

std::u16string Avm1MovieClipObject::GetTargetPath() {
    MovieClip* clip = displayObject ? displayObject->AsMovieClip() : nullptr;
    if (!clip) return {};
    if (!clip->removed) return clip->GetTargetPath();
    if (clip->avm1HoldCount > 0) return rememberedPath_ ? *rememberedPath_ : clip->GetTargetPath();
    MovieClip* rebound = ResolveByPath();
    return rebound ? rebound->GetTargetPath() : std::u16string();
}

Avm1Object* Avm1MovieClipObject::Forward() {
    if (!IsStale()) return nullptr;
    MovieClip* rebound = ResolveByPath();
    return rebound && context_ ? context_->WrapDisplayObject(rebound) : nullptr;
}

bool Avm1MovieClipObject::IsDetached() { return IsStale() && !Forward(); }

Avm1Object* Avm1MovieClipObject::ResolveSelf() {
    if (!IsStale()) return this;
    return Forward();
}

std::u16string Avm1MovieClipObject::GetDefaultString() {
    if (!displayObject) return u"[MovieClip]";
    return GetTargetPath();
}

bool Avm1MovieClipObject::IsCacheable() const noexcept {
    MovieClip* clip = displayObject ? displayObject->AsMovieClip() : nullptr;
    return clip && !clip->removed;
}

void Avm1MovieClipObject::CaptureRemovedPath() {
    MovieClip* clip = displayObject ? displayObject->AsMovieClip() : nullptr;
    if (!rememberedPath_ && clip && clip->GetParent()) rememberedPath_ = clip->GetTargetPath();
}

// Once the removed clip's queued actions ran, its members go: the object answers through the
// clip now at its path from here on.
void Avm1MovieClipObject::ReleaseRemovedClip() {
    released_ = true;
    DropMembers();
}

void Avm1MovieClipObject::OnChildInstanceCreated(DisplayObject* child) {
    if (child && child->HasNonEmptyName()) ++childInstanceVersion_;
}

void Avm1MovieClipObject::SetMember(const std::u16string& name, const Avm1Value& value, Avm1Context* context) {
    if (!context) context = context_;
    if (IsStale()) {
        if (Avm1Object* rebound = Forward()) rebound->SetMember(name, value, context);
        return;
    }
    Avm1DisplayObjectWrapper::SetMember(name, value, context);
}

bool Avm1MovieClipObject::DeleteMember(const std::u16string& name, Avm1Context* context) {
    if (!context) context = context_;
    if (IsStale()) {
        Avm1Object* rebound = Forward();
        return rebound && rebound->DeleteMember(name, context);
    }
    return Avm1Object::DeleteMember(name, context);
}
