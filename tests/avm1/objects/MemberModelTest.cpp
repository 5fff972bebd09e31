// The member model: shared shapes and slot storage, the member-version counter, attribute
// sets and version visibility, lookups along the prototype chain with "__proto__" and
// "__resolve", assignment and deletion, for-in order and object conversions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/interpreter/Avm1ThrownException.h"
#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "avm1/objects/Avm1SlotStorage.h"
#include "base/core/Exception.h"
#include "base/gc/GcRoot.h"

namespace {

using Arguments = std::vector<Avm1Value>;
using Names = std::vector<std::u16string>;

GcRoot<Avm1Context> MemberModelContext(int32_t swfVersion) {
    return GcRoot<Avm1Context>(GcNew<Avm1Context>(swfVersion, nullptr, nullptr));
}

Avm1Function* MemberModelNative(Avm1Function::NativeBody body) { return GcNew<Avm1Function>(std::move(body)); }

Avm1Value Num(double value) { return Avm1Value::FromNumber(value); }

// Counts the loop reports of lookups while a test runs.
struct LoopReports {
    static inline int count = 0;
    LoopReports() {
        count = 0;
        previous_ = Avm1Object::prototypeLoopHandler;
        Avm1Object::prototypeLoopHandler = [](Avm1Context*) { ++count; };
    }
    ~LoopReports() { Avm1Object::prototypeLoopHandler = previous_; }

private:
    Avm1Object::PrototypeLoopHandler previous_ = nullptr;
};

}  // namespace

// ---- shapes and slot storage ----

TEST(Avm1Shapes, ObjectsBuiltAlikeShareOneShape) {
    Avm1Object* first = Avm1Object::Create();
    Avm1Object* second = Avm1Object::Create();
    Avm1Object* reversed = Avm1Object::Create();
    for (Avm1Object* object : {first, second}) {
        object->SetOwnMember(u"a", Num(1));
        object->SetOwnMember(u"b", Num(2));
    }
    reversed->SetOwnMember(u"b", Num(2));
    reversed->SetOwnMember(u"a", Num(1));
    EXPECT_EQ(first->GetShape(), second->GetShape());
    EXPECT_NE(first->GetShape(), reversed->GetShape());
    EXPECT_FALSE(first->GetShape()->dictionaryMode);
    Avm1Shape* before = first->GetShape();
    first->SetOwnMember(u"a", Num(5));
    EXPECT_EQ(first->GetShape(), before) << "overwriting keeps the shape";
    EXPECT_EQ(first->GetMember(u"a", nullptr).GetNumber(), 5);
    EXPECT_EQ(second->GetMember(u"a", nullptr).GetNumber(), 1);
}

TEST(Avm1Shapes, ARemovalGivesTheObjectShapesOfItsOwnAndFreesTheSlot) {
    Avm1Object* object = Avm1Object::Create();
    Avm1Object* other = Avm1Object::Create();
    for (Avm1Object* o : {object, other})
        for (const char16_t* name : {u"x", u"y", u"z"}) o->SetOwnMember(name, Num(1));
    const int32_t slotOfY = object->_slotTable->FindSlot(u"y");
    ASSERT_TRUE(object->DeleteMember(u"y", nullptr));
    Avm1Shape* afterRemoval = object->GetShape();
    EXPECT_TRUE(afterRemoval->dictionaryMode);
    EXPECT_NE(afterRemoval, other->GetShape());
    EXPECT_EQ(object->_slotTable->FindSlot(u"y"), -1);
    object->SetOwnMember(u"w", Num(7));
    EXPECT_EQ(object->_slotTable->FindSlot(u"w"), slotOfY) << "the freed slot is reused";
    EXPECT_NE(object->GetShape(), afterRemoval) << "every change in dictionary mode makes a new shape";
    EXPECT_EQ(object->GetMember(u"w", nullptr).GetNumber(), 7);
    EXPECT_EQ(object->GetMember(u"z", nullptr).GetNumber(), 1);
}

TEST(Avm1Shapes, TheSixtyFifthMemberLeavesTheSharedShapes) {
    Avm1Object* object = Avm1Object::Create();
    for (int i = 0; i < 64; ++i) object->SetOwnMember(u"m" + std::u16string(1, char16_t(u'0' + i % 10)) + std::u16string(i / 10 + 1, u'_'), Num(i));
    EXPECT_EQ(object->GetShape()->slotCount, 64);
    EXPECT_FALSE(object->GetShape()->dictionaryMode) << "the 64th member still takes a transition";
    object->SetOwnMember(u"last", Num(64));
    EXPECT_TRUE(object->GetShape()->dictionaryMode);
    EXPECT_EQ(object->GetMember(u"last", nullptr).GetNumber(), 64);
    EXPECT_EQ(object->GetMember(u"m3_", nullptr).GetNumber(), 3);
    EXPECT_EQ(object->ListPlainMembers().size(), 65u);
}

