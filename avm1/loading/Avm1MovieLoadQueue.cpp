#include "avm1/loading/Avm1MovieLoadQueue.h"

#include <algorithm>
#include <exception>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/network/Avm1NetworkBuiltins.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "base/gc/GcTracer.h"
#include "base/text/Utf.h"
#include "display/movieclip/MovieClip.h"
#include "player/diagnostics/SwfDiagnostics.h"

namespace {

bool StartsLikeSwf(const std::vector<uint8_t>& bytes) noexcept {
    return bytes.size() >= 4 && (bytes[0] == 'C' || bytes[0] == 'F' || bytes[0] == 'Z') && bytes[1] == 'W' &&
           bytes[2] == 'S';
}

bool IsGone(const MovieClip* clip) noexcept {
    return !clip || clip->removed;
}

}  // namespace

int32_t Avm1MovieLoadQueue::ReadSwfVersion(const std::vector<uint8_t>& bytes) noexcept {
    return StartsLikeSwf(bytes) ? bytes[3] : 0;
}

void Avm1MovieLoadQueue::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    const auto markLoad = [&tracer](const LoadRef& load) {
        tracer.Mark(load->clip);
        tracer.Mark(load->loader);
        tracer.Mark(load->request);
        if (load->savedMembers)
            for (const auto& [name, value] : *load->savedMembers)
                if (Avm1Object* object = value.AsObject()) tracer.Mark(object);
    };
    for (const LoadRef& load : active_) markLoad(load);
    for (const LoadRef& load : awaitingInit_) markLoad(load);
    if (awaitingInitRunning_)
        for (const LoadRef& load : *awaitingInitRunning_) markLoad(load);
    tracer.NotTraced(context_);  // the context holds the queue
}

bool Avm1MovieLoadQueue::IsRoot(const MovieClip* clip) const {
    return context_ && clip && clip == context_->rootClip;
}

void Avm1MovieLoadQueue::Warn(const std::string& message) {
    if (context_ && context_->diagnostics)
        context_->diagnostics->ReportWarning(SwfDiagnostics::Category::Network, message);
}

// ---- starting and cancelling ----

void Avm1MovieLoadQueue::Start(MovieClip* clip, const std::u16string& url, const std::u16string& requestUrl,
                               int32_t method, std::shared_ptr<std::vector<uint8_t>> body,
                               const std::u16string& contentType, MovieClip* sourceClip, Avm1Object* loader,
                               bool errorHandlerPresent) {
    if (!clip) return;
    for (const LoadRef& load : active_) {
        if (load->clip != clip) continue;
        load->superseded = true;
        if (load->request) Avm1DataRequest::Cancel(load->request);
    }
    std::erase_if(awaitingInit_, [clip](const LoadRef& load) { return load->clip == clip; });

    auto load = std::make_shared<Load>();
    load->clip = clip;
    load->url = url;
    load->loader = loader;
    load->id = static_cast<int64_t>(++nextId_);
    active_.push_back(load);

    Avm1DataRequest::Submit(
        context_, requestUrl, method, std::move(body), contentType, sourceClip,
        [load](const Avm1DataResponse& response) {
            load->response = response;
            load->responded = true;
        },
        [load](int64_t loaded, int64_t total) {
            load->bytesLoaded = loaded;
            load->bytesTotal = total;
        },
        [load](Avm1DataRequest* request) { load->request = request; }, nullptr, Avm1DataRequest::KindMovieLoad,
        errorHandlerPresent);
}

void Avm1MovieLoadQueue::StartUnload(MovieClip* clip) {
    if (!clip) return;
    for (const LoadRef& load : active_) {
        if (load->clip != clip) continue;
        load->cancelled = true;
        if (load->request) Avm1DataRequest::Cancel(load->request);
    }
    std::erase_if(awaitingInit_, [clip](const LoadRef& load) { return load->clip == clip; });
    auto load = std::make_shared<Load>();
    load->clip = clip;
    load->id = static_cast<int64_t>(++nextId_);
    load->isUnload = true;
    active_.push_back(load);
}

void Avm1MovieLoadQueue::Cancel(MovieClip* clip) {
    if (!clip) return;
    for (const LoadRef& load : active_) {
        if (load->clip != clip) continue;
        load->cancelled = true;
        if (load->request) Avm1DataRequest::Cancel(load->request);
    }
    std::erase_if(awaitingInit_, [clip](const LoadRef& load) { return load->clip == clip; });
}

void Avm1MovieLoadQueue::CancelAll() {
    std::vector<LoadRef> loads = std::move(active_);
    active_.clear();
    awaitingInit_.clear();
    for (const LoadRef& load : loads)
        if (load->request) Avm1DataRequest::Cancel(load->request);
}

