// The front end of ahead-of-time AVM1 compilation as the runtime reaches it. The compiler
// itself does not exist yet: requests are kept in arrival order for it.

#include "avm1/interpreter/Avm1Interpreter.h"

void Avm1Interpreter::QueueBackgroundCompile(const SwfByteBlock& actions, std::string_view label) {
    if (!actions || actions->empty()) return;
    backgroundCompileQueue.push_back(BackgroundCompileRequest{actions, std::string(label)});
}
