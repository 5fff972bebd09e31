#include "avm1/builtins/Avm1SharedObject.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <typeinfo>

#include "avm1/amf/Avm1Amf0.h"
#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Frame.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/natives/Avm1NativeTable.h"
#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "base/core/Dictionary.h"
#include "base/core/Exception.h"
#include "base/crypto/Sha256.h"
#include "base/gc/GcObject.h"
#include "base/gc/GcTracer.h"
#include "base/text/StringUtil.h"
#include "base/text/SwfCaseMapping.h"
#include "base/text/UnicodeTables.h"
#include "base/text/Utf.h"
#include "base/uri/Uri.h"
#include "display/movieclip/MovieClip.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "storage/SharedObjectStore.h"

using Script::PersistedValue;
using Script::PersistedValuePtr;

namespace Avm1RuntimeBuiltins {

namespace {

using Arguments = std::vector<Avm1Value>;
using StatePtr = std::shared_ptr<Avm1SharedObjectState>;

constexpr int32_t kMaxDepth = 32;
// What a shared object's name may not hold; "/" and "." may appear.
constexpr std::u16string_view kRefusedNameCharacters = u"~%&\\;:\"',<>?# ";

// The shared objects made by one builtin set's natives. Entries are never removed: every
// object lives as long as the registry.
class SharedObjectRegistry : public GcObject {
public:
    void Trace(GcTracer& tracer) override {
        for (const auto& [key, object] : localObjects) tracer.Mark(object);
        for (const auto& [object, state] : localStates) tracer.Mark(object);
        for (const auto& [key, object] : remoteObjects) tracer.Mark(object);
    }

    Dictionary<std::u16string, Avm1Object*> localObjects;
    Dictionary<Avm1Object*, StatePtr> localStates;
    Dictionary<std::u16string, Avm1Object*> remoteObjects;
};

Avm1Value Argument(const Arguments& arguments, size_t index) {
    return index < arguments.size() ? arguments[index] : Avm1Value::Undefined();
}

std::u16string TextOf(const Avm1Value& value, Avm1Context* context) {
    return value.IsString() ? value.AsString() : Avm1Value::ConvertToString(value, context);
}

void Warn(const std::shared_ptr<SwfDiagnostics>& diagnostics, SwfDiagnostics::Category category, const char* text) {
    if (diagnostics) diagnostics->ReportWarning(category, text);
}

// The clip the running code acts on, else the root.
MovieClip* TargetClip(Avm1Context* context) {
    if (context->interpreter)
        if (Avm1Frame* frame = context->interpreter->CurrentFrame())
            if (auto* clip = dynamic_cast<MovieClip*>(frame->targetClip)) return clip;
    return context->rootClip;
}

bool SchemeIsHttps(const std::u16string& scheme) {
    constexpr std::u16string_view https = u"HTTPS";
    if (scheme.size() != https.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i) {
        char16_t unit = scheme[i];
        unit = unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 32) : SwfCaseMapping::ToUpper(unit);
        if (unit != https[i]) return false;
    }
    return true;
}

Avm1Object* NewPlainObject(Avm1Context* context) {
    Avm1Object* object = Avm1Object::Create();
    if (Avm1Object* prototype = context->GetObjectPrototype()) object->SetPrototype(prototype);
    return object;
}

StatePtr FindState(SharedObjectRegistry* registry, const Avm1Value& receiver) {
    Avm1Object* object = receiver.AsObject();
    StatePtr state;
    if (object) registry->localStates.TryGetValue(object, state);
    return state;
}

// Reads the stored tree into the object's "data", which scripts may not delete.
void LoadData(Avm1Context* context, Avm1Object* object, const std::u16string& name, const std::string& legacyName,
              const std::string& saveFolder, const std::shared_ptr<SwfDiagnostics>& diagnostics) {
    const PersistedValuePtr tree =
        SharedObjectStore::GetLocal(saveFolder, name, Utf8ToUtf16FromString(legacyName), diagnostics);
    object->SetOwnMember(u"data", FromPersistedValue(context, tree, 0), context);
    object->SetMemberAttributes(u"data", Avm1Object::DontDelete, 0, context);
}

PersistedValuePtr DataTree(Avm1Context* context, Avm1Object* object) {
    return ToPersistedObject(context, object->GetMember(u"data", context).AsObject(), 0);
}

// Every open local shared object of the registry to the store; unchanged ones cost no write.
void WriteSharedObjects(SharedObjectRegistry* registry, Avm1Context* context, const std::string& saveFolder,
                        const std::shared_ptr<SwfDiagnostics>& diagnostics) {
    std::vector<std::pair<Avm1Object*, StatePtr>> entries;
    for (const auto& [object, state] : registry->localStates) entries.emplace_back(object, state);
    for (const auto& [object, state] : entries) {
        const PersistedValuePtr tree = DataTree(context, object);
        if (!IsEmptyTree(tree)) SharedObjectStore::Flush(saveFolder, state->name, tree, diagnostics, true);
    }
}

Avm1Function* DefineRetainingMethod(Avm1Context* context, Avm1Object* object, const std::u16string& name,
                                    SharedObjectRegistry* registry, Avm1Native body) {
    Avm1Function* function = Avm1Builtins::DefineMethod(context, object, name, std::move(body));
    if (function) function->retained.push_back(registry);
    return function;
}

// The total size of the regular files below the folder; 0 on any failure, never a part.
double DiskUsage(const std::string& saveFolder) {
    namespace fs = std::filesystem;
    if (saveFolder.empty()) return 0;
    std::error_code error;
    const fs::path folder(saveFolder);
    const fs::file_status link = fs::symlink_status(folder, error);
    if (error || fs::is_symlink(link) || !fs::is_directory(link)) return 0;
    uint64_t total = 0;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::none, error);
    if (error) return 0;
    for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
        if (error) return 0;
        const fs::file_status status = walk->symlink_status(error);
        if (error) return 0;
        if (!fs::is_regular_file(status)) continue;
        const uintmax_t size = walk->file_size(error);
        if (error) return 0;
        total += size;
    }
    return error ? 0 : static_cast<double>(total);
}

}  // namespace

