#include "host/Host.h"

namespace Platform {
Host* CurrentHost = nullptr;
}
