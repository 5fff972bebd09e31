// The GL forms of GraphicsBuffer (see gfx/GraphicsBuffer.h).

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "gfx/GraphicsBuffer.h"
#include "gfx/gl/GlFunctions.h"
#include "gfx/gl/GlNamePools.h"
#include "gfx/gl/GlStateCache.h"

namespace Gfx {

namespace {

using namespace Gfx::OpenGl;

struct OrphanedNames {
    std::atomic<bool> any{false};  // lets the common case skip the lock
    std::mutex lock;
    std::thread::id thread;
    std::vector<GLuint> textures;
    std::vector<GLuint> buffers;
};

OrphanedNames& Orphans()
{
    static OrphanedNames* orphans = new OrphanedNames;
    return *orphans;
}

struct TexelFormat {
    GLint internalFormat;
    GLenum format;
};

TexelFormat FormatOf(int32_t texelSize) noexcept
{
    switch (texelSize) {
        case 8: return {GL_RG32UI, GL_RG_INTEGER};
        case 16: return {GL_RGBA32UI, GL_RGBA_INTEGER};
        default: return {GL_R32UI, GL_RED_INTEGER};
    }
}

}  // namespace

void DeleteOrphanedGraphicsBufferNames()
{
    OrphanedNames& orphans = Orphans();
    if (!orphans.any.load(std::memory_order_acquire)) return;
    std::vector<GLuint> textures, buffers;
    {
        std::lock_guard<std::mutex> guard(orphans.lock);
        if (orphans.thread != std::this_thread::get_id()) return;
        textures.swap(orphans.textures);
        buffers.swap(orphans.buffers);
        orphans.any.store(false, std::memory_order_release);
    }
    if (!textures.empty()) {
        glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
        GlStateCache::Get().ForgetTextureUnits();
    }
    if (!buffers.empty()) glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
}

size_t GetOrphanedGraphicsBufferNameCount()
{
    OrphanedNames& orphans = Orphans();
    std::lock_guard<std::mutex> guard(orphans.lock);
    return orphans.textures.size() + orphans.buffers.size();
}

uint32_t GraphicsBuffer::GetTextureName()
{
    DeleteOrphanedGraphicsBufferNames();
    GlStateCache& cache = GlStateCache::Get();
    const TexelFormat format = FormatOf(texelSize_);
    if (textureName_ == 0) {
        textureName_ = AcquireTextureName();
        glThread_ = std::this_thread::get_id();
        cache.BindTextureForUpload(GL_TEXTURE_2D, textureName_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, format.internalFormat, TextureWidth, rows_, 0, format.format, GL_UNSIGNED_INT,
                     nullptr);
        dirtyFirstRow_ = 0;
        dirtyEndRow_ = rows_;
    }

    if (dirtyFirstRow_ < dirtyEndRow_ && !data_.empty()) {
        cache.BindTextureForUpload(GL_TEXTURE_2D, textureName_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        const size_t rowBytes = static_cast<size_t>(texelSize_) * TextureWidth;
        const int32_t last = std::min(dirtyEndRow_, rows_);
        int32_t row = std::max(dirtyFirstRow_, 0);
        while (row < last) {
            const size_t start = static_cast<size_t>(row) * rowBytes;
            const size_t remaining = data_.size() - start;
            if (remaining >= rowBytes) {
                const auto rowsHere = static_cast<int32_t>(std::min<size_t>(remaining / rowBytes, static_cast<size_t>(last - row)));
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, TextureWidth, rowsHere, format.format, GL_UNSIGNED_INT,
                                data_.data() + start);
                row += rowsHere;
            } else {
                const auto texels = static_cast<GLsizei>(remaining / static_cast<size_t>(texelSize_));
                if (texels > 0)
                    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, texels, 1, format.format, GL_UNSIGNED_INT, data_.data() + start);
                row += 1;
            }
        }
    }
    dirtyFirstRow_ = dirtyEndRow_ = 0;
    return textureName_;
}

uint32_t GraphicsBuffer::GetBufferName()
{
    DeleteOrphanedGraphicsBufferNames();
    if (bufferName_ == 0) {
        bufferName_ = AcquireBufferName();
        glThread_ = std::this_thread::get_id();
        bufferDirty_ = true;
    }
    if (bufferDirty_) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, bufferName_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data_.size()), data_.empty() ? nullptr : data_.data(),
                     GL_DYNAMIC_DRAW);
        bufferDirty_ = false;
    }
    return bufferName_;
}

void GraphicsBuffer::ReleaseGpuObjects()
{
    if (textureName_ != 0 || bufferName_ != 0) {
        if (glThread_ != std::this_thread::get_id()) {
            OrphanedNames& orphans = Orphans();
            std::lock_guard<std::mutex> guard(orphans.lock);
            orphans.thread = glThread_;
            if (textureName_ != 0) orphans.textures.push_back(textureName_);
            if (bufferName_ != 0) orphans.buffers.push_back(bufferName_);
            orphans.any.store(true, std::memory_order_release);
            textureName_ = bufferName_ = 0;
        } else {
            DeleteOrphanedGraphicsBufferNames();
        }
    }
    if (textureName_ != 0) {
        glDeleteTextures(1, &textureName_);
        GlStateCache::Get().ForgetTextureUnits();
        textureName_ = 0;
    }
    if (bufferName_ != 0) {
        glDeleteBuffers(1, &bufferName_);
        bufferName_ = 0;
    }
    MarkAllDirty();
}

}  // namespace Gfx
