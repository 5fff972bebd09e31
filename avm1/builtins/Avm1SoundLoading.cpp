// The asynchronous half of AVM1 Sound objects: loadSound with its ID3 tags and frame-count
// duration, the decode in the sound service, the duration and position properties,
// onLoad, onID3 and onSoundComplete, and the shutdown that silences all of it.
//
// Every callback carries the load generation it was made for; a newer load or the
// context's shutdown raises the state's generation, and older callbacks then only let go
// of what they hold. Script-visible effects never run inside the sound service's update:
// they go through the context's queue of asynchronous callbacks.

#include <algorithm>

#include "audio/SwfAudioManager.h"
#include "audio/codecs/Id3Tag.h"
#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/builtins/Avm1SoundState.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "base/gc/GcRoot.h"
#include "base/text/Utf.h"
#include "display/movieclip/MovieClip.h"
#include "player/diagnostics/SwfDiagnostics.h"

namespace Avm1RuntimeBuiltins {

namespace {

void Warn(Avm1Context* context, const std::string& text) {
    if (context && context->diagnostics) context->diagnostics->ReportWarning(SwfDiagnostics::Category::Audio, text);
}

// Frame ids that the id3 object also carries under a friendly name.
const char16_t* FriendlyId3Name(const std::u16string& frame) {
    static constexpr std::pair<const char16_t*, const char16_t*> Names[] = {
        {u"COMM", u"comment"}, {u"TALB", u"album"}, {u"TCON", u"genre"}, {u"TIT2", u"songname"},
        {u"TPE1", u"artist"},  {u"TRCK", u"track"}, {u"TYER", u"year"},
    };
    for (const auto& [id, name] : Names)
        if (frame == id) return name;
    return nullptr;
}

void Dispose(std::shared_ptr<IDisposableHandle>& handle) {
    if (std::shared_ptr<IDisposableHandle> held = std::exchange(handle, nullptr)) held->Dispose();
}

}  // namespace

double Sound::Mp3DurationMs(const std::vector<uint8_t>& bytes) {
    int32_t rate = 0;
    int64_t samples = 0;
    const int32_t length = static_cast<int32_t>(std::min<size_t>(bytes.size(), INT32_MAX));
    if (!Audio::Id3Tag::Locate(bytes.data(), length, rate, samples) || rate <= 0) return 0;
    return SwfAudioManager::RoundMilliseconds(static_cast<double>(samples) * 1000.0 / rate);
}

void Sound::CancelLoad(Avm1SoundState* state) {
    if (!state) return;
    Dispose(state->decodeHandle);
    state->pendingStarts.clear();
}

void Sound::ResetExternal(Avm1SoundState* state) {
    if (!state) return;
    CancelLoad(state);
    state->StopAllChannels();
    if (state->decodedClip) {
        service->StopSound(state->decodedClip);
        state->decodedClip.reset();
    }
}

void Sound::FireOnLoad(Avm1Context* ctx, Avm1Object* object, bool success) {
    if (!object || !ctx) return;
    auto* handler = dynamic_cast<Avm1Function*>(object->GetMember(u"onLoad", ctx).AsObject());
    if (handler) handler->InvokeAsScriptFrame(ctx, Avm1Value::FromObject(object), {Avm1Value::FromBoolean(success)});
}

void Sound::FailLoad(Avm1Context* ctx, Avm1Object* object, Avm1SoundState* state, int32_t generation,
                     const std::u16string& url, const std::string& error) {
    if (!state || state->loadGeneration != generation) return;
    state->loading = false;
    state->decodeHandle.reset();
    Warn(ctx, "Sound.loadSound('" + Utf16ToUtf8(url) + "') failed: " + error + ".");
    FireOnLoad(ctx, object, false);
}

void Sound::ApplyId3(Avm1Context* ctx, Avm1Object* object, Avm1SoundState* state, const std::vector<uint8_t>& bytes) {
    if (!object || !state) return;
    const int32_t length = static_cast<int32_t>(std::min<size_t>(bytes.size(), INT32_MAX));
    const Audio::Id3Tag::Fields fields = Audio::Id3Tag::Read(bytes.data(), length);
    if (fields.empty()) return;
    Avm1Object* id3 = Avm1Object::Create();
    for (const auto& [frame, text] : fields) {
        if (const char16_t* friendly = FriendlyId3Name(frame)) id3->SetMember(friendly, Avm1Value::FromString(text), ctx);
        if (frame == u"COMM") {
            Avm1Value list;
            auto* comments = id3->TryGetOwnMember(u"COMM", list, ctx) ? dynamic_cast<Avm1Array*>(list.AsObject()) : nullptr;
            if (!comments) {
                comments = ctx->CreateArray(0);
                id3->SetMember(u"COMM", Avm1Value::FromObject(comments), ctx);
            }
            comments->Push(Avm1Value::FromString(text));
        } else {
            id3->SetMember(frame, Avm1Value::FromString(text), ctx);
        }
    }
    state->id3 = id3;
    if (!object->HasOwnMember(u"id3", ctx)) {
        object->SetMember(u"id3", Avm1Value::FromObject(id3), ctx);
        object->SetMemberAttributes(u"id3", Avm1Object::ReadOnly, 0, ctx);
    }
    auto* handler = dynamic_cast<Avm1Function*>(object->GetMember(u"onID3", ctx).AsObject());
    if (handler) handler->InvokeAsScriptFrame(ctx, Avm1Value::FromObject(object), {Avm1Value::FromBoolean(true)});
}

void Sound::EnsureTimeProperties(Avm1Object* object) {
    if (!object) return;
    if (object->HasOwnMember(u"position", context) && object->HasOwnMember(u"duration", context)) return;
    const std::shared_ptr<Sound> self = shared_from_this();
    Avm1Function* position = Avm1Builtins::CreateNativeFunction(
        context, u"position", [self, object](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) {
            return self->GetPosition(object);
        });
    Avm1Function* duration = Avm1Builtins::CreateNativeFunction(
        context, u"duration", [self, object](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) {
            return self->GetDuration(object);
        });
    object->DefineAccessor(u"position", position, nullptr, context);
    object->DefineAccessor(u"duration", duration, nullptr, context);
    object->SetMemberAttributes(u"position", Avm1Object::DontEnum | Avm1Object::DontDelete, 0, context);
    object->SetMemberAttributes(u"duration", Avm1Object::DontEnum | Avm1Object::DontDelete, 0, context);
}

void Sound::WatchCompletion(SwfSoundChannel* channel, Avm1Object* object, Avm1SoundState* state) {
    if (!channel) return;
    channel->retainedObjects.push_back(object);
    channel->retainedObjects.push_back(state);
    const std::shared_ptr<Sound> self = shared_from_this();
    channel->completed.Add([self, object, state](SwfSoundChannel* ended) { self->DispatchCompletion(object, state, ended); });
}

void Sound::DispatchCompletion(Avm1Object* object, Avm1SoundState* state, SwfSoundChannel* channel) {
    if (!object || !channel) return;
    if (state) std::erase(state->channels, channel);
    Avm1Context* ctx = context;
    ctx->PostAsyncCallback([ctx, pinned = GcRoot<Avm1Object>(object)] {
        Avm1Object* target = pinned.Get();
        auto* handler = dynamic_cast<Avm1Function*>(target->GetMember(u"onSoundComplete", ctx).AsObject());
        if (handler) handler->InvokeAsScriptFrame(ctx, Avm1Value::FromObject(target), {});
    });
}

void Sound::LoadSound(Avm1Context* ctx, Avm1Object* object, Avm1SoundState* state, const std::u16string& url,
                      bool streaming) {
    const bool wasExternal = state->external;
    const bool wasLoading = state->loading;
    const int32_t generation = ++state->loadGeneration;
    CancelLoad(state);
    state->loading = false;
    // The abandoned load reports its failure now, inside this call.
    if (wasLoading) FireOnLoad(ctx, object, false);
    if (state->loadGeneration != generation) return;
    if (wasExternal) {
        ResetExternal(state);
    } else {
        // Sounds started from the attached sound play on; this object only lets go of them.
        state->channels.clear();
        state->lastChannel = nullptr;
    }
    state->attachedService = nullptr;
    state->attachedSoundId = 0;
    state->external = true;
    EnsureTimeProperties(object);
    state->loading = true;
    state->streaming = streaming;
    state->autoStart = streaming;
    state->bytesLoaded = 0;
    state->bytesTotal = 0;
    state->durationMs = 0;
    state->lastStoppedPositionMs = 0;
    state->id3 = nullptr;
    *state->ownTransform = Avm1SoundTransform{};

    MovieClip* owner = nullptr;
    if (Avm1Interpreter* interpreter = ctx->interpreter; interpreter && interpreter->CurrentFrame())
        if (DisplayObject* target = interpreter->GetEffectiveTarget(interpreter->CurrentFrame()))
            owner = target->AsMovieClip();
    if (!owner) owner = ctx->rootClip;
    Avm1Context::Bytes bytes = ctx->readLocalFile ? ctx->readLocalFile(url, owner) : nullptr;

    const std::shared_ptr<Sound> self = shared_from_this();
    if (!bytes) {
        // No transport for sound files reaches the machine yet: the load fails at the next
        // drain, as a failed request would.
        ctx->QueueAsyncCallback(
            [self, ctx, generation, url, pinnedObject = GcRoot<Avm1Object>(object),
             pinnedState = GcRoot<Avm1SoundState>(state)] {
                self->FailLoad(ctx, pinnedObject.Get(), pinnedState.Get(), generation, url, "the data request failed");
            },
            nullptr);
        return;
    }

    const GcRoot<Avm1Object> pinnedObject(object);
    const GcRoot<Avm1SoundState> pinnedState(state);
    state->bytesTotal = state->bytesLoaded = static_cast<int64_t>(bytes->size());
    ApplyId3(ctx, object, state, *bytes);
    if (state->loadGeneration != generation) return;
    state->durationMs = Mp3DurationMs(*bytes);
    state->loading = false;
    state->decodeHandle = service->BeginDecodeExternalMp3(
        *bytes,
        [self, ctx, generation, pinnedObject, pinnedState](std::shared_ptr<AudioClip> clip) {
            ctx->QueueAsyncCallback(
                [self, generation, clip, pinnedObject, pinnedState] {
                    Avm1SoundState* loaded = pinnedState.Get();
                    if (loaded->loadGeneration != generation) {
                        self->service->StopSound(clip);
                        return;
                    }
                    loaded->decodeHandle.reset();
                    loaded->decodedClip = clip;
                    const std::vector<Avm1SoundState::PendingStart> starts = std::exchange(loaded->pendingStarts, {});
                    for (const Avm1SoundState::PendingStart& start : starts)
                        self->StartExternal(pinnedObject.Get(), loaded, start.offset, start.loops);
                },
                nullptr);
        },
        [self, ctx, generation, url, pinnedState](const std::string& error) {
            ctx->QueueAsyncCallback(
                [self, ctx, generation, url, error, pinnedState] {
                    Avm1SoundState* loaded = pinnedState.Get();
                    if (loaded->loadGeneration != generation) return;
                    loaded->decodeHandle.reset();
                    loaded->pendingStarts.clear();
                    Warn(ctx, "Sound.loadSound('" + Utf16ToUtf8(url) + "') could not be decoded: " + error + ".");
                },
                nullptr);
        });
    FireOnLoad(ctx, object, true);
    if (state->loadGeneration == generation && state->autoStart) state->pendingStarts.push_back({0.0f, 1});
}

void Sound::Shutdown() {
    std::vector<Avm1SoundState*> list;
    for (auto& [object, entry] : *states)
        if (entry.value) list.push_back(entry.value);
    for (Avm1SoundState* state : list) {
        ++state->loadGeneration;
        state->loading = false;
        if (!state->external) continue;
        CancelLoad(state);
        state->StopAllChannels();
        if (state->decodedClip) {
            service->StopSound(state->decodedClip);
            state->decodedClip.reset();
        }
    }
}

}  // namespace Avm1RuntimeBuiltins
