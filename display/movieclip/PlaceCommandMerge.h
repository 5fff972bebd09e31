#pragma once
// Operations on parsed place commands used while a clip accumulates, merges and replays
// the frames of its timeline. The commands themselves are shared read-only records; both
// operations build new records and never change their inputs, except that a fresh
// placement caches its reset form.

#include <memory>

#include "swf/display/SwfPlaceCommand.h"

// `update` (a move) folded into `base` (the command it modifies), as one new record: each
// property is present when either has it and takes update's value when update has it.
// Kind comes from update unless it is 0; depth and the move bit always come from base.
// Both must be non-null.
std::shared_ptr<SwfPlaceCommand> MergePlaceCommands(const SwfPlaceCommand& base, const SwfPlaceCommand& update);
std::shared_ptr<SwfPlaceCommand> MergePlaceCommands(const std::shared_ptr<SwfPlaceCommand>& base,
                                                    const std::shared_ptr<SwfPlaceCommand>& update);

// For a fresh placement (has character, no move bit): the command with every property
// present, the neutral value where the command sets none, and no move bit; applied to an
// existing object it restores the state of a fresh placement. Built once and cached on the
// command. Any other command (or null) is returned as it is.
std::shared_ptr<SwfPlaceCommand> GetResetCommand(const std::shared_ptr<SwfPlaceCommand>& command);
