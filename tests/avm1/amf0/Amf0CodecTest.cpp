// AVM1 values as AMF0: every kind round-trips, references and cycles, the writer's rules
// for arrays, functions, getters, Dates and XML, and the reader's limits and failures.

#include <gtest/gtest.h>

#include <cmath>

#include "avm1/amf/Avm1Amf0.h"
#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/builtins/Avm1DateBuiltins.h"
#include "avm1/builtins/Avm1XmlBuiltins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1ThrownException.h"
#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1Function.h"
#include "base/core/Exception.h"
#include "base/gc/GcRoot.h"
#include "display/movieclip/MovieClip.h"

namespace Avm1AmfTest {

using Bytes = std::vector<uint8_t>;
using Arguments = std::vector<Avm1Value>;

class Amf0 : public ::testing::Test {
protected:
    Amf0() { Avm1Builtins::InstallAll(context.Get()); }

    Bytes Write(const Avm1Value& value) {
        Avm1Amf0Writer writer;
        writer.WriteValue(value, context.Get());
        return writer.buffer;
    }
    Avm1Value Read(const Bytes& bytes, int32_t* used = nullptr) {
        Avm1Amf0Reader reader(bytes.data(), static_cast<int64_t>(bytes.size()), context.Get());
        Avm1Value value = reader.ReadValue(0);
        if (used) *used = reader.position;
        return value;
    }
    std::string Failure(const Bytes& bytes) {
        try {
            Read(bytes);
        } catch (const InvalidDataException& failure) {
            return failure.what();
        }
        return "no failure";
    }
    Avm1Object* Object() {
        Avm1Object* object = Avm1Object::Create();
        object->SetPrototype(context->GetObjectPrototype());
        return object;
    }
    Avm1Function* Native(Avm1Function::NativeBody body = {}) {
        if (!body) body = [](Avm1Context*, const Avm1Value&, const Arguments&) { return Avm1Value::Undefined(); };
        return GcNew<Avm1Function>(std::move(body));
    }

