#pragma once
// The AVM1 text classes: TextField (properties, methods, listeners and
// MovieClip.prototype.createTextField), TextFormat with getTextExtent and the format
// record behind each TextFormat object, and the Selection object with its focus events.
//
// Source files: Avm1TextFieldClass.cpp, Avm1TextFormatClass.cpp, Avm1Selection.cpp.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avm1/values/Avm1Value.h"
#include "display/text/FlashTextFormat.h"

class Avm1Context;
class Avm1Object;
class DisplayObject;
class TextFieldObject;

namespace Avm1Builtins {

// Each installer fills the active builtin set. InstallTextClasses runs the three in the
// order TextField, Selection, TextFormat.
void InstallTextClasses(Avm1Context* context);
void InstallTextField(Avm1Context* context);
void InstallTextFormat(Avm1Context* context);
void InstallSelection(Avm1Context* context);

// The text field behind a script object of one; null for any other value.
TextFieldObject* GetTextFieldOf(const Avm1Value& value);
// Gives the object an own hidden "_listeners" array (kept when it holds one) with the
// object itself first.
void AddTextFieldListeners(Avm1Object* object, Avm1Context* context);
// Brings the field's layout up to date, measuring with device fonts first when the
// runtime can and the field's device measurement is stale.
void RefreshTextFieldLayout(TextFieldObject* field, Avm1Context* context);
// NaN and values at or below 0 give 0, values from 2147483647 up give 2147483647, others
// are truncated.
int32_t ClampTextIndex(double value);
// Family names of the installed fonts, each once ignoring case, made on first use.
const std::vector<std::u16string>& GetFontNames();
// The stage's focus moved: selections, onKillFocus, onSetFocus and Selection's listeners.
void OnFocusChanged(Avm1Context* context, Avm1Object* selection, DisplayObject* oldFocus, DisplayObject* newFocus);

}  // namespace Avm1Builtins

namespace Avm1TextFormatNative {

// The record of a TextFormat object; empty for other objects and null.
std::shared_ptr<Display::FlashTextFormat> GetFormat(Avm1Object* object);
// Binds the record (a default one when empty) to the object, replacing any it had.
void AttachFormat(Avm1Object* object, std::shared_ptr<Display::FlashTextFormat> format);
// Every field unset but display "block".
std::shared_ptr<Display::FlashTextFormat> MakeDefaultFormat();
// A new TextFormat object holding a copy of the record (a default one when null).
Avm1Object* CreateObject(Avm1Context* context, const Display::FlashTextFormat* format);
// The constructor's filling of the receiver's record from its arguments.
void Construct(Avm1Context* context, Avm1Object* object, const std::vector<Avm1Value>& arguments);
// The nineteen format properties on the prototype (a name it owns already is kept).
void InstallProperties(Avm1Object* prototype, Avm1Context* context);
// rint with halves to even; NaN, infinities and results out of the 32-bit range give
// -2147483648.
double RoundToInt32(double value);

}  // namespace Avm1TextFormatNative
