#pragma once
// Target paths: slash syntax ("/a/b", "../c"), dot syntax ("_root.a.b", "_parent.c") and
// the colon that separates a variable from its clip ("/a/b:x"). Two resolvers share one
// grammar: the display-target resolver starts at a display object and yields one (SetTarget,
// the property and sprite actions, tellTarget-style builtins), and the scope walk starts at
// a scope object and yields any object (the target part of variable paths).
//
// The interpreter's frame is seen through Avm1ScriptFrame, so the actions and the builtins
// resolve against whatever frame runs.

#include <cstdint>
#include <string>
#include <vector>

#include "avm1/values/Avm1Value.h"

class Avm1Context;
class Avm1Object;
class DisplayObject;

// What path resolution and variable lookup need of a running frame.
struct Avm1ScriptFrame {
    // The clip whose timeline holds the running code.
    DisplayObject* sourceClip = nullptr;
    // Initially the source clip; SetTarget changes it; null after a failed SetTarget.
    DisplayObject* targetClip = nullptr;
    // The frame's own SWF version.
    int32_t swfVersion = 0;
    Avm1Value thisValue{};
    // Entry 0 is outermost (`_global`), entry 1 the current target's script object, the
    // innermost entry last.
    std::vector<Avm1Object*> scopeChain;
    // The activation object of a function frame (also one of the scope entries), else null.
    Avm1Object* activation = nullptr;
    // How many innermost entries With pushed.
    int32_t withDepth = 0;
    // The running function declares a parameter "this" held in the activation object.
    bool thisIsParameter = false;
};

namespace Avm1TargetPaths {

// "_levelN" or "_flashN" (at least 6 characters): an optional "-" and digits after the
// prefix, no digits meaning 0. False for other names.
bool ParseLevelName(const std::u16string& name, bool ignoreCase, int32_t& level);

// The clip the running code targets: the target clip, else the root found from the source
// clip (or the root movie).
DisplayObject* GetEffectiveTarget(Avm1Context* context, const Avm1ScriptFrame& frame);
// The base of GetProperty and SetProperty: the target (else source) clip unless it is a
// removed clip without queued actions; then the root.
DisplayObject* GetPropertyBaseClip(Avm1Context* context, const Avm1ScriptFrame& frame);

// The display object a path names from `base`; none when a step names nothing.
DisplayObject* ResolvePath(Avm1Context* context, DisplayObject* base, const std::u16string& path, bool emptyMeansSelf);
// A script object of a display object gives its display object; other values are paths.
DisplayObject* ResolveTargetFrom(Avm1Context* context, DisplayObject* base, const Avm1Value& target,
                                 bool emptyMeansSelf);
// The target value against the effective target of the frame (null: the root movie).
DisplayObject* ResolveTargetOrSelf(Avm1Context* context, const Avm1ScriptFrame* frame, const Avm1Value& target);
DisplayObject* ResolveTargetStrict(Avm1Context* context, const Avm1ScriptFrame* frame, const Avm1Value& target);

// The object a path names from a scope object: members of plain objects count, "this",
// "_root" and levels only when allowed.
Avm1Object* ResolveScopePath(Avm1Context* context, const Avm1ScriptFrame& frame, Avm1Object* start,
                             const std::u16string& path, bool allowRootAndLevels, bool allowThis);
// A detached clip object (its clip gone for good, nothing at its path) is replaced by the
// script object of the frame's source clip while that is on stage, else of the root movie.
Avm1Object* RedirectStaleClipObject(Avm1Context* context, const Avm1ScriptFrame* frame, Avm1Object* object);
// ResolveScopePath from each scope entry, innermost first; the first result wins.
Avm1Object* ResolveInScopeChain(Avm1Context* context, const Avm1ScriptFrame& frame, const std::u16string& path);

}  // namespace Avm1TargetPaths
