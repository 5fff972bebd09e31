#include "gfx/gl/GlNamePools.h"

#include <algorithm>
#include <vector>

#include "gfx/gl/GlStateCache.h"

namespace Gfx::OpenGl {

namespace {

// Stored reversed, so that taking from the end hands names out in generation order.
std::vector<GLuint>& BufferPool()
{
    static std::vector<GLuint> pool;
    return pool;
}

std::vector<GLuint>& TexturePool()
{
    static std::vector<GLuint> pool;
    return pool;
}

std::vector<GLuint>& VertexArrayPool()
{
    static std::vector<GLuint> pool;
    return pool;
}

void FillBufferPool()
{
    auto& pool = BufferPool();
    if (!pool.empty() || glGenBuffers == nullptr) return;
    pool.resize(NamePoolRefill);
    glGenBuffers(NamePoolRefill, pool.data());
    GlStateCache::Get().MaterialiseBufferNames(NamePoolRefill, pool.data());
    std::reverse(pool.begin(), pool.end());
}

void FillTexturePool()
{
    auto& pool = TexturePool();
    if (!pool.empty() || glGenTextures == nullptr) return;
    pool.resize(NamePoolRefill);
    glGenTextures(NamePoolRefill, pool.data());
    GlStateCache& cache = GlStateCache::Get();
    for (GLuint name : pool) cache.BindTexture(0, GL_TEXTURE_2D, name);
    std::reverse(pool.begin(), pool.end());
}

void FillVertexArrayPool()
{
    auto& pool = VertexArrayPool();
    if (!pool.empty() || glGenVertexArrays == nullptr) return;
    pool.resize(NamePoolRefill);
    glGenVertexArrays(NamePoolRefill, pool.data());
    GlStateCache::Get().MaterialiseVertexArrayNames(NamePoolRefill, pool.data());
    std::reverse(pool.begin(), pool.end());
}

GLuint Take(std::vector<GLuint>& pool)
{
    if (pool.empty()) return 0;
    GLuint name = pool.back();
    pool.pop_back();
    return name;
}

}  // namespace

GLuint AcquireBufferName()
{
    FillBufferPool();
    return Take(BufferPool());
}

GLuint AcquireTextureName()
{
    FillTexturePool();
    return Take(TexturePool());
}

GLuint AcquireVertexArrayName()
{
    FillVertexArrayPool();
    return Take(VertexArrayPool());
}

void WarmBufferNamePool() { FillBufferPool(); }

void WarmVertexArrayPool() { FillVertexArrayPool(); }

size_t BufferNamePoolSize() noexcept { return BufferPool().size(); }

size_t TextureNamePoolSize() noexcept { return TexturePool().size(); }

size_t VertexArrayNamePoolSize() noexcept { return VertexArrayPool().size(); }

}  // namespace Gfx::OpenGl
