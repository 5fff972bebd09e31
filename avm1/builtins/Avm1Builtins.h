#pragma once
// The master installer of the AVM1 builtins, the steps that finish every builtin set and
// the frame every installer builds with: native functions and methods, clip methods,
// deferred members and the linking of class functions with their prototypes.
//
// InstallAll fills the context's active builtin set: it makes the shared prototypes, runs
// every installer in its fixed order (each subsystem adds its own call there), links the
// constructors, and ends with FinalizeGlobals, which settles attributes, order and
// DontDelete over the finished object graph.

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
class MovieClip;

namespace Avm1Builtins {

// Fills the context's active builtin set, finishes it and links the script objects that
// already exist to the new prototypes.
void InstallAll(Avm1Context* context);

// ---- the installation frame ----
// The body of a method that needs the live movie clip behind its receiver.
using Avm1ClipMethod = std::function<Avm1Value(MovieClip* clip, Avm1Context* context, const std::vector<Avm1Value>& arguments)>;
// Defines a method that runs its body only for a receiver that resolves to a live clip and
// answers undefined for anything else.
Avm1Function* AddClipMethod(Avm1Object* target, const std::u16string& name, Avm1ClipMethod body, Avm1Context* context,
                            int32_t minimumVersion);
// The last step of the master installer: each class function on _global gets its installed
// prototype recorded, its prototype a hidden, permanent "constructor", and itself a hidden
// "constructor" naming Function when it has none.
void LinkConstructors(Avm1Context* context);

// ---- Object and Function ----
void InstallObject(Avm1Context* context);
void InstallFunction(Avm1Context* context);
// The object a value stands for: an object itself, a primitive wrapped by the global String,
// Number or Boolean class (null when that class is gone or no function), else null.
Avm1Object* ToObject(const Avm1Value& value, Avm1Context* context);
// Gives the function a fresh hidden prototype object whose __proto__ is `parent`.
void MakeFunctionPrototype(Avm1Function* function, Avm1Object* parent, Avm1Context* context);

// ---- Button ----
void InstallButton(Avm1Context* context);

// ---- finalisation ----
// The last step of installing a set (nothing without a context or a global object): the
// ASnative late entries, the prototypes of script-style natives, the shape table, the
// `flash` package's order and the DontDelete walk.
void FinalizeGlobals(Avm1Context* context);
// Applies the shape table to the active set; reports nothing.
void ApplyShapeTable(Avm1Context* context);
// From the global object, each "."-separated segment as a plain own member of the current
// object or of its prototype chain; null when a segment is missing or no object.
Avm1Object* ResolveGlobalPath(Avm1Context* context, const std::u16string& path);
// Copies the prototype's own plain "constructor" object onto the object under `member`
// (a function keeps its recorded name and holder); false when there is none.
bool CopyProtoConstructor(Avm1Object* object, const std::u16string& member, Avm1Context* context);
// Gives each native of MethodsWithPrototype without an own "prototype" a prototype object.
void AddScriptPrototypes(Avm1Context* context);
// Sets DontDelete on every own member of every builtin object reachable from `object`
// (arrays excepted), except the members DeletableMembers lists for the object's path; a
// native function without "constructor" gets `functionConstructor` (Function) as one.
void ProtectMembers(Avm1Object* object, const std::u16string& path, Avm1Context* context,
                    HashSet<Avm1Object*>& visited, const Avm1Value& functionConstructor);

// Member definitions that wait for the prototype's first instance.
void DeferMember(Avm1Object* prototype, std::function<void()> definition);
void ApplyDeferredMembers(Avm1Object* prototype);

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