TEST(Avm1Shapes, StorageAnswersByExactNameAndCanonicalFormsBeforeSwf7) {
    Avm1SlotStorage storage;
    EXPECT_EQ(storage.GetShape(), Avm1Shape::Empty());
    EXPECT_THROW(storage.GetValue(u"x"), ArgumentException);
    try {
        storage.GetValue(u"x");
    } catch (const ArgumentException& error) {
        EXPECT_STREQ(error.what(), "The given key was not present in the dictionary.");
    }
    storage.Set(u"Foo", Num(1));
    GcRoot<Avm1Context> six = MemberModelContext(6);
    GcRoot<Avm1Context> seven = MemberModelContext(7);
    struct Case {
        const char16_t* name;
        Avm1Context* context;
        bool found;
    };
    const Case cases[] = {{u"foo", six.Get(), true},    {u"FOO", six.Get(), true}, {u"Foo", seven.Get(), true},
                          {u"foo", seven.Get(), false}, {u"foo", nullptr, false},  {u"Fo", six.Get(), false}};
    for (const Case& c : cases) {
        std::u16string canonical;
        EXPECT_EQ(Avm1SlotStorage::FindCanonicalName(&storage, nullptr, c.name, c.context, canonical), c.found)
            << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
        EXPECT_EQ(canonical, c.found ? u"Foo" : u"");
    }
    storage.Reset();
    EXPECT_FALSE(storage.Contains(u"Foo"));
    EXPECT_EQ(storage.GetShape(), Avm1Shape::Empty());
}

// ---- the member version ----

TEST(Avm1MemberVersion, ChangesALookupCanSeeRaiseItAndPlainOverwritesDoNot) {
    GcRoot<Avm1Context> context = MemberModelContext(8);
    auto* watcher = MemberModelNative([](Avm1Context*, const Avm1Value&, const Arguments& a) { return a.at(2); });
    struct Case {
        const char* what;
        void (*change)(Avm1Object*, Avm1Context*, Avm1Function*);
        bool raises;
    };
    const Case cases[] = {
        {"new member", [](Avm1Object* o, Avm1Context*, Avm1Function*) { o->SetOwnMember(u"n", Num(1)); }, true},
        {"overwrite", [](Avm1Object* o, Avm1Context*, Avm1Function*) { o->SetOwnMember(u"x", Num(9)); }, false},
        {"SetMember overwrite", [](Avm1Object* o, Avm1Context* c, Avm1Function*) { o->SetMember(u"x", Num(9), c); }, false},
        {"delete", [](Avm1Object* o, Avm1Context* c, Avm1Function*) { o->DeleteMember(u"x", c); }, true},
        {"delete missing", [](Avm1Object* o, Avm1Context* c, Avm1Function*) { o->DeleteMember(u"q", c); }, false},
        {"DontEnum", [](Avm1Object* o, Avm1Context* c, Avm1Function*) { o->SetMemberAttributes(u"x", 1, 0, c); }, true},
        {"ReadOnly", [](Avm1Object* o, Avm1Context* c, Avm1Function*) { o->SetMemberAttributes(u"x", 4, 0, c); }, false},
        {"DontDelete", [](Avm1Object* o, Avm1Context* c, Avm1Function*) { o->SetMemberAttributes(u"x", 2, 0, c); }, false},
        {"version bits", [](Avm1Object* o, Avm1Context* c, Avm1Function*) { o->SetMemberAttributes(u"x", 0x80, 0, c); }, true},
        {"MarkDontEnum", [](Avm1Object* o, Avm1Context* c, Avm1Function*) { o->MarkDontEnum(u"x", c); }, true},
        {"prototype", [](Avm1Object* o, Avm1Context*, Avm1Function*) { o->SetPrototype(Avm1Object::Create()); }, true},
        {"accessor", [](Avm1Object* o, Avm1Context* c, Avm1Function* f) { o->DefineAccessor(u"g", f, nullptr, c); }, true},
        {"watch", [](Avm1Object* o, Avm1Context* c, Avm1Function* f) { o->Watch(u"x", f, Avm1Value::Undefined(), c); }, false},
        {"move for-in order", [](Avm1Object* o, Avm1Context*, Avm1Function*) { o->MoveMembersLast({u"x"}); }, false},
    };
    for (const Case& c : cases) {
        Avm1Object* object = Avm1Object::Create();
        object->SetOwnMember(u"x", Num(1));
        object->SetOwnMember(u"y", Num(2));
        const int32_t before = object->GetMemberVersion();
        c.change(object, context.Get(), watcher);
        EXPECT_EQ(object->GetMemberVersion() != before, c.raises) << c.what;
    }
}

