#pragma once
// The script objects of display objects: Avm1MovieClipObject for movie clips,
// Avm1ButtonObject for buttons and Avm1DisplayObjectWrapper for every other display object
// (text fields, video, shapes ...). The context makes them (Avm1Context::WrapDisplayObject)
// and keeps one per display object.
//
// Members of a display object's script object: an own member first, then the pseudo-members
// ("_root", "_parent", "_global", "_levelN"), a clip's children by instance name and the
// display properties (_x, _alpha ...), then the prototype chain. The re-binding of a script
// object to a reloaded clip comes with the wrappers' own rules.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "avm1/objects/Avm1Object.h"
#include "display/movieclip/IMovieClipScriptHooks.h"

class Avm1Context;
class DisplayObject;
class MovieClip;

class Avm1DisplayObjectWrapper : public Avm1Object {
public:
    Avm1DisplayObjectWrapper(DisplayObject* object, Avm1Context* context);

    void Trace(GcTracer& tracer) override;
    std::u16string GetClassName() const override;
    bool IsBuiltinInstance() const noexcept override { return true; }
    bool IsNonClipDisplayObject() const noexcept override { return true; }
    // A display object's script object is its own value and its own primitive.
    Avm1Value ValueOf(Avm1Context* context) override { return Avm1Value::FromObject(this); }
    Avm1Value ToPrimitive(Avm1Context* context) override { return Avm1Value::FromObject(this); }
    // The dot target path of the display object; empty without one.
    std::u16string ToString(Avm1Context* context) override;
    bool HasVirtualMembers() const noexcept override { return true; }
    Avm1Value GetMember(const std::u16string& name, Avm1Context* context) override;
    bool TryGetMember(const std::u16string& name, Avm1Context* context, Avm1Value& value) override;
    // A display property is written to the display object (after the watcher); any other
    // name, or a name with an own member, is an ordinary member write.
    void SetMember(const std::u16string& name, const Avm1Value& value, Avm1Context* context) override;
    bool HasMember(const std::u16string& name, Avm1Context* context) override;
    bool DeleteMember(const std::u16string& name, Avm1Context* context) override;
    std::vector<std::u16string> GetEnumerableNames(Avm1Context* context) override;
    // A text field that left the display list is known by its remembered parent and name.
    bool IsPathReference() const noexcept override;

    // True when this wraps a text field that left the display list; `replacement` is then
    // the script object of the field that now has its name in its remembered parent, or
    // null when none has. A field still placed refreshes what is remembered.
    bool TryResolveRemovedTextField(Avm1Object*& replacement) const;

    DisplayObject* GetDisplayObject() const noexcept { return displayObject; }
    // The display object of a script object that wraps one, else null.
    static DisplayObject* DisplayObjectOf(const Avm1Object* object) noexcept;

    // Traced: a script object that a script still holds keeps its display object.
    DisplayObject* displayObject = nullptr;

private:
    Avm1Context* wrapperContext_ = nullptr;
    bool wrapsTextField_ = false;
    // Traced; updated whenever the field is found placed.
    mutable DisplayObject* rememberedParent_ = nullptr;
    mutable std::optional<std::u16string> rememberedName_;
};

class Avm1ButtonObject : public Avm1DisplayObjectWrapper {
public:
    using Avm1DisplayObjectWrapper::Avm1DisplayObjectWrapper;
    std::u16string GetClassName() const override { return u"Button"; }
    Avm1Value GetMember(const std::u16string& name, Avm1Context* context) override;
    bool TryGetMember(const std::u16string& name, Avm1Context* context, Avm1Value& value) override;
    void AppendEnumerableNames(std::vector<std::u16string>& names, Avm1Context* context) override;
    // A named child of the button's current state container.
    bool TryGetStateChild(const std::u16string& name, Avm1Context* context, Avm1Value& value);
};

namespace Avm1DisplayProperties {
// "_root", "_parent", "_global" (from SWF 6) and "_levelN" of a display object, from SWF 5.
bool TryGetPseudoMember(DisplayObject* object, const std::u16string& name, Avm1Context* context, Avm1Value& value);
}  // namespace Avm1DisplayProperties

