#pragma once
// The AVM1 global-object shape table (371 entries, built once at first use and read-only
// afterwards; see Avm1ShapeTable.cpp for the entry syntax).

#include <string>
#include <vector>

namespace Avm1Builtins {
const std::vector<std::u16string>& ShapeTable();
}
