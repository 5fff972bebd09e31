// An AVM1 movie from the test writer, end to end: the runtime gives it a context with the
// builtin set of its SWF version; its clips, buttons, levels and _root are reachable as
// script objects; its getURL and fscommand actions reach the host with their arguments
// (only web addresses ever open); and unloading it leaves no managed object behind.

#include <gtest/gtest.h>

#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm2/Avm2ExecutionOptions.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcRoot.h"
#include "base/prefs/PlayerPrefs.h"
#include "display/button/ButtonObject.h"
#include "display/movieclip/MovieClip.h"
#include "host/Host.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/runtime/SwfRuntime.h"
#include "tests/support/swfwriter/ActionAssembler.h"
#include "tests/support/swfwriter/ButtonWriter.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace Avm1MovieTest {

constexpr uint16_t Square = 1;
constexpr uint16_t Sprite = 10;
constexpr uint16_t Button = 20;

// Frame 1: a sprite "clip" at depth 1, a button "btn" at depth 2, and a DoAction block with
// the given actions (assembler text).
std::vector<uint8_t> MovieBytes(uint8_t version, std::string_view actions) {
    TestSwf::SwfBuilder builder;
    builder.Version(version).FrameSizePixels(550, 400).FrameRate(24);
    TestSwf::TagStream& tags = builder.Tags();
    tags.DefineShape(Square, {0, 200, 0, 200}, {255, 0, 0, 255});
    TestSwf::TagStream spriteBody;
    spriteBody.PlaceObject2(TestSwf::Place{.depth = 1, .characterId = Square, .name = "square"});
    spriteBody.ShowFrame().End();
    tags.DefineSprite(Sprite, spriteBody);
    TestSwf::Button2 button;
    button.id = Button;
    button.records = {TestSwf::ButtonRecord{.states = 0xF, .characterId = Square, .depth = 1}};
    tags.Add(TestSwf::TagCode::DefineButton2, TestSwf::DefineButton2Body(button));
    tags.PlaceObject2(TestSwf::Place{.depth = 1, .characterId = Sprite, .name = "clip"});
    tags.PlaceObject2(TestSwf::Place{.depth = 2, .characterId = Button, .name = "btn"});
    tags.DoAction(TestSwf::ActionAssembler::Assemble(actions));
    tags.ShowFrame();
    tags.End();
    return builder.Build();
}

// A host that records the addresses it is asked to open.
class OpeningHost final : public Platform::Host {
public:
    int GetStoreKind() override { return 0; }
    double GetTime() override { return 0; }
    void RequestQuit() override {}
    std::string GetStorageFolder() override { return {}; }
    void OpenUrl(const std::string& address) override { opened.push_back(address); }

    std::vector<std::string> opened;
};

class Avm1Movie : public ::testing::Test {
protected:
    void SetUp() override {
        diagnostics->verbosity = 2;  // refusals are information
        previousHost = Platform::CurrentHost;
        Platform::CurrentHost = &host;
        PlayerPrefs::SetInt("Vorbelin.Library.OpenWebLinks", 1);
    }
    void TearDown() override {
        PlayerPrefs::SetInt("Vorbelin.Library.OpenWebLinks", 0);
        Platform::CurrentHost = previousHost;
    }

    GcRoot<Core::SwfRuntime> NewRuntime() {
        return GcRoot<Core::SwfRuntime>(GcNew<Core::SwfRuntime>(diagnostics, std::make_shared<Avm2ExecutionOptions>()));
    }
    // Loads the movie and runs its first frame.
    void Play(Core::SwfRuntime& runtime, const std::vector<uint8_t>& bytes) {
        runtime.Load(bytes, Core::SwfQuality::High, false, false);
        runtime.Update(1.0f / 24);
    }

    OpeningHost host;
    Platform::Host* previousHost = nullptr;
    std::shared_ptr<SwfDiagnostics> diagnostics = std::make_shared<SwfDiagnostics>();
};


