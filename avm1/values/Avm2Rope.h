#pragma once
// A lazy string concatenation: long joins keep their two parts and build the text only
// when something reads it, so a string grown in a loop costs one node per step. The text
// is built at most once and kept in the node.

#include <cstdint>
#include <string>

#include "base/gc/GcObject.h"

class GcString;

class Avm2Rope : public GcObject {
public:
    // Parts are flat GcStrings or other ropes; null counts as empty.
    static Avm2Rope* Create(GcObject* left, bool leftIsRope, GcObject* right, bool rightIsRope, int32_t length);

    void Trace(GcTracer& tracer) override;

    int32_t Length() const noexcept { return length_; }
    // Builds the text once (without recursion, so deep left-leaning chains are safe).
    static const std::u16string& Flatten(Avm2Rope* rope);
    // Length of a flat string or a rope payload; 0 for null.
    static int32_t LengthOf(GcObject* payload, bool isRope) noexcept;
    // Text of a flat string or a rope payload; the shared empty text for null.
    static const std::u16string& TextOf(GcObject* payload, bool isRope);

private:
    int32_t length_ = 0;
    GcObject* left_ = nullptr;
    GcObject* right_ = nullptr;
    bool leftIsRope_ = false;
    bool rightIsRope_ = false;
    bool flattened_ = false;
    std::u16string text_;
};
