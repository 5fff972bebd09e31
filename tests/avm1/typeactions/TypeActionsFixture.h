#pragma once
// Helpers shared by the tests of the type, enumeration, exception and scope actions: a
// machine with a few objects on _global, and the for-in loop that traces every name.

#include <string>
#include <vector>

#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "tests/avm1/actions/ActionMachine.h"

namespace Avm1TypeActionsTest {

using Avm1ActionsTest::ActionMachine;
using Lines = std::vector<std::string>;

// Pops the names an Enumerate pushed and traces each; needs the labels free.
inline constexpr const char* TraceForInNames =
    "forIn:\nStoreRegister 0\nPush null\nEquals2\nIf forInDone\nPush r0\nTrace\nJump forIn\nforInDone:\n";

inline Avm1Object* PutGlobal(ActionMachine& machine, const std::u16string& name, Avm1Object* object) {
    machine.context->GetGlobalObject()->SetOwnMember(name, Avm1Value::FromObject(object), machine.context.Get());
    return object;
}

inline Avm1Function* GlobalFunction(ActionMachine& machine, const std::u16string& name) {
    return dynamic_cast<Avm1Function*>(
        machine.context->GetGlobalObject()->GetMember(name, machine.context.Get()).AsObject());
}

// new <className>(argument), as a script would make it.
inline Avm1Object* Construct(ActionMachine& machine, const std::u16string& className, const Avm1Value& argument) {
    Avm1Function* constructor = GlobalFunction(machine, className);
    return constructor ? constructor->Construct(machine.context.Get(), {argument}).AsObject() : nullptr;
}

}  // namespace Avm1TypeActionsTest
