#pragma once
// The ASnative table: builtin natives fetched by number (category, index), as older
// component code does through the global function ASnative. Each builtin set has its own
// table (Avm1Context::GetNativeTable). Install builds it with the runs of methods numbered
// from the method-name lists; AddLateEntries numbers, after every installer has run, the
// methods, getters and setters that the installers defined on their classes.

#include <cstdint>
#include <string>
#include <vector>

#include "avm1/natives/Avm1NativeCategory.h"

class Avm1Context;
class Avm1Object;

class Avm1NativeTable {
public:
    // A run of consecutive numbers: member i of the list gets index first + i.
    struct MethodList {
        int32_t category;
        int32_t firstIndex;
        const char16_t* objectPath;
        std::vector<std::u16string> names;
    };

    // "category,index,class path,member,kind": 239 rows, kinds f (function), c
    // (constructor), g (getter), s (setter).
    static const std::vector<std::u16string>& LateEntries();
    static const std::vector<MethodList>& MethodLists();

    // Builds the active set's table and the global functions ASnative, ASconstructor,
    // ASSetNative, ASSetNativeAccessor and enableDebugConsole.
    static void Install(Avm1Context* context);
    // Registers the late entries (a taken number is never replaced), then the XML escape
    // native at (100, 5) when that number is free. Nothing without a table.
    static void AddLateEntries(Avm1Context* context);
    // The native at (category, index) calls the function with its receiver and arguments.
    static void AddFunction(Avm1Context* context, int32_t category, int32_t index, Avm1Object* function);
    // As AddFunction, but a receiver that is an object and not yet a builtin instance gets
    // the function's native construction step when it has one.
    static void AddConstructor(Avm1Context* context, int32_t category, int32_t index, Avm1Object* function);
    // The category of that number, created empty when missing.
    static std::shared_ptr<Avm1NativeCategory> GetOrCreateCategory(Avm1NativeTableData& table, int32_t number);
    // Inserts or overwrites an entry.
    static void AddNative(Avm1NativeCategory& category, int32_t index, Avm1Native native);
    // The filter class `className` of `filters` as a constructor at index 0, and the
    // accessors its prototype chain has for the properties: property i gets its getter at
    // 2i + 1 and its setter at 2i + 2 (both empty when there is no accessor).
    static void AddFilter(Avm1NativeTableData& table, int32_t category, Avm1Object* filters,
                          const std::u16string& className, const std::vector<std::u16string>& propertyNames);
    // Getter at `index`, setter at `index` + 1 of the first accessor of that name on the
    // receiver or its prototypes, looked up at each call.
    static void AddReceiverAccessor(Avm1NativeCategory& category, int32_t index, const std::u16string& name);
    // Category 2106, filled by the SharedObject installer: its prototype methods, the two
    // natives at 202 and 204, and the class methods getRemote, deleteAll, getDiskUsage.
    static void AddSharedObjectEntries(Avm1Context* context, Avm1Object* sharedObjectClass,
                                       Avm1Object* sharedObjectPrototype, Avm1Native nativeA, Avm1Native nativeB,
                                       GcObject* rootedObject);
    // What ASnative(category, index) returns: a new function around the native (the
    // category's entry at -1, else one returning undefined, for an unknown index);
    // undefined without a table or for a negative or unknown category.
    static Avm1Value Create(Avm1Context* context, int32_t category, int32_t index);
    // The two numeric fields of a late-entry row: white space around, one sign, decimal
    // digits within the int32 range; anything else reads 0.
    static int32_t ParseField(std::u16string_view text);
    // "&", "<", ">", '"' and "'" as XML entities.
    static std::u16string EscapeXml(const std::u16string& text);
};
