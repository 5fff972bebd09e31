#pragma once
// The display object that shows video: the frames of an embedded video character, chosen
// by the object's ratio and decoded on demand from the nearest key frame, or an external
// picture that an attached NetStream or camera supplies. Renderers ask it for the texture
// to draw (GetCurrentPicture) and whether to smooth it, and draw it as a rectangle of the
// object's width and height in pixels.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "display/object/DisplayObject.h"
#include "gfx/Color32.h"

namespace Gfx {
class Texture;
class Texture2D;
}  // namespace Gfx

class IVideoDecoder;
class SwfDiagnostics;
class SwfVideoCharacter;
struct VideoFrame;

class VideoObject : public DisplayObject {
public:
    struct PictureSize {
        int32_t width = 0;
        int32_t height = 0;
    };
    using QualityProvider = std::function<std::u16string()>;
    using PictureProvider = std::function<std::shared_ptr<Gfx::Texture>()>;
    using AlphaProvider = std::function<bool()>;
    using SizeProvider = std::function<PictureSize()>;

    // Size of a video made by the AVM2 Video constructor.
    static constexpr int32_t ScriptVideoWidth = 320;
    static constexpr int32_t ScriptVideoHeight = 240;

    // A managed object with the creation defaults.
    static VideoObject* New();

    VideoObject();
    ~VideoObject() override;

    void Trace(GcTracer& tracer) override;
    const char* TypeName() const override { return "VideoObject"; }
    bool AcceptsPointer() const override { return false; }
    DisplayRect GetBounds() override;
    // Closes and destroys the decoder and releases the picture.
    void OnRemoved() override;

    // The texture to draw now; may be empty. Decodes the embedded frames it needs.
    std::shared_ptr<Gfx::Texture> GetCurrentPicture();
    bool ShouldSmooth() const;
    // The script smoothing setter of either machine: from now on the character's flag no
    // longer counts.
    void SetSmoothing(bool value) {
        smoothing = value;
        smoothingSet = true;
    }
    // Blanks the external picture until its provider delivers a different one.
    void ClearExternalPicture();

    // What the renderers draw: a non-empty picture at a size of at least one pixel.
    bool ShouldDraw(const std::shared_ptr<Gfx::Texture>& currentPicture) const {
        return currentPicture && width > 0 && height > 0;
    }
    // Whether the drawn picture carries alpha: the external provider's answer for an
    // external picture (false without one), the decoded frame's for embedded video.
    bool PictureHasAlpha() const;

    // Sets the script source and its three providers together; a null source clears all four.
    void AttachSource(GcObject* newSource, PictureProvider picture, AlphaProvider alpha, SizeProvider size);

    // Steps of GetCurrentPicture; public for the stream and test code that drive them.
    bool EnsureDecoder();
    void DecodeFrame(int32_t frameNumber);
    void UploadPicture(const VideoFrame& frame);
    void ReleasePicture();
    static bool IsKeyFrame(int32_t codecId, const std::vector<uint8_t>* bytes);

    // Fields, in the order of the shared layout.
    std::shared_ptr<SwfVideoCharacter> videoCharacter;  // null for a video made by script
    int32_t width = 0;  // pixels; the size the picture is drawn at
    int32_t height = 0;
    int32_t swfVersion = 10;
    QualityProvider qualityProvider;  // answers the stage quality
    bool smoothing = false;
    bool smoothingSet = false;  // a script has set smoothing
    std::shared_ptr<SwfDiagnostics> diagnostics;
    PictureProvider externalPictureProvider;
    AlphaProvider externalAlphaProvider;
    SizeProvider externalSizeProvider;
    GcObject* source = nullptr;  // the attached NetStream or camera
    int32_t deblocking = 0;      // 0: the character's value
    std::unique_ptr<IVideoDecoder> decoder;
    std::set<int32_t> keyFrames;
    int32_t lastDecodedFrame = -1;
    bool noDecoder = false;  // never cleared: the missing decoder is reported once
    std::shared_ptr<Gfx::Texture2D> picture;
    std::vector<Color32> pixelRows;    // the picture flipped vertically for upload
    std::vector<uint8_t> frameBuffer;  // the decoded frame as RGBA, top row first
    bool pictureHasAlpha = false;

private:
    void CloseDecoder();
    void ReportRendering(const std::string& message) const;
};
