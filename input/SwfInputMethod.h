#pragma once
// The runtime's input-method bridge as the script machines see it: the composition text of
// the system's input method, raised on the thread that received it. Least form: the event;
// the conversion modes and the composition window come with the input system's IME support.

#include <memory>
#include <string>

#include "base/core/MulticastEvent.h"

class SwfInputMethod : public std::enable_shared_from_this<SwfInputMethod> {
public:
    MulticastEvent<const std::u16string&> textEvent;
};
