#include "gfx/Shader.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace Gfx {
namespace {

struct PropertyIds {
    std::mutex mutex;
    std::unordered_map<std::string, int32_t> ids;
    int32_t next = 1;
};

PropertyIds& Ids()
{
    static PropertyIds* ids = new PropertyIds;  // outlives every static that asks at exit
    return *ids;
}

}  // namespace

std::shared_ptr<Shader> Shader::Find(std::string_view name)
{
    // The built-in programs, made once; the same object answers every call.
    static const std::shared_ptr<Shader> builtins[] = {
        std::make_shared<Shader>(std::string(kAlphaConvertShaderName), 2),
        std::make_shared<Shader>(std::string(kSurfaceBlitShaderName), 1),
        std::make_shared<Shader>(std::string(kBlitCopyShaderName), 1),
    };
    for (const auto& shader : builtins)
        if (shader->GetName() == name) return shader;
    return {};
}

int32_t Shader::PropertyToID(std::string_view name)
{
    PropertyIds& ids = Ids();
    std::lock_guard lock(ids.mutex);
    const auto [it, inserted] = ids.ids.try_emplace(std::string(name), ids.next);
    if (inserted) ++ids.next;
    return it->second;
}

}  // namespace Gfx
