// The window's picture as a PNG file, for headless runs and timed test screenshots.

#include <iterator>
#include <string>
#include <vector>

#include "display/codecs/PngEncoder.h"
#include "gfx/gl/GlFunctions.h"
#include "host/linux/LinuxHost.h"
#include "host/linux/MainLoop.h"

namespace MainLoop {

namespace {

class PackStateScope {
public:
    PackStateScope() {
        using namespace Gfx::OpenGl;
        for (size_t i = 0; i < std::size(kNames); ++i) {
            saved_[i] = 0;
            glGetIntegerv(kNames[i], &saved_[i]);
        }
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    }
    ~PackStateScope() {
        using namespace Gfx::OpenGl;
        glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(saved_[0]));
        for (size_t i = 1; i < std::size(kNames); ++i) glPixelStorei(kStoreNames[i], saved_[i]);
    }
    PackStateScope(const PackStateScope&) = delete;
    PackStateScope& operator=(const PackStateScope&) = delete;

private:
    static constexpr GLenum kNames[] = {GL_PIXEL_PACK_BUFFER_BINDING, GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH,
                                        GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS};
    static constexpr GLenum kStoreNames[] = {0, GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS,
                                             GL_PACK_SKIP_PIXELS};
    GLint saved_[std::size(kNames)];
};

}  // namespace

bool SaveWindowScreenshot(LinuxHost& host, const std::string& path) {
    int32_t width = host.GetWindowWidth();
    int32_t height = host.GetWindowHeight();
    if (!host.HasWindow() || width <= 0 || height <= 0 || Gfx::OpenGl::glReadPixels == nullptr) return false;
    std::vector<Color32> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    {
        // Whatever the graphics layer left in the pack state (a bound pack buffer, row
        // length, skips, an alignment of 8) would send the rows elsewhere or overrun the
        // vector: tightly packed rows into memory, then the caller's state back.
        PackStateScope tight;
        Gfx::OpenGl::glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    // OpenGL rows run bottom-up, which is the order the encoder takes.
    std::vector<uint8_t> png = PngEncoder::Encode(pixels, width, height, false);
    if (png.empty()) return false;
    return host.WriteFileAtomic(path, png.data(), png.size());
}

}  // namespace MainLoop
