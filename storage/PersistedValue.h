#pragma once
// The plain value tree in which the program keeps a local SharedObject's data. Both
// script machines turn their values into such a tree on flush and back on open; it
// holds nothing of the managed heap, so it can outlive the movie that made it.
// Children are held by shared pointer, so a sub-tree may be shared; a null pointer
// stands for "no value" and is stored as undefined. Built, read and serialised on one
// thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/core/Dictionary.h"

namespace Script {

struct PersistedValue;
using PersistedValuePtr = std::shared_ptr<PersistedValue>;
// Insertion-ordered; keys compared exactly.
using PersistedMembers = Dictionary<std::u16string, PersistedValuePtr>;
using PersistedItems = std::vector<PersistedValuePtr>;

struct PersistedValue {
    enum Kind : uint8_t {
        Undefined = 0,
        Null = 1,
        Boolean = 2,
        Number = 3,
        String = 4,
        Object = 5,
        Array = 6,
        Bytes = 7,
    };

    uint8_t kind = Undefined;
    // Kind 2: any non-zero byte counts as true.
    uint8_t boolean = 0;
    double number = 0;
    std::u16string string;
    // Kinds 5 and 6; a null pointer behaves as empty.
    std::shared_ptr<PersistedMembers> members;
    std::shared_ptr<PersistedItems> items;
    std::vector<uint8_t> bytes;

    static PersistedValuePtr Create(uint8_t kind) {
        auto value = std::make_shared<PersistedValue>();
        value->kind = kind;
        return value;
    }
    static PersistedValuePtr FromBoolean(uint8_t boolean) {
        auto value = Create(Boolean);
        value->boolean = boolean;
        return value;
    }
    static PersistedValuePtr FromNumber(double number) {
        auto value = Create(Number);
        value->number = number;
        return value;
    }
    static PersistedValuePtr FromString(std::u16string string) {
        auto value = Create(String);
        value->string = std::move(string);
        return value;
    }
    static PersistedValuePtr FromBytes(std::vector<uint8_t> bytes) {
        auto value = Create(Bytes);
        value->bytes = std::move(bytes);
        return value;
    }
    static PersistedValuePtr NewObject() {
        auto value = Create(Object);
        value->members = std::make_shared<PersistedMembers>();
        return value;
    }
    static PersistedValuePtr NewArray() {
        auto value = Create(Array);
        value->items = std::make_shared<PersistedItems>();
        return value;
    }
};

}  // namespace Script
