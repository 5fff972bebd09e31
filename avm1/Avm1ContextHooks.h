#pragma once
// What the AVM1 machine asks of the runtime that plays its movie: time, load progress,
// addresses, sandbox rules, clip and text-field creation, fonts, bitmaps, sounds, quality,
// focus, transports, and posting work to the main thread. The runtime fills these at the
// machine's set-up; each captures the runtime and runs on the main thread. Any of them may
// be empty: the AVM1 side then answers neutrally (0, false, nothing, no address).
//
// Members are numbered in the order the runtime installs them.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "avm1/Avm1Requests.h"
#include "avm1/Avm1Value.h"
#include "display/object/DisplayTypes.h"

class Avm1Context;
class Avm1Object;
class DisplayObject;
class MovieClip;
class SwfBitmapSurface;
class SwfFontCharacter;
class TextFieldObject;
class Avm1XmlSocketRequest;
struct SwfExternalValue;

// System.security.sandboxType, by value; Avm1SandboxTypeName gives the script's text.
enum class Avm1SandboxType : int32_t { Remote = 0, LocalWithFile = 1, LocalWithNetwork = 2, LocalTrusted = 3 };

inline const char16_t* Avm1SandboxTypeName(Avm1SandboxType type) noexcept {
    switch (type) {
        case Avm1SandboxType::Remote: return u"remote";
        case Avm1SandboxType::LocalWithFile: return u"localWithFile";
        case Avm1SandboxType::LocalWithNetwork: return u"localWithNetwork";
        case Avm1SandboxType::LocalTrusted: return u"localTrusted";
    }
    return u"remote";
}

struct Avm1ContextHooks {
    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;
    using OptionalText = std::optional<std::u16string>;

    std::function<double()> getMovieTime;                                            // 1
    std::function<uint32_t(MovieClip*)> getClipBytesTotal;                           // 2
    std::function<uint32_t(MovieClip*)> getClipBytesLoaded;                          // 3
    std::function<uint32_t(MovieClip*)> getClipProgressBytes;                        // 4
    std::function<bool(MovieClip*)> isClipShowingImage;                              // 5
    std::function<void(MovieClip*)> prepareClipForLoad;                              // 6
    // A movie or image was installed in the clip from `url`; no url: it was removed.
    std::function<void(MovieClip*, const OptionalText& url)> onClipMovieInstalled;   // 7
    std::function<bool(MovieClip*)> isButtonLikeClip;                                // 8
    std::function<void(DisplayObject*)> onFocusMoved;                                // 9
    std::function<bool(DisplayObject*)> isInAvm1Content;                             // 10
    std::function<bool(const Bytes&)> isLoadableContent;                             // 11
    std::function<int32_t(MovieClip*)> swfVersionResolver;                           // 12
    std::function<void(DisplayObject*, const std::shared_ptr<SwfBitmapSurface>&, const Matrix2D&,
                       const ColorTransform&)>
        drawIntoBitmap;                                                              // 13
    std::function<std::optional<DisplayRect>(DisplayObject*, int32_t, int32_t, const Matrix2D&)>
        queryBounds;                                                                 // 14
    std::function<std::shared_ptr<SwfBitmapSurface>(const std::u16string& linkageName)>
        loadLibraryBitmap;                                                           // 15
    std::function<uint16_t(const std::shared_ptr<SwfBitmapSurface>&)> getSurfaceTextureId;  // 16
    // Stage twips.
    std::function<DisplayPoint()> getPointerPosition;                                // 17
    std::function<OptionalText(MovieClip*)> getClipUrl;                              // 18
    std::function<OptionalText(MovieClip*)> getRequestBaseUrl;                       // 19
    std::function<OptionalText(MovieClip*)> getClipWebUrl;                           // 20
    std::function<bool(const std::u16string& connection)> isAvm2ConnectionName;      // 21
    std::function<void(const std::u16string& connection, const std::u16string& method,
                       const std::vector<Avm1Value>& arguments)>
        sendToAvm2Connection;                                                        // 22
    std::function<Avm1SandboxType(MovieClip*)> getSandboxType;                       // 23
    std::function<std::u16string()> getQuality;                                      // 24
    std::function<void(const std::u16string&)> setQuality;                           // 25
    std::function<void()> stopAllSounds;                                             // 26
    std::function<void()> requestUpdateAfterEvent;                                   // 27
    std::function<int64_t()> getEventSequence;                                       // 28
    std::function<void(int64_t sequence)> flushDeferredClipEvents;                   // 29
    std::function<void(Avm1Object*, const std::u16string& name, const Avm1Value&)> onDisplayMemberSet;  // 30
    std::function<DisplayObject*(MovieClip* parent, const std::u16string& linkageName,
                                 const std::u16string& instanceName, int32_t depth, Avm1Object* initObject)>
        attachMovie;                                                                 // 31
    std::function<bool(const std::u16string& name, const std::vector<SwfExternalValue>& arguments,
                       SwfExternalValue& result)>
        callProductFunction;                                                         // 32
    std::function<DisplayObject*(DisplayObject* source, const std::u16string& name, int32_t depth,
                                 Avm1Object* initObject)>
        duplicateMovieClip;                                                          // 33
    std::function<MovieClip*(MovieClip* parent, const std::u16string& name, int32_t depth)>
        createEmptyMovieClip;                                                        // 34
    std::function<TextFieldObject*(MovieClip* parent, const std::u16string& name, int32_t depth, float x,
                                   float y, float width, float height)>
        createTextField;                                                             // 35
    std::function<void(TextFieldObject*)> onTextFieldFontsChanged;                   // 36
    std::function<void(TextFieldObject*, const OptionalText& variable)> onTextFieldVariableChanged;  // 37
    std::function<void(TextFieldObject*)> onTextFieldTextChanged;                    // 38
    std::function<std::shared_ptr<SwfFontCharacter>(int32_t movieId, uint16_t fontId)> findFontCharacter;  // 39
    // Text width, text height, and the two scroll extents; zeros without fonts.
    std::function<std::array<float, 4>(TextFieldObject*)> measureDeviceText;         // 40
    // True when the request was taken.
    std::function<bool(Avm1DataRequest*)> dataTransport;                             // 41
    std::function<void(const Avm1NavigationRequest&, bool hasSubscribers)> onNavigation;  // 42
    // (address, base address, clip, out failure text) -> resolved.
    std::function<bool(const std::u16string&, const std::u16string&, MovieClip*, std::u16string&)>
        policyFileResolver;                                                          // 43
    std::function<void(Avm1XmlSocketRequest*)> xmlSocketOpener;                      // 44
    std::function<void(const std::u16string& panel)> showSettingsPanel;              // 45
    std::function<Bytes(const std::u16string& address, MovieClip*)> readLocalFile;  // 46
    std::function<bool(MovieClip*, const Bytes&, const std::u16string& address)> installLoadedMovie;  // 47
    std::function<bool(MovieClip*)> unloadClipMovie;                                 // 48
    std::function<void(MovieClip*)> raiseDataEvent;                                  // 49
    std::function<void(std::function<void()>)> dispatchAsyncCallback;                // 50
    std::function<void(Avm1Context*)> builtinInstaller;                              // 51
    // ExternalInterface.call of names outside the product's own.
    std::function<bool(const std::u16string& name, const std::vector<SwfExternalValue>& arguments,
                       SwfExternalValue& result)>
        externalCallHandler;
};
