#include "display/text/TextFieldObject.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "swf/font/SwfFontCharacter.h"

namespace {

// Fields waiting for a relayout. A field takes itself out when it is destroyed, so every
// pointer here is alive.
struct RelayoutQueue {
    std::mutex lock;
    std::deque<TextFieldObject*> fields;
};

RelayoutQueue& Relayouts()
{
    static RelayoutQueue queue;
    return queue;
}

}  // namespace

TextFieldObject::~TextFieldObject()
{
    RelayoutQueue& queue = Relayouts();
    std::lock_guard<std::mutex> hold(queue.lock);
    if (!relayoutQueued) return;
    queue.fields.erase(std::remove(queue.fields.begin(), queue.fields.end(), this), queue.fields.end());
}

void TextFieldObject::RequestRelayout(TextFieldObject* field)
{
    if (!field) return;
    RelayoutQueue& queue = Relayouts();
    std::lock_guard<std::mutex> hold(queue.lock);
    if (field->relayoutQueued) return;
    field->relayoutQueued = true;
    queue.fields.push_back(field);
}

void TextFieldObject::ApplyPendingRelayouts()
{
    RelayoutQueue& queue = Relayouts();
    size_t count = 0;
    {
        std::lock_guard<std::mutex> hold(queue.lock);
        count = queue.fields.size();
    }
    // One field at a time: a layout may destroy or queue fields, and the lock must not be
    // held while it runs.
    for (; count > 0; --count) {
        TextFieldObject* field = nullptr;
        {
            std::lock_guard<std::mutex> hold(queue.lock);
            if (queue.fields.empty()) return;
            field = queue.fields.front();
            queue.fields.pop_front();
            field->relayoutQueued = false;
        }
        // The asking thread may not touch the field's layout state; this thread marks it stale.
        field->InvalidateLayout();
        field->CommitLayout();
    }
}

const std::shared_ptr<SwfFontCharacter>& TextFieldObject::NoEmbeddedFont() noexcept
{
    static const std::shared_ptr<SwfFontCharacter> empty;
    return empty;
}

bool TextFieldObject::IsUsableFont(const SwfFontCharacter* font) noexcept
{
    if (font == nullptr) return false;
    // A font that only names a typeface (no glyph outlines and no CFF data) draws nothing.
    const bool hasOutlines = !font->glyphs.empty() || (font->fontData && !font->fontData->empty());
    return hasOutlines && font->unitsPerEm > 0.0f;
}
