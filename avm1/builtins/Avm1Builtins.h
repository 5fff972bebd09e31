#pragma once
// The master installer of the AVM1 builtins and the steps that finish every builtin set.
//
// InstallAll installs the full Array, String, Number, Boolean and Math classes
// (Avm1CoreClasses.h) and the least forms of Object, Function, AsBroadcaster, the display
// classes' constructors and prototypes (MovieClip, Button, TextField, TextFormat, Video),
// flash.external.ExternalInterface and the ASnative functions, with the methods the context
// and the runtime rely on. The remaining classes
// and methods come with the builtin subsystems, each through its own installer called from
// here; FinishBuiltinSet then numbers, shapes and protects whatever they defined.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "avm1/natives/Avm1NativeCategory.h"
#include "avm1/values/Avm1Value.h"
#include "base/core/HashSet.h"

class Avm1Context;
class Avm1Function;
class Avm1Object;

namespace Avm1Builtins {

// Fills the context's active builtin set, finishes it and links the script objects that
// already exist to the new prototypes.
void InstallAll(Avm1Context* context);

// The last step of installing a set (nothing without a context or a global object): the
// ASnative late entries, the method prototypes, the shape table, the `flash` package's
// order and the DontDelete pass.
void FinishBuiltinSet(Avm1Context* context);
// Applies the shape table to the active set; reports nothing.
void ApplyShapeTable(Avm1Context* context);
// From the global object, each "."-separated segment as a plain own member of the current
// object or of its prototype chain; null when a segment is missing or no object.
Avm1Object* ResolveGlobalPath(Avm1Context* context, const std::u16string& path);
// Copies the prototype's own plain "constructor" object onto the object under `member`
// (a function keeps its recorded name and holder); false when there is none.
bool CopyInheritedConstructor(Avm1Object* object, const std::u16string& member, Avm1Context* context);
// Gives each method of MethodsWithPrototype without an own "prototype" a prototype object.
void AddMethodPrototypes(Avm1Context* context);
// Sets DontDelete on every own member of every builtin object reachable from `object`
// (arrays excepted), except the members DeletableMembers lists for the object's path.
void ProtectBuiltinMembers(Avm1Object* object, const std::u16string& path, Avm1Context* context,
                           HashSet<Avm1Object*>& visited);

// Member definitions that wait for the prototype's first instance.
void DeferMember(Avm1Object* prototype, std::function<void()> definition);
void ApplyDeferredMembers(Avm1Object* prototype);
// Gives the object its own hidden "_listeners" array when it has none.
void EnsureOwnListeners(Avm1Object* object, Avm1Context* context);

// ---- global functions ----
// trace, getTimer, the conversions, ASSetPropFlags, fscommand, set and the constants.
void InstallGlobalFunctions(Avm1Context* context);
// "WIN 32,0,0,0" for the default player version.
std::u16string MakeVersionString(Avm1Context* context);
// parseInt's core: NaN for a radix outside 2..36 or text without digits.
double ParseIntText(std::u16string_view text, std::optional<int32_t> radix);
// escape: ASCII letters and digits stay, every other UTF-8 byte becomes %XX.
std::u16string EscapeText(std::u16string_view text);
std::u16string UnescapeText(std::u16string_view text);

// ---- System ----
// System with capabilities, security, IME and Product; the global SoundCodec; $version.
void InstallSystem(Avm1Context* context);
std::u16string GetPlayerType(Avm1Context* context);
std::u16string GetSandboxType(Avm1Context* context);
std::u16string GetCapabilitiesLanguage();
Avm1Object* CreateIme(Avm1Context* context);
Avm1Function* CreateSystemProduct(Avm1Context* context);

// ---- broadcasters ----
// The global AsBroadcaster and the shared listener functions of the active set.
void InstallAsBroadcaster(Avm1Context* context);
void EnsureBroadcasterFunctions(Avm1Context* context);
// Makes the object a broadcaster; without force, one that owns a `_listeners` array stays.
void InitializeBroadcaster(Avm1Object* object, Avm1Context* context, bool force);
// Hides the four broadcaster members from movies below SWF 6.
void SetBroadcasterMinVersion(Avm1Object* object, Avm1Context* context);
// A String, Number or Boolean wrapper of a primitive; null for any other kind.
Avm1Object* BoxPrimitive(const Avm1Value& value, Avm1Context* context);
// Calls the event on every listener entry (a snapshot taken first); true when some entry
// was neither undefined nor null. An empty name calls listeners that are functions.
bool BroadcastToListeners(Avm1Object* broadcaster, const std::u16string& name, Avm1Context* context,
                          Avm1Object* skipped, const std::vector<Avm1Value>& arguments);
// Native event sources: nothing for an empty event name.
void BroadcastMessage(Avm1Object* object, const std::u16string& eventName, Avm1Context* context,
                      const std::vector<Avm1Value>& arguments);
void BroadcastMessageExcept(Avm1Object* object, const std::u16string& eventName, Avm1Context* context,
                            Avm1Object* skipped, const std::vector<Avm1Value>& arguments);

// A named native function linked to Function.prototype of the active set.
Avm1Function* CreateNativeFunction(Avm1Context* context, const std::u16string& name, Avm1Native body);
// A named native stored as a hidden member of the object.
Avm1Function* DefineMethod(Avm1Context* context, Avm1Object* object, const std::u16string& name, Avm1Native body);

}  // namespace Avm1Builtins
