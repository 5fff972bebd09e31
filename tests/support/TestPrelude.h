#pragma once
// Precompiled into every test program: GoogleTest costs more to parse than most test
// files do to compile.

#include "cmake/StdPrelude.h"

#include <gtest/gtest.h>
