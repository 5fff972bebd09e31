#pragma once
// The benchmarks' OpenGL 3.3 core context: one hidden offscreen SDL window per
// program, made on first use and never torn down.

#include <string>

namespace BenchGl {

// True when the context is current with the entry points loaded and the graphics
// layer started; otherwise false with the reason in `error`.
bool EnsureContext(std::string& error);

}  // namespace BenchGl