void Avm1MovieLoadQueue::AddLoad(MovieClip* target, Avm1DataRequest* request) {
    if (!target || !request) return;
    auto load = std::make_shared<Load>();
    load->clip = target;
    load->request = request;
    load->id = static_cast<int64_t>(++nextId_);
    load->adopted = true;
    active_.push_back(load);
}

std::tuple<bool, int64_t, int64_t> Avm1MovieLoadQueue::FindProgress(MovieClip* clip) const {
    for (size_t i = active_.size(); i-- > 0;) {
        const Load& load = *active_[i];
        if (load.clip != clip || load.superseded || load.isUnload || load.bytesLoaded < 0) continue;
        return {true, load.bytesLoaded, load.bytesTotal};
    }
    return {false, 0, 0};
}

// ---- the per-drain step ----

void Avm1MovieLoadQueue::Poll() {
    ++polls_;
    if (polling_ || active_.empty()) return;
    polling_ = true;
    const std::vector<LoadRef> snapshot = active_;
    const size_t count = snapshot.size();
    // Oldest first from player version 10 on, newest first before.
    const bool oldestFirst = context_ && context_->playerVersion >= 10;
    for (size_t i = 0; i < count; ++i) {
        const LoadRef& load = snapshot[oldestFirst ? i : count - 1 - i];
        bool done = false;
        try {
            done = Step(load);
        } catch (const std::exception& failure) {
            Warn("AVM1 movie load '" + Utf16ToUtf8(load->url) + "' failed: " + failure.what());
            done = true;
        }
        if (!done) continue;
        const auto at = std::find(active_.begin(), active_.end(), load);
        if (at != active_.end()) active_.erase(at);
        MovieClip* clip = load->clip;
        if (!load->adopted && clip && !clip->failedLoadUrl && context_ && context_->onClipMovieInstalled) {
            try {
                context_->onClipMovieInstalled(clip, std::nullopt);
            } catch (const std::exception& failure) {
                Warn("AVM1 movie load '" + Utf16ToUtf8(load->url) + "' failed: " + failure.what());
            }
        }
    }
    polling_ = false;
}

bool Avm1MovieLoadQueue::Step(const LoadRef& loadRef) {
    Load& load = *loadRef;
    if (load.adopted) return !load.request || load.request->GetState() != Avm1DataRequest::StatePending;
    const int32_t playerVersion = context_ ? context_->playerVersion : 32;
    if (load.superseded || IsGone(load.clip)) {
        if (load.request) Avm1DataRequest::Cancel(load.request);
        return true;
    }
    if (load.isUnload) {
        if (!load.started && playerVersion < 10) {
            // Older players let an unload wait for the next frame.
            load.started = true;
            return false;
        }
        if (playerVersion < 10 && !IsRoot(load.clip) && context_) {
            if (Avm1Object* object = context_->WrapDisplayObject(load.clip))
                for (const std::u16string& name : object->GetOwnMemberNames(context_))
                    if (name != u"__proto__") object->DeleteMember(name, context_);
        }
        UnloadClipContent(load.clip);
        return true;
    }
    if (!load.started) {
        load.started = true;
        if (!load.cancelled) {
            PrepareTarget(load);
            if (context_ && context_->onClipMovieInstalled) context_->onClipMovieInstalled(load.clip, load.url);
        }
        if (!(load.responded && !load.response.success)) Broadcast(load, u"onLoadStart", {TargetOf(load.clip)});
    }
    if (load.cancelled || load.superseded || IsGone(load.clip)) {
        if (load.request) Avm1DataRequest::Cancel(load.request);
        RestoreTarget(load);
        return true;
    }
    if (load.responded) {
        Complete(load);
        return true;
    }
    if (load.bytesTotal >= 0) ReportProgress(load, load.bytesLoaded, load.bytesTotal, false);
    return false;
}

// ---- the target ----

void Avm1MovieLoadQueue::PrepareTarget(Load& load) {
    MovieClip* clip = load.clip;
    clip->waitingForLoad = 0;
    clip->failedLoadUrl.reset();
    if (IsRoot(clip)) {
        load.rootLoad = true;
        load.savedName = clip->GetName();
        clip->AssignName(std::u16string());
        ++context_->levelZeroGeneration;
        if (load.responded && load.response.success && load.response.body)
            context_->levelZeroSwfVersion = ReadSwfVersion(*load.response.body);
    } else if (context_ && context_->prepareClipForLoad) {
        context_->prepareClipForLoad(clip);
    }
    Avm1Object* object = context_ ? context_->WrapDisplayObject(clip) : nullptr;
    if (!object) return;
    if (load.rootLoad) load.savedMembers = std::make_unique<std::vector<std::pair<std::u16string, Avm1Value>>>();
    // The loaded movie starts on a clean script object; a failed level-0 load gets its
    // members back.
    for (const std::u16string& name : object->GetOwnMemberNames(context_)) {
        if (name == u"__proto__") continue;
        Avm1Value value;
        const bool existed = object->TryGetOwnMember(name, value, context_);
        const bool deleted = object->DeleteMember(name, context_);
        if (deleted && existed && load.savedMembers) load.savedMembers->emplace_back(name, value);
    }
}

