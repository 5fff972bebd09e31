#pragma once
// A value crossing the ExternalInterface bridge between a movie and the application that
// hosts it: a small tree of plain values, the same for both script machines. A
// value-initialised value is null.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/core/Dictionary.h"

struct SwfExternalValue {
    static constexpr uint8_t KindNull = 0;
    static constexpr uint8_t KindUndefined = 1;
    static constexpr uint8_t KindBoolean = 2;
    static constexpr uint8_t KindNumber = 3;
    static constexpr uint8_t KindString = 4;
    static constexpr uint8_t KindArray = 5;
    static constexpr uint8_t KindObject = 6;

    uint8_t kind = KindNull;
    bool boolValue = false;
    double numberValue = 0.0;
    // An empty pointer reads as the empty string.
    std::shared_ptr<std::u16string> stringValue;
    std::shared_ptr<std::vector<SwfExternalValue>> arrayValue;
    // Insertion ordered.
    std::shared_ptr<Dictionary<std::u16string, SwfExternalValue>> objectValue;

    static SwfExternalValue Number(double value) {
        SwfExternalValue result;
        result.kind = KindNumber;
        result.numberValue = value;
        return result;
    }
    static SwfExternalValue String(std::u16string text) {
        SwfExternalValue result;
        result.kind = KindString;
        result.stringValue = std::make_shared<std::u16string>(std::move(text));
        return result;
    }
};
