#pragma once
// Building listed shader variants ahead of first use, a few milliseconds per
// frame, from the shader list file (ShaderList in gfx/gl/ShaderVariants.h).
// Main thread only, with the GL context current for Run.

#include <string>

namespace Gfx::OpenGl {

class ShaderWarmup {
public:
    // Replaces the queued variants with the file's lines. A file that cannot
    // be opened is logged and leaves the queue empty (the path is still kept,
    // so newly built variants are appended to it). Returns true when the file
    // was read.
    static bool LoadList(const std::string& path);

    // Builds queued variants until budgetMs milliseconds are used up. The
    // first call also prepares the layer (fills the GL name pools), even with
    // nothing queued. A budget of 0 or less (or not a number) builds nothing;
    // the queue waits for a later call. A positive budget builds at least one.
    static void Run(double budgetMs);

    // Variants still queued.
    static size_t PendingCount() noexcept;
};

}  // namespace Gfx::OpenGl
