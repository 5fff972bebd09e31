#include "base/core/Exception.h"

#include <system_error>

namespace DotNet {

// The socket layer's text for a code; codes are the host's socket error numbers.
// The system category's text is used rather than strerror, which may share one
// buffer between threads for codes it does not know.
SocketException::SocketException(int32_t errorCode)
    : ::SystemException(std::system_category().message(errorCode)), errorCode_(errorCode) {}

}  // namespace DotNet