// ---- attributes and version visibility ----

TEST(Avm1MemberAttributes, AssetPropFlagsRules) {
    GcRoot<Avm1Context> six = MemberModelContext(6);
    Avm1Object* prototype = Avm1Object::Create();
    prototype->SetOwnMember(u"inherited", Num(1));
    Avm1Object* object = Avm1Object::Create();
    object->SetPrototype(prototype);
    object->SetMemberAttributes(u"inherited", Avm1Object::ReadOnly, 0, six.Get());
    EXPECT_EQ(prototype->GetMemberAttributes(u"inherited"), 0u) << "an inherited member is not changed";
    EXPECT_EQ(object->GetMemberAttributes(u"inherited"), 0u);
    object->SetMember(u"Foo", Num(1), six.Get());
    object->SetMemberAttributes(u"foo", Avm1Object::ReadOnly | Avm1Object::DontEnum, 0, six.Get());
    EXPECT_TRUE(object->_readOnly.ContainsExact(u"Foo")) << "the key is the stored form";
    EXPECT_FALSE(object->_readOnly.ContainsExact(u"foo"));
    object->SetMember(u"FOO", Num(2), six.Get());
    EXPECT_EQ(object->GetMember(u"foo", six.Get()).GetNumber(), 1);
    object->SetMemberAttributes(u"Foo", Avm1Object::DontEnum, Avm1Object::DontEnum | Avm1Object::ReadOnly, six.Get());
    EXPECT_EQ(object->GetMemberAttributes(u"Foo"), Avm1Object::DontEnum) << "a bit in both masks ends up set";
}

TEST(Avm1MemberAttributes, MinimumVersionsHideMembersFromOlderMoviesOnly) {
    struct Case {
        int32_t minimum;
        int32_t firstVisible;
    };
    const Case cases[] = {{5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}, {12, 10}, {4, 1}};
    for (const Case& c : cases)
        for (int32_t running = 4; running <= 11; ++running) {
            GcRoot<Avm1Context> context = MemberModelContext(running);
            Avm1Object* prototype = Avm1Object::Create();
            prototype->SetOwnMember(u"m", Num(-1));
            Avm1Object* object = Avm1Object::Create();
            object->SetPrototype(prototype);
            object->SetOwnMember(u"m", Num(1));
            object->SetMemberMinVersion(u"m", c.minimum, nullptr);
            const bool visible = running >= c.firstVisible;
            EXPECT_EQ(object->IsVisibleToVersion(u"m", context.Get()), visible) << c.minimum << " " << running;
            EXPECT_EQ(object->GetMember(u"m", context.Get()).GetNumber(), visible ? 1 : -1)
                << "a hidden member is passed over for the prototype's, " << c.minimum << " " << running;
        }
}

TEST(Avm1MemberAttributes, VersionBitsOfOneVersionAndTheFunctionDefault) {
    GcRoot<Avm1Context> five = MemberModelContext(5);
    GcRoot<Avm1Context> six = MemberModelContext(6);
    GcRoot<Avm1Context> seven = MemberModelContext(7);
    Avm1Object* object = Avm1Object::Create();
    object->SetOwnMember(u"m", Num(1));
    object->SetMemberAttributes(u"m", 0x100, 0, nullptr);
    EXPECT_TRUE(object->IsVisibleToVersion(u"m", five.Get()));
    EXPECT_FALSE(object->IsVisibleToVersion(u"m", six.Get())) << "0x100 hides from SWF 6 alone";
    EXPECT_TRUE(object->IsVisibleToVersion(u"m", seven.Get()));

    auto* function = MemberModelNative([](Avm1Context*, const Avm1Value&, const Arguments&) { return Avm1Value::Undefined(); });
    Avm1Object* prototype = Avm1Object::Create();
    prototype->SetOwnMember(u"inherited", Num(1));
    function->SetPrototype(prototype);
    EXPECT_TRUE(function->GetMember(u"inherited", five.Get()).IsUndefined());
    EXPECT_EQ(function->GetLookupPrototype(five.Get()), nullptr);
    function->ChangeVersionBits(u"__proto__", 0, 0x80);
    EXPECT_EQ(function->GetMember(u"inherited", five.Get()).GetNumber(), 1) << "an entry replaces the default";
}