// ---- storage keys ----

std::string MakeLegacyStorageName(const std::u16string& storageKey) {
    const std::string utf8 = Utf16ToUtf8(storageKey);
    const Sha256Digest digest = Sha256::Hash(utf8.data(), utf8.size());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = "avm1_";
    for (const uint8_t byte : digest) {
        name.push_back(kHex[byte >> 4]);
        name.push_back(kHex[byte & 15]);
    }
    return name;
}

bool TryGetMovieUri(const std::u16string& text, Uri& uri) {
    std::u16string address = StringUtil::Trim(text);
    if (address.empty()) return false;
    std::replace(address.begin(), address.end(), u'\\', u'/');
    const bool drivePath = address.size() > 2 && Char::IsLetterOrDigit(address[0]) && !Char::IsDigit(address[0]) &&
                           address[1] == u':' && address[2] == u'/';
    if (!drivePath && Uri::TryCreate(address, UriKind::Absolute, uri) && !uri.GetScheme().empty()) return true;
    UriBuilder builder;
    builder.scheme = u"file";
    const size_t firstKept = std::min(address.find_first_not_of(u'/'), address.size());
    builder.path = u"/" + address.substr(firstKept);
    try {
        uri = builder.GetUri();
    } catch (const Exception&) {
        return false;
    }
    return true;
}

