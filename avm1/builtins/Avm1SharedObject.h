#pragma once
// SharedObject for AVM1. A local shared object's "data" is read from the game's save
// folder when getLocal first makes it and written back by flush, when the window is
// minimised and when the context shuts down; nothing is written per frame. The remote
// face (getRemote, connect, send, close) keys its objects but connects nowhere: there is
// no remote shared-object server behind it.
//
// Each builtin set gets its own class and registry; all of them store into the same save
// folder. Everything runs on the main thread; the store writes on its own thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avm1/values/Avm1Value.h"
#include "storage/PersistedValue.h"

class Avm1Context;
class Avm1Object;
class SwfDiagnostics;
class Uri;

namespace Avm1RuntimeBuiltins {

// The native state of one local shared object.
struct Avm1SharedObjectState {
    // The name given to getLocal; the store keeps the object under it.
    std::u16string name;
    // "avm1_" and the SHA-256 of the storage key in lower-case hex: the older saves' name.
    std::string storageName;
    // The first argument as text once more; getSize measures with it.
    std::u16string sizeName;
};

// Installs SharedObject into the active builtin set, storing below `saveFolder` (may be
// empty: the store's legacy folder then).
void InstallSharedObject(Avm1Context* context, std::shared_ptr<SwfDiagnostics> diagnostics,
                         const std::string& saveFolder);

// Whether a local shared object may be opened with the script's arguments (name, local
// path, secure flag) by the movie of the running code; on success the storage key that
// tells objects apart, the legacy storage name and the name. Outputs are cleared first.
bool ResolveSharedObjectKey(Avm1Context* context, const std::vector<Avm1Value>& arguments, std::u16string& storageKey,
                            std::string& legacyStorageName, std::u16string& name);
// A movie URL as an absolute Uri; drive paths, bare paths and file names become file URIs.
bool TryGetMovieUri(const std::u16string& text, Uri& uri);
std::string MakeLegacyStorageName(const std::u16string& storageKey);

// Between script values and stored trees; 33 levels at most, deeper ones are undefined.
Avm1Value FromPersistedValue(Avm1Context* context, const Script::PersistedValuePtr& node, int32_t depth);
Script::PersistedValuePtr ToPersistedObject(Avm1Context* context, Avm1Object* object, int32_t depth);
Script::PersistedValuePtr ToPersistedValue(Avm1Context* context, const Avm1Value& value, int32_t depth);
// An object without members or an array without items.
bool IsEmptyTree(const Script::PersistedValuePtr& tree);

}  // namespace Avm1RuntimeBuiltins
