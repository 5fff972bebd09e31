#pragma once
// One queued AVM1 action: what the runtime's action runner hands to the executor later,
// in the order of its three queues (initialize, construct, the rest).

#include <cstdint>

#include "swf/SwfByteBlock.h"

class DisplayObject;
class GcObject;

namespace Core {

enum class SwfQueuedActionKind : uint8_t {
    FrameActions = 0,
    ClipEventActions = 1,
    ClipEventMethod = 2,
    ClipEventHook = 3,
    ApplyRegisteredClass = 4,
    ConstructRegisteredClass = 5,
    PlaceAttachedContent = 6,
    CallDeferredConstructor = 7,
    ContextActions = 8,
    ObjectMethod = 9,
};

struct SwfQueuedAction {
    SwfQueuedActionKind kind = SwfQueuedActionKind::FrameActions;
    // The record is purged when this clip dies.
    DisplayObject* clip = nullptr;
    // What the action runs for; the clip itself for every clip-event record.
    DisplayObject* target = nullptr;
    // Empty when the kind needs no actions.
    SwfByteBlock actions;
    // One clip-event flag; 0 for frame actions.
    int32_t type = 0;
    // The registered class (kinds 4 and 5), the callback object (kinds 8 and 9), else null.
    GcObject* extra = nullptr;
    int64_t sequence = 0;

    // The next value of the process-wide sequence counter (the first is 1). Every record
    // takes one when it is built, whoever builds it.
    static int64_t NextSequence() noexcept;
    // The last value handed out (0 before the first).
    static int64_t CurrentSequence() noexcept;
};

}  // namespace Core