    GcRoot<Avm1Context> context{GcNew<Avm1Context>(8, nullptr, nullptr)};
};

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes Name(const std::string& text) {
    Bytes out{static_cast<uint8_t>(text.size() >> 8), static_cast<uint8_t>(text.size())};
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

const Bytes ObjectEnd{0x00, 0x00, 0x09};


TEST_F(Amf0, PrimitivesRoundTrip) {
    const Avm1Value values[] = {Avm1Value::Undefined(),        Avm1Value::Null(),
                                Avm1Value::FromBoolean(true),  Avm1Value::FromBoolean(false),
                                Avm1Value::FromNumber(-1.5),   Avm1Value::FromNumber(std::numeric_limits<double>::infinity()),
                                Avm1Value::FromString(u""),    Avm1Value::FromString(u"h\u00E9llo \U0001F600")};
    for (const Avm1Value& value : values) {
        int32_t used = 0;
        const Bytes bytes = Write(value);
        const Avm1Value back = Read(bytes, &used);
        EXPECT_EQ(back.Kind(), value.Kind());
        EXPECT_EQ(back.GetNumber(), value.GetNumber());
        EXPECT_EQ(back.AsString(), value.AsString());
        EXPECT_EQ(used, static_cast<int32_t>(bytes.size())) << "the position tells the bytes one value took";
    }
    EXPECT_EQ(Write(Avm1Value::FromNumber(1.0)), (Bytes{0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(std::isnan(Read(Write(Avm1Value::FromNumber(std::nan("")))).GetNumber()));
}

TEST_F(Amf0, LongStringsSwitchToTheLongMarker) {
    const Bytes exact = Write(Avm1Value::FromString(std::u16string(65535, u'a')));
    EXPECT_EQ(exact[0], 0x02);
    EXPECT_EQ(exact.size(), 3u + 65535);
    const Bytes longer = Write(Avm1Value::FromString(std::u16string(65536, u'a')));
    EXPECT_EQ(longer[0], 0x0C);
    EXPECT_EQ(Read(longer).AsString().size(), 65536u);
}

TEST_F(Amf0, AnObjectThatHoldsItselfIsWrittenWithAReferenceAndReadBackAsACycle) {
    Avm1Object* object = Object();
    object->SetMember(u"self", Avm1Value::FromObject(object), context.Get());
    const Bytes bytes = Write(Avm1Value::FromObject(object));
    EXPECT_EQ(bytes, Concat({{0x03}, Name("self"), {0x07, 0x00, 0x00}, ObjectEnd}));
    Avm1Object* back = Read(bytes).AsObject();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetMember(u"self", context.Get()).AsObject(), back);
    EXPECT_EQ(back->GetPrototype(), context->GetObjectPrototype());
}

TEST_F(Amf0, ObjectsRoundTripWithTheirMembersInDefinitionOrder) {
    Avm1Object* object = Object();
    object->SetMember(u"b", Avm1Value::FromNumber(2), context.Get());
    object->SetMember(u"a", Avm1Value::FromString(u"x"), context.Get());
    Avm1Object* inner = Object();
    inner->SetMember(u"n", Avm1Value::Null(), context.Get());
    object->SetMember(u"inner", Avm1Value::FromObject(inner), context.Get());
    object->SetMember(u"again", Avm1Value::FromObject(inner), context.Get());
    Avm1Object* back = Read(Write(Avm1Value::FromObject(object))).AsObject();
    ASSERT_NE(back, nullptr);
    // The decoder links the prototype, which makes "__proto__" an own member.
    EXPECT_EQ(back->GetOwnMemberNames(context.Get()), (std::vector<std::u16string>{u"__proto__", u"b", u"a", u"inner", u"again"}));
    EXPECT_EQ(back->GetMember(u"b", context.Get()).GetNumber(), 2);
    Avm1Object* innerBack = back->GetMember(u"inner", context.Get()).AsObject();
    ASSERT_NE(innerBack, nullptr);
    EXPECT_TRUE(innerBack->GetMember(u"n", context.Get()).IsNull());
    EXPECT_EQ(back->GetMember(u"again", context.Get()).AsObject(), innerBack) << "shared, as written";
}

TEST_F(Amf0, TopLevelArraysAreStrictUnlessTheyHaveOtherMembers) {
    Avm1Array* array = context->CreateArray(0);
    array->Push(Avm1Value::FromNumber(1));
    array->Push(Avm1Value::FromString(u"a"));
    EXPECT_EQ(Write(Avm1Value::FromObject(array)),
              (Bytes{0x0A, 0, 0, 0, 2, 0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0x02, 0, 1, 'a'}));
    array->SetMember(u"x", Avm1Value::Null(), context.Get());
    EXPECT_EQ(Write(Avm1Value::FromObject(array)),
              Concat({{0x08, 0, 0, 0, 2}, Name("0"), {0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}, Name("1"), {0x02, 0, 1, 'a'},
                      Name("x"), {0x05}, ObjectEnd}));
    Avm1Array* back = dynamic_cast<Avm1Array*>(Read(Write(Avm1Value::FromObject(array))).AsObject());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetLength(), 2);
    EXPECT_EQ(back->GetAt(1).AsString(), u"a");
    EXPECT_TRUE(back->GetMember(u"x", context.Get()).IsNull());
    EXPECT_EQ(back->GetPrototype(), context->GetArrayPrototype());
}

TEST_F(Amf0, DatesAndXmlAreWrittenByValueAndDoNotTakeReferenceIndices) {
    Avm1Object* date = Object();
    Avm1DateBuiltins::SetTime(date, 1000.0);
    auto* xml = GcNew<Avm1XmlBuiltins::XmlNodeObject>(u"<a/>");
    Avm1Object* other = Object();
    Avm1Object* holder = Object();
    holder->SetMember(u"d", Avm1Value::FromObject(date), context.Get());
    holder->SetMember(u"x", Avm1Value::FromObject(xml), context.Get());
    holder->SetMember(u"o", Avm1Value::FromObject(other), context.Get());
    holder->SetMember(u"o2", Avm1Value::FromObject(other), context.Get());
    const Bytes bytes = Write(Avm1Value::FromObject(holder));
    const Bytes expected = Concat({{0x03}, Name("d"), {0x0B, 0x40, 0x8F, 0x40, 0, 0, 0, 0, 0, 0, 0}, Name("x"),
                                   {0x0F, 0, 0, 0, 4, '<', 'a', '/', '>'}, Name("o"), {0x03}, ObjectEnd, Name("o2"),
                                   {0x07, 0x00, 0x01}, ObjectEnd});
    EXPECT_EQ(bytes, expected) << "the holder is reference 0, the object 1";
}

TEST_F(Amf0, DatesAndXmlAreReadThroughTheirGlobalConstructors) {
    std::vector<Avm1Value> made;
    auto record = [&made](const char16_t* className) {
        return [&made, className](Avm1Context*, const Avm1Value& self, const Arguments& arguments) {
            made.push_back(arguments.at(0));
            if (Avm1Object* object = self.AsObject()) object->SetOwnMember(u"kind", Avm1Value::FromString(className));
            return Avm1Value::Undefined();
        };
    };
    double time = 0;
    EXPECT_TRUE(Avm1DateBuiltins::TryGetTime(Read({0x0B, 0x40, 0x8F, 0x40, 0, 0, 0, 0, 0, 0, 0}).AsObject(), time))
        << "the builtin Date class";
    EXPECT_EQ(time, 1000.0);
    context->GetGlobalObject()->DeleteMember(u"Date", context.Get());
    EXPECT_TRUE(Read({0x0B, 0x40, 0x8F, 0x40, 0, 0, 0, 0, 0, 0, 0}).IsUndefined()) << "no Date class";
    context->GetGlobalObject()->SetMember(u"Date", Avm1Value::FromObject(Native(record(u"Date"))), context.Get());
    context->GetGlobalObject()->SetMember(u"XML", Avm1Value::FromObject(Native(record(u"XML"))), context.Get());
    Avm1Object* date = Read({0x0B, 0x40, 0x8F, 0x40, 0, 0, 0, 0, 0, 0, 0}).AsObject();
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->GetMember(u"kind", context.Get()).AsString(), u"Date");
    EXPECT_EQ(made.at(0).GetNumber(), 1000.0);
    Avm1Object* xml = Read({0x0F, 0, 0, 0, 4, '<', 'a', '/', '>'}).AsObject();
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(made.at(1).AsString(), u"<a/>");
    // Neither takes a reference index: the object after them is reference 0.
    Avm1Object* object = Read(Concat({{0x03}, Name("d"), {0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Name("me"),
                                      {0x07, 0, 0}, ObjectEnd}))
                             .AsObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetMember(u"me", context.Get()).AsObject(), object);
}

TEST_F(Amf0, FunctionsAreLeftOutAsMembersAndWrittenAsObjectsAtTheTop) {
    Avm1Object* holder = Object();
    holder->SetMember(u"f", Avm1Value::FromObject(Native()), context.Get());
    holder->SetMember(u"n", Avm1Value::FromNumber(0), context.Get());
    EXPECT_EQ(Write(Avm1Value::FromObject(holder)),
              Concat({{0x03}, Name("n"), {0x00, 0, 0, 0, 0, 0, 0, 0, 0}, ObjectEnd}));
    Avm1Function* function = Native();
    EXPECT_EQ(Write(Avm1Value::FromObject(function)), (Bytes{0x03, 0x00, 0x00, 0x09}));

    Avm1Array* inner = context->CreateArray(0);
    inner->Push(Avm1Value::FromObject(function));
    Avm1Object* nested = Object();
    nested->SetMember(u"list", Avm1Value::FromObject(inner), context.Get());
    EXPECT_EQ(Write(Avm1Value::FromObject(nested)), Concat({{0x03}, Name("list"), {0x0A, 0, 0, 0, 1, 0x06}, ObjectEnd}))
        << "in a nested strict array: undefined";
    EXPECT_EQ(Write(Avm1Value::FromObject(inner)), Concat({{0x0A, 0, 0, 0, 1, 0x03}, ObjectEnd}))
        << "in a top-level strict array: an object";
}

TEST_F(Amf0, AGetterIsNeverCalledAndItsMemberIsUndefined) {
    int calls = 0;
    Avm1Object* object = Object();
    object->DefineAccessor(u"size", Native([&calls](Avm1Context*, const Avm1Value&, const Arguments&) {
                               ++calls;
                               return Avm1Value::FromNumber(5);
                           }),
                           nullptr);
    EXPECT_EQ(Write(Avm1Value::FromObject(object)), Concat({{0x03}, Name("size"), {0x06}, ObjectEnd}));
    EXPECT_EQ(calls, 0);
}

TEST_F(Amf0, InheritedMembersAreWrittenButAnInheritedGetterIsNotCalled) {
    int calls = 0;
    Avm1Object* prototype = Object();
    prototype->SetMember(u"shared", Avm1Value::FromNumber(1), context.Get());
    prototype->DefineAccessor(u"size", Native([&calls](Avm1Context*, const Avm1Value&, const Arguments&) {
                                  ++calls;
                                  return Avm1Value::FromNumber(5);
                              }),
                              nullptr);
    Avm1Object* object = Object();
    object->SetPrototype(prototype);
    object->SetMember(u"own", Avm1Value::Null(), context.Get());
    EXPECT_EQ(Write(Avm1Value::FromObject(object)),
              Concat({{0x03}, Name("own"), {0x05}, Name("shared"), {0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}, Name("size"),
                      {0x06}, ObjectEnd}))
        << "own members first, then the prototype's, in definition order";
    EXPECT_EQ(calls, 0);
}

TEST_F(Amf0, RegisteredClassesWriteTypedObjectsThatReadBackPlain) {
    Avm1Function* constructor = Native();
    context->RegisterClass(std::u16string(u"Hero"), constructor);
    Avm1Object* instance = Object();
    constructor->InitializeInstance(instance, context.Get());
    const Bytes bytes = Write(Avm1Value::FromObject(instance));
    EXPECT_EQ(bytes, Concat({{0x10}, Name("Hero"), ObjectEnd}));
    Avm1Object* back = Read(bytes).AsObject();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetPrototype(), context->GetObjectPrototype()) << "no registered class is looked up";
}

TEST_F(Amf0, NestingLimitsHoldOnBothSides) {
    auto nested = [](int objects) {
        Bytes bytes;
        for (int i = 0; i < objects; ++i) {
            bytes.push_back(0x03);
            if (i + 1 < objects) {
                const Bytes name = Name("n");
                bytes.insert(bytes.end(), name.begin(), name.end());
            }
        }
        for (int i = 0; i < objects; ++i) bytes.insert(bytes.end(), ObjectEnd.begin(), ObjectEnd.end());
        return bytes;
    };
    EXPECT_NE(Read(nested(257)).AsObject(), nullptr);
    EXPECT_EQ(Failure(nested(258)), "AMF0 value nests too deeply.");

    Avm1Object* top = Object();
    Avm1Object* at = top;
    for (int i = 0; i < 300; ++i) {
        Avm1Object* next = Object();
        at->SetMember(u"n", Avm1Value::FromObject(next), context.Get());
        at = next;
    }
    const Bytes written = Write(Avm1Value::FromObject(top));
    EXPECT_EQ(std::count(written.begin(), written.end(), uint8_t(0x03)), 257) << "depths 0 to 256";
    EXPECT_EQ(written.at(257 * 4), 0x06) << "the object at depth 257 is written as undefined";
}

TEST_F(Amf0, MalformedPacketsGiveTheirFixedMessages) {
    struct Case {
        Bytes bytes;
        const char* message;
    };
    const Case cases[] = {
        {{}, "AMF0 packet ended early."},
        {{0x00, 0x3F}, "AMF0 packet ended early."},
        {{0x02, 0x00, 0x05, 'a'}, "AMF0 packet ended early."},
        {{0x0C, 0xFF, 0xFF, 0xFF, 0xFF}, "AMF0 packet ended early."},
        {{0x03, 0x00, 0x01, 'a'}, "AMF0 packet ended early."},
        {{0x0A, 0x00, 0x00, 0x00, 0x05, 0x05, 0x05, 0x05, 0x05}, "AMF0 strict array is longer than its packet."},
        {{0x0A, 0xFF, 0xFF, 0xFF, 0xFF}, "AMF0 strict array is longer than its packet."},
        {{0x11}, "Unsupported AMF0 marker 0x11."},
        {{0x04}, "Unsupported AMF0 marker 0x04."},
        {{0xFE}, "Unsupported AMF0 marker 0xFE."},
    };
    for (const Case& c : cases) EXPECT_EQ(Failure(c.bytes), c.message) << testing::PrintToString(c.bytes);
}

TEST_F(Amf0, OddButValidPacketsHaveTheirMeaning) {
    Avm1Array* fives = dynamic_cast<Avm1Array*>(Read({0x0A, 0, 0, 0, 5, 0x05, 0x05, 0x05, 0x05, 0x05}).AsObject());
    ASSERT_NE(fives, nullptr);
    EXPECT_EQ(fives->GetLength(), 5);
    EXPECT_TRUE(fives->GetAt(4).IsNull());
    EXPECT_TRUE(Read({0x07, 0x00, 0x03}).IsUndefined()) << "a reference past the table";
    EXPECT_TRUE(Read({0x0D}).IsUndefined());
    Avm1Object* named = Read(Concat({{0x03}, Name(""), {0x05}, ObjectEnd})).AsObject();
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->GetOwnMemberNames(context.Get()), (std::vector<std::u16string>{u"__proto__", u""}))
        << "an empty name not followed by the end marker is a member";
    Avm1Array* huge = dynamic_cast<Avm1Array*>(Read(Concat({{0x08, 0x7F, 0xFF, 0xFF, 0xFF}, ObjectEnd})).AsObject());
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->GetLength(), 2147483647) << "a length is only recorded";
    Avm1Array* topBit = dynamic_cast<Avm1Array*>(Read(Concat({{0x08, 0x80, 0, 0, 0}, ObjectEnd})).AsObject());
    ASSERT_NE(topBit, nullptr);
    EXPECT_EQ(topBit->GetLength(), 2147483647);
    EXPECT_NE(Read(Concat({{0x10}, Name("Anything"), ObjectEnd})).AsObject(), nullptr);
    EXPECT_EQ(Read({0x02, 0x00, 0x02, 0xC3, 0x28}).AsString(), u"\uFFFD(") << "invalid UTF-8 becomes U+FFFD";
}

