#pragma once
// The master installer of the AS3 builtin classes. The builtins proper come with the
// machine; until then it defines the class tree the runtime's display bindings rely on
// (Object, the event dispatcher, the display classes, LoaderInfo, the error classes), with
// no members.

class Avm2Runtime;

class Avm2Builtins {
public:
    // Defines each class in the global domain unless one of that name is there already.
    static void InstallAll(Avm2Runtime& machine);
};
