// The main window and its OpenGL context, through SDL.
// Implements: window creation at the desktop's scale, centred on the first display;
// the OpenGL 3.3 core context (RGBA8, 24-bit depth, 8-bit stencil, double-buffered,
// no debug or forward-compatible flags, nothing shared); the graphics layer's entry
// points; presenting (normal, none, simulated), vertical sync, size, scale and clock.
// Not here: the desktop's title-bar theme (the window manager's), the library
// window's mark for a second start (the entry's), full screen (later).

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "gfx/gl/GlFunctions.h"
#include "host/linux/LinuxHost.h"
#include "host/linux/LinuxWindowing.h"
#include "host/log/Log.h"

namespace LinuxWindowing {

int32_t ScaleToPhysical(int32_t value, int32_t dpi) {
    int64_t product = static_cast<int64_t>(value) * dpi;
    int64_t half = BaseDpi / 2;
    int64_t scaled = product >= 0 ? (product + half) / BaseDpi : -((-product + half) / BaseDpi);
    return static_cast<int32_t>(std::clamp<int64_t>(scaled, INT32_MIN, INT32_MAX));
}

int32_t CentreOffset(int32_t screen, int32_t outer) {
    int64_t offset = (static_cast<int64_t>(screen) - outer) / 2;
    return offset > 0 ? static_cast<int32_t>(offset) : 0;
}

int32_t DpiSetting(float measuredDpi) {
    if (!std::isfinite(measuredDpi) || measuredDpi <= 0 || measuredDpi > 2000) return BaseDpi;
    int32_t steps = static_cast<int32_t>(std::lround(measuredDpi / 24.0f));
    return std::max(BaseDpi, steps * 24);
}

PresentChoice PresentModeFromText(const char* text) {
    if (text == nullptr) return {};
    if (std::string_view(text) == "1") return {PresentMode::None, 0};
    double rate = std::strtod(text, nullptr);
    if (rate >= 10 && rate <= 500) return {PresentMode::Simulated, 1.0 / rate};
    return {};
}

double AdvancePresentDeadline(double deadline, double now, double period) {
    if (deadline == 0 || deadline < now - 1.0) deadline = now;
    if (!(period > 0)) return deadline;
    while (now >= deadline) deadline += period;
    return deadline;
}

bool IsMissingProcAddress(const void* address) {
    auto value = reinterpret_cast<uintptr_t>(address);
    return value <= 3 || value == ~uintptr_t{0};
}

void* ResolveGlEntryPoint(const char* name) {
    void* address = SDL_GL_GetProcAddress(name);
    if (!IsMissingProcAddress(address)) return address;
    // A sentinel answer: take the function from the GL dispatch library itself, opened
    // once for the process however many threads fall back together.
    static std::once_flag opened;
    static void* library = nullptr;
    std::call_once(opened, [] {
        for (const char* file : {"libOpenGL.so.0", "libGL.so.1"}) {
            library = SDL_LoadObject(file);
            if (library != nullptr) break;
        }
    });
    if (library == nullptr) return nullptr;
    address = SDL_LoadFunction(library, name);
    return IsMissingProcAddress(address) ? nullptr : address;
}

}  // namespace LinuxWindowing

std::string GetProgramPath() {
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return program.generic_string();
}