// A clip's script object outlives its clip: while the removed clip still has queued actions
// the object answers for it; afterwards (stale) its own members are dropped and every member
// operation re-binds by the clip's remembered dot target path to the live clip now there.
class Avm1MovieClipObject : public Avm1DisplayObjectWrapper, public Display::IMovieClipScriptHooks {
public:
    Avm1MovieClipObject(DisplayObject* object, Avm1Context* context);
    ~Avm1MovieClipObject() override;

    // The clip this object stands for now.
    MovieClip* ResolveClip();
    // The live clip now at the remembered path (never this object's own clip), or null.
    MovieClip* ResolveByPath();
    std::u16string GetTargetPath();
    // Removed, released by the display list, and without queued actions.
    bool IsStale() const;
    // Stale, and no live clip can be re-bound.
    bool IsDetached();
    // The object that answers for this one now.
    Avm1Object* ResolveSelf();
    const std::optional<std::u16string>& GetRememberedPath() const noexcept { return rememberedPath_; }

    // Display-list hooks.
    void CaptureRemovedPath() override;
    void ReleaseRemovedClip() override;

    bool DeleteMember(const std::u16string& name, Avm1Context* context) override;
    void SetMember(const std::u16string& name, const Avm1Value& value, Avm1Context* context) override;
    std::u16string ToString(Avm1Context* context) override { return GetTargetPath(); }
    Avm1Value ToPrimitive(Avm1Context* context) override { return Avm1Value::FromObject(this); }
    std::u16string GetDefaultString() override;
    bool IsCacheable() const noexcept override;

    void Trace(GcTracer& tracer) override;
    std::u16string GetClassName() const override { return u"MovieClip"; }
    bool IsPathReference() const noexcept override { return true; }
    bool IsNonClipDisplayObject() const noexcept override { return false; }
    Avm1Value GetMember(const std::u16string& name, Avm1Context* context) override;
    bool TryGetMember(const std::u16string& name, Avm1Context* context, Avm1Value& value) override;
    bool HasMember(const std::u16string& name, Avm1Context* context) override;
    // Own enumerable members, then the named children from the end of the child list.
    void AppendEnumerableNames(std::vector<std::u16string>& names, Avm1Context* context) override;
    // Whether HasMember holds for any name of the list (asked for many clips on every pointer
    // update). The answer is kept while the list object, the SWF version, the clip's child
    // names and the prototype chain with its member versions stay the same.
    bool HasAnyMember(const std::vector<std::u16string>& names, Avm1Context* context);

    // The clip's timeline placed a named child. Children are looked up when read, so this
    // only raises the version that cached lookups of children compare.
    void OnChildInstanceCreated(DisplayObject* child) override;
    uint32_t ChildInstanceVersion() const noexcept { return childInstanceVersion_; }

    Avm1Context* GetContext() const noexcept { return context_; }
    // Set while the object is entered in its context's wrapper table.
    uint8_t enteredInWrappers = 0;

private:
    // The child with this instance name, as the script object of its nearest scriptable
    // ancestor; undefined when there is none.
    bool TryGetChild(const std::u16string& name, Avm1Context* context, Avm1Value& value) const;

    // The re-bound clip's script object when this one is stale and one exists.
    Avm1Object* Forward();

    // The last HasAnyMember answer and what it depended on.
    struct MemberTestCache {
        static constexpr int32_t MaxChain = 8;
        bool valid = false;
        bool answer = false;
        const void* list = nullptr;
        int32_t swfVersion = 0;
        int64_t childVersion = -1;
        uint32_t instanceVersion = 0;
        int32_t count = 0;
        Avm1Object* chain[MaxChain]{};
        int32_t versions[MaxChain]{};
    };

    Avm1Context* context_ = nullptr;
    MemberTestCache memberTest_;
    uint32_t childInstanceVersion_ = 0;
    std::optional<std::u16string> rememberedPath_;
    std::vector<std::u16string> pathSegments_;
    // The display list released the removed clip (its queued actions have run).
    bool released_ = false;
};
