#include "avm1/builtins/Avm1XmlBuiltins.h"

namespace Avm1XmlBuiltins {

bool TryGetXmlText(Avm1Object* object, Avm1Context*, std::u16string& text) {
    text.clear();
    auto* node = dynamic_cast<XmlNodeObject*>(object);
    if (!node && object) node = dynamic_cast<XmlNodeObject*>(object->GetNativePayload());
    if (!node) return false;
    text = node->text;
    return true;
}

}  // namespace Avm1XmlBuiltins
