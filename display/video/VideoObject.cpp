#include "display/video/VideoObject.h"

#include <algorithm>
#include <cstring>

#include "base/gc/GcHeap.h"
#include "base/gc/GcTracer.h"
#include "gfx/Texture.h"
#include "media/video/IVideoDecoder.h"
#include "media/video/SorensonSparkDecoder.h"
#include "media/video/SwfVideoCodecs.h"
#include "media/video/VideoFrame.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/media/SwfVideoCharacter.h"

namespace {

int32_t TwipsOrMin(int32_t pixels) {
    const int64_t twips = int64_t(std::max(pixels, 0)) * 20;
    return twips > INT32_MAX ? INT32_MIN : int32_t(twips);
}

}  // namespace

VideoObject* VideoObject::New() { return GcNew<VideoObject>(); }

VideoObject::VideoObject() = default;

VideoObject::~VideoObject() { CloseDecoder(); }

void VideoObject::Trace(GcTracer& tracer) {
    DisplayObject::Trace(tracer);
    tracer.Mark(source);
}

DisplayRect VideoObject::GetBounds() { return {0, TwipsOrMin(width), 0, TwipsOrMin(height)}; }

void VideoObject::CloseDecoder() {
    if (!decoder) return;
    std::unique_ptr<IVideoDecoder> old = std::move(decoder);
    old->Close();
}

void VideoObject::OnRemoved() {
    CloseDecoder();
    ReleasePicture();
    // The next decoder starts without reference pictures and there is no picture left to
    // show, so the next request must decode again from a key frame.
    lastDecodedFrame = -1;
}

void VideoObject::ReportRendering(const std::string& message) const {
    if (diagnostics) diagnostics->ReportWarning(SwfDiagnostics::Category::Rendering, message);
}

void VideoObject::AttachSource(GcObject* newSource, PictureProvider picture, AlphaProvider alpha, SizeProvider size) {
    if (!newSource) {
        source = nullptr;
        externalPictureProvider = nullptr;
        externalAlphaProvider = nullptr;
        externalSizeProvider = nullptr;
        return;
    }
    source = newSource;
    externalPictureProvider = std::move(picture);
    externalAlphaProvider = std::move(alpha);
    externalSizeProvider = std::move(size);
}

std::shared_ptr<Gfx::Texture> VideoObject::GetCurrentPicture() {
    if (externalPictureProvider) {
        // A copy: the provider may put another one in its place while it runs.
        const PictureProvider provider = externalPictureProvider;
        return provider();
    }
    if (!videoCharacter) return nullptr;

    const int32_t frameCount = videoCharacter->frameCount;
    const int32_t target = frameCount > 0 ? int32_t(GetRatio()) % frameCount : 0;
    if (target != lastDecodedFrame && !noDecoder && (decoder || EnsureDecoder())) {
        if (target == 0 || target == lastDecodedFrame + 1) {
            DecodeFrame(target);
        } else {
            int32_t key = 0;
            auto above = keyFrames.upper_bound(target);
            if (above != keyFrames.begin()) key = *std::prev(above);
            // Frames after the last decoded one build on it when no key frame lies between.
            const int32_t last = lastDecodedFrame;
            const int32_t start = (last >= 0 && last < target && key <= last) ? last + 1 : key;
            for (int32_t n = start; n <= target; ++n) DecodeFrame(n);
        }
    }
    return picture;
}

bool VideoObject::EnsureDecoder() {
    if (!videoCharacter) return false;
    CloseDecoder();
    decoder = SwfVideoCodecs::Create(videoCharacter->codecId);
    if (!decoder) {
        noDecoder = true;
        ReportRendering("Video " + std::to_string(videoCharacter->id) + " uses codec " +
                        SwfVideoCodecs::DisplayName(videoCharacter->codecId) + ", which has no decoder.");
        return false;
    }
    if (auto* spark = dynamic_cast<SorensonSparkDecoder*>(decoder.get()))
        spark->deblockingMode = deblocking != 0 ? deblocking : videoCharacter->deblocking;
    decoder->SetDisplaySize(videoCharacter->width, videoCharacter->height);

    keyFrames.clear();
    for (const auto& [number, bytes] : videoCharacter->frames)
        if (IsKeyFrame(videoCharacter->codecId, bytes.get())) keyFrames.insert(number);
    return true;
}

bool VideoObject::IsKeyFrame(int32_t codecId, const std::vector<uint8_t>* bytes) {
    const size_t length = bytes ? bytes->size() : 0;
    const uint8_t* data = length ? bytes->data() : nullptr;
    switch (codecId) {
        case 2:
            return SorensonSparkDecoder::IsKeyFrame(data, int32_t(std::min<size_t>(length, INT32_MAX)));
        case 3:
        case 6:
            return length >= 1 && (data[0] >> 4) == 1;
        case 4:
            return length >= 1 && (data[0] & 0x80) == 0;
        case 5:
            // The first three bytes are the offset of the alpha data.
            return length >= 4 && (data[3] & 0x80) == 0;
        default:
            return false;
    }
}