namespace {

using namespace LinuxWindowing;


// A display's DPI as a scaling setting.
int32_t SystemDpi(int displayIndex) {
    float horizontal = 0;
    if (SDL_GetDisplayDPI(displayIndex, nullptr, &horizontal, nullptr) != 0) return BaseDpi;
    return DpiSetting(horizontal);
}

// Waits until the host clock reaches `deadline`: a sleep on the monotonic clock for
// all but the last 1.5 ms, then yielding the processor.
void PaceToDeadline(LinuxHost& host, double deadline) {
    double now = host.GetTime();
    if (deadline - now > 0.002) {
        auto wait = std::chrono::duration<double>(deadline - 0.0015 - now);
        std::this_thread::sleep_until(std::chrono::steady_clock::now() +
                                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(wait));
    }
    while (host.GetTime() < deadline) std::this_thread::yield();
}

// SDL's video subsystem and the GL library come up once and stay for the process:
// unloading the GL driver (SDL does when its last GL window goes) strands the
// driver's own lasting allocations, which the sanitizers then report as leaks, and a
// second window would load it again.
bool EnsureVideoSubsystem() {
    static bool ready = false;
    if (!ready) {
        ready = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        // An extra reference that no window releases; a failure shows at window creation.
        if (ready) SDL_GL_LoadLibrary(nullptr);
    }
    return ready;
}

const char* GlText(uint32_t name) {
    if (Gfx::OpenGl::glGetString == nullptr) return "";
    const GLubyte* text = Gfx::OpenGl::glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

bool LinuxHost::CreateMainWindow(int width, int height) {
    if (window_ != nullptr) return false;
    start_ = std::chrono::steady_clock::now();
    std::string program = GetProgramPath();
    std::string programFolder = program.empty() ? std::string() : std::filesystem::path(program).parent_path().generic_string();
    resourceFolder_ = programFolder.empty() ? std::string("Resources") : programFolder + "/Resources";

    // A headless run has no display to open; the environment's choice still wins.
    if (modes_.headless) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (!EnsureVideoSubsystem()) return false;

    int32_t physicalWidth = ScaleToPhysical(width, SystemDpi(0));
    int32_t physicalHeight = ScaleToPhysical(height, SystemDpi(0));
    if (physicalWidth < 1 || physicalHeight < 1) return false;
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    SDL_Rect screen{};
    if (SDL_GetDisplayBounds(0, &screen) == 0 && screen.w > 0 && screen.h > 0) {
        // The frame's size is unknown before the window exists; the client size stands in.
        x = screen.x + CentreOffset(screen.w, physicalWidth);
        y = screen.y + CentreOffset(screen.h, physicalHeight);
    }

    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    window_ = SDL_CreateWindow(Platform::ProductName, x, y, physicalWidth, physicalHeight, flags);
    if (window_ == nullptr) {
        // A desktop that can open windows but none with this pixel format has no usable GL.
        if (SDL_Window* plain = SDL_CreateWindow(Platform::ProductName, x, y, physicalWidth, physicalHeight,
                                                 SDL_WINDOW_HIDDEN)) {
            SDL_DestroyWindow(plain);
            Log(2, "No OpenGL pixel format is available.");
        }
        return false;
    }
    // Where the desktop scales window coordinates itself, the window is sized in its
    // units so that its pixels come out at the desktop's scale.
    if (PixelRatio() > 1.0f) SDL_SetWindowSize(window_, width, height);

    // Only the game library takes dropped files.
    bool library = !modes_.standaloneConfig && !modes_.gameApp && !modes_.headless && !modes_.embedded;
    Uint8 dropState = library ? SDL_ENABLE : SDL_DISABLE;
    for (Uint32 type : {SDL_DROPFILE, SDL_DROPTEXT, SDL_DROPBEGIN, SDL_DROPCOMPLETE}) SDL_EventState(type, dropState);

    if (!CreateGlContext()) return false;

    int drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(window_, &drawableWidth, &drawableHeight);
    clientWidth_ = drawableWidth;
    clientHeight_ = drawableHeight;
    return true;
}

bool LinuxHost::CreateGlContext() {
    SDL_GLContext context = SDL_GL_CreateContext(window_);
    if (context == nullptr) {
        // Tell a desktop without any OpenGL from a driver too old for 3.3 core.
        SDL_GL_ResetAttributes();
        SDL_GLContext any = SDL_GL_CreateContext(window_);
        if (any != nullptr) {
            SDL_GL_MakeCurrent(window_, nullptr);
            SDL_GL_DeleteContext(any);
            Log(2, "The graphics driver does not support OpenGL 3.3.");
        } else {
            Log(2, "OpenGL is not available on this system.");
        }
        return false;
    }
    glContext_ = context;
    if (SDL_GL_MakeCurrent(window_, context) != 0) {
        Log(2, "Creating the OpenGL 3.3 core context failed.");
        return false;
    }

    // A driver that refuses the interval now is not asked again: vertical sync then
    // stays as the driver has it.
    swapIntervalAvailable_ = ApplySwapInterval();

    if (const char* missing = Gfx::OpenGl::GL::LoadEntryPoints(&ResolveGlEntryPoint)) {
        LogError("OpenGL entry point %s is missing.", missing);
        return false;
    }
    LogInfo("OpenGL %s (%s)", GlText(GL_VERSION), GlText(GL_RENDERER));
    return true;
}

bool LinuxHost::ApplySwapInterval() {
    int interval = vsyncWanted_ && !modes_.wallpaperMode ? 1 : 0;
    return SDL_GL_SetSwapInterval(interval) == 0;
}

void LinuxHost::SetVSync(bool on) {
    vsyncWanted_ = on;
    // Without a context only the wish changes; the context applies it when made.
    if (glContext_ != nullptr && swapIntervalAvailable_) ApplySwapInterval();
}

void LinuxHost::ShowMainWindow() {
    if (window_ == nullptr) return;
    SDL_ShowWindow(window_);
}

void LinuxHost::Present() {
    static const PresentChoice choice = PresentModeFromText(std::getenv("VORBELIN_NO_PRESENT"));
    if (window_ == nullptr) return;
    if (choice.mode == PresentMode::Normal) {
        SDL_GL_SwapWindow(window_);
        return;
    }
    if (Gfx::OpenGl::glFinish != nullptr) Gfx::OpenGl::glFinish();
    if (choice.mode == PresentMode::None) return;
    static double deadline = 0;  // main thread only
    deadline = AdvancePresentDeadline(deadline, GetTime(), choice.period);
    PaceToDeadline(*this, deadline);
}

void LinuxHost::ReleaseWindowAndContext() {
    if (glContext_ != nullptr) {
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(glContext_);
        glContext_ = nullptr;
        swapIntervalAvailable_ = false;
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
}

uint32_t LinuxHost::WindowId() const { return window_ ? SDL_GetWindowID(window_) : 0; }

float LinuxHost::PixelRatio() const {
    if (window_ == nullptr) return 1.0f;
    int windowWidth = 0, windowHeight = 0, drawableWidth = 0, drawableHeight = 0;
    SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
    SDL_GL_GetDrawableSize(window_, &drawableWidth, &drawableHeight);
    if (windowWidth <= 0 || drawableWidth <= 0) return 1.0f;
    return static_cast<float>(drawableWidth) / static_cast<float>(windowWidth);
}

float LinuxHost::GetDisplayScale() {
    if (window_ == nullptr) return 1.0f;
    float ratio = PixelRatio();
    if (ratio > 1.0f) return ratio;
    int display = SDL_GetWindowDisplayIndex(window_);
    return static_cast<float>(SystemDpi(display < 0 ? 0 : display)) / BaseDpi;
}
