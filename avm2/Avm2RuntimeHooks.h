#pragma once
// The callbacks through which the AS3 machine asks its movie runtime for what it does not
// own: symbols, sounds, fonts, bitmaps, loaders, transports, input state, posting work to
// the main thread. The runtime fills them at set-up; an empty one means the runtime has no
// answer, and the caller behaves as without a runtime. Every callback runs on the thread
// that owns the runtime, except postToMainThread, which any thread may call.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "avm2/Avm2Value.h"
#include "display/object/DisplayTypes.h"
#include "gfx/GfxTypes.h"

class AudioClip;
class Avm2Domain;
class Avm2EmbeddedFont;
class Avm2LoaderFetch;
class Avm2NetworkRequest;
class Avm2Object;
class Avm2SoundChannelHandle;
class Avm2SoundLoadRequest;
class BitmapObject;
class ButtonObject;
class DisplayObject;
class DisplayObjectContainer;
class IDisposable;
class MovieClip;
class SwfBitmapSurface;
class SwfNativeCursor;
class SwfProceduralStream;

struct Avm2RuntimeHooks {
    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;
    using Surface = std::shared_ptr<SwfBitmapSurface>;
    using Completion = std::function<void()>;

    // Loader and security facts.
    std::function<Avm2Object*()> createParametersObject;
    std::function<std::u16string(int32_t movieId)> getSandboxTypeName;
    std::function<Bytes()> getRootMovieBytes;

    // Bitmaps in the texture cache.
    std::function<uint16_t(const Surface&)> getSurfaceTextureId;
    std::function<void(const Surface&)> releaseSurfaceTexture;

    // Timeline construction.
    std::function<void(MovieClip*)> constructClipFrame;
    std::function<bool(DisplayObject*)> isLiveTimelineObject;
    std::function<void(MovieClip*)> runGotoFrameConstruction;
    std::function<int32_t(DisplayObject*)> swfVersionResolver;
    std::function<bool(DisplayObject*)> isInAvm1Content;

    // Time and input state. The pointer position is in stage twips.
    std::function<double()> getMovieTime;
    std::function<bool()> isCursorVisible;
    std::function<DisplayPoint()> getPointerPosition;
    std::function<bool(int32_t keyCode)> isKeyDown;
    std::function<bool(DisplayObject*)> requestSoftKeyboard;
    std::function<Gfx::Rect()> getSoftKeyboardRect;
    std::function<void(bool visible)> setCursorVisible;
    std::function<void(SwfNativeCursor*)> setNativeCursor;
    std::function<bool()> isMouseLocked;
    // Answers the lock in effect.
    std::function<bool(bool locked)> setMouseLock;
    std::function<std::u16string()> getQuality;
    std::function<void(const std::u16string& name)> setQuality;

    // Drawing.
    std::function<void(DisplayObject*, const Surface&, const Matrix2D&, const ColorTransform&)> drawIntoBitmap;
    std::function<std::optional<DisplayRect>(DisplayObject*, int32_t, int32_t, const Matrix2D&)> queryBounds;

    // Script-made display objects.
    std::function<DisplayObjectContainer*()> createScriptContainer;
    std::function<MovieClip*()> createScriptClip;

    // Sound.
    std::function<void(uint16_t soundId, int32_t loops)> startSoundById;
    std::function<Avm2SoundChannelHandle*(uint16_t soundId, double startMs, int32_t loops, float volume, float pan,
                                          Completion completed)>
        playSound;
    std::function<Avm2SoundChannelHandle*(std::shared_ptr<AudioClip> clip, double startMs, int32_t loops,
                                          float volume, float pan, Completion completed)>
        playLoadedSound;
    std::function<Avm2SoundChannelHandle*(std::shared_ptr<SwfProceduralStream> stream, float volume, float pan,
                                          Completion completed)>
        playGeneratedSound;
    std::function<std::shared_ptr<AudioClip>(uint16_t soundId)> getSoundClip;
    std::function<double(uint16_t soundId)> getSoundLength;
    std::function<int64_t(uint16_t soundId)> getSoundBytes;
    std::function<void(uint16_t soundId)> stopSoundById;
    std::function<void()> stopAllSounds;
    std::function<void(Avm2SoundLoadRequest*)> loadSound;
    // The answer cancels the decoding when disposed.
    std::function<std::shared_ptr<IDisposable>(Bytes bytes, std::function<void(std::shared_ptr<AudioClip>)> decoded,
                                               std::function<void(const std::u16string& message)> failed)>
        decodeSound;
    std::function<void(std::shared_ptr<AudioClip>)> stopClip;
    std::function<void(float volume, float pan)> setSoundTransform;
    std::function<void(std::vector<float>& left, std::vector<float>& right, bool fft, int32_t stretch)>
        computeSpectrum;

    // Library symbols and assets, by AS3 class name.
    std::function<uint16_t(const std::u16string& className)> findSymbolId;
    std::function<DisplayObject*(const std::u16string& className)> instantiateSymbol;
    std::function<bool(const std::u16string& className)> hasSymbolForClass;
    // Changes whenever the set of loaded movies changes.
    std::function<uint64_t()> getLibraryStamp;
    std::function<Bytes(const std::u16string& className)> findBinaryData;
    std::function<uint16_t(const std::u16string& className)> findSoundHandle;
    std::function<Surface(const std::u16string& className)> findBitmap;
    std::function<Surface(BitmapObject*)> getBitmapSurface;
    std::function<Avm2EmbeddedFont*(const std::u16string& className)> findEmbeddedFont;
    std::function<std::vector<Avm2EmbeddedFont*>(int32_t movieId)> enumerateEmbeddedFonts;

    // Timeline children and buttons.
    std::function<void(Avm2Object*, DisplayObject*)> reconstructTimelineChild;
    std::function<void(Avm2Object*, DisplayObjectContainer*)> bindTimelineChildren;
    std::function<void(ButtonObject*)> onButtonConstructed;
    std::function<void(ButtonObject*, DisplayObjectContainer* up, DisplayObjectContainer* over)> setButtonStates;

    // Network, domains and the host.
    std::function<void(Avm2Object* loader, const std::u16string& address, const std::u16string& method)>
        sendLegacyRequest;
    std::function<Avm2Domain*(int32_t movieId)> getMovieDomain;
    std::function<void(const std::u16string& command, const std::u16string& arguments)> fsCommand;
    std::function<void(Avm2NetworkRequest*)> networkTransport;
    std::function<void(const std::u16string& panel)> showSettingsPanel;
    // Any thread. An empty callback is ignored.
    std::function<void(std::function<void()> callback)> postToMainThread;
    std::function<void(const std::u16string& address, const std::u16string& window)> openUrl;

    // Loaders.
    std::function<bool(DisplayObjectContainer* loader, Bytes bytes, Avm2Object* loaderInfo)> loadBytes;
    std::function<void(DisplayObjectContainer* loader, const std::u16string& address, Avm2Object* loaderInfo)>
        loadUrl;
    std::function<void(DisplayObjectContainer* loader, Avm2LoaderFetch* fetch, Avm2Object* loaderInfo)> loadFetch;
    std::function<void(DisplayObject* content)> onContentUnloaded;

    // LocalConnection with AVM1 content.
    std::function<bool(const std::u16string& connection)> isAvm1ConnectionName;
    std::function<bool(const std::u16string& connection, const std::u16string& method,
                       std::span<const Avm2Value> arguments)>
        sendToAvm1Connection;

    // A class defined in a later frame's ABC: loads frames up to it; true when it loaded any.
    std::function<bool(const std::u16string& className)> loadAbcForClass;
};
