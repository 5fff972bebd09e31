// The AVM1 Sound class's view of the runtime: linkage names of exported sounds found in
// the movie that made a display object, the stop of a display object's sounds in every
// movie's sound service, and the local files a movie may read at once.

#include "player/runtime/SwfRuntime.h"

#include <fstream>
#include <vector>

#include "audio/SwfAudioManager.h"
#include "avm1/builtins/Avm1RuntimeBuiltins.h"
#include "base/text/Utf.h"
#include "base/uri/Uri.h"
#include "display/object/DisplayObject.h"
#include "player/network/GameFiles.h"
#include "player/services/SwfMovieContext.h"
#include "swf/SwfMovie.h"
#include "swf/media/SwfSoundRecords.h"

namespace Core {

namespace {

// Larger files are not read at once: a movie's sound or data file stays far below this.
constexpr std::streamoff MaxLocalFileBytes = 256ll * 1024 * 1024;

}  // namespace

SwfSoundBinding SwfRuntime::ResolveSoundBinding(DisplayObject* object, const std::u16string& name) {
    SwfMovieContext* owner = nullptr;
    for (SwfMovieContext* context : movies) {
        if (!context) continue;
        if (!owner) owner = context;
        if (object && context->movieIndex == object->movieId) {
            owner = context;
            break;
        }
    }
    if (!owner || !owner->movie || name.empty()) return {};
    uint16_t id = 0;
    std::shared_ptr<SwfCharacter> character;
    owner->movie->FindExportedCharacter(name, id, character);
    if (id == 0) return {};
    // The import table leads an imported name to the movie that defines the character.
    IMovieAssets* assets = nullptr;
    uint16_t definingId = 0;
    if (!owner->ResolveCharacter(id, character, assets, definingId)) return {};
    auto* defining = dynamic_cast<SwfMovieContext*>(assets);
    if (!defining || !defining->audio || definingId == 0 || !std::dynamic_pointer_cast<SwfSoundCharacter>(character))
        return {};
    return SwfSoundBinding{defining->audio, definingId};
}

void SwfRuntime::StopClipSounds(DisplayObject* object) {
    if (!object) return;
    for (SwfMovieContext* context : movies)
        if (context && context->audio) context->audio->StopTargetSounds(object);
}

std::shared_ptr<const std::vector<uint8_t>> SwfRuntime::TryReadLocalFile(const std::u16string& address,
                                                                      DisplayObject* owner) {
    if (address.empty() || address.find(u'\0') != std::u16string::npos) return nullptr;
    const std::u16string resolved = ResolveUrl(MovieUrlOf(owner), address);
    std::optional<std::string> path = FindGameFile(resolved);
    if (!path) {
        // A file address of the movie's own folders, symbolic links followed.
        Uri uri;
        if (!Uri::TryCreate(resolved, UriKind::Absolute, uri) || !uri.IsFile()) return nullptr;
        const std::string local = Utf16ToUtf8(uri.GetLocalPath());
        if (local.empty() || !IsInsideGameFolders(local)) return nullptr;
        path = local;
    }
    std::ifstream file(ToFileSystemPath(Utf8ToUtf16FromString(*path)), std::ios::binary | std::ios::ate);
    if (!file) return nullptr;
    const std::streamoff size = file.tellg();
    if (size < 0 || size > MaxLocalFileBytes) return nullptr;
    auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(size));
    file.seekg(0);
    if (size > 0 && !file.read(reinterpret_cast<char*>(bytes->data()), size)) return nullptr;
    return bytes;
}

}  // namespace Core
