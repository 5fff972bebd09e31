#pragma once
// Wraps every loaded GL entry point so that a test sees each call the layer
// makes, with its arguments, in order. Calls still reach GL. glGetError is
// passed through unrecorded, since tests use it to check for errors.

#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "gfx/gl/GlFunctions.h"

namespace GlTest {

inline std::vector<std::string>& RecordedCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

template <typename T>
void AppendArgument(std::ostringstream& out, T value)
{
    if constexpr (std::is_pointer_v<T>) out << (value == nullptr ? "null" : "p");
    else if constexpr (std::is_same_v<T, unsigned char>) out << static_cast<unsigned>(value);
    else out << value;
}

// A call as the recorder writes it: "glName(a, b)".
template <typename... A>
std::string FormatCall(const char* name, A... args)
{
    std::ostringstream out;
    out << name << "(";
    bool first = true;
    ((out << (first ? "" : ", "), AppendArgument(out, args), first = false), ...);
    out << ")";
    return out.str();
}

inline GLint ReadInt(GLenum name)
{
    GLint value = 0;
    Gfx::OpenGl::glGetIntegerv(name, &value);
    return value;
}

template <auto* Slot, const char* Name, typename = std::remove_pointer_t<decltype(Slot)>>
struct Recorded;

template <auto* Slot, const char* Name, typename R, typename... A>
struct Recorded<Slot, Name, R (*)(A...)> {
    static inline R (*real)(A...) = nullptr;
    static R Call(A... args)
    {
        RecordedCalls().push_back(FormatCall(Name, args...));
        return real(args...);
    }
    static void Install()
    {
        real = *Slot;
        *Slot = &Call;
    }
    static void Remove() { *Slot = real; }
};

#define VORBELIN_GL_RECORD_NAME(type, fn) inline constexpr char kName_##fn[] = #fn;
VORBELIN_GL_ENTRY_POINTS(VORBELIN_GL_RECORD_NAME)
#undef VORBELIN_GL_RECORD_NAME

// Installs the wrappers for its lifetime; calls made before are not seen.
class GlCallRecorder {
public:
    GlCallRecorder()
    {
        RecordedCalls().clear();
#define VORBELIN_GL_INSTALL(type, fn) \
    if (#fn != std::string("glGetError")) Recorded<&Gfx::OpenGl::fn, kName_##fn>::Install();
        VORBELIN_GL_ENTRY_POINTS(VORBELIN_GL_INSTALL)
#undef VORBELIN_GL_INSTALL
    }
    ~GlCallRecorder()
    {
#define VORBELIN_GL_REMOVE(type, fn) \
    if (#fn != std::string("glGetError")) Recorded<&Gfx::OpenGl::fn, kName_##fn>::Remove();
        VORBELIN_GL_ENTRY_POINTS(VORBELIN_GL_REMOVE)
#undef VORBELIN_GL_REMOVE
    }
    GlCallRecorder(const GlCallRecorder&) = delete;
    GlCallRecorder& operator=(const GlCallRecorder&) = delete;

    // The calls since construction or the last Take, and forgets them.
    std::vector<std::string> Take()
    {
        std::vector<std::string> calls;
        calls.swap(RecordedCalls());
        return calls;
    }
};

}  // namespace GlTest