TEST_F(Amf0, AClaimedLengthWritesAtMostItsTrailingHoles) {
    Avm1Array* claimed = dynamic_cast<Avm1Array*>(Read(Concat({{0x08, 0x7F, 0xFF, 0xFF, 0xFF}, ObjectEnd})).AsObject());
    ASSERT_NE(claimed, nullptr);
    claimed->SetAt(3, Avm1Value::Null());
    claimed->SetLength(2147483647);
    const Bytes bytes = Write(Avm1Value::FromObject(claimed));
    ASSERT_EQ(bytes.at(0), 0x0A);
    const uint32_t count = (uint32_t(bytes[1]) << 24) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 8) | bytes[4];
    EXPECT_EQ(count, 4u + Avm1Amf0Writer::MaxTrailingHoles) << "the element at 3, then the holes the cap allows";
    EXPECT_EQ(bytes.size(), 5u + count);
    EXPECT_EQ(bytes.at(5 + 3), 0x05);
}

TEST_F(Amf0, MembersAreStoredThroughSettersAndWatchers) {
    Avm1Object* prototype = Object();
    std::vector<double> set;
    prototype->DefineAccessor(u"v", Native(), Native([&set](Avm1Context*, const Avm1Value&, const Arguments& arguments) {
                                  set.push_back(arguments.at(0).GetNumber());
                                  return Avm1Value::Undefined();
                              }));
    context->SetObjectPrototype(prototype);
    Read(Concat({{0x03}, Name("v"), {0x00, 0x40, 0x14, 0, 0, 0, 0, 0, 0}, ObjectEnd}));
    EXPECT_EQ(set, std::vector<double>{5.0});
}

