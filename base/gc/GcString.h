#pragma once
// The managed, immutable UTF-16 string. Its text is moved in at creation and
// never changes, so any thread that keeps the string alive may read it.
// String fast paths recognise it by kind tag GcObject::KindString.

#include <cstddef>
#include <string>

#include "base/gc/GcHeap.h"

class GcString final : public GcObject {
public:
    // A new registered string owning text; text is left empty.
    static GcString* Create(std::u16string&& text);
    static GcString* FromString(std::u16string text);
    // Copies length code units; length 0 gives a new empty string, not the shared one.
    static GcString* FromView(const char16_t* data, size_t length);
    // Create, then pinned until the caller's GcHeap::RemoveRoot.
    static GcString* CreatePinned(std::u16string&& text);
    // The one shared empty string, pinned for the whole run.
    static GcString* Empty();

    const std::u16string& Text() const noexcept { return text_; }

private:
    template<class T, class... Args>
    friend T* GcNew(Args&&... args);

    explicit GcString(std::u16string&& text) noexcept : text_(std::move(text)) { SetKindTag(KindString); }

    std::u16string text_;
};
