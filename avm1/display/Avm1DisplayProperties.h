#pragma once
// The 22 numbered display properties ("_x" ... "_ymouse"): by index for GetProperty and
// SetProperty, by name for the members of display-object wrappers. Names match through a
// fixed fold (ASCII letters, dotless i and long s) in every SWF version. Positions and
// sizes are pixels here and twips inside.

#include <cstdint>
#include <string>

#include "avm1/values/Avm1Value.h"

class Avm1Context;
class DisplayObject;

namespace Avm1DisplayProperties {

constexpr int32_t Count = 22;

// The index of a property name, or -1 (also for names not starting with "_").
int32_t LookupIndex(const std::u16string& name);
bool IsReadOnly(int32_t index);
// Movie clips, buttons, text fields and video take display properties.
bool AcceptsProperties(DisplayObject* object);

// Undefined for a null object or an index above 21.
Avm1Value Get(DisplayObject* object, int32_t index, Avm1Context* context);
// Nothing for a null object, a read-only index or an index above 21.
void Set(DisplayObject* object, int32_t index, const Avm1Value& value, Avm1Context* context);
bool TryGet(DisplayObject* object, const std::u16string& name, Avm1Context* context, Avm1Value& value);
bool TrySet(DisplayObject* object, const std::u16string& name, const Avm1Value& value, Avm1Context* context);
// The conversion a write of the index would run, for its side effects only.
void CoerceIgnoredValue(int32_t index, const Avm1Value& value, Avm1Context* context);

// The number a numeric write uses; false when the write is skipped (undefined, null, NaN).
bool ToPropertyNumber(const Avm1Value& value, Avm1Context* context, double& number);
// Pixels whose twips leave the 32-bit range: wrapped for old players, else -107374182.4.
double ClampToTwipRange(double pixels, Avm1Context* context);
// "/" for a level-0 root, "/a/b" below it, "_level3/a" below level 3.
std::u16string GetSlashPath(DisplayObject* object);
// mode 1 ignores case.
bool ParseLevelName(const std::u16string& name, int32_t mode, int32_t& level);
int32_t GetHighQuality(Avm1Context* context);

}  // namespace Avm1DisplayProperties
