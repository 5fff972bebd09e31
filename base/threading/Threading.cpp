#include "base/threading/Threading.h"

#include <cstdlib>

namespace Threading {

bool AllCoresValueEnables(const char* value) noexcept {
    return value && value[0] == '1' && value[1] == '\0';
}

bool LimitHelperCores() {
    static const bool limited = !AllCoresValueEnables(std::getenv("VORBELIN_ALL_CORES"));
    return limited;
}

}  // namespace Threading