TEST(Avm1MemberAttributes, DontEnumOfANameNotYetAMemberHidesItLater) {
    Avm1Object* object = Avm1Object::Create();
    object->MarkDontEnum(u"later", nullptr);
    object->SetOwnMember(u"later", Num(1));
    object->SetOwnMember(u"shown", Num(1));
    EXPECT_EQ(object->GetEnumerableNames(nullptr), Names{u"shown"});
}

// ---- lookup ----

namespace {
// A chain of `length` prototypes above the returned object; the last one holds "deep".
Avm1Object* ChainOf(int32_t length) {
    Avm1Object* top = Avm1Object::Create();
    top->SetOwnMember(u"deep", Num(1));
    Avm1Object* at = top;
    for (int32_t i = 1; i < length; ++i) {
        Avm1Object* below = Avm1Object::Create();
        below->SetPrototype(at);
        at = below;
    }
    Avm1Object* object = Avm1Object::Create();
    object->SetPrototype(at);
    return object;
}
}  // namespace

TEST(Avm1MemberLookup, TwoHundredFiftySixPrototypesAreSearchedAndOneMoreIsALoop) {
    GcRoot<Avm1Context> context = MemberModelContext(8);
    LoopReports reports;
    EXPECT_EQ(ChainOf(256)->GetMember(u"deep", context.Get()).GetNumber(), 1);
    EXPECT_EQ(LoopReports::count, 0);
    Avm1Object* tooDeep = ChainOf(257);
    EXPECT_TRUE(tooDeep->GetMember(u"deep", context.Get()).IsUndefined());
    EXPECT_EQ(LoopReports::count, 1);
    Avm1Value value;
    EXPECT_TRUE(tooDeep->TryGetMember(u"deep", context.Get(), value)) << "the method lookup has no limit";
    EXPECT_EQ(value.GetNumber(), 1);
}

TEST(Avm1MemberLookup, ACyclicPrototypeIsCutAndReportedInsteadOfResolving) {
    GcRoot<Avm1Context> context = MemberModelContext(8);
    LoopReports reports;
    int resolved = 0;
    Avm1Object* object = Avm1Object::Create();
    Avm1Object* other = Avm1Object::Create();
    other->SetPrototype(object);
    object->SetOwnMember(u"__resolve", Avm1Value::FromObject(MemberModelNative([&resolved](Avm1Context*, const Avm1Value&, const Arguments&) {
                             ++resolved;
                             return Num(3);
                         })));
    object->SetMember(u"__proto__", Avm1Value::FromObject(other), context.Get());
    EXPECT_EQ(object->GetPrototype(), nullptr);
    EXPECT_TRUE(object->_protoCyclic);
    EXPECT_EQ(object->GetMember(u"__proto__", context.Get()).AsObject(), other) << "the assigned value still reads";
    EXPECT_TRUE(object->GetMember(u"absent", context.Get()).IsUndefined());
    EXPECT_EQ(LoopReports::count, 1);
    EXPECT_EQ(resolved, 0);
}

TEST(Avm1MemberLookup, DisplayObjectsEndTheChainOfGetMemberButNotOfTryGetMember) {
    GcRoot<Avm1Context> context = MemberModelContext(8);
    auto* wrapper = GcNew<Avm1DisplayObjectWrapper>(nullptr, nullptr);
    wrapper->SetOwnMember(u"onClip", Num(4));
    Avm1Object* object = Avm1Object::Create();
    object->SetPrototype(wrapper);
    EXPECT_TRUE(object->GetMember(u"onClip", context.Get()).IsUndefined());
    Avm1Value value;
    EXPECT_TRUE(object->TryGetMember(u"onClip", context.Get(), value));
    EXPECT_EQ(value.GetNumber(), 4);
    EXPECT_EQ(wrapper->GetMember(u"onClip", context.Get()).GetNumber(), 4) << "the start object itself answers";
}

TEST(Avm1MemberLookup, AHiddenMemberStillExistsForTryGetMember) {
    GcRoot<Avm1Context> five = MemberModelContext(5);
    Avm1Object* object = Avm1Object::Create();
    object->SetOwnMember(u"later", Num(1));
    object->SetMemberMinVersion(u"later", 6, nullptr);
    Avm1Value value = Num(9);
    EXPECT_TRUE(object->TryGetMember(u"later", five.Get(), value));
    EXPECT_TRUE(value.IsUndefined());
    EXPECT_FALSE(object->TryGetMember(u"never", five.Get(), value));
    EXPECT_TRUE(object->HasMember(u"later", five.Get()));
    EXPECT_TRUE(object->HasOwnMember(u"later", five.Get()));
    bool exists = false;
    EXPECT_FALSE(object->TryGetPlainMember(u"later", five.Get(), exists, value));
    EXPECT_TRUE(exists);
}

