#pragma once
// Variables by name and path against a frame's scope chain: the reads, assignments,
// declarations and deletions behind GetVariable, SetVariable, DefineLocal, DefineLocal2 and
// Delete2. A name may carry a target path ("/a/b:x", "a.b.x"); its target part is resolved
// by the scope walk of the target paths.

#include <string>

#include "avm1/display/Avm1TargetPaths.h"
#include "avm1/values/Avm1Value.h"

class Avm1Context;
class Avm1Object;

namespace Avm1Variables {

struct LookupResult {
    Avm1Value value{};
    // The object that held the variable, or undefined.
    Avm1Value owner{};
    bool hasOwner = false;
    // Found through the scope chain, as "this", or as a pseudo-member of the target.
    bool resolved = false;
    bool pseudo = false;
};

// Whether the name means `this` in the frame's version.
bool IsThisName(const Avm1ScriptFrame& frame, const std::u16string& name);
// Cuts at the last ":" or "."; false without either.
bool SplitVariablePath(const std::u16string& name, std::u16string& target, std::u16string& variable);

LookupResult LookupVariable(Avm1Context* context, Avm1ScriptFrame& frame, const std::u16string& name);
Avm1Value GetVariable(Avm1Context* context, Avm1ScriptFrame& frame, const std::u16string& name);
void SetVariable(Avm1Context* context, Avm1ScriptFrame& frame, const std::u16string& name, const Avm1Value& value);
void DefineLocal(Avm1Context* context, Avm1ScriptFrame& frame, const std::u16string& name, const Avm1Value& value);
void DeclareLocal(Avm1Context* context, Avm1ScriptFrame& frame, const std::u16string& name);
bool DeleteVariable(Avm1Context* context, Avm1ScriptFrame& frame, const std::u16string& name);
// The pseudo-members ("_root", "_parent", "_global", "_levelN") of the frame's target, when
// `version` is the version in force.
bool LookupTargetSpecialName(Avm1Context* context, const Avm1ScriptFrame& frame, const std::u16string& name,
                             int32_t version, Avm1Value& value);
// Among the With entries, innermost first, the first (not the activation) owning the name.
Avm1Object* FindWithScopeOwner(Avm1ScriptFrame& frame, const std::u16string& name, Avm1Context* context);

}  // namespace Avm1Variables
