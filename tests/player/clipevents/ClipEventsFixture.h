#pragma once
// A movie runtime without a loaded movie: a stage, clips built by hand under it, a root
// movie that only carries the SWF version, and an AVM1 interpreter stand-in that records
// every block and method it is asked to run, as "clip:tag" and "clip.method".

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
#include "tests/support/fixtures/Avm1ClipScene.h"

namespace ClipEventsTest {

using Core::SwfQueuedAction;
using Core::SwfQueuedActionKind;
using Flags = ::SwfClipEventFlags;

inline constexpr int32_t Type(uint32_t flag) { return static_cast<int32_t>(flag); }

using Avm1ClipScene::AddHandler;
using Avm1ClipScene::NameOf;

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        diagnostics = std::make_shared<SwfDiagnostics>();
        diagnostics->verbosity = 0;  // keep warnings as issues
        runtime = GcNew<Core::SwfRuntime>(diagnostics, std::make_shared<Avm2ExecutionOptions>());
        GcHeap::Instance().AddRoot(runtime);
        runtime->stage = GcNew<Stage>();
        SetSwfVersion(8);
    }

    void TearDown() override {
        GcHeap::Instance().RemoveRoot(runtime);
        runtime = nullptr;
        GcHeap::Instance().Collect(false);
    }

    void SetSwfVersion(int32_t version) {
        auto movie = std::make_shared<SwfMovie>();
        auto header = std::make_shared<SwfHeader>();
        header->version = version;
        movie->header = header;
        runtime->rootMovie = movie;
    }

    // Installs the recording interpreter.
    void UseInterpreter() {
        runtime->avm1 = GcNew<Avm1Interpreter>();
        runtime->avm1->executeHook = [this](const SwfByteBlock& actions, DisplayObject* target, GcObject*) {
            const std::string tag = actions && !actions->empty() ? std::string(1, char(actions->front())) : "-";
            log.push_back(NameOf(target) + ":" + tag);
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

    static SwfByteBlock Block(char tag) { return Avm1ClipScene::Block(tag); }

    // A function body that logs "<this>.<label>" when called.
    // The display object's script object when it has one, else null.
    Avm1Object* Wrapper(DisplayObject* object) {
        Avm1Object* scriptObject = nullptr;
        Context()->TryGetWrapper(object, scriptObject);
        return scriptObject;
    }

    Avm1Function::NativeBody LoggerBody(const std::string& label) { return Avm1ClipScene::LoggingBody(log, label); }
    Avm1Function* Logger(const std::string& label) { return GcNew<Avm1Function>(LoggerBody(label)); }

    void SetMethod(DisplayObject* clip, const std::u16string& name) {
        Context()->WrapDisplayObject(clip)->SetOwnMember(name, Avm1Value::FromObject(Logger(Utf16ToUtf8(name))));
    }

    // A registered class: a constructor that logs "<this>.ctor" and a prototype.
    Avm1Function* RegisteredClass() { return Avm1ClipScene::Function(LoggerBody("ctor"), GcNew<Avm1Object>()); }

    // "kind/type" of every record of a queue, in order.
    static std::vector<std::string> Describe(const std::deque<SwfQueuedAction>& queue) {
        std::vector<std::string> out;
        for (const SwfQueuedAction& record : queue)
            out.push_back(std::to_string(int(record.kind)) + "/" + std::to_string(record.type) + "@" +
                          NameOf(record.clip));
        return out;
    }

    static std::string Rec(SwfQueuedActionKind kind, uint32_t type, const std::string& clip) {
        return std::to_string(int(kind)) + "/" + std::to_string(type) + "@" + clip;
    }

    std::shared_ptr<SwfDiagnostics> diagnostics;
    Core::SwfRuntime* runtime = nullptr;
    std::vector<std::string> log;
    std::function<void(const std::string& tag)> onExecute;
    int32_t nextDepth = 1;
};

}  // namespace ClipEventsTest