void Avm1MovieLoadQueue::RestoreTarget(Load& load) {
    MovieClip* clip = load.clip;
    if (load.rootLoad) {
        context_->levelZeroSwfVersion = 0;
        if (load.savedName && !IsGone(clip)) clip->AssignName(load.savedName);
        load.savedName.reset();
    }
    std::unique_ptr<std::vector<std::pair<std::u16string, Avm1Value>>> saved = std::move(load.savedMembers);
    if (!saved || IsGone(clip) || !context_) return;
    Avm1Object* object = nullptr;
    if (!context_->TryGetWrapper(clip, object) || !object) return;
    for (const auto& [name, value] : *saved)
        if (!object->HasOwnMember(name, context_)) object->SetOwnMember(name, value, context_);
}

void Avm1MovieLoadQueue::MarkFailedUrl(Load& load) {
    if (!IsRoot(load.clip) && !IsGone(load.clip)) load.clip->failedLoadUrl = load.url;
}

void Avm1MovieLoadQueue::UnloadClipContent(MovieClip* clip) {
    if (!context_ || !clip) return;
    if (context_->unloadClipMovie) context_->unloadClipMovie(clip);
    if (context_->onClipMovieInstalled) context_->onClipMovieInstalled(clip, std::nullopt);
    if (!clip->removed) clip->failedLoadUrl.reset();
}

void Avm1MovieLoadQueue::ApplyUrlVariables(Load& load) {
    const size_t question = load.url.find(u'?');
    if (question == std::u16string::npos || question + 1 >= load.url.size()) return;
    const size_t hash = load.url.find(u'#', question + 1);
    const std::u16string query =
        load.url.substr(question + 1, hash == std::u16string::npos ? std::u16string::npos : hash - question - 1);
    if (query.empty() || IsGone(load.clip)) return;
    if (Avm1Object* object = context_->WrapDisplayObject(load.clip))
        Avm1NetworkBuiltins::DecodeUrlVariables(object, query, context_);
}

// ---- completion ----

void Avm1MovieLoadQueue::ReportProgress(Load& load, int64_t loaded, int64_t total, bool final) {
    if (loaded == load.reportedLoaded && total == load.reportedTotal) return;
    load.reportedLoaded = loaded;
    load.reportedTotal = total;
    const std::vector<Avm1Value> arguments = {TargetOf(load.clip), Avm1Value::FromNumber(static_cast<double>(loaded)),
                                              Avm1Value::FromNumber(static_cast<double>(total))};
    Broadcast(load, u"onLoadProgress", arguments);
    const int32_t playerVersion = context_ ? context_->playerVersion : 32;
    if (final && (playerVersion <= 10 || load.rootLoad)) Broadcast(load, u"onLoadProgress", arguments);
}

