#pragma once
// The XML builtins' native node as other code reads it: its serialised text. Least form:
// a node object that keeps its XML text; parsing and the XMLNode tree come with the XML
// builtins.

#include <string>

#include "avm1/objects/Avm1Object.h"

class Avm1Context;

namespace Avm1XmlBuiltins {

class XmlNodeObject : public Avm1Object {
public:
    explicit XmlNodeObject(std::u16string xml = {}) : text(std::move(xml)) { _isBuiltinInstance = true; }
    std::u16string GetClassName() const override { return u"XMLNode"; }
    std::u16string text;
};

// True and the node's XML text for a node object or a script object whose native payload
// is one; false and empty text otherwise.
bool TryGetXmlText(Avm1Object* object, Avm1Context* context, std::u16string& text);

}  // namespace Avm1XmlBuiltins