TEST(Avm1MemberLookup, ResolveAnswersMissingNamesOnceAtATime) {
    GcRoot<Avm1Context> context = MemberModelContext(8);
    Avm1Object* prototype = Avm1Object::Create();
    Avm1Object* object = Avm1Object::Create();
    object->SetPrototype(prototype);
    std::vector<Avm1Value> inner;
    prototype->SetOwnMember(u"__resolve", Avm1Value::FromObject(MemberModelNative([&inner](Avm1Context* c, const Avm1Value& self,
                                                                                            const Arguments& a) {
                                 // The same name asked again inside the handler gives undefined.
                                 inner.push_back(self.AsObject()->GetMember(a.at(0).AsString(), c));
                                 return Avm1Value::FromString(u"got " + a.at(0).AsString());
                             })));
    EXPECT_EQ(object->GetMember(u"foo", context.Get()).AsString(), u"got foo");
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_TRUE(inner[0].IsUndefined());
    EXPECT_EQ(object->GetMember(u"foo", context.Get()).AsString(), u"got foo") << "called again afterwards";
    EXPECT_TRUE(object->GetMember(u"__resolve", context.Get()).IsObject()) << "found as a member, no fallback";
    EXPECT_TRUE(object->GetMember(u"foo", nullptr).IsUndefined()) << "no __resolve without a context";
    Avm1Value value;
    EXPECT_FALSE(object->TryGetMember(u"foo", context.Get(), value)) << "method lookups do not resolve";

    Avm1Object* accessorOnly = Avm1Object::Create();
    auto* getter = MemberModelNative([](Avm1Context*, const Avm1Value&, const Arguments&) {
        return Avm1Value::FromObject(MemberModelNative([](Avm1Context*, const Avm1Value&, const Arguments&) { return Num(1); }));
    });
    accessorOnly->DefineAccessor(u"__resolve", getter, nullptr, context.Get());
    EXPECT_TRUE(accessorOnly->GetMember(u"foo", context.Get()).IsUndefined()) << "an accessor __resolve is not consulted";
}

TEST(Avm1MemberLookup, TheCachePathServesOnlyPlainObjectsFromSwf7) {
    GcRoot<Avm1Context> six = MemberModelContext(6);
    GcRoot<Avm1Context> seven = MemberModelContext(7);
    Avm1Object* object = Avm1Object::Create();
    object->SetOwnMember(u"x", Num(1));
    Avm1Array* array = Avm1Array::Create(0);
    array->SetOwnMember(u"x", Num(1));
    Avm1Value value;
    EXPECT_TRUE(object->TryGetCachePath(u"x", seven.Get(), value));
    EXPECT_EQ(value.GetNumber(), 1);
    EXPECT_FALSE(object->TryGetCachePath(u"x", six.Get(), value));
    EXPECT_FALSE(object->TryGetCachePath(u"X", seven.Get(), value));
    EXPECT_FALSE(array->TryGetCachePath(u"x", seven.Get(), value));
    EXPECT_TRUE(object->TrySetFast(u"x", Num(2), seven.Get()));
    EXPECT_EQ(object->GetMember(u"x", nullptr).GetNumber(), 2);
    object->SetMemberAttributes(u"x", Avm1Object::ReadOnly, 0, nullptr);
    EXPECT_FALSE(object->TrySetFast(u"x", Num(3), seven.Get())) << "ReadOnly is the writer's test";
    EXPECT_FALSE(object->TrySetFast(u"absent", Num(3), seven.Get()));
}

// ---- assignment and deletion ----

TEST(Avm1MemberWrites, WatchersSeeTheWriteFirst) {
    GcRoot<Avm1Context> context = MemberModelContext(8);
    struct Case {
        const char* what;
        Avm1Function::NativeBody watcher;
        bool readOnly;
        bool present;
        double stored;
        bool throws;
    };
    const Case cases[] = {
        {"doubles", [](Avm1Context*, const Avm1Value&, const Arguments& a) { return Num(a.at(2).GetNumber() * 2); }, false, true, 4, false},
        {"deletes",
         [](Avm1Context* c, const Avm1Value& self, const Arguments& a) {
             self.AsObject()->DeleteMember(u"x", c);
             return a.at(2);
         },
         false, false, 0, false},
        {"throws", [](Avm1Context*, const Avm1Value&, const Arguments&) -> Avm1Value { throw Avm1ThrownException(Num(1)); }, false, true, -1, true},
        {"read-only", [](Avm1Context*, const Avm1Value&, const Arguments& a) { return Num(a.at(2).GetNumber() * 2); }, true, true, 1, false},
    };
    for (const Case& c : cases) {
        Avm1Object* object = Avm1Object::Create();
        object->SetOwnMember(u"x", Num(1));
        if (c.readOnly) object->SetMemberAttributes(u"x", Avm1Object::ReadOnly, 0, nullptr);
        int calls = 0;
        Avm1Function::NativeBody body = c.watcher;
        ASSERT_TRUE(object->Watch(u"x", MemberModelNative([&calls, body](Avm1Context* ctx, const Avm1Value& self, const Arguments& a) {
                                     ++calls;
                                     return body(ctx, self, a);
                                 }),
                                  Avm1Value::Undefined(), context.Get()));
        if (c.throws)
            EXPECT_THROW(object->SetMember(u"x", Num(2), context.Get()), Avm1ThrownException) << c.what;
        else
            object->SetMember(u"x", Num(2), context.Get());
        EXPECT_EQ(calls, 1) << c.what;
        EXPECT_EQ(object->HasOwnMember(u"x", context.Get()), c.present) << c.what;
        const Avm1Value stored = object->GetMember(u"x", context.Get());
        if (c.stored < 0)
            EXPECT_TRUE(stored.IsUndefined()) << c.what;
        else if (c.present)
            EXPECT_EQ(stored.GetNumber(), c.stored) << c.what;
    }
}