void Avm1MovieLoadQueue::Complete(Load& load) {
    Avm1DataRequest* request = load.request;
    load.request = nullptr;
    const std::string url = Utf16ToUtf8(load.url);
    if (!load.response.success) {
        RestoreTarget(load);
        MarkFailedUrl(load);
        if (request) request->SetInstallResult(false);
        Warn("AVM1 movie load '" + url + "' failed: " + load.response.error);
        Broadcast(load, u"onLoadError",
                  {TargetOf(load.clip), Avm1Value::FromString(u"URLNotFound"), Avm1Value::FromNumber(0)});
        return;
    }
    Avm1Context::Bytes body = load.response.body ? load.response.body : std::make_shared<const std::vector<uint8_t>>();
    const bool accepted = !context_->isLoadableContent || context_->isLoadableContent(body);
    if (!accepted) {
        RestoreTarget(load);
        MarkFailedUrl(load);
        if (request) request->SetInstallResult(false);
        Warn("AVM1 movie load '" + url + "' is not SWF, JPEG, PNG or GIF data.");
        ReportProgress(load, 0, 0, true);
        load.contentGeneration = IsGone(load.clip) ? 0 : load.clip->timelineGeneration;
        Broadcast(load, u"onLoadComplete", {TargetOf(load.clip), Avm1Value::FromNumber(0)});
        AwaitInit(FindActive(load));
        return;
    }
    if (load.rootLoad) {
        load.rootVersionActive = true;
        if (StartsLikeSwf(*body) && (*body)[3] != 0) context_->levelZeroSwfVersion = (*body)[3];
    }
    const auto size = static_cast<int64_t>(body->size());
    ReportProgress(load, size, std::max(size, load.response.total), true);
    if (load.cancelled || load.superseded || IsGone(load.clip)) {
        RestoreTarget(load);
        return;
    }
    const bool installed = context_->installLoadedMovie && context_->installLoadedMovie(load.clip, body, load.url);
    if (load.rootLoad) context_->levelZeroSwfVersion = 0;
    if (request) request->SetInstallResult(installed);
    if (!installed) {
        RestoreTarget(load);
        MarkFailedUrl(load);
        Warn("AVM1 movie load '" + url + "' could not be installed.");
        Broadcast(load, u"onLoadError",
                  {TargetOf(load.clip), Avm1Value::FromString(u"LoadNeverCompleted"), Avm1Value::FromNumber(0)});
        return;
    }
    load.savedMembers.reset();
    ApplyUrlVariables(load);
    load.contentGeneration = IsGone(load.clip) ? 0 : load.clip->timelineGeneration;
    Broadcast(load, u"onLoadComplete", {TargetOf(load.clip), Avm1Value::FromNumber(0)});
    AwaitInit(FindActive(load));
}

Avm1MovieLoadQueue::LoadRef Avm1MovieLoadQueue::FindActive(const Load& load) const {
    for (const LoadRef& at : active_)
        if (at.get() == &load) return at;
    return nullptr;
}

// ---- events ----

Avm1Value Avm1MovieLoadQueue::TargetOf(MovieClip* clip) {
    Avm1Object* object = clip && context_ ? context_->WrapDisplayObject(clip) : nullptr;
    return object ? Avm1Value::FromObject(object) : Avm1Value::Null();
}

void Avm1MovieLoadQueue::Broadcast(Load& load, const std::u16string& eventName, std::vector<Avm1Value> arguments) {
    if (!load.loader || !context_) return;
    Avm1Interpreter* interpreter = load.rootLoad && load.rootVersionActive ? context_->interpreter : nullptr;
    const int32_t savedVersion = interpreter ? interpreter->callbackSwfVersion : 0;
    if (interpreter) interpreter->callbackSwfVersion = context_->GetEffectiveSwfVersion();
    try {
        const Avm1Value member = load.loader->GetMember(u"broadcastMessage", context_);
        if (auto* function = dynamic_cast<Avm1Function*>(member.AsObject())) {
            std::vector<Avm1Value> callArguments;
            callArguments.reserve(arguments.size() + 1);
            callArguments.push_back(Avm1Value::FromString(eventName));
            for (Avm1Value& argument : arguments) callArguments.push_back(std::move(argument));
            function->InvokeAsScriptFrame(context_, Avm1Value::FromObject(load.loader), callArguments);
        } else {
            Avm1Builtins::BroadcastMessage(load.loader, eventName, context_, arguments);
        }
    } catch (...) {
        if (interpreter) interpreter->callbackSwfVersion = savedVersion;
        throw;
    }
    if (interpreter) interpreter->callbackSwfVersion = savedVersion;
}

void Avm1MovieLoadQueue::AwaitInit(const LoadRef& load) {
    if (!load || !load->loader || !context_) return;
    awaitingInit_.push_back(load);
    if (initScheduled_) return;
    initScheduled_ = true;
    context_->PostAsyncCallback([this] { RunInitCallback(); });
}

void Avm1MovieLoadQueue::RunInitCallback() {
    initScheduled_ = false;
    if (awaitingInit_.empty()) return;
    std::vector<LoadRef> loads = std::move(awaitingInit_);
    awaitingInit_.clear();
    // The load started last hears "onLoadInit" first.
    std::sort(loads.begin(), loads.end(), [](const LoadRef& a, const LoadRef& b) { return a->id > b->id; });
    // The list holds the loads while their listeners run; the collector sees them there.
    awaitingInitRunning_ = &loads;
    try {
        for (const LoadRef& load : loads) {
            if (load->cancelled || load->superseded || IsGone(load->clip) ||
                load->clip->timelineGeneration != load->contentGeneration)
                continue;
            Broadcast(*load, u"onLoadInit", {TargetOf(load->clip)});
        }
    } catch (...) {
        awaitingInitRunning_ = nullptr;
        throw;
    }
    awaitingInitRunning_ = nullptr;
}
