// The AVM1 Sound class: attached library sounds, start and stop, and the volume, pan and
// four-way transforms of the whole movie, of a target clip and its children, or of one
// loaded sound. Loading, ID3 tags and completion are in Avm1SoundLoading.cpp.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "audio/SwfAudioManager.h"
#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/builtins/Avm1SoundState.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "base/gc/GcTracer.h"
#include "base/text/Utf.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObject.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/SwfMovie.h"
#include "swf/media/SwfSoundRecords.h"

// ---- transforms and state ----

int32_t Avm1SoundTransform::Pan() const noexcept {
    const int64_t pan = ll == 100 ? std::llabs(static_cast<int64_t>(rr)) - 100 : 100 - std::llabs(static_cast<int64_t>(ll));
    return static_cast<int32_t>(std::clamp<int64_t>(pan, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

float Avm1SoundTransform::MixPan() const noexcept {
    return std::clamp(static_cast<float>(Pan()) / 100.0f, -1.0f, 1.0f);
}

float Avm1SoundTransform::VolumeFactor() const noexcept {
    return std::clamp(static_cast<float>(std::fabs(static_cast<double>(volume))) / 100.0f, 0.0f, 1.0f);
}

void Avm1SoundState::Trace(GcTracer& tracer) {
    tracer.Mark(lastChannel);
    for (SwfSoundChannel* channel : channels) tracer.Mark(channel);
    tracer.Mark(id3);
}

void Avm1SoundState::StopAllChannels() {
    const std::vector<SwfSoundChannel*> copy = std::exchange(channels, {});
    if (lastChannel) {
        lastStoppedPositionMs = lastChannel->GetPositionMs();
        lastChannel = nullptr;
    }
    for (SwfSoundChannel* channel : copy)
        if (channel) channel->Stop();
}

SwfSoundBinding SwfMovieAccessor::ResolveSound(DisplayObject* object, const std::u16string& name,
                                               SwfAudioManager* service) const {
    if (resolveSound) return resolveSound(object, name);
    if (!movie || name.empty()) return {};
    uint16_t id = 0;
    std::shared_ptr<SwfCharacter> character;
    if (!movie->FindExportedCharacter(name, id, character) || id == 0) return {};
    if (!std::dynamic_pointer_cast<SwfSoundCharacter>(character)) return {};
    return SwfSoundBinding{service, id};
}

namespace Avm1RuntimeBuiltins {

namespace {

using Arguments = std::vector<Avm1Value>;

Avm1Value Argument(const Arguments& arguments, size_t index) {
    return index < arguments.size() ? arguments[index] : Avm1Value::Undefined();
}

std::u16string ArgumentText(Avm1Context* context, const Arguments& arguments) {
    const Avm1Value value = Argument(arguments, 0);
    return value.IsString() ? value.AsString() : Avm1Value::ConvertToString(value, context);
}

// setVolume and setPan: out-of-range values give 0 to older players and the smallest
// integer to later ones.
int32_t IntegerArgument(Avm1Context* context, const Arguments& arguments) {
    const double number = arguments.empty() ? 0.0 : Avm1Value::ToNumber(arguments[0], context);
    if (std::isnan(number) || number >= 2147483648.0 || number <= -2147483649.0)
        return context && context->playerVersion < 10 ? 0 : std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(std::trunc(number));
}

float OffsetArgument(Avm1Context* context, const Avm1Value& value) {
    const double number = Avm1Value::ToNumber(value, context);
    if (std::isnan(number) || number <= 0) return 0.0f;
    constexpr double largest = std::numeric_limits<float>::max();
    return number >= largest ? std::numeric_limits<float>::max() : static_cast<float>(number);
}

int32_t LoopsArgument(Avm1Context* context, const Arguments& arguments) {
    if (arguments.size() < 2) return 1;
    const double number = Avm1Value::ToNumber(arguments[1], context);
    if (std::isnan(number) || number < 1) return 1;
    if (number >= 65535) return 65535;
    return static_cast<int32_t>(std::trunc(number));
}

void Warn(Avm1Context* context, const std::string& text) {
    if (context && context->diagnostics) context->diagnostics->ReportWarning(SwfDiagnostics::Category::Audio, text);
}

}  // namespace

Sound::Sound(Avm1Context* context, SwfAudioManager* service, std::shared_ptr<SwfMovieAccessor> accessor)
    : context(context),
      service(service),
      accessor(accessor ? std::move(accessor) : std::make_shared<SwfMovieAccessor>()),
      states(std::make_shared<GcWeakTable<Avm1Object, Avm1SoundState*>>()),
      globalTransform(std::make_shared<Avm1SoundTransform>()),
      clipTransforms(std::make_shared<GcWeakTable<DisplayObject, std::shared_ptr<Avm1SoundTransform>>>()) {}

Avm1SoundState* Sound::FindState(Avm1Object* object) const {
    Avm1SoundState* state = nullptr;
    if (object) states->TryGetValue(object, state);
    return state;
}

Avm1SoundState* Sound::FindState(const Avm1Value& value) const {
    return value.IsObject() ? FindState(value.AsObject()) : nullptr;
}

Avm1SoundState* Sound::GetOrCreateState(Avm1Object* object) {
    if (!object) return nullptr;
    Avm1SoundState*& state = (*states)[object];
    if (!state) state = GcNew<Avm1SoundState>();
    return state;
}

std::shared_ptr<Avm1SoundTransform> Sound::GetOrCreateClipTransform(DisplayObject* object) {
    if (!object) return nullptr;
    std::shared_ptr<Avm1SoundTransform>& transform = (*clipTransforms)[object];
    if (!transform) transform = std::make_shared<Avm1SoundTransform>();
    return transform;
}

DisplayObject* Sound::ResolveTarget(Avm1Context* ctx, const std::u16string& path) const {
    Avm1Interpreter* interpreter = ctx ? ctx->interpreter : nullptr;
    if (!interpreter) return nullptr;
    return interpreter->ResolveTargetOrSelf(Avm1Value::FromString(path));
}

DisplayObject* Sound::SearchBase(Avm1Context* ctx, Avm1SoundState* state, bool& resolved) const {
    resolved = true;
    if (state && state->targetPath) {
        DisplayObject* target = ResolveTarget(ctx, *state->targetPath);
        resolved = target != nullptr;
        return target;
    }
    Avm1Interpreter* interpreter = ctx ? ctx->interpreter : nullptr;
    if (interpreter && interpreter->CurrentFrame())
        if (DisplayObject* target = interpreter->GetEffectiveTarget(interpreter->CurrentFrame())) return target;
    return ctx ? static_cast<DisplayObject*>(ctx->rootClip) : nullptr;
}

std::shared_ptr<Avm1SoundTransform> Sound::GetTransform(Avm1Context* ctx, Avm1SoundState* state) {
    if (!state) return nullptr;
    if (state->external) return state->ownTransform;
    if (state->targetPath) {
        DisplayObject* target = ResolveTarget(ctx, *state->targetPath);
        return target ? GetOrCreateClipTransform(target) : nullptr;
    }
    return globalTransform;
}

void Sound::ApplyTransform(Avm1SoundState* state, const std::shared_ptr<Avm1SoundTransform>& transform) {
    if (!state || !transform) return;
    if (state->external) {
        for (size_t i = state->channels.size(); i-- > 0;) {
            SwfSoundChannel* channel = state->channels[i];
            if (!SwfSoundChannel::IsPlaying(channel)) {
                state->channels.erase(state->channels.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            channel->SetVolume(transform->VolumeFactor());
            channel->SetPan(transform->MixPan());
        }
    } else if (transform == globalTransform) {
        service->SetMasterVolume(transform->VolumeFactor());
        service->SetMasterPan(transform->MixPan());
    } else {
        service->ReapplyVoiceGains();
    }
}

std::array<float, 2> Sound::GetClipGain(DisplayObject* object) const {
    float volume = 1.0f;
    float pan = 0.0f;
    for (DisplayObject* at = object; at; at = at->GetParent()) {
        std::shared_ptr<Avm1SoundTransform> transform;
        if (clipTransforms->TryGetValue(at, transform) && transform) {
            volume *= transform->VolumeFactor();
            pan += transform->MixPan();
        }
    }
    return {volume, pan};
}

SwfSoundChannel* Sound::StartExternal(Avm1Object* object, Avm1SoundState* state, float offset, int32_t loops) {
    if (!state || !state->decodedClip) return nullptr;
    if (state->streaming) {
        state->StopAllChannels();
        loops = 1;
    }
    SwfSoundChannel* channel = service->StartSound(state->decodedClip, offset, loops, state->ownTransform->VolumeFactor(),
                                                   state->ownTransform->MixPan(), nullptr, {});
    state->lastChannel = channel;
    if (SwfSoundChannel::IsPlaying(channel)) state->channels.push_back(channel);
    WatchCompletion(channel, object, state);
    return channel;
}

Avm1Value Sound::GetDuration(Avm1Object* object) const {
    Avm1SoundState* state = FindState(object);
    if (!state) return Avm1Value::Undefined();
    if (state->external) {
        if (state->durationMs > 0) return Avm1Value::FromNumber(state->durationMs);
        if (SwfAudioManager::IsUsableClip(state->decodedClip))
            return Avm1Value::FromNumber(
                SwfAudioManager::RoundMilliseconds(static_cast<double>(state->decodedClip->GetLength()) * 1000.0));
        return state->loading ? Avm1Value::FromNumber(0) : Avm1Value::Undefined();
    }
    if (state->attachedService && state->attachedSoundId != 0) {
        if (state->lastChannel && state->lastChannel->durationMs > 0)
            return Avm1Value::FromNumber(state->lastChannel->durationMs);
        return Avm1Value::FromNumber(state->attachedService->GetSoundLengthMs(state->attachedSoundId));
    }
    return Avm1Value::Undefined();
}

Avm1Value Sound::GetPosition(Avm1Object* object) const {
    Avm1SoundState* state = FindState(object);
    if (!state) return Avm1Value::Undefined();
    if (state->lastChannel) {
        double position = state->lastChannel->GetPositionMs();
        if (state->external && state->durationMs > 0) position = std::min(position, state->durationMs);
        return Avm1Value::FromNumber(position);
    }
    if (state->external) {
        if (state->lastStoppedPositionMs > 0) {
            double position = state->lastStoppedPositionMs;
            if (state->durationMs > 0) position = std::min(position, state->durationMs);
            return Avm1Value::FromNumber(position);
        }
        if (state->decodedClip || state->loading || state->durationMs > 0) return Avm1Value::FromNumber(0);
    }
    if (state->attachedService && state->attachedSoundId != 0) return Avm1Value::FromNumber(0);
    return Avm1Value::Undefined();
}

void InstallSound(Avm1Context* context, SwfAudioManager* service, std::shared_ptr<SwfMovieAccessor> accessor) {
    if (!context || !service) return;
    Avm1Object* global = context->GetGlobalObject();
    if (!global) return;
    auto sound = std::make_shared<Sound>(context, service, std::move(accessor));
    // The clip transforms of this installation answer the service from now on.
    service->targetGainQuery = [weak = std::weak_ptr<Sound>(sound)](GcObject* target) -> std::array<float, 2> {
        const std::shared_ptr<Sound> record = weak.lock();
        auto* object = dynamic_cast<DisplayObject*>(target);
        return record && object ? record->GetClipGain(object) : std::array<float, 2>{1.0f, 0.0f};
    };

    Avm1Object* prototype = Avm1Object::Create();
    if (Avm1Object* objectPrototype = context->GetObjectPrototype()) prototype->SetPrototype(objectPrototype);

    DefineMethod(prototype, u"attachSound", [sound](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        Avm1SoundState* state = sound->FindState(self);
        if (!state || state->external) return Avm1Value::Undefined();
        bool resolved = true;
        DisplayObject* base = sound->SearchBase(ctx, state, resolved);
        if (!resolved) return Avm1Value::Undefined();
        const std::u16string name = ArgumentText(ctx, arguments);
        const SwfSoundBinding binding = sound->accessor->ResolveSound(base, name, sound->service);
        if (binding.Found()) {
            state->attachedService = binding.service;
            state->attachedSoundId = binding.soundId;
            sound->EnsureTimeProperties(self.AsObject());
        } else {
            Warn(ctx, "attachSound('" + Utf16ToUtf8(name) + "') found no exported sound with that name.");
        }
        return Avm1Value::Undefined();
    }, context);

    DefineMethod(prototype, u"start", [sound](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        Avm1SoundState* state = sound->FindState(self);
        if (!state) return Avm1Value::Undefined();
        const float offset = OffsetArgument(ctx, Argument(arguments, 0));
        const int32_t loops = LoopsArgument(ctx, arguments);
        if (state->external) {
            if (state->decodedClip)
                sound->StartExternal(self.AsObject(), state, offset, loops);
            else if (state->decodeHandle && !state->loading)
                state->pendingStarts.push_back({offset, loops});
            else
                Warn(ctx, "Sound.start() has no decoded external sound attached.");
            return Avm1Value::Undefined();
        }
        if (!state->attachedService || state->attachedSoundId == 0) return Avm1Value::Undefined();
        DisplayObject* target = nullptr;
        if (state->targetPath) {
            target = sound->ResolveTarget(ctx, *state->targetPath);
            if (!target) return Avm1Value::Undefined();
        }
        SwfSoundChannel* channel =
            state->attachedService->PlaySoundById(state->attachedSoundId, offset, loops, 1.0f, 0.0f, target, {});
        state->lastChannel = channel;
        if (SwfSoundChannel::IsPlaying(channel)) state->channels.push_back(channel);
        sound->WatchCompletion(channel, self.AsObject(), state);
        return Avm1Value::Undefined();
    }, context);

    DefineMethod(prototype, u"stop", [sound](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        Avm1SoundState* state = sound->FindState(self);
        if (state && state->external) {
            state->autoStart = false;
            if (arguments.empty()) {
                state->pendingStarts.clear();
                state->StopAllChannels();
            }
            return Avm1Value::Undefined();
        }
        if (!arguments.empty()) {
            DisplayObject* base = nullptr;
            if (state) {
                bool resolved = true;
                base = sound->SearchBase(ctx, state, resolved);
                if (!resolved) return Avm1Value::Undefined();
            }
            const SwfSoundBinding binding = sound->accessor->ResolveSound(base, ArgumentText(ctx, arguments), sound->service);
            if (binding.Found()) binding.service->StopSoundId(binding.soundId);
            return Avm1Value::Undefined();
        }
        if (state && state->targetPath) {
            DisplayObject* target = sound->ResolveTarget(ctx, *state->targetPath);
            if (!target) return Avm1Value::Undefined();
            if (sound->accessor->stopClipSounds)
                sound->accessor->stopClipSounds(target);
            else
                sound->service->StopTargetSounds(target);
            return Avm1Value::Undefined();
        }
        if (ctx && ctx->stopAllSounds)
            ctx->stopAllSounds();
        else
            sound->service->StopAllSounds();
        return Avm1Value::Undefined();
    }, context);

    DefineMethod(prototype, u"setVolume", [sound](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        const std::shared_ptr<Avm1SoundTransform> transform = sound->GetTransform(ctx, sound->FindState(self));
        if (!transform) return Avm1Value::Undefined();
        transform->volume = IntegerArgument(ctx, arguments);
        sound->ApplyTransform(sound->FindState(self), transform);
        return Avm1Value::Undefined();
    }, context);

    DefineMethod(prototype, u"getVolume", [sound](Avm1Context* ctx, const Avm1Value& self, const Arguments&) {
        const std::shared_ptr<Avm1SoundTransform> transform = sound->GetTransform(ctx, sound->FindState(self));
        return transform ? Avm1Value::FromNumber(transform->volume) : Avm1Value::Undefined();
    }, context);

    DefineMethod(prototype, u"setPan", [sound](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        const std::shared_ptr<Avm1SoundTransform> transform = sound->GetTransform(ctx, sound->FindState(self));
        if (!transform) return Avm1Value::Undefined();
        const int64_t pan = IntegerArgument(ctx, arguments);
        // Wrapping like the 32-bit arithmetic of the players for the extreme values.
        if (pan < 0) {
            transform->ll = 100;
            transform->rr = static_cast<int32_t>(static_cast<uint32_t>(pan + 100));
        } else {
            transform->ll = static_cast<int32_t>(static_cast<uint32_t>(100 - pan));
            transform->rr = 100;
        }
        transform->lr = 0;
        transform->rl = 0;
        sound->ApplyTransform(sound->FindState(self), transform);
        return Avm1Value::Undefined();
    }, context);

    DefineMethod(prototype, u"getPan", [sound](Avm1Context* ctx, const Avm1Value& self, const Arguments&) {
        const std::shared_ptr<Avm1SoundTransform> transform = sound->GetTransform(ctx, sound->FindState(self));
        return transform ? Avm1Value::FromNumber(transform->Pan()) : Avm1Value::Undefined();
    }, context);

    DefineMethod(prototype, u"setTransform", [sound](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        Avm1SoundState* state = sound->FindState(self);
        const std::shared_ptr<Avm1SoundTransform> transform = sound->GetTransform(ctx, state);
        Avm1Object* source = Argument(arguments, 0).AsObject();
        if (!transform || !source) return Avm1Value::Undefined();
        const std::pair<const char16_t*, int32_t Avm1SoundTransform::*> fields[] = {
            {u"ll", &Avm1SoundTransform::ll},
            {u"lr", &Avm1SoundTransform::lr},
            {u"rl", &Avm1SoundTransform::rl},
            {u"rr", &Avm1SoundTransform::rr},
        };
        for (const auto& [name, field] : fields) {
            Avm1Value value;
            if (!source->HasOwnMember(name, ctx)) continue;
            value = source->GetMember(name, ctx);
            (*transform).*field = Avm1Value::DoubleToInt32(Avm1Value::ToNumber(value, ctx));
        }
        sound->ApplyTransform(state, transform);
        return Avm1Value::Undefined();
    }, context);

    DefineMethod(prototype, u"getTransform", [sound](Avm1Context* ctx, const Avm1Value& self, const Arguments&) {
        const std::shared_ptr<Avm1SoundTransform> transform = sound->GetTransform(ctx, sound->FindState(self));
        if (!transform) return Avm1Value::Undefined();
        Avm1Object* result = Avm1Object::Create();
        if (Avm1Object* objectPrototype = ctx->GetObjectPrototype()) result->SetPrototype(objectPrototype);
        result->SetMember(u"ll", Avm1Value::FromNumber(transform->ll), ctx);
        result->SetMember(u"lr", Avm1Value::FromNumber(transform->lr), ctx);
        result->SetMember(u"rr", Avm1Value::FromNumber(transform->rr), ctx);
        result->SetMember(u"rl", Avm1Value::FromNumber(transform->rl), ctx);
        return Avm1Value::FromObject(result);
    }, context);

    DefineMethod(prototype, u"getDuration", [sound](Avm1Context*, const Avm1Value& self, const Arguments&) {
        return sound->GetDuration(self.AsObject());
    }, context);
    const Avm1Native inert = [](Avm1Context*, const Avm1Value&, const Arguments&) { return Avm1Value::Undefined(); };
    DefineMethod(prototype, u"setDuration", inert, context);
    DefineMethod(prototype, u"getPosition", [sound](Avm1Context*, const Avm1Value& self, const Arguments&) {
        return sound->GetPosition(self.AsObject());
    }, context);
    DefineMethod(prototype, u"setPosition", inert, context);

    DefineMethod(prototype, u"getBytesLoaded", [sound](Avm1Context*, const Avm1Value& self, const Arguments&) {
        Avm1SoundState* state = sound->FindState(self);
        if (!state || !state->external) return Avm1Value::Undefined();
        return Avm1Value::FromNumber(static_cast<double>(std::max<int64_t>(state->bytesLoaded, 0)));
    }, context);
    DefineMethod(prototype, u"getBytesTotal", [sound](Avm1Context*, const Avm1Value& self, const Arguments&) {
        Avm1SoundState* state = sound->FindState(self);
        if (!state || !state->external) return Avm1Value::Undefined();
        return Avm1Value::FromNumber(static_cast<double>(std::max<int64_t>(state->bytesTotal, 0)));
    }, context);
    DefineMethod(prototype, u"loadSound", [sound](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        Avm1Object* object = self.AsObject();
        Avm1SoundState* state = sound->FindState(object);
        if (!object || arguments.empty() || !state) return Avm1Value::Undefined();
        if (!state->external && state->targetPath && !sound->ResolveTarget(ctx, *state->targetPath))
            return Avm1Value::Undefined();
        const std::u16string url = ArgumentText(ctx, arguments);
        const bool streaming = Avm1Value::ToBoolean(Argument(arguments, 1), ctx ? ctx->GetSwfVersion() : 7);
        sound->LoadSound(ctx, object, state, url, streaming);
        return Avm1Value::Undefined();
    }, context);
    DefineMethod(prototype, u"areSoundsInaccessible", [](Avm1Context*, const Avm1Value&, const Arguments&) {
        return Avm1Value::FromBoolean(false);
    }, context);

    Avm1Function* getPolicy = Avm1Builtins::CreateNativeFunction(
        context, u"checkPolicyFile", [sound](Avm1Context*, const Avm1Value& self, const Arguments&) {
            Avm1SoundState* state = sound->FindState(self);
            return state ? Avm1Value::FromBoolean(state->checkPolicyFile) : Avm1Value::Undefined();
        });
    Avm1Function* setPolicy = Avm1Builtins::CreateNativeFunction(
        context, u"checkPolicyFile", [sound](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
            if (Avm1SoundState* state = sound->FindState(self))
                state->checkPolicyFile = Avm1Value::ToBoolean(Argument(arguments, 0), ctx ? ctx->GetSwfVersion() : 7);
            return Avm1Value::Undefined();
        });
    prototype->DefineAccessor(u"checkPolicyFile", getPolicy, setPolicy, context);
    prototype->MarkDontEnum(u"checkPolicyFile", context);

    for (const char16_t* name : {u"getDuration", u"setDuration", u"getPosition", u"setPosition", u"getBytesLoaded",
                                 u"getBytesTotal", u"loadSound"})
        prototype->SetMemberMinVersion(name, 6, context);

    Avm1Function* constructor = Avm1Builtins::CreateNativeFunction(
        context, u"Sound", [sound, prototype](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
            Avm1Object* object = self.AsObject();
            if (!object) object = Avm1Object::Create();
            if (!object->GetPrototype()) object->SetPrototype(prototype);
            object->MarkBuiltinInstance();
            Avm1SoundState* state = sound->GetOrCreateState(object);
            const Avm1Value target = Argument(arguments, 0);
            if (!target.IsUndefinedOrNull())
                state->targetPath = target.IsString() ? target.AsString() : Avm1Value::ConvertToString(target, ctx);
            else
                state->targetPath.reset();
            return Avm1Value::FromObject(object);
        });
    constructor->retained.push_back(prototype);
    constructor->SetOwnMember(u"prototype", Avm1Value::FromObject(prototype), context);
    prototype->SetOwnMember(u"constructor", Avm1Value::FromObject(constructor), context);
    prototype->MarkDontEnum(u"constructor", context);
    global->SetOwnMember(u"Sound", Avm1Value::FromObject(constructor), context);

    context->AddShutdownHandler([sound] { sound->Shutdown(); }, nullptr);
}

}  // namespace Avm1RuntimeBuiltins
