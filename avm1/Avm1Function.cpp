#include "avm1/Avm1Function.h"

#include "base/core/Exception.h"

Avm1Function::Avm1Function(Body body, Avm1Object* prototypeObject) : body_(std::move(body)) {
    if (prototypeObject) SetOwnMember(u"prototype", Avm1Value::FromObject(prototypeObject));
}

Avm1Value Avm1Function::InvokeAsScriptFrame(Avm1Context* context, Avm1Object* thisObject,
                                             const std::vector<Avm1Value>& arguments) {
    if (!body_) return Avm1Value::Undefined();
    return body_(context, thisObject, arguments);
}

Avm1Object* Avm1Function::GetPrototypeObject() {
    Avm1Value value;
    return TryGetOwnMember(u"prototype", value) ? value.AsObject() : nullptr;
}
