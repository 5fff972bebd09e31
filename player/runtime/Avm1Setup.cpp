// The AVM1 machine of a movie: making the context and interpreter, handing them the
// runtime's limits and services, the navigation and FSCommand subscriptions, the root's
// FlashVars and the movie-wide init actions. The hooks themselves are in Avm1Hooks.cpp.

#include "player/runtime/SwfRuntime.h"

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/builtins/Avm1RuntimeBuiltins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/network/Avm1NetworkBuiltins.h"
#include "avm1/objects/Avm1Object.h"
#include "display/movieclip/MovieClip.h"
#include "input/SwfInputMethod.h"
#include "player/services/SwfMovieContext.h"
#include "swf/SwfHeader.h"
#include "swf/SwfMovie.h"

namespace Core {

void SwfRuntime::SetupAvm1(std::shared_ptr<SwfMovie> movie, MovieClip* root, SwfMovieContext* movieContext) {
    if (!movie) movie = rootMovie;
    if (!root) root = rootClip;
    if (!movieContext && !movies.empty()) movieContext = movies.front();

    // GcNew registers the class size once per process and the object with the heap.
    const int32_t swfVersion = movie && movie->header ? movie->header->version : 0;
    Avm1Context* context = GcNew<Avm1Context>(swfVersion, root, diagnostics);

    context->playerVersion = playerVersion;
    // The parsed ScriptLimits, or the reader's defaults (256 levels, 15 seconds).
    if (movie) {
        context->maxRecursionDepth = static_cast<int32_t>(movie->maxRecursionDepth);
        context->scriptTimeoutSeconds = static_cast<int32_t>(movie->scriptTimeoutSeconds);
    }

    InstallAvm1Hooks(context);
    if (!context->readLocalFile)
        context->readLocalFile = [this](const std::u16string& address, MovieClip* clip) {
            return TryReadLocalFile(address, clip);
        };
    context->saveFolder = saveFolder;
    context->printer = printer;
    context->captureHub = captureHub;
    context->SetInputMethod(InputMethod());
    context->dispatchAsyncCallback = [this](std::function<void()> callback) { PostToMainThread(std::move(callback)); };
    RelayAvm1Subscriptions(context);
    // The set of the movie's version is installed now; the other set on its first use.
    InstallAvm1Builtins(context);
    context->builtinInstaller = [this](Avm1Context* installing) { InstallAvm1Builtins(installing); };
    context->audioManager = audio;

    // Reachable from the runtime from here on; nothing above collects.
    avm1 = GcNew<Avm1Interpreter>(context, diagnostics);
    // Minimising writes what the movie keeps (its shared objects), as shutting down does.
    avm1DeactivateHook = [this] {
        if (avm1) avm1->GetContext()->RunFlushHandlers();
    };

    if (root && root == rootClip) {
        if (Avm1Object* script = context->WrapDisplayObject(root)) {
            const std::u16string variables = GetFlashVarsQuery();
            if (!variables.empty()) Avm1NetworkBuiltins::DecodeUrlVariables(script, variables, context);
        }
    }

    HashSet<int32_t> visited;
    RunMovieInitActions(movieContext, root, visited, true);
}

void SwfRuntime::InstallAvm1Builtins(Avm1Context* context) {
    // Sound, Key and Mouse are installed by the master installer from these services.
    auto accessor = std::make_shared<SwfMovieAccessor>();
    accessor->movie = rootMovie;
    accessor->resolveSound = [this](DisplayObject* object, const std::u16string& name) {
        return ResolveSoundBinding(object, name);
    };
    accessor->stopClipSounds = [this](DisplayObject* object) { StopClipSounds(object); };
    Avm1RuntimeBuiltins::SetRuntimeServices(context, {input, audio, std::move(accessor)});
    Avm1Builtins::InstallAll(context);
}

SwfInputMethod* SwfRuntime::InputMethod() {
    if (!imeState.bridge) imeState.bridge = std::make_shared<SwfInputMethod>();
    return imeState.bridge.get();
}

std::u16string SwfRuntime::GetFlashVarsQuery() const {
    const std::u16string& address = pageUrl.empty() ? movieUrl : pageUrl;
    std::u16string query;
    const size_t question = address.find(u'?');
    if (question != std::u16string::npos) {
        const size_t hash = address.find(u'#', question + 1);
        query = address.substr(question + 1, hash == std::u16string::npos ? std::u16string::npos : hash - question - 1);
    }
    if (!flashVars.empty()) {
        if (!query.empty()) query += u'&';
        query += flashVars;
    }
    return query;
}

void SwfRuntime::RelayAvm1Subscriptions(Avm1Context* context) {
    // The relay tables map each outside subscriber to its copy on the context. The event
    // type gives no way to walk its subscribers, so the context gets one forwarder per
    // event that raises the runtime's own: every outside subscriber, present or later, is
    // reached in its subscription order, and nothing needs a relay entry.
    navigationSubscriptionMap.Clear();
    context->navigationRequested.Add([this](const Avm1NavigationRequest& request) { navigationRequested.Invoke(request); });
    // The runtime's own handler opens web pages, and only while nobody outside takes over.
    context->navigationRequested.Add([this](const Avm1NavigationRequest& request) { GetUrlHook(request); });
    fsCommandSubscriptionMap.Clear();
    context->fsCommandRequested.Add([this](const Avm1FsCommandRequest& request) { fsCommandRequested.Invoke(request); });
}

}  // namespace Core
