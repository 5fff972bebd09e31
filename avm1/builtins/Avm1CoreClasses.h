#pragma once
// The core classes of the AVM1 builtins: Array (with its sorting), String, Number, Boolean
// and Math, and the array-like element access every native that walks a script array uses.
//
// The Array methods are generic: they reach the receiver only through the element-access
// operations below, so a plain object with a "length" works as well as an Avm1Array.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "avm1/values/Avm1Value.h"
#include "base/bigint/BigInteger.h"

class Avm1Context;
class Avm1Function;
class Avm1Object;
class DisplayObject;

namespace Avm1Builtins {

using Avm1Arguments = std::vector<Avm1Value>;
using Avm1CoreNative = std::function<Avm1Value(Avm1Context*, const Avm1Value&, const Avm1Arguments&)>;

// ---- installers ----
void InstallArray(Avm1Context* context);
void InstallString(Avm1Context* context);
void InstallNumber(Avm1Context* context);
void InstallBoolean(Avm1Context* context);
void InstallMath(Avm1Context* context);
// MovieClip with its timeline, depth, hit-test, drag, progress and bitmap members (the clip
// creation and coordinate members come with the display installers:
// Avm1DisplayBuiltins::InstallClipCreation).
void InstallMovieClip(Avm1Context* context);

// ---- clips placed and removed by script (shared with the sprite actions) ----
// The stored depth of a script depth (16384 higher, wrapping).
int32_t FromScriptDepth(int32_t scriptDepth);
// Stored depths 0 to 2130706428, the ones attach, duplicate and swap accept.
bool IsDepthInRange(int32_t storedDepth);
// Script placed the object and may take it away: it has a parent and its stored depth is
// 16384 or more, below 1064960 before SWF 7 and below 2130706416 from SWF 7.
bool CanRemoveAtDepth(DisplayObject* object, int32_t swfVersion);
// removeMovieClip: nothing unless CanRemoveAtDepth holds and no ancestor clip is going
// away; a clip may defer its removal to its unload handlers. A mask stops masking.
void RemoveByScript(DisplayObject* object, int32_t swfVersion);
// A drag bound in twips as the player keeps it: single precision, truncated; NaN and
// values outside 32 bits give the lowest 32-bit value.
int32_t DragBoundTwips(double pixels);
// The MovieClip drawing members (Avm1DrawingApi.h).
void InstallDrawingApi(Avm1Context* context);

// A String, Number or Boolean wrapper object holding the value, linked to the prototype.
Avm1Object* CreatePrimitiveWrapper(const Avm1Value& value, Avm1Object* prototype);
// The super initializer of a primitive class made from its conversion body: an object
// receiver keeps the converted value as its wrapped primitive (a string also gives it its
// own "length"); the result is the converted value.
Avm1CoreNative SuperPrimitive(Avm1CoreNative conversion);

// Defines a native method (DontEnum); a minimum version above 5 hides it from older movies.
Avm1Function* AddMethod(Avm1Object* target, const std::u16string& name, Avm1CoreNative body, Avm1Context* context,
                        int32_t minimumVersion);

// The "length" member as a count: NaN, zero and negatives give 0, at most 2147483647.
int32_t ReadLength(Avm1Object* object, Avm1Context* context);

// ---- array-like element access (a null receiver reads as empty and ignores writes) ----
int32_t GetArrayLikeLength(Avm1Object* object, Avm1Context* context);
Avm1Value GetArrayLikeElement(Avm1Object* object, int32_t index, Avm1Context* context);
void DeleteArrayLikeElement(Avm1Object* object, int32_t index, Avm1Context* context);
void SetArrayLikeElement(Avm1Object* object, int32_t index, const Avm1Value& value, Avm1Context* context);
void SetArrayLikeLength(Avm1Object* object, int32_t length, Avm1Context* context);
// The elements as text with the separator between them; a receiver met again while its own
// join runs joins as the empty text.
std::u16string JoinArrayLike(Avm1Object* object, const std::u16string& separator, Avm1Context* context);

// The most elements one method walks or builds: lengths are script-controlled, and a sparse
// array of length 2147483647 must not make a native build gigabytes of text or values.
constexpr int64_t MaxWalkedElements = int64_t(1) << 24;
// Throws OutOfMemoryException when a method would walk more than MaxWalkedElements.
void RequireWalkable(int64_t count);

// ---- sorting ----
namespace SortFlags {
constexpr int32_t CaseInsensitive = 1;
constexpr int32_t Descending = 2;
constexpr int32_t UniqueSort = 4;
constexpr int32_t ReturnIndexedArray = 8;
constexpr int32_t Numeric = 16;
}  // namespace SortFlags

struct SortEntry {
    int32_t index = 0;
    Avm1Value value{};
};

// -1, 0 or 1 under the flags (DESCENDING negates).
int32_t CompareSortValues(const Avm1Value& a, const Avm1Value& b, int32_t flags, Avm1Context* context);
// The quicksort of both sort members: first element of a range as pivot, an explicit stack,
// comparison(pivot, other) always; every swapped position is marked in `touched`. Ends also
// when the comparison contradicts itself.
void QuickSortEntries(std::vector<SortEntry>& entries, const std::function<int32_t(const Avm1Value&, const Avm1Value&)>& comparison,
                      std::vector<bool>& touched);
Avm1Value SortArrayLike(Avm1Object* receiver, const Avm1Arguments& arguments, Avm1Context* context);
std::vector<std::pair<std::u16string, int32_t>> ParseSortOnFields(const Avm1Arguments& arguments, Avm1Context* context);
Avm1Value SortOn(Avm1Object* receiver, const Avm1Arguments& arguments, Avm1Context* context);

// ---- Math.pow of older players ----
double ExactPow(double a, double b);
double Exp2MinusOne(double x);
double FixedToDouble(const BigInteger& value);
const BigInteger& Ln2Fixed();
// Number.prototype.toString's digits in a radix from 2 to 36.
std::u16string IntegerToRadixText(double number, int32_t radix);

}  // namespace Avm1Builtins
