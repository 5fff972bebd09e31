#include "avm1/values/Avm2Rope.h"

#include <vector>

#include "base/gc/GcHeap.h"
#include "base/gc/GcString.h"
#include "base/gc/GcTracer.h"

namespace {

const std::u16string& EmptyRopeText() {
    static const std::u16string empty;
    return empty;
}

}  // namespace

Avm2Rope* Avm2Rope::Create(GcObject* left, bool leftIsRope, GcObject* right, bool rightIsRope, int32_t length) {
    Avm2Rope* rope = GcNew<Avm2Rope>();
    rope->left_ = left;
    rope->right_ = right;
    rope->leftIsRope_ = leftIsRope && left;
    rope->rightIsRope_ = rightIsRope && right;
    rope->length_ = length;
    return rope;
}

void Avm2Rope::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    tracer.Mark(left_);
    tracer.Mark(right_);
}

int32_t Avm2Rope::LengthOf(GcObject* payload, bool isRope) noexcept {
    if (!payload) return 0;
    if (isRope) return static_cast<Avm2Rope*>(payload)->length_;
    return static_cast<int32_t>(static_cast<GcString*>(payload)->Text().size());
}

const std::u16string& Avm2Rope::TextOf(GcObject* payload, bool isRope) {
    if (!payload) return EmptyRopeText();
    if (isRope) return Flatten(static_cast<Avm2Rope*>(payload));
    return static_cast<GcString*>(payload)->Text();
}

const std::u16string& Avm2Rope::Flatten(Avm2Rope* rope) {
    if (rope->flattened_) return rope->text_;
    std::u16string text;
    text.reserve(static_cast<size_t>(rope->length_));
    // Depth-first, left part first, with an explicit stack of pending parts.
    struct Part {
        GcObject* payload;
        bool isRope;
    };
    std::vector<Part> pending{{rope, true}};
    while (!pending.empty()) {
        const Part part = pending.back();
        pending.pop_back();
        if (!part.payload) continue;
        if (!part.isRope) {
            text += static_cast<GcString*>(part.payload)->Text();
            continue;
        }
        Avm2Rope* node = static_cast<Avm2Rope*>(part.payload);
        if (node->flattened_) {
            text += node->text_;
            continue;
        }
        pending.push_back({node->right_, node->rightIsRope_});
        pending.push_back({node->left_, node->leftIsRope_});
    }
    rope->text_ = std::move(text);
    rope->flattened_ = true;
    return rope->text_;
}