bool ResolveSharedObjectKey(Avm1Context* context, const Arguments& arguments, std::u16string& storageKey,
                            std::string& legacyStorageName, std::u16string& name) {
    storageKey.clear();
    legacyStorageName.clear();
    name.clear();
    if (!context) return false;
    const std::u16string text = TextOf(Argument(arguments, 0), context);
    if (text.find_first_of(kRefusedNameCharacters) != std::u16string::npos) return false;

    const std::optional<std::u16string> movieUrl = context->GetMovieUrl(TargetClip(context));
    if (!movieUrl) return false;
    Uri movie;
    if (!TryGetMovieUri(*movieUrl, movie)) return false;

    const Avm1Value secure = Argument(arguments, 2);
    if (secure.IsBoolean() && secure.GetBoolean() && !SchemeIsHttps(movie.GetScheme())) {
        Warn(context->diagnostics, SwfDiagnostics::Category::Network,
             "SharedObject.getLocal rejected secure storage for a non-HTTPS movie.");
        return false;
    }

    std::u16string moviePath = movie.GetAbsolutePath();
    const size_t first = std::min(moviePath.find_first_not_of(u'/'), moviePath.size());
    moviePath.erase(0, first);
    while (!moviePath.empty() && moviePath.back() == u'/') moviePath.pop_back();

    std::u16string host;
    if (movie.IsFile()) {
        host = u"localhost";
        // The drive letter never takes part: a game moved to another drive keeps its saves.
        if (moviePath.size() >= 3 && moviePath[1] == u':' && moviePath[2] == u'/') moviePath.erase(0, 3);
    } else {
        host = SwfCaseMapping::ConvertCase(movie.GetDnsSafeHost(), false);
    }

    std::u16string localPath = moviePath;
    const Avm1Value localPathArgument = Argument(arguments, 1);
    if (localPathArgument.IsString()) {
        localPath = localPathArgument.AsString();
        if (localPath.empty()) return false;
        if (localPath.back() == u'/') localPath.pop_back();
        if (!localPath.empty() && localPath.front() == u'/') localPath.erase(0, 1);
        const bool inside = localPath.empty() || localPath == moviePath ||
                            (moviePath.size() > localPath.size() && moviePath.compare(0, localPath.size(), localPath) == 0 &&
                             moviePath[localPath.size()] == u'/');
        if (!inside) {
            Warn(context->diagnostics, SwfDiagnostics::Category::Network,
                 "SharedObject.getLocal localPath is outside the movie path.");
            return false;
        }
    }

    std::u16string key = host + u"/" + localPath + u"/";
    if (text.find(u'/') != std::u16string::npos) key += u"#";
    key += text;
    // No part may begin with a dot: "..", hidden folders and the like stay out of keys.
    for (const std::u16string& part : StringUtil::Split(key, u'/')) {
        if (!part.empty() && part.front() == u'.') return false;
    }
    storageKey = std::move(key);
    legacyStorageName = MakeLegacyStorageName(storageKey);
    name = text;
    return true;
}

// ---- trees ----

bool IsEmptyTree(const PersistedValuePtr& tree) {
    if (!tree) return false;
    if (tree->kind == PersistedValue::Object) return !tree->members || tree->members->Count() == 0;
    if (tree->kind == PersistedValue::Array) return !tree->items || tree->items->empty();
    return false;
}

Avm1Value FromPersistedValue(Avm1Context* context, const PersistedValuePtr& node, int32_t depth) {
    if (!node || depth > kMaxDepth) return Avm1Value::Undefined();
    switch (node->kind) {
        case PersistedValue::Null: return Avm1Value::Null();
        case PersistedValue::Boolean: return Avm1Value::FromBoolean(node->boolean != 0);
        case PersistedValue::Number: return Avm1Value::FromNumber(node->number);
        case PersistedValue::String: return Avm1Value::FromString(node->string);
        case PersistedValue::Object: {
            Avm1Object* object = NewPlainObject(context);
            if (node->members) {
                for (const auto& [key, member] : *node->members)
                    object->SetOwnMember(key, FromPersistedValue(context, member, depth + 1), context);
            }
            return Avm1Value::FromObject(object);
        }
        case PersistedValue::Array: {
            Avm1Array* array = context->CreateArray(0);
            if (node->items) {
                for (const PersistedValuePtr& item : *node->items) array->Push(FromPersistedValue(context, item, depth + 1));
            }
            return Avm1Value::FromObject(array);
        }
        default: return Avm1Value::Undefined();
    }
}

PersistedValuePtr ToPersistedObject(Avm1Context* context, Avm1Object* object, int32_t depth) {
    if (!object || depth > kMaxDepth) return PersistedValue::NewObject();
    if (typeid(*object) == typeid(Avm1Array)) {
        auto* array = static_cast<Avm1Array*>(object);
        PersistedValuePtr node = PersistedValue::NewArray();
        // The length is read again at every step: a getter may change the array.
        for (int32_t index = 0; index < array->GetLength(context); ++index)
            node->items->push_back(ToPersistedValue(context, array->GetAt(index), depth + 1));
        return node;
    }
    PersistedValuePtr node = PersistedValue::NewObject();
    for (const std::u16string& name : Avm1Object::ForInNames(object, context))
        node->members->Set(name, ToPersistedValue(context, object->GetMember(name, context), depth + 1));
    return node;
}

PersistedValuePtr ToPersistedValue(Avm1Context* context, const Avm1Value& value, int32_t depth) {
    if (value.IsUndefined()) return PersistedValue::Create(PersistedValue::Undefined);
    if (value.IsNull()) return PersistedValue::Create(PersistedValue::Null);
    if (value.IsBoolean()) return PersistedValue::FromBoolean(value.GetBoolean() ? 1 : 0);
    if (value.IsNumber()) return PersistedValue::FromNumber(value.GetNumber());
    if (value.IsString()) return PersistedValue::FromString(value.AsString());
    Avm1Object* object = value.AsObject();
    if (!object) return PersistedValue::Create(PersistedValue::Undefined);
    // Functions and clips known by path mean nothing in another run.
    if (typeid(*object) == typeid(Avm1Function) || object->IsPathReference())
        return PersistedValue::Create(PersistedValue::Undefined);
    return ToPersistedObject(context, object, depth);
}