TEST_F(Amf0, TheSharedObjectSizeAddsEachMembersFormAndOverhead) {
    Avm1Object* data = Object();
    EXPECT_EQ(Avm1Amf0Writer::MeasureSharedObject(u"save", data, context.Get()), 4 + 22);
    data->SetMember(u"score", Avm1Value::FromNumber(10), context.Get());  // 9 bytes written
    data->SetMember(u"f", Avm1Value::FromObject(Native()), context.Get());
    data->SetMember(u"name", Avm1Value::FromString(u"ab"), context.Get());  // 5 bytes written
    EXPECT_EQ(Avm1Amf0Writer::MeasureSharedObject(u"save", data, context.Get()), 26 + (5 + 9 + 3) + (4 + 5 + 3));
}

TEST_F(Amf0, DisplayObjectsBecomeUndefinedAndArrayLikeObjectsCountAsArrays) {
    auto* clip = GcNew<MovieClip>(nullptr, nullptr);
    Avm1Object* clipObject = context->WrapDisplayObject(clip);
    EXPECT_EQ(Write(Avm1Value::FromObject(clipObject)), Bytes{0x06});
    Avm1Object* holder = Object();
    holder->SetMember(u"clip", Avm1Value::FromObject(clipObject), context.Get());
    EXPECT_EQ(Write(Avm1Value::FromObject(holder)), Concat({{0x03}, Name("clip"), {0x06}, ObjectEnd}));

    Avm1Object* pseudo = Object();
    pseudo->MakeArrayLike(context.Get());
    pseudo->SetMember(u"0", Avm1Value::FromBoolean(true), context.Get());
    EXPECT_EQ(Write(Avm1Value::FromObject(pseudo)), (Bytes{0x0A, 0, 0, 0, 1, 0x01, 0x01}));
}

}  // namespace Avm1AmfTest
