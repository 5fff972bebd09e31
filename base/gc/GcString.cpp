#include "base/gc/GcString.h"

#include "base/core/Exception.h"

GcString* GcString::Create(std::u16string&& text) {
    // Taken before allocating: the caller's text is empty whether or not creation succeeds.
    std::u16string owned = std::move(text);
    text.clear();
    return GcNew<GcString>(std::move(owned));
}

GcString* GcString::FromString(std::u16string text) { return Create(std::move(text)); }

GcString* GcString::FromView(const char16_t* data, size_t length) {
    if (!data && length != 0) throw ArgumentNullException("data");
    return Create(std::u16string(data ? data : u"", length));
}

GcString* GcString::CreatePinned(std::u16string&& text) {
    GcString* result = Create(std::move(text));
    GcHeap::Instance().AddRoot(result);
    return result;
}

GcString* GcString::Empty() {
    static GcString* const empty = [] {
        GcString* s = Create(std::u16string());
        GcHeap::Instance().AddRoot(s);
        return s;
    }();
    return empty;
}
