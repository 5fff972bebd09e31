#pragma once
// Many old AVM1 movies start with a wrapper on root frame 1 that loads another movie (an
// ad, a portal's API, the game itself) and holds the root on that frame until the load
// answers. When the other movie or its service is gone, the root waits forever. The watch
// surveys the first frame's byte code for the signs of such a wrapper when the movie is
// loaded, hears of the loads and navigations the movie starts while the root waits, and
// resumes the root once, when it has been stuck for three checks with nothing pending.
//
// One per loaded AVM1 movie, owned by the runtime; main thread only. The tracked requests
// are managed objects, kept alive by Trace; their state words are written by the transport
// side and only read here.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Avm1DataRequest;
class GcTracer;
class MovieClip;
class SwfDiagnostics;
class SwfMovie;

class Avm1StartupWrapperWatch {
public:
    // What the survey of the first frame's byte code found.
    struct ScanFlags {
        bool loadsMovie = false;
        bool readsSandboxType = false;
        bool hasLoadErrorHandler = false;
    };
    // UTF-8 strings as the byte code holds them; compared byte for byte.
    using ConstantPool = std::vector<std::string>;

    // Nested bodies deeper than this are not scanned.
    static constexpr int32_t MaxScanDepth = 32;
    // Consecutive stuck checks before the root is resumed.
    static constexpr int32_t StuckChecksToResume = 3;

    // Surveys every non-empty action block of the main timeline's first frame.
    static std::unique_ptr<Avm1StartupWrapperWatch> Create(const SwfMovie& movie,
                                                           std::shared_ptr<SwfDiagnostics> diagnostics);
    // Walks the action records of bytes[start, end). A ConstantPool replaces `pool` for
    // the rest of the walk (and, at the top level, for the frame's later blocks); a
    // function body gets a copy.
    static void ScanActions(const uint8_t* bytes, size_t start, size_t end, ConstantPool& pool, ScanFlags& flags,
                            int32_t depth);

    // Every AVM1 data request before it goes to the transport; keeps the movie loads
    // started while the root is on its first frame.
    void NoteDataRequest(Avm1DataRequest* request, MovieClip* root);
    // A getURL-style load of a movie into a target; `handled` when a navigation handler took it.
    void NoteMovieNavigation(MovieClip* root, bool handled);
    // Any other navigation but a variables load.
    void NoteOtherNavigation(MovieClip* root);
    // After every frame pass. `transportHooked`: the AVM1 transport reports its requests
    // here; without it the watch cannot tell a slow load from a dead one and never acts.
    void CheckFrame(MovieClip* root, bool transportHooked);

    void Trace(GcTracer& tracer);

    std::shared_ptr<SwfDiagnostics> diagnostics;
    bool longMovie = false;
    bool loadsMovie = false;
    bool readsSandboxType = false;
    bool hasLoadErrorHandler = false;
    std::vector<Avm1DataRequest*> trackedLoads;
    bool loadWithErrorListener = false;
    bool browserNavigation = false;
    bool handledLoadNavigation = false;
    bool unhandledLoadNavigation = false;
    bool done = false;
    int32_t stuckCount = 0;

private:
    // The root is on its first frame and the watch still listens.
    bool Listening(const MovieClip* root) const;
};

namespace StartupWatchText {
inline constexpr const char* Resumed = "Resumed an unavailable/obsolete AVM1 startup wrapper on root frame 1.";
}  // namespace StartupWatchText