TEST(Avm1MemberWrites, SettersAlongTheChainTakeTheWrite) {
    GcRoot<Avm1Context> context = MemberModelContext(8);
    Avm1Object* prototype = Avm1Object::Create();
    auto* getter = MemberModelNative([](Avm1Context*, const Avm1Value&, const Arguments&) { return Num(5); });
    prototype->DefineAccessor(u"readOnlyish", getter, nullptr, context.Get());
    Avm1Object* seenThis = nullptr;
    auto* setter = MemberModelNative([&seenThis](Avm1Context*, const Avm1Value& self, const Arguments&) {
        seenThis = self.AsObject();
        return Avm1Value::Undefined();
    });
    prototype->DefineAccessor(u"settable", getter, setter, context.Get());
    Avm1Object* object = Avm1Object::Create();
    object->SetPrototype(prototype);
    object->SetMember(u"readOnlyish", Num(1), context.Get());
    EXPECT_FALSE(object->HasOwnMember(u"readOnlyish", context.Get())) << "no setter makes the write a no-op";
    EXPECT_EQ(object->GetMember(u"readOnlyish", context.Get()).GetNumber(), 5);
    object->SetMember(u"settable", Num(1), context.Get());
    EXPECT_EQ(seenThis, object);
    EXPECT_FALSE(object->HasOwnMember(u"settable", context.Get()));
}

TEST(Avm1MemberWrites, WritingAMemberClearsItsVersionBitsExceptSwf6Keeps0x400) {
    struct Case {
        int32_t running;
        uint32_t bits;
        uint32_t after;
    };
    const Case cases[] = {{6, 0x500, 0x400}, {6, 0x400, 0x400}, {6, 0x80, 0}, {7, 0x500, 0}, {8, 0x1000, 0}};
    for (const Case& c : cases) {
        GcRoot<Avm1Context> context = MemberModelContext(c.running);
        Avm1Object* object = Avm1Object::Create();
        object->SetOwnMember(u"m", Num(1));
        object->ChangeVersionBits(u"m", c.bits, 0);
        object->SetMember(u"m", Num(2), context.Get());
        const uint16_t* entry = object->_versionFlags ? object->_versionFlags->FindValue(u"m") : nullptr;
        EXPECT_EQ(entry ? *entry : 0u, c.after) << c.running << " " << c.bits;
    }
}

TEST(Avm1MemberWrites, AFunctionKeepsTheNameItWasFirstStoredUnder) {
    GcRoot<Avm1Context> context = MemberModelContext(8);
    auto* function = MemberModelNative([](Avm1Context*, const Avm1Value&, const Arguments&) { return Avm1Value::Undefined(); });
    Avm1Object* a = Avm1Object::Create();
    Avm1Object* b = Avm1Object::Create();
    a->SetMember(u"f", Avm1Value::FromObject(function), context.Get());
    b->SetMember(u"g", Avm1Value::FromObject(function), context.Get());
    EXPECT_EQ(function->name, u"f");
    EXPECT_EQ(function->holder, b);
}

