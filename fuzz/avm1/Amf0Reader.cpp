// Any bytes read as AMF0 values of an AVM1 context: reading stays inside the input and
// fails only with InvalidDataException; whatever was read can be written again, and what
// the writer makes reads back (or fails cleanly).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "avm1/amf/Avm1Amf0.h"
#include "avm1/builtins/Avm1DateBuiltins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/objects/Avm1Function.h"
#include "base/core/Exception.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcRoot.h"

namespace {

using Arguments = std::vector<Avm1Value>;

// A context with what the codec reads of the builtins (Object.prototype, Array.prototype,
// and Date and XML classes for markers 0x0B and 0x0F; a registered class for typed
// objects). Each input gets its own, so no input sees what an earlier one changed; the
// full builtin installation would cost most of each run.
GcRoot<Avm1Context> NewContext() {
    GcRoot<Avm1Context> made(GcNew<Avm1Context>(8, nullptr, nullptr));
    made->SetObjectPrototype(Avm1Object::Create());
    Avm1Object* arrayPrototype = Avm1Object::Create();
    arrayPrototype->SetPrototype(made->GetObjectPrototype());
    made->SetArrayPrototype(arrayPrototype);
    Avm1Object* global = made->GetGlobalObject();
    global->SetMember(u"Date",
                      Avm1Value::FromObject(GcNew<Avm1Function>([](Avm1Context* ctx, const Avm1Value& self,
                                                                   const Arguments& arguments) {
                          if (Avm1Object* object = self.AsObject())
                              Avm1DateBuiltins::SetTime(object, Avm1Value::ToNumber(arguments.at(0), ctx));
                          return Avm1Value::Undefined();
                      })),
                      made.Get());
    global->SetMember(u"XML", Avm1Value::FromObject(GcNew<Avm1Function>([](Avm1Context*, const Avm1Value&, const Arguments&) {
                          return Avm1Value::Undefined();
                      })),
                      made.Get());
    made->RegisterClass(std::u16string(u"Hero"), global->GetMember(u"XML", made.Get()).AsObject());
    return made;
}

// Reads values until the input is used up or malformed; false on a failure.
bool ReadAll(Avm1Context* context, const uint8_t* data, size_t size, std::vector<Avm1Value>& values) {
    Avm1Amf0Reader reader(data, static_cast<int64_t>(size), context);
    try {
        while (static_cast<size_t>(reader.position) < size) {
            const int32_t before = reader.position;
            values.push_back(reader.ReadValue(0));
            if (reader.position <= before || static_cast<size_t>(reader.position) > size) std::abort();
        }
    } catch (const InvalidDataException&) {
        if (static_cast<size_t>(reader.position) > size) std::abort();
        return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        GcRoot<Avm1Context> context = NewContext();
        std::vector<Avm1Value> values;
        ReadAll(context.Get(), data, size, values);
        for (const Avm1Value& value : values) {
            Avm1Amf0Writer writer;
            writer.WriteValue(value, context.Get());
            // Reading back a large write (holes of a long array) costs more than it finds.
            std::vector<Avm1Value> again;
            if (writer.buffer.size() <= 4096) ReadAll(context.Get(), writer.buffer.data(), writer.buffer.size(), again);
            if (value.IsObject()) Avm1Amf0Writer::MeasureSharedObject(u"fuzz", value.AsObject(), context.Get());
        }
        context->Shutdown();
    }
    // Everything made for this input goes before the next one (and the leak check).
    GcHeap::Instance().Collect(false);
    return 0;
}
