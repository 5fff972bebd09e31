#pragma once
// The type name that reports put in front of a caught exception's message.

#include <exception>
#include <string>

// The program's own exceptions answer their TypeName ("InvalidDataException" ...),
// allocation failure "OutOfMemoryException", anything else "Exception". The caller
// appends the message itself.
std::string DescribeException(const std::exception& error);
