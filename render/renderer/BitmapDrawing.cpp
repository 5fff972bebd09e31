// Bitmap and video leaves: one texture on the unit quad scaled to the picture.
#include <memory>

#include "display/bitmap/BitmapObject.h"
#include "display/bitmap/SwfBitmapSurface.h"
#include "display/video/VideoObject.h"
#include "gfx/Material.h"
#include "gfx/Texture.h"
#include "render/renderer/SwfRendererBase.h"
#include "render/textures/SwfTextureCache.h"
#include "swf/media/SwfBitmapCharacter.h"

namespace Rendering {
namespace {

// What one textured-quad draw needs beyond the draw context.
struct PictureSource {
    std::shared_ptr<Gfx::Texture> texture;
    int32_t width = 0;
    int32_t height = 0;
    bool premultiplied = false;
};

// A surface of one colour is the white texel tinted through the multipliers. A colour
// of alpha 0 also drops the offsets: the real pixels would leave every fragment
// uncovered, so no offset could show (nor pass a mask write's discard).
PictureSource UniformSurfacePicture(const SwfBitmapSurface& surface, uint32_t stored,
                                    DrawColorTransform& transform)
{
    transform = TintColorTransform(transform, stored);
    if ((stored >> 24) == 0) {
        transform.redOffset = transform.greenOffset = transform.blueOffset = transform.alphaOffset = 0.0f;
    }
    return {Gfx::Texture2D::WhiteTexture(), surface.Width(), surface.Height(), false};
}

// The picture in the order surface (uniform colour, then its texture), texture held
// directly, bitmap character. Sizes are those the picture is drawn at: a surface or a
// character larger than a texture may be is sampled from a reduced texture.
PictureSource FindBitmapPicture(BitmapObject& bitmap, IMovieAssets* assets, DrawColorTransform& transform)
{
    PictureSource picture;
    if (const std::shared_ptr<SwfBitmapSurface>& surface = bitmap.GetShownSurface()) {
        uint32_t stored = 0;
        if (surface->TryGetUniformColor(stored)) return UniformSurfacePicture(*surface, stored, transform);
        bool premultiplied = false;
        if (std::shared_ptr<Gfx::Texture> texture = surface->GetDrawSourceTexture(premultiplied)) {
            return {std::move(texture), surface->Width(), surface->Height(), premultiplied};
        }
    }
    if (bitmap.texture) return {bitmap.texture, bitmap.texture->GetWidth(), bitmap.texture->GetHeight(), false};
    const std::shared_ptr<SwfBitmapCharacter>& character = bitmap.bitmapCharacter;
    if (!character || assets == nullptr) return picture;
    if (BitmapTextureTable* table = assets->GetBitmapTextureTable()) picture.texture = table->GetTexture(character->id);
    if (!picture.texture) {
        if (SwfTextureCache* cache = assets->GetTextureCache()) picture.texture = cache->GetFillTexture(character->id);
    }
    if (!picture.texture) return picture;
    const bool declared = character->width > 0 && character->height > 0;
    picture.width = declared ? character->width : picture.texture->GetWidth();
    picture.height = declared ? character->height : picture.texture->GetHeight();
    return picture;
}

// Frames of an attached stream or camera are premultiplied when its source says so; an
// embedded stream's frame is when it was decoded with an alpha plane.
bool VideoFramePremultiplied(const VideoObject& video)
{
    if (video.source != nullptr || video.externalPictureProvider) {
        return video.externalAlphaProvider ? video.externalAlphaProvider() : false;
    }
    return video.videoCharacter != nullptr && video.pictureHasAlpha;
}

// The program wraps repeating pictures itself and lets the sampler filter the others,
// so a picture drawn clamped must not be sampled through a repeating sampler: its
// smoothed edges would blend in the opposite edge.
void ClampSampler(Gfx::Texture& texture) { texture.SetWrapMode(Gfx::WrapMode::Clamp); }

}  // namespace

void SwfRendererBase::DrawBitmap(Gfx::CommandBuffer* commands, BitmapObject* bitmap, const Matrix4x4& matrix,
                                 const DrawColorTransform& transform, int32_t depth, StencilMode mode,
                                 uint8_t blendMode)
{
    if (commands == nullptr || bitmap == nullptr) return;
    IMovieAssets* assets = LookUpAssets(bitmap->movieId);
    DrawColorTransform tinted = transform;
    PictureSource picture = FindBitmapPicture(*bitmap, assets, tinted);
    if (!picture.texture || picture.width <= 0 || picture.height <= 0) return;

    const Matrix4x4 placed =
        Matrix4x4::Multiply(bitmap->SnapMatrix(matrix),
                            Matrix4x4::Scale(static_cast<float>(picture.width), static_cast<float>(picture.height), 1));
    auto material = GetMaterial(static_cast<int32_t>(FillKind::Bitmap), blendMode, depth, mode);
    if (!material) return;

    ClampSampler(*picture.texture);
    properties_.Clear();
    properties_.SetTexture(MainTexPropertyId(), picture.texture);
    properties_.SetVector(BitmapSamplingPropertyId(), BitmapSamplingVector(false, bitmap->smoothing, picture.texture.get(),
                                                                           picture.premultiplied, false));
    SetColorTransform(tinted);
    commands->DrawMesh(unitQuad_, placed, std::move(material), 0, 0, &properties_);
    ++drawCount_;
}

void SwfRendererBase::DrawVideo(Gfx::CommandBuffer* commands, VideoObject* video, const Matrix4x4& matrix,
                                const DrawColorTransform& transform, int32_t depth, StencilMode mode,
                                uint8_t blendMode)
{
    if (commands == nullptr || video == nullptr) return;
    std::shared_ptr<Gfx::Texture> frame = video->GetCurrentPicture();
    if (!frame) return;
    if (video->width <= 0 || video->height <= 0) return;

    // Video is never pixel-snapped.
    const Matrix4x4 placed = Matrix4x4::Multiply(
        matrix, Matrix4x4::Scale(static_cast<float>(video->width), static_cast<float>(video->height), 1));
    auto material = GetMaterial(static_cast<int32_t>(FillKind::Bitmap), blendMode, depth, mode);
    if (!material) return;

    ClampSampler(*frame);
    properties_.Clear();
    properties_.SetTexture(MainTexPropertyId(), frame);
    properties_.SetVector(BitmapSamplingPropertyId(), BitmapSamplingVector(false, video->ShouldSmooth(), frame.get(),
                                                                           VideoFramePremultiplied(*video), false));
    SetColorTransform(transform);
    commands->DrawMesh(unitQuad_, placed, std::move(material), 0, 0, &properties_);
    ++drawCount_;
}

}  // namespace Rendering