// ---- the class ----

void InstallSharedObject(Avm1Context* context, std::shared_ptr<SwfDiagnostics> diagnostics,
                         const std::string& saveFolder) {
    Avm1Object* global = context ? context->GetGlobalObject() : nullptr;
    if (!global) return;
    Avm1Object* prototype = NewPlainObject(context);
    auto* registry = GcNew<SharedObjectRegistry>();

    DefineRetainingMethod(context, prototype, u"flush", registry,
                          [registry, saveFolder, diagnostics](Avm1Context* ctx, const Avm1Value& self, const Arguments&) {
                              const StatePtr state = FindState(registry, self);
                              if (!state) return Avm1Value::Undefined();
                              const PersistedValuePtr tree = DataTree(ctx, self.AsObject());
                              // Nothing to keep: a save written earlier stays as it is.
                              if (IsEmptyTree(tree)) return Avm1Value::FromBoolean(true);
                              return Avm1Value::FromBoolean(
                                  SharedObjectStore::Flush(saveFolder, state->name, tree, diagnostics, false));
                          });
    DefineRetainingMethod(context, prototype, u"clear", registry,
                          [registry, saveFolder, diagnostics](Avm1Context* ctx, const Avm1Value& self, const Arguments&) {
                              const StatePtr state = FindState(registry, self);
                              if (!state) return Avm1Value::Undefined();
                              SharedObjectStore::Clear(saveFolder, state->name, Utf8ToUtf16FromString(state->storageName),
                                                       diagnostics);
                              if (Avm1Object* data = self.AsObject()->GetMember(u"data", ctx).AsObject()) {
                                  for (const std::u16string& name : Avm1Object::ForInNames(data, ctx)) data->DeleteMember(name, ctx);
                              }
                              return Avm1Value::Undefined();
                          });
    DefineRetainingMethod(context, prototype, u"getSize", registry,
                          [registry](Avm1Context* ctx, const Avm1Value& self, const Arguments&) {
                              const StatePtr state = FindState(registry, self);
                              if (!state) return Avm1Value::Undefined();
                              if (IsEmptyTree(DataTree(ctx, self.AsObject()))) return Avm1Value::FromNumber(0);
                              const size_t slash = state->sizeName.rfind(u'/');
                              const std::u16string shortName =
                                  slash == std::u16string::npos ? state->sizeName : state->sizeName.substr(slash + 1);
                              Avm1Object* data = self.AsObject()->GetMember(u"data", ctx).AsObject();
                              return Avm1Value::FromNumber(Avm1Amf0Writer::MeasureSharedObject(shortName, data, ctx));
                          });

    Avm1Function* sharedObjectClass = Avm1Builtins::CreateNativeFunction(
        context, u"SharedObject", [diagnostics](Avm1Context*, const Avm1Value&, const Arguments&) {
            Warn(diagnostics, SwfDiagnostics::Category::Avm1,
                 "SharedObject must be obtained through SharedObject.getLocal().");
            return Avm1Value::Undefined();
        });

    Avm1Function* getLocal = DefineRetainingMethod(
        context, sharedObjectClass, u"getLocal", registry,
        [registry, prototype, saveFolder, diagnostics](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
            std::u16string key;
            std::string legacyName;
            std::u16string name;
            if (!ResolveSharedObjectKey(ctx, arguments, key, legacyName, name)) return Avm1Value::Null();
            Avm1Object* existing = nullptr;
            if (registry->localObjects.TryGetValue(key, existing)) return Avm1Value::FromObject(existing);
            Avm1Object* object = Avm1Object::Create();
            object->SetPrototype(prototype);
            LoadData(ctx, object, name, legacyName, saveFolder, diagnostics);
            registry->localObjects.Set(key, object);
            registry->localStates.Set(object, std::make_shared<Avm1SharedObjectState>(Avm1SharedObjectState{
                                                  name, legacyName, TextOf(Argument(arguments, 0), ctx)}));
            return Avm1Value::FromObject(object);
        });
    if (getLocal) getLocal->retained.push_back(prototype);
    Avm1Function* getRemote = DefineRetainingMethod(
        context, sharedObjectClass, u"getRemote", registry,
        [registry, prototype](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
            const std::u16string key = TextOf(Argument(arguments, 0), ctx) + u"|" + TextOf(Argument(arguments, 1), ctx);
            Avm1Object* existing = nullptr;
            if (registry->remoteObjects.TryGetValue(key, existing)) return Avm1Value::FromObject(existing);
            Avm1Object* object = Avm1Object::Create();
            object->SetPrototype(prototype);
            object->SetOwnMember(u"data", Avm1Value::FromObject(NewPlainObject(ctx)), ctx);
            object->SetMemberAttributes(u"data", Avm1Object::DontDelete, 0, ctx);
            registry->remoteObjects.Set(key, object);
            return Avm1Value::FromObject(object);
        });
    if (getRemote) getRemote->retained.push_back(prototype);

    Avm1Builtins::DefineMethod(context, sharedObjectClass, u"deleteAll",
                               [diagnostics](Avm1Context*, const Avm1Value&, const Arguments&) {
                                   Warn(diagnostics, SwfDiagnostics::Category::Avm1,
                                        "SharedObject.deleteAll was ignored; local saves are kept.");
                                   return Avm1Value::FromNumber(0);
                               });
    Avm1Builtins::DefineMethod(context, sharedObjectClass, u"getDiskUsage",
                               [saveFolder](Avm1Context*, const Avm1Value&, const Arguments&) {
                                   return Avm1Value::FromNumber(DiskUsage(saveFolder));
                               });

    // The remote face connects nowhere: there is no remote shared-object server.
    Avm1Builtins::DefineMethod(context, prototype, u"setFps", [](Avm1Context*, const Avm1Value&, const Arguments&) {
        return Avm1Value::FromBoolean(false);
    });
    Avm1Builtins::DefineMethod(context, prototype, u"connect", [](Avm1Context*, const Avm1Value&, const Arguments&) {
        return Avm1Value::FromBoolean(false);
    });
    const Avm1Native nothing = [](Avm1Context*, const Avm1Value&, const Arguments&) { return Avm1Value::Undefined(); };
    Avm1Builtins::DefineMethod(context, prototype, u"send", nothing);
    Avm1Builtins::DefineMethod(context, prototype, u"close", nothing);

    sharedObjectClass->SetOwnMember(u"prototype", Avm1Value::FromObject(prototype), context);
    global->SetOwnMember(u"SharedObject", Avm1Value::FromObject(sharedObjectClass), context);

    const Avm1Native lookup = [registry](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        std::u16string key;
        std::string legacyName;
        std::u16string name;
        Avm1Object* existing = nullptr;
        if (!ResolveSharedObjectKey(ctx, arguments, key, legacyName, name) ||
            !registry->localObjects.TryGetValue(key, existing))
            return Avm1Value::Null();
        return Avm1Value::FromObject(existing);
    };
    const Avm1Native attach = [registry, saveFolder, diagnostics](Avm1Context* ctx, const Avm1Value&,
                                                                  const Arguments& arguments) {
        Avm1Object* object = Argument(arguments, 0).AsObject();
        if (!object) return Avm1Value::FromBoolean(false);
        const Arguments rest(arguments.begin() + 1, arguments.end());
        std::u16string key;
        std::string legacyName;
        std::u16string name;
        if (!ResolveSharedObjectKey(ctx, rest, key, legacyName, name)) return Avm1Value::FromBoolean(false);
        LoadData(ctx, object, name, legacyName, saveFolder, diagnostics);
        if (!registry->localObjects.ContainsKey(key)) registry->localObjects.Set(key, object);
        registry->localStates.Set(object, std::make_shared<Avm1SharedObjectState>(Avm1SharedObjectState{
                                              name, legacyName, TextOf(Argument(rest, 0), ctx)}));
        return Avm1Value::FromBoolean(true);
    };
    Avm1NativeTable::AddSharedObjectEntries(context, sharedObjectClass, prototype, lookup, attach, registry);

    // Saves reach the disk when the window is minimised (the flush handlers) and when the
    // context shuts down, whatever the movie did about flushing.
    const auto writer = [registry, context, saveFolder, diagnostics] {
        WriteSharedObjects(registry, context, saveFolder, diagnostics);
    };
    context->AddFlushHandler(writer);
    context->AddShutdownHandler(writer, registry);
}

}  // namespace Avm1RuntimeBuiltins
