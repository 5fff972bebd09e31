#pragma once
// The flash.geom package of ActionScript 1/2: Point, Rectangle, Matrix and ColorTransform,
// and the helpers every geometry native shares. The classes behave as if written in
// ActionScript: members go through the ordinary member operations (so a script's getters,
// setters and watchers apply) and sums use the script + operator.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "avm1/values/Avm1Value.h"
#include "base/core/ColorTransform.h"
#include "display/object/DisplayTypes.h"

class Avm1Context;
class Avm1Function;
class Avm1Object;
class DisplayObject;

namespace Avm1DisplayBuiltins {

using FieldList = std::vector<std::u16string>;
using ConstructorBody =
    std::function<void(Avm1Context* context, Avm1Object* receiver, const std::vector<Avm1Value>& arguments)>;
using Arguments = std::vector<Avm1Value>;

const FieldList& PointFields();
const FieldList& RectangleFields();
const FieldList& RectangleLabels();
const FieldList& MatrixFields();
const FieldList& ColorTransformAccessorOrder();
const FieldList& ColorTransformFields();

// ---- conventions of every geometry native ----
// Through the interpreter when there is one (primitives read their wrappers' members).
Avm1Value ScriptMemberRead(Avm1Context* context, const Avm1Value& value, const std::u16string& name);
Avm1Value ObjectMemberRead(Avm1Context* context, Avm1Object* object, const std::u16string& name);
Avm1Value ScriptAddition(Avm1Context* context, const Avm1Value& left, const Avm1Value& right);
// An undefined value goes through ToNumber (0 before SWF 7, NaN from SWF 7).
double NumberFastPath(Avm1Context* context, const Avm1Value& value);
double NumberOrNaN(Avm1Context* context, const Avm1Value& value);
double NumberOrZero(Avm1Context* context, const Avm1Value& value);
double NumberOrOne(Avm1Context* context, const Avm1Value& value);
// Whether the prototype is met walking up from the object's own prototype, within `limit`
// links; a looping chain ends the walk.
bool HasPrototypeOnChain(Avm1Object* object, Avm1Object* prototype, int32_t limit = INT32_MAX);
// True only for an object whose class is exactly the function class.
bool IsExactFunction(const Avm1Value& value);

// ---- registration ----
Avm1Function* Constructor(const std::u16string& name, Avm1Object* prototype, Avm1Context* context,
                          ConstructorBody body);
Avm1Function* DefineMethod(Avm1Object* object, const std::u16string& name,
                           std::function<Avm1Value(Avm1Context*, const Avm1Value&, const Arguments&)> body,
                           Avm1Context* context, int32_t minimumVersion = 0);
Avm1Function* DefineVisibleMethod(Avm1Object* object, const std::u16string& name,
                                  std::function<Avm1Value(Avm1Context*, const Avm1Value&, const Arguments&)> body,
                                  Avm1Context* context);
void RetainObjectsForMember(Avm1Object* object, const std::u16string& name, const std::vector<Avm1Object*>& objects);
void UnhideMembers(Avm1Object* object, Avm1Context* context);
Avm1Object* EnsureGlobalPackage(Avm1Context* context, const std::u16string& name);
Avm1Object* EnsurePackage(Avm1Object* object, const std::u16string& name, Avm1Context* context);

// ---- shared natives' helpers ----
void AssignConstructorFields(Avm1Object* receiver, const Arguments& arguments, const FieldList& fields,
                             double defaultNumber);
bool CallScriptOverride(Avm1Context* context, Avm1Object* receiver, const std::u16string& name);
std::u16string FormatFields(Avm1Object* receiver, const FieldList& fields, Avm1Context* context,
                            const FieldList* labels);
Avm1Object* FindGeomPrototype(Avm1Context* context, const std::u16string& className);
float ReadNumberMember(Avm1Object* object, Avm1Context* context, const std::u16string& name, float defaultValue);

// ---- Point ----
Avm1Object* MakePointObject(Avm1Object* prototype, const Avm1Value& x, const Avm1Value& y);
void SetPointFields(Avm1Object* object, double x, double y);
Avm1Value InterpolateField(Avm1Context* context, const Avm1Value& p1, const Avm1Value& p2, const Avm1Value& f,
                           const std::u16string& name);

// ---- Rectangle ----
struct Edges {
    double left, top, right, bottom;
};
Edges ReadRectangleEdges(Avm1Object* object, Avm1Context* context);
std::array<double, 2> ReadPointCoordinates(Avm1Object* object, Avm1Context* context);
Avm1Object* MakeRectangleObject(Avm1Object* prototype, double x, double y, double width, double height);
void SetRectangleFields(Avm1Object* object, double x, double y, double width, double height);
void InstallRectangleMembers(Avm1Context* context, Avm1Object* rectanglePrototype, Avm1Object* pointPrototype);

// ---- Matrix (the display list's form holds tx and ty in twips) ----
void SetMatrixFields(Avm1Object* object, double a, double b, double c, double d, double tx, double ty);
Avm1Object* CloneMatrixObject(Avm1Object* receiver, Avm1Object* prototype, Avm1Context* context);
Matrix2D ReadMatrixObject(Avm1Object* object, Avm1Context* context);
Avm1Object* MakeMatrixObject(const Matrix2D& matrix, Avm1Object* prototype);

// ---- ColorTransform (the display list's form holds offsets as fractions of 255) ----
Avm1Object* MakeColorTransformObject(const ColorTransform& transform, Avm1Object* prototype);
float ReadColorMultiplier(Avm1Object* object, Avm1Context* context, const std::u16string& name);
float ReadColorOffset(Avm1Object* object, Avm1Context* context, const std::u16string& name);

// ---- Transform ----
// The display object a Transform of these arguments binds to: a clip's object gives the clip
// it stands for now, another display-object wrapper its object; anything else none.
DisplayObject* TransformTargetOf(const Arguments& arguments);

// The Stage object on _global, with the context's resize broadcast.
void InstallStage(Avm1Context* context);
// The Color class on _global.
void InstallColor(Avm1Context* context);

// attachMovie, createEmptyMovieClip, duplicateMovieClip, setMask, the depth, bounds and
// version questions, meth, localToGlobal and globalToLocal on MovieClip.prototype.
void InstallClipCreation(Avm1Context* context);

// Creates flash.geom with its classes on the context's active builtin set.
void InstallGeometry(Avm1Context* context);

// ---- MovieClip drawing extensions (Avm1DrawingApi.cpp) and blend modes (Avm1BlendModes.cpp) ----
// Adds "beginBitmapFill" and "lineGradientStyle" (visible to every version; the MovieClip
// installer hides them below SWF 8).
void InstallMovieClipDrawingExtensions(Avm1Object* prototype, Avm1Context* context);
// The script name of a stored blend mode: 0, 1 and 16 and above "normal", 15 the empty text.
std::u16string BlendModeName(uint32_t mode);
struct BlendModeValue {
    bool accepted = false;
    uint8_t mode = 0;
    bool special = false;  // the numbers 0 and 15
};
// A name (exact) or a number; undefined and null give mode 0. Booleans and objects are
// refused without being converted.
BlendModeValue ParseBlendModeValue(const Avm1Value& value);
// As ParseBlendModeValue, refusing the special number 15 too (callers then draw with 0).
bool TryParseBlendMode(const Avm1Value& value, uint8_t& mode);

}  // namespace Avm1DisplayBuiltins