TEST(Avm1MemberWrites, DeletingTheProtoLinkNeedsDontDeleteCleared) {
    GcRoot<Avm1Context> context = MemberModelContext(8);
    Avm1Object* prototype = Avm1Object::Create();
    prototype->SetOwnMember(u"inherited", Num(1));
    Avm1Object* object = Avm1Object::Create();
    object->SetMember(u"__proto__", Avm1Value::FromObject(prototype), context.Get());
    EXPECT_EQ(object->GetMember(u"inherited", context.Get()).GetNumber(), 1);
    EXPECT_FALSE(object->DeleteMember(u"__proto__", context.Get()));
    object->SetMemberAttributes(u"__proto__", 0, Avm1Object::DontDelete, context.Get());
    EXPECT_TRUE(object->DeleteMember(u"__proto__", context.Get()));
    EXPECT_TRUE(object->GetMember(u"inherited", context.Get()).IsUndefined());
    EXPECT_FALSE(object->HasOwnMember(u"__proto__", context.Get()));
}

TEST(Avm1MemberWrites, ArrayLikeObjectsKeepTheirLength) {
    struct Case {
        int32_t running;
        const char16_t* name;
        double length;
    };
    const Case cases[] = {{7, u"7", 8}, {6, u"7abc", 8}, {7, u"7abc", 0}, {7, u" 3", 4}, {7, u"-1", 0}, {7, u"x", 0}};
    for (const Case& c : cases) {
        GcRoot<Avm1Context> context = MemberModelContext(c.running);
        Avm1Object* object = Avm1Object::Create();
        object->MakeArrayLike(context.Get());
        object->SetMember(c.name, Num(1), context.Get());
        EXPECT_EQ(object->GetArrayLikeLength(context.Get()), c.length)
            << c.running << " " << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
    }
    GcRoot<Avm1Context> context = MemberModelContext(7);
    Avm1Object* object = Avm1Object::Create();
    object->MakeArrayLike(context.Get());
    for (const char16_t* name : {u"1", u"2", u"7", u"02"}) object->SetMember(name, Num(1), context.Get());
    object->SetMember(u"length", Num(2), context.Get());
    EXPECT_TRUE(object->HasOwnMember(u"1", context.Get()));
    EXPECT_FALSE(object->HasOwnMember(u"2", context.Get()));
    EXPECT_FALSE(object->HasOwnMember(u"7", context.Get()));
    EXPECT_TRUE(object->HasOwnMember(u"02", context.Get()));
    EXPECT_EQ(object->GetArrayLikeLength(context.Get()), 2);
    EXPECT_FALSE(object->DeleteMember(u"length", context.Get()));
}

// ---- enumeration and conversion ----

TEST(Avm1ForIn, NewestFirstWithProtoBeforeConstructorAndHiddenNamesLeftOut) {
    GcRoot<Avm1Context> seven = MemberModelContext(7);
    struct Case {
        const char* what;
        void (*build)(Avm1Object*, Avm1Context*);
        Names expected;
    };
    const Case cases[] = {
        {"order", [](Avm1Object* o, Avm1Context* c) { o->SetMember(u"a", Num(1), c); o->SetMember(u"b", Num(2), c); }, {u"b", u"a"}},
        {"proto before constructor",
         [](Avm1Object* o, Avm1Context* c) {
             o->SetMember(u"constructor", Num(1), c);
             o->SetMember(u"z", Num(1), c);
             o->SetProtoValue(Avm1Value::FromObject(Avm1Object::Create()), false, c);
         },
         {u"z", u"__proto__", u"constructor"}},
        {"proto last", [](Avm1Object* o, Avm1Context* c) { o->SetMember(u"a", Num(1), c); o->SetProtoValue(Num(1), false, c); }, {u"a", u"__proto__"}},
        {"hidden proto", [](Avm1Object* o, Avm1Context* c) { o->SetMember(u"a", Num(1), c); o->SetPrototype(Avm1Object::Create()); }, {u"a"}},
        {"hidden names",
         [](Avm1Object* o, Avm1Context* c) {
             o->SetMember(u"getTimer", Num(1), c);
             o->SetMember(u"x", Num(1), c);
             o->SetForInHidden({u"getTimer"});
         },
         {u"x"}},
    };
    for (const Case& c : cases) {
        Avm1Object* object = Avm1Object::Create();
        c.build(object, seven.Get());
        EXPECT_EQ(object->GetEnumerableNames(seven.Get()), c.expected) << c.what;
    }
}

TEST(Avm1ForIn, AnObjectWithoutEnumerableNamesIsRememberedUntilItChanges) {
    Avm1Object* object = Avm1Object::Create();
    object->SetOwnMember(u"a", Num(1));
    object->SetMemberAttributes(u"a", Avm1Object::DontEnum, 0, nullptr);
    EXPECT_TRUE(object->GetEnumerableNames(nullptr).empty());
    const int32_t remembered = object->_enumKey;
    EXPECT_NE(remembered, 0);
    // A change the member version does not see stays unseen until the version moves.
    object->_dontEnum.Remove(u"a", nullptr);
    EXPECT_TRUE(object->GetEnumerableNames(nullptr).empty());
    object->SetOwnMember(u"b", Num(1));
    EXPECT_EQ(object->GetEnumerableNames(nullptr), (Names{u"b", u"a"}));
}

