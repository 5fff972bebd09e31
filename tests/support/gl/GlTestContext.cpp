#include "tests/support/gl/GlTestContext.h"

#include <SDL.h>

#include <cstdlib>

#include "gfx/gl/GlFunctions.h"

namespace GlTest {

namespace {

struct Context {
    bool tried = false;
    bool ok = false;
    std::string error;
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
};

// Never torn down: shutting SDL down unloads the GL driver, whose remaining
// allocations would then read as leaks of an unknown module.
Context& TheContext()
{
    static Context* context = new Context;
    return *context;
}

bool Make(Context& c)
{
    // Headless by default; a caller may still choose another driver.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        c.error = std::string("SDL_Init: ") + SDL_GetError();
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    c.window = SDL_CreateWindow("vorbelin-gl-test", 0, 0, 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (c.window == nullptr) {
        c.error = std::string("SDL_CreateWindow: ") + SDL_GetError();
        return false;
    }
    c.gl = SDL_GL_CreateContext(c.window);
    if (c.gl == nullptr) {
        c.error = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
        return false;
    }
    if (SDL_GL_MakeCurrent(c.window, c.gl) != 0) {
        c.error = std::string("SDL_GL_MakeCurrent: ") + SDL_GetError();
        return false;
    }
    if (const char* missing = Gfx::OpenGl::GL::LoadEntryPoints(&ResolveEntryPoint)) {
        c.error = std::string("OpenGL entry point ") + missing + " is missing.";
        return false;
    }
    return true;
}

}  // namespace

bool EnsureContext()
{
    Context& c = TheContext();
    if (!c.tried) {
        c.tried = true;
        c.ok = Make(c);
    }
    return c.ok;
}

const std::string& ContextError()
{
    return TheContext().error;
}

void* ResolveEntryPoint(const char* name)
{
    return SDL_GL_GetProcAddress(name);
}

unsigned ReadGlError()
{
    return Gfx::OpenGl::glGetError != nullptr ? Gfx::OpenGl::glGetError() : 0u;
}

}  // namespace GlTest