void VideoObject::DecodeFrame(int32_t frameNumber) {
    if (!videoCharacter || !decoder) return;
    const SwfByteBlock* block = nullptr;
    if (frameNumber >= 0 && frameNumber <= UINT16_MAX)
        block = videoCharacter->frames.FindValue(static_cast<uint16_t>(frameNumber));
    if (!block) {
        if (lastDecodedFrame >= 0) lastDecodedFrame = frameNumber;
        return;
    }
    const std::vector<uint8_t>* bytes = block->get();
    const int32_t codec = videoCharacter->codecId;
    const int32_t kind = IsKeyFrame(codec, bytes) ? IVideoDecoder::KeyFrame : IVideoDecoder::InterFrame;
    const uint8_t* data = bytes && !bytes->empty() ? bytes->data() : nullptr;
    const int32_t length = bytes ? int32_t(std::min<size_t>(bytes->size(), INT32_MAX)) : 0;

    std::string failure;
    try {
        std::shared_ptr<VideoFrame> frame = decoder->Decode(data, 0, length, 0, kind);
        if (!frame) return;
        // A frame whose planes do not cover its size fails here, before the picture changes.
        frame->CheckLayout();
        UploadPicture(*frame);
        lastDecodedFrame = frameNumber;
        return;
    } catch (const VideoDecodeException& e) {
        failure = e.what();
    } catch (const std::exception& e) {
        // Failures of libraries a decoder uses (an inflater, an allocation) count as bad data too.
        failure = e.what();
    }
    ReportRendering("Video " + std::to_string(videoCharacter->id) + " frame " + std::to_string(frameNumber) +
                    " could not be decoded: " + failure);
}

void VideoObject::UploadPicture(const VideoFrame& frame) {
    const int32_t w = std::max(frame.width, 1);
    const int32_t h = std::max(frame.height, 1);
    const size_t pixelCount = size_t(w) * size_t(h);
    if (!picture || picture->GetWidth() != w || picture->GetHeight() != h) {
        ReleasePicture();
        picture = std::make_shared<Gfx::Texture2D>(w, h, Gfx::TextureFormat::RGBA8, false, true);
        picture->SetWrapMode(Gfx::WrapMode::Clamp);
        picture->SetFilterMode(Gfx::FilterMode::Bilinear);
        picture->SetName("Vorbelin Video " + (videoCharacter ? std::to_string(videoCharacter->id) : std::string()));
        pixelRows.assign(pixelCount, Color32{});
        frameBuffer.assign(pixelCount * 4, 0);
    }
    frame.ToRgba(frameBuffer.data(), frameBuffer.size());
    pictureHasAlpha = frame.HasAlpha();
    const size_t rowBytes = size_t(w) * 4;
    for (int32_t i = 0; i < h; ++i)
        std::memcpy(&pixelRows[size_t(h - 1 - i) * size_t(w)], &frameBuffer[size_t(i) * rowBytes], rowBytes);
    picture->SetPixels32(pixelRows);
    picture->Apply(false, false);
}

void VideoObject::ReleasePicture() { picture.reset(); }

bool VideoObject::ShouldSmooth() const {
    const std::u16string quality = qualityProvider ? qualityProvider() : u"HIGH";
    if (quality == u"LOW") return false;
    const bool base = (videoCharacter && !smoothingSet) ? videoCharacter->smoothing : smoothing;
    if (swfVersion >= 8) return base;
    if (quality == u"MEDIUM") return false;
    if (quality == u"HIGH") return videoCharacter && videoCharacter->frames.Count() == 1;
    return true;
}

bool VideoObject::PictureHasAlpha() const {
    if (externalPictureProvider) return externalAlphaProvider ? externalAlphaProvider() : false;
    return pictureHasAlpha;
}

void VideoObject::ClearExternalPicture() {
    if (!externalPictureProvider) return;
    struct Blank {
        PictureProvider previous;
        std::shared_ptr<Gfx::Texture> cleared;
    };
    auto state = std::make_shared<Blank>();
    state->previous = externalPictureProvider;
    state->cleared = state->previous();
    externalPictureProvider = [this, state]() -> std::shared_ptr<Gfx::Texture> {
        std::shared_ptr<Gfx::Texture> now = state->previous();
        if (now && now == state->cleared) return nullptr;
        // A new picture (or none): the stream's own provider answers from now on. This
        // wrapper is destroyed by the assignment; only locals are used after it.
        PictureProvider previous = state->previous;
        externalPictureProvider = std::move(previous);
        return now;
    };
}
