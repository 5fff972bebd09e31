#pragma once
// One category of the ASnative table: natives by index, and the managed objects those
// natives refer to (kept alive through every function object made from the category).

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "avm1/values/Avm1Value.h"
#include "base/core/Dictionary.h"

class Avm1Context;
class GcObject;

// A native takes the context, the receiver and the arguments, and answers a value.
using Avm1Native =
    std::function<Avm1Value(Avm1Context* context, const Avm1Value& thisValue, const std::vector<Avm1Value>& arguments)>;

struct Avm1NativeCategory {
    Dictionary<int32_t, Avm1Native> natives;
    std::vector<GcObject*> keptObjects;
};

// The ASnative table of one builtin set: category number -> category.
using Avm1NativeTableData = Dictionary<int32_t, std::shared_ptr<Avm1NativeCategory>>;
