#pragma once
// The names of AVM1 actions and of Push value types, for diagnostics. Only the low 8 bits
// of a code are used; a code without a name gives its decimal text.

#include <cstdint>
#include <string>

std::string Avm1ActionName(int32_t code);
std::string Avm1PushTypeName(int32_t code);
