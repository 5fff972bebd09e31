#pragma once
// A runtime without a loaded movie: a stage, clips built by hand under it, a root movie
// that only carries the SWF version, and an AVM1 interpreter stand-in that records every
// block it is asked to run as "target:tag" (a block's first byte is its tag) and every
// function it calls as "target.label".

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "avm2/Avm2ExecutionOptions.h"
#include "base/gc/GcHeap.h"
#include "base/text/Utf.h"
#include "display/button/ButtonObject.h"
#include "display/button/ButtonStateContainer.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/runtime/SwfClipEventFlags.h"
#include "player/runtime/SwfRuntime.h"
#include "player/services/SwfMovieContext.h"
#include "swf/SwfHeader.h"
#include "swf/SwfMovie.h"
#include "swf/button/SwfButtonCharacter.h"
#include "tests/support/fixtures/Avm1ClipScene.h"

namespace Avm1QueueTest {

using Core::SwfQueuedAction;
using Core::SwfQueuedActionKind;
using Flags = ::SwfClipEventFlags;
using K = SwfQueuedActionKind;

inline constexpr int32_t Type(uint32_t flag) { return static_cast<int32_t>(flag); }

using Avm1ClipScene::AddHandler;
using Avm1ClipScene::Block;
using Avm1ClipScene::NameOf;

inline std::shared_ptr<SwfMovie> VersionedMovie(int32_t version) {
    auto movie = std::make_shared<SwfMovie>();
    auto header = std::make_shared<SwfHeader>();
    header->version = version;
    movie->header = header;
    return movie;
}

class QueueFixture : public ::testing::Test {
protected:
    void SetUp() override {
        diagnostics = std::make_shared<SwfDiagnostics>();
        diagnostics->verbosity = 0;
        runtime = GcNew<Core::SwfRuntime>(diagnostics, std::make_shared<Avm2ExecutionOptions>());
        GcHeap::Instance().AddRoot(runtime);
        runtime->stage = GcNew<Stage>();
        runtime->rootMovie = VersionedMovie(8);
    }

    void TearDown() override {
        GcHeap::Instance().RemoveRoot(runtime);
        runtime = nullptr;
        GcHeap::Instance().Collect(false);
    }

    void UseInterpreter() {
        runtime->avm1 = GcNew<Avm1Interpreter>();
        runtime->avm1->executeHook = [this](const SwfByteBlock& actions, DisplayObject* target, GcObject* self) {
            const std::string tag = actions && !actions->empty() ? std::string(1, char(actions->front())) : "-";
            std::string entry = NameOf(target) + ":" + tag;
            if (self) entry += " this=" + NameOf(dynamic_cast<DisplayObject*>(self));
            log.push_back(entry);
            depths.push_back(runtime->avm1->UpdateDepth());
            if (onExecute) onExecute(tag);
        };
    }

    Avm1Context* Context() { return runtime->avm1->GetContext(); }

    MovieClip* Clip(const std::string& name, DisplayObjectContainer* parent = nullptr, int32_t depth = -1) {
        auto* clip = GcNew<MovieClip>(runtime, nullptr);
        clip->SetName(Utf8ToUtf16FromString(name));
        if (!parent) parent = runtime->stage;
        parent->PlaceChildAtDepth(clip, depth >= 0 ? depth : nextDepth++);
        return clip;
    }

    // The display object's script object when it has one, else null.
    Avm1Object* Wrapper(DisplayObject* object) {
        Avm1Object* scriptObject = nullptr;
        Context()->TryGetWrapper(object, scriptObject);
        return scriptObject;
    }

    Avm1Function::NativeBody LoggerBody(const std::string& label) { return Avm1ClipScene::LoggingBody(log, label); }
    Avm1Function* Logger(const std::string& label) { return GcNew<Avm1Function>(LoggerBody(label)); }

    void SetMethod(DisplayObject* object, const std::u16string& name) {
        Context()->WrapDisplayObject(object)->SetOwnMember(name, Avm1Value::FromObject(Logger(Utf16ToUtf8(name))));
    }

    SwfQueuedAction Record(DisplayObject* container, DisplayObject* target, K kind, uint32_t type, char tag,
                           GcObject* extra = nullptr) {
        SwfQueuedAction record;
        record.kind = kind;
        record.clip = container;
        record.target = target;
        record.actions = tag ? Block(tag) : nullptr;
        record.type = Type(type);
        record.extra = extra;
        record.sequence = SwfQueuedAction::NextSequence();
        return record;
    }

    // "kind/type@container>target" of every record of a queue, in order.
    static std::vector<std::string> Describe(const std::deque<SwfQueuedAction>& queue) {
        std::vector<std::string> out;
        for (const SwfQueuedAction& record : queue)
            out.push_back(std::to_string(int(record.kind)) + "/" + std::to_string(record.type) + "@" +
                          NameOf(record.clip) + ">" + NameOf(record.target));
        return out;
    }

    std::shared_ptr<SwfDiagnostics> diagnostics;
    Core::SwfRuntime* runtime = nullptr;
    std::vector<std::string> log;
    std::vector<int32_t> depths;
    std::function<void(const std::string& tag)> onExecute;
    int32_t nextDepth = 1;
};

}  // namespace Avm1QueueTest