TEST_F(Avm1Movie, GetsTheBuiltinSetOfItsVersionAndReachesItsObjects) {
    for (const uint8_t version : {6, 8}) {
        SCOPED_TRACE(int(version));
        GcRoot<Core::SwfRuntime> runtime = NewRuntime();
        Play(*runtime, MovieBytes(version, ""));
        ASSERT_NE(runtime->avm1, nullptr);
        Avm1Context* context = runtime->avm1->GetContext();
        EXPECT_EQ(context->defaultSwfVersion, version);
        const int32_t slot = version > 6 ? 1 : 0;
        ASSERT_NE(context->builtinSets[slot], nullptr);
        EXPECT_EQ(context->builtinSets[1 - slot], nullptr) << "the other set waits for code of its version";
        EXPECT_EQ(context->GetActiveBuiltinSet(), context->builtinSets[slot].get());
        Avm1Object* global = context->GetGlobalObject();
        EXPECT_TRUE(global->GetMember(u"MovieClip", context).IsObject());

        MovieClip* root = runtime->rootClip;
        Avm1Object* rootObject = context->WrapDisplayObject(root);
        ASSERT_NE(rootObject, nullptr);
        EXPECT_EQ(context->GetLevel(0), root);
        EXPECT_EQ(rootObject->GetPrototype(), context->GetMovieClipPrototype());

        Avm1Object* clipObject = rootObject->GetMember(u"clip", context).AsObject();
        ASSERT_NE(clipObject, nullptr) << "a named child is a member of its parent's script object";
        DisplayObject* clip = Avm1DisplayObjectWrapper::DisplayObjectOf(clipObject);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(context->FindRoot(clip), root) << "_root seen from the clip";
        EXPECT_EQ(clipObject->GetPrototype(), context->GetMovieClipPrototype());

        Avm1Object* buttonObject = rootObject->GetMember(u"btn", context).AsObject();
        ASSERT_NE(buttonObject, nullptr);
        EXPECT_EQ(buttonObject->GetClassName(), u"Button");
        EXPECT_EQ(buttonObject->GetPrototype(), context->GetButtonPrototype());
        ASSERT_NE(Avm1DisplayObjectWrapper::DisplayObjectOf(buttonObject), nullptr);
        EXPECT_NE(Avm1DisplayObjectWrapper::DisplayObjectOf(buttonObject)->AsButton(), nullptr);

        Avm1Object* target = context->WrapScriptableAncestor(clip->AsContainer()->GetChildAtDepth(1));
        EXPECT_EQ(target, clipObject) << "a shape inside the clip resolves to the clip";
        runtime->Shutdown();
    }
}

TEST_F(Avm1Movie, GetUrlAndFsCommandActionsReachTheHost) {
    GcRoot<Core::SwfRuntime> runtime = NewRuntime();
    std::vector<std::pair<std::u16string, std::u16string>> commands;
    runtime->fsCommandRequested.Add([&commands](const Avm1FsCommandRequest& request) {
        commands.emplace_back(request.command, request.arguments);
    });
    const char* actions = R"asm(
        GetURL "FSCommand:fullscreen" "true"
        GetURL "http://example.com/more-games" "_blank"
        GetURL "file:///etc/passwd" "_self"
        GetURL "javascript:alert(1)" ""
        GetURL "  HTTPS://example.org/  " ""
    )asm";
    Play(*runtime, MovieBytes(8, actions));
    EXPECT_EQ(commands, (std::vector<std::pair<std::u16string, std::u16string>>{{u"fullscreen", u"true"}}));
    EXPECT_EQ(host.opened, (std::vector<std::string>{"http://example.com/more-games", "HTTPS://example.org/"}))
        << "a file: or script address never opens";
    runtime->Shutdown();
}

TEST_F(Avm1Movie, WebLinksStayClosedWhenTheSettingIsOffOrOutsideSubscribersTakeOver) {
    PlayerPrefs::SetInt("Vorbelin.Library.OpenWebLinks", 0);
    GcRoot<Core::SwfRuntime> runtime = NewRuntime();
    Play(*runtime, MovieBytes(8, R"(GetURL "http://example.com/" "")"));
    EXPECT_TRUE(host.opened.empty());
    EXPECT_EQ(diagnostics->IssueCount(SwfDiagnostics::Category::Network,
                                      "getURL('http://example.com/') not opened: web links are off (Settings > "
                                      "Appearance > Open web links)."),
              1);
    runtime->Shutdown();

    PlayerPrefs::SetInt("Vorbelin.Library.OpenWebLinks", 1);
    std::vector<std::u16string> taken;
    runtime->navigationRequested.Add([&taken](const Avm1NavigationRequest& request) { taken.push_back(request.url); });
    Play(*runtime, MovieBytes(8, R"(GetURL "http://example.com/" "")"));
    EXPECT_EQ(taken, std::vector<std::u16string>{u"http://example.com/"});
    EXPECT_TRUE(host.opened.empty()) << "the player's subscribers handle navigation";
    runtime->Shutdown();
}

TEST_F(Avm1Movie, UnloadingLeavesNoManagedObjectBehind) {
    GcHeap& heap = GcHeap::Instance();
    const std::vector<uint8_t> bytes = MovieBytes(7, "");
    // One run first: whatever the process makes once and keeps (shared strings, tables).
    {
        GcRoot<Core::SwfRuntime> warmUp = NewRuntime();
        Play(*warmUp, bytes);
        warmUp->Shutdown();
    }
    GcRoot<Core::SwfRuntime> runtime = NewRuntime();
    heap.Collect(false);
    const uint64_t baseline = heap.LiveObjects();
    Play(*runtime, bytes);
    Avm1Context* context = runtime->avm1->GetContext();
    context->WrapDisplayObject(runtime->rootClip);
    context->runningSwfVersion = 6;
    context->GetGlobalObject();  // both builtin sets exist
    context->runningSwfVersion = 0;
    heap.Collect(false);
    EXPECT_GT(heap.LiveObjects(), baseline + 100);
    runtime->Shutdown();
    heap.Collect(false);
    EXPECT_EQ(heap.LiveObjects(), baseline);
}

}  // namespace Avm1MovieTest
