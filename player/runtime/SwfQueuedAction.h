#pragma once
// One queued AVM1 action: what the runtime's action runner hands to the executor
// (SwfRuntime::RunQueuedAction) later, in the order of its three queues (initialize,
// construct, the rest). AVM1 code never runs in the middle of a display-list change; every
// producer writes a record instead.

#include <cstdint>

#include "swf/SwfByteBlock.h"

class DisplayObject;
class GcObject;

namespace Core {

// Each kind has two names: the executor's (first) and the one the clip-event side used
// before the executor took every kind over. They are the same values.
enum class SwfQueuedActionKind : uint8_t {
    RunFrameActions = 0,
    RunActions = 1,
    CallClipHandler = 2,
    NotifyClipEvent = 3,
    LinkClassPrototype = 4,
    ConstructClass = 5,
    BindClass = 6,
    CallDeferredConstructor = 7,
    RunButtonActions = 8,
    CallButtonHandler = 9,

    FrameActions = RunFrameActions,
    ClipEventActions = RunActions,
    ClipEventMethod = CallClipHandler,
    ClipEventHook = NotifyClipEvent,
    ApplyRegisteredClass = LinkClassPrototype,
    ConstructRegisteredClass = ConstructClass,
    PlaceAttachedContent = BindClass,
    ContextActions = RunButtonActions,
    ObjectMethod = CallButtonHandler,
};
inline constexpr int32_t SwfQueuedActionKindCount = 10;

struct SwfQueuedAction {
    SwfQueuedActionKind kind = SwfQueuedActionKind::RunFrameActions;
    // The target container: the timeline in whose scope the actions run. The record is
    // purged when this object dies (SwfRuntime::ForgetClip).
    DisplayObject* clip = nullptr;
    // The target object: the clip, the button, or the same as `clip`.
    DisplayObject* target = nullptr;
    // Shared; empty when the kind needs no actions.
    SwfByteBlock actions;
    // One clip-event bit; 0 for frame actions.
    int32_t type = 0;
    // The class constructor of the class kinds (4, 5), else null.
    GcObject* extra = nullptr;
    int64_t sequence = 0;

    // The next value of the process-wide sequence counter (the first is 1). Every record
    // takes one when it is built, whoever builds it, so a higher number always means a
    // later record across all queues and runtimes.
    static int64_t NextSequence() noexcept;
    // The last value handed out (0 before the first).
    static int64_t CurrentSequence() noexcept;
};

using QueuedAvm1Action = SwfQueuedAction;

}  // namespace Core
