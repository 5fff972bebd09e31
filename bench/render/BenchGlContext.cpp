#include "bench/render/BenchGlContext.h"

#include <SDL.h>

#include <cstdlib>

#include "gfx/gl/GlFunctions.h"
#include "gfx/gl/GlGraphics.h"

namespace BenchGl {
namespace {

bool MakeContext(std::string& error) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = std::string("SDL_Init: ") + SDL_GetError();
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_Window* window = SDL_CreateWindow("vorbelin-bench", 0, 0, 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr) {
        error = std::string("SDL_CreateWindow: ") + SDL_GetError();
        return false;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr || SDL_GL_MakeCurrent(window, context) != 0) {
        error = std::string("GL context: ") + SDL_GetError();
        return false;
    }
    if (const char* missing =
            Gfx::OpenGl::GL::LoadEntryPoints([](const char* name) -> void* { return SDL_GL_GetProcAddress(name); })) {
        error = std::string("OpenGL entry point ") + missing + " is missing.";
        return false;
    }
    Gfx::OpenGl::Graphics::Initialize();
    Gfx::OpenGl::Graphics::SetScreenSize(64, 48);
    return true;
}

}  // namespace

bool EnsureContext(std::string& error) {
    static std::string failure;
    static const bool ready = MakeContext(failure);
    error = failure;
    return ready;
}

}  // namespace BenchGl
