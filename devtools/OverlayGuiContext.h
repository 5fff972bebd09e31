#pragma once
// The state of one immediate-mode overlay interface; the debug overlay holds one. Every
// frame it calls its controls in order: a layout pass records what each asks for in
// entries, and the later passes of the frame (input, then drawing) replay them.
//
// It lives beside OverlayGui rather than with the other records in base/overlay/
// because it holds the document, which draws, by value. Main thread only.

#include <cstdint>
#include <vector>

#include "base/overlay/OverlayGuiRecords.h"
#include "devtools/OverlayGui.h"

struct OverlayPoint {
    float x = 0, y = 0;
    bool operator==(const OverlayPoint&) const = default;
};

// An open clip rectangle and the offset subtracted from the pointer for the controls
// inside it. A pointer outside the innermost rectangle counts as at -10000, -10000;
// every pass starts the stack with the whole window.
struct OverlayClipRecord {
    float x = 0, y = 0, width = 0, height = 0;
    float offsetX = 0, offsetY = 0;
};

// Input gathered for a frame; each event runs as a layout pass and then its own pass.
struct OverlayInputEvent {
    int32_t type = 0;  // OverlayEventType
    float x = 0, y = 0;  // y down from the top edge
    float deltaX = 0, deltaY = 0;
};

// What a scroll view keeps from frame to frame, by the order the views are begun.
struct OverlayScrollState {
    float scrollX = 0, scrollY = 0;
};

struct OverlayGuiContext {
    // Multiplies every drawn text colour; copied into the document before each control
    // is drawn, and back to white at the start of every pass.
    OverlayColor tint;
    // The overlay's interface document, which receives every drawn control.
    OverlayGui document;
    int32_t eventType = OverlayEventType::Draw;
    OverlayPoint pointer;  // window pixels, y down from the top edge
    OverlayPoint delta;    // drag movement or scroll amount of this pass
    bool touchInput = false;  // this frame's pointer is the touchscreen's primary touch
    // Kept from frame to frame and reused; entryCount of them are in use this frame.
    std::vector<OverlayLayoutEntry> entries;
    uint64_t entryCount = 0;
    std::vector<int32_t> groupStack;  // open groups, innermost last; -1 for none
    std::vector<int32_t> areas;       // groups placed at a given rectangle, in call order
    uint64_t areaCursor = 0;
    std::vector<OverlayClipRecord> clipStack;
    std::vector<OverlayScrollState> scrollStates;
    std::vector<uint64_t> scrollStack;  // indices into scrollStates of the open views
    uint64_t scrollCount = 0;
    int32_t lastControlId = 0;   // every control of a pass takes the next number
    int32_t pressedControl = 0;  // the control the pointer went down on; 0 for none
    bool hasLastPointer = false;
    OverlayPoint lastPointer;  // at the end of the last input gathering
    std::vector<OverlayInputEvent> events;

    // The next entry of this frame, of the given kind and otherwise at its defaults; an
    // entry left from an earlier frame is reset in place, keeping its text and child
    // storage. Returns its index.
    int32_t NewEntry(uint8_t kind);
};
