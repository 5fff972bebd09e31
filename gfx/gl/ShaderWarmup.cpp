#include "gfx/gl/ShaderWarmup.h"

#include "gfx/gl/ShaderVariants.h"
#include "host/log/Log.h"

namespace Gfx::OpenGl {

bool ShaderWarmup::LoadList(const std::string& path)
{
    ShaderList& list = ShaderList::Get();
    if (!list.Load(path)) {
        LogWarning("Shader list \"%s\" could not be read; no variants are built ahead.", path.c_str());
        return false;
    }
    LogInfo("Shader list \"%s\": %zu variants to build ahead.", path.c_str(), list.GetEntries().size());
    return true;
}

void ShaderWarmup::Run(double budgetMs)
{
    ShaderList& list = ShaderList::Get();
    list.Prepare();
    // The negated comparison also turns away a budget that is not a number.
    if (!(budgetMs > 0.0)) return;
    list.WarmUp(budgetMs);
}

size_t ShaderWarmup::PendingCount() noexcept
{
    const ShaderList& list = ShaderList::Get();
    const size_t size = list.GetEntries().size();
    return list.GetPosition() < size ? size - list.GetPosition() : 0;
}

}  // namespace Gfx::OpenGl
