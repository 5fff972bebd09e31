#include "base/core/DescribeException.h"

#include <new>

#include "base/core/Exception.h"

std::string DescribeException(const std::exception& error) {
    if (const auto* own = dynamic_cast<const Exception*>(&error)) return own->TypeName();
    if (dynamic_cast<const std::bad_alloc*>(&error)) return "OutOfMemoryException";
    return "Exception";
}
