#include "gfx/Material.h"

#include <algorithm>

#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "host/log/Log.h"

namespace Gfx {
namespace {

std::atomic<int64_t> g_liveMaterials{0};

}  // namespace

Material::Material(std::shared_ptr<Shader> shader) : shader_(std::move(shader))
{
    g_liveMaterials.fetch_add(1, std::memory_order_relaxed);
    if (!shader_) LogError("Material created without a shader.");
    else name_ = shader_->GetName();
}

Material::Material(const Material& other)
    : name_(other.name_),
      flags_(other.flags_),
      shader_(other.shader_),
      properties_(other.properties_),
      keywords_(other.keywords_),
      keywordVersion_(other.keywordVersion_ + 1),
      renderQueue_(other.renderQueue_)
{
    g_liveMaterials.fetch_add(1, std::memory_order_relaxed);
}

Material::~Material()
{
    g_liveMaterials.fetch_sub(1, std::memory_order_relaxed);
}

int64_t Material::GetLiveCount() noexcept
{
    return g_liveMaterials.load(std::memory_order_relaxed);
}

int32_t Material::GetPassCount() const noexcept { return shader_ ? shader_->GetPassCount() : 0; }

void Material::SetFloat(std::string_view name, float value) { SetFloat(Shader::PropertyToID(name), value); }

float Material::GetFloat(int32_t id) const
{
    const MaterialPropertyValue* value = properties_.Find(id);
    return value != nullptr ? value->vector.x : 0.0f;
}

void Material::EnableKeyword(std::string_view keyword)
{
    if (IsKeywordEnabled(keyword)) return;
    keywords_.emplace_back(keyword);
    ++keywordVersion_;
}

void Material::SetKeyword(std::string_view keyword, bool enabled)
{
    if (enabled) {
        EnableKeyword(keyword);
        return;
    }
    const auto it = std::find(keywords_.begin(), keywords_.end(), keyword);
    if (it == keywords_.end()) return;
    keywords_.erase(it);
    ++keywordVersion_;
}

bool Material::IsKeywordEnabled(std::string_view keyword) const
{
    return std::find(keywords_.begin(), keywords_.end(), keyword) != keywords_.end();
}

std::shared_ptr<Material> MakeMaterial(std::shared_ptr<Shader> shader)
{
    return std::make_shared<Material>(std::move(shader));
}

}  // namespace Gfx