TEST(Avm1ForIn, NamesDifferingInCaseCountOnceBeforeSwf7) {
    GcRoot<Avm1Context> six = MemberModelContext(6);
    GcRoot<Avm1Context> seven = MemberModelContext(7);
    Avm1Object* object = Avm1Object::Create();
    object->SetMember(u"x", Num(1), seven.Get());
    object->SetMember(u"X", Num(2), seven.Get());
    EXPECT_EQ(object->GetEnumerableNames(seven.Get()), (Names{u"X", u"x"}));
    EXPECT_EQ(object->GetEnumerableNames(six.Get()), Names{u"X"});
}

TEST(Avm1ObjectConversions, ToStringAndToPrimitiveOfObjects) {
    GcRoot<Avm1Context> context = MemberModelContext(8);
    Avm1Object* object = Avm1Object::Create();
    object->SetOwnMember(u"toString", Avm1Value::FromObject(MemberModelNative([](Avm1Context*, const Avm1Value&, const Arguments&) { return Num(5); })));
    EXPECT_EQ(object->ToString(context.Get()), u"[type Object]");
    EXPECT_EQ(object->ToString(nullptr), u"[object Object]");
    auto* function = MemberModelNative([](Avm1Context*, const Avm1Value&, const Arguments&) { return Avm1Value::Undefined(); });
    function->SetOwnMember(u"toString", Avm1Value::FromObject(MemberModelNative([](Avm1Context*, const Avm1Value&, const Arguments&) {
                               return Avm1Value::FromObject(Avm1Object::Create());
                           })));
    EXPECT_EQ(function->ToString(context.Get()), u"[type Function]");
    Avm1Object* text = Avm1Object::Create();
    text->SetOwnMember(u"toString", Avm1Value::FromObject(MemberModelNative([](Avm1Context*, const Avm1Value&, const Arguments&) {
                           return Avm1Value::FromString(u"hello");
                       })));
    EXPECT_EQ(text->ToString(context.Get()), u"hello");

    Avm1Object* plain = Avm1Object::Create();
    plain->SetOwnMember(u"valueOf", Avm1Value::FromObject(MemberModelNative([](Avm1Context*, const Avm1Value& self, const Arguments&) { return self; })));
    EXPECT_EQ(plain->ToPrimitive(context.Get()).AsObject(), plain);
    Avm1Object* numeric = Avm1Object::Create();
    numeric->SetOwnMember(u"valueOf", Avm1Value::FromObject(MemberModelNative([](Avm1Context*, const Avm1Value&, const Arguments&) { return Num(3); })));
    EXPECT_EQ(numeric->ToPrimitive(context.Get()).GetNumber(), 3);
    auto* wrapper = GcNew<Avm1DisplayObjectWrapper>(nullptr, nullptr);
    Avm1Object* givesClip = Avm1Object::Create();
    givesClip->SetOwnMember(u"valueOf", Avm1Value::FromObject(MemberModelNative([wrapper](Avm1Context*, const Avm1Value&, const Arguments&) {
                                return Avm1Value::FromObject(wrapper);
                            })));
    EXPECT_EQ(givesClip->ToPrimitive(context.Get()).AsObject(), wrapper) << "a display object is an answer";
}

TEST(Avm1ObjectConversions, ResetsAndInterfaces) {
    Avm1Object* object = Avm1Object::Create();
    Avm1Object* first = Avm1Object::Create();
    object->SetInterfaces({first, nullptr});
    object->SetInterfaces({Avm1Object::Create()});
    ASSERT_EQ(object->GetInterfaces().size(), 1u);
    EXPECT_EQ(object->GetInterfaces()[0], first) << "the first list stays";
    object->SetOwnMember(u"a", Num(1));
    object->SetPrototype(first);
    object->DropMembers();
    EXPECT_FALSE(object->HasOwnMember(u"a", nullptr));
    EXPECT_EQ(object->GetPrototype(), first) << "the prototype stays";
    object->SetOwnMember(u"b", Num(1));
    object->ResetMembers();
    EXPECT_FALSE(object->HasOwnMember(u"b", nullptr));
    EXPECT_EQ(object->GetPrototype(), nullptr);
    EXPECT_TRUE(object->GetInterfaces().empty());
    object->MakeArrayLike(nullptr);
    object->_builtinKind = 1;
    object->ResetNativeKind();
    EXPECT_FALSE(object->_arrayLike);
    EXPECT_TRUE(object->HasOwnMember(u"length", nullptr)) << "the member stays";
}
