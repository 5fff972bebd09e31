#pragma once
// Built-in shader programs, found by name, and the process-wide property ids.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Gfx {

class Shader {
public:
    // The built-in program of that name, the same object on every call; empty
    // when no program of that name is built in. Thread-safe.
    static std::shared_ptr<Shader> Find(std::string_view name);
    // Process-wide id of a property name: equal names give equal ids on any
    // thread for the life of the process; ids are never 0 or negative.
    static int32_t PropertyToID(std::string_view name);

    const std::string& GetName() const noexcept { return name_; }
    int32_t GetPassCount() const noexcept { return passCount_; }

    Shader(std::string name, int32_t passCount) : name_(std::move(name)), passCount_(passCount) {}

private:
    std::string name_;
    int32_t passCount_;
};

// Names of the built-in programs.
inline constexpr std::string_view kAlphaConvertShaderName = "Hidden/Vorbelin/AlphaConvert";
inline constexpr std::string_view kSurfaceBlitShaderName = "Hidden/Vorbelin/SurfaceBlit";
inline constexpr std::string_view kBlitCopyShaderName = "Hidden/BlitCopy";

}  // namespace Gfx
