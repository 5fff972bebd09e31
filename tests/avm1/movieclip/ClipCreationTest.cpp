// Clips that scripts create inside movies played by the runtime: attachMovie,
// createEmptyMovieClip, duplicateMovieClip (the method and the CloneSprite action), the
// events the new clips raise and the order they run in.
//
// The movie: a 10-pixel square; the sprite "ball" (exported) showing it; frame 1 places
// the sprite as "src" at depth 1 and runs the first block; frame 2 runs the second.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/builtins/Avm1CoreClasses.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm2/Avm2ExecutionOptions.h"
#include "base/gc/GcRoot.h"
#include "base/text/Utf.h"
#include "display/movieclip/MovieClip.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/runtime/SwfRuntime.h"
#include "swf/SwfTimeline.h"
#include "tests/support/swfwriter/ActionAssembler.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace {

using Lines = std::vector<std::string>;

constexpr uint16_t SquareId = 1;
constexpr uint16_t BallId = 10;

std::vector<uint8_t> CreationMovie(uint8_t version, std::string_view first, std::string_view second) {
    TestSwf::SwfBuilder builder;
    builder.Version(version).FrameSizePixels(550, 400).FrameRate(24);
    TestSwf::TagStream& tags = builder.Tags();
    tags.DefineShape(SquareId, {0, 200, 0, 200}, {255, 0, 0, 255});
    TestSwf::TagStream ball;
    ball.PlaceObject2(TestSwf::Place{.depth = 1, .characterId = SquareId});
    ball.ShowFrame().End();
    tags.DefineSprite(BallId, ball);
    tags.ExportAssets({{BallId, "ball"}});
    tags.PlaceObject2(TestSwf::Place{.depth = 1, .characterId = BallId, .name = "src"});
    tags.DoAction(TestSwf::ActionAssembler::Assemble(first));
    tags.ShowFrame();
    tags.DoAction(TestSwf::ActionAssembler::Assemble(second));
    tags.ShowFrame();
    tags.End();
    return builder.Build();
}

// A clip-event handler whose block traces the text, followed by this.v when `withValue`.
void AddTracingHandler(MovieClip* clip, uint32_t flags, const std::string& text, bool withValue = false) {
    std::string source = "Push \"" + text + "\"\n";
    if (withValue) source += "Push \"this\"\nGetVariable\nPush \"v\"\nGetMember\nAdd2\n";
    source += "Trace\n";
    auto record = std::make_shared<SwfClipActionRecord>();
    record->eventFlags = record->activeFlags = flags;
    record->actions = std::make_shared<const std::vector<uint8_t>>(TestSwf::ActionAssembler::Assemble(source));
    clip->clipActions.push_back(record);
    clip->clipEventMask |= flags;
}

// A function "traceName" that traces this._name.
constexpr const char* DefineNameTracer = R"(
    DefineFunction "traceName" () traceNameEnd
      Push "this"
      GetVariable
      Push "_name"
      GetMember
      Trace
    traceNameEnd:
)";

}  // namespace

class Avm1ClipCreation : public ::testing::Test {
protected:
    void SetUp() override {
        diagnostics->verbosity = 2;
        diagnostics->traceLimitPerFrame = 100000;
        diagnostics->traceSink = [this](const std::u16string& line) { traces.push_back(Utf16ToUtf8(line)); };
        runtime = GcRoot<Core::SwfRuntime>(GcNew<Core::SwfRuntime>(diagnostics, std::make_shared<Avm2ExecutionOptions>()));
    }
    void TearDown() override { runtime->Shutdown(); }

    // Loads the movie and runs its first frame.
    void PlayFirstFrame(const std::vector<uint8_t>& bytes) {
        runtime->Load(bytes, Core::SwfQuality::High, false, false);
        runtime->Update(1.0f / 24);
    }
    void PlayNextFrame() { runtime->Update(1.0f / 24); }

    MovieClip* Root() { return runtime->rootClip; }
    MovieClip* ChildAt(MovieClip* parent, int32_t scriptDepth) {
        DisplayObject* child = parent->GetChildAtDepth(Avm1Builtins::FromScriptDepth(scriptDepth));
        return child ? child->AsMovieClip() : nullptr;
    }
    MovieClip* Source() {
        DisplayObject* child = Root()->GetChildAtDepth(1);
        return child ? child->AsMovieClip() : nullptr;
    }
    bool Reported(std::string_view text) const {
        for (const std::string& line : diagnostics->IssueLines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    std::shared_ptr<SwfDiagnostics> diagnostics = std::make_shared<SwfDiagnostics>();
    GcRoot<Core::SwfRuntime> runtime;
    Lines traces;
};

TEST_F(Avm1ClipCreation, AttachMovieCopiesTheInitObjectAndLoadsAfterTheScript) {
    const std::string first = std::string(DefineNameTracer) + R"(
        Push "init", "v", 7, "onLoad", "traceName"
        GetVariable
        Push 2
        InitObject
        SetVariable
        Push "init"
        GetVariable
        Push 5, "b1", "BALL", 4, "_root"
        GetVariable
        Push "attachMovie"
        CallMethod
        StoreRegister 1
        Push "v"
        GetMember
        Trace
        Push 0, r1, "getDepth"
        CallMethod
        Trace
        Push 5, "b2", "nosuch", 3, "_root"
        GetVariable
        Push "attachMovie"
        CallMethod
        Trace
        Push -16385, "b3", "ball", 3, "_root"
        GetVariable
        Push "attachMovie"
        CallMethod
        Trace
        Push "end of frame"
        Trace
    )";
    PlayFirstFrame(CreationMovie(8, first, ""));
    EXPECT_EQ(traces, (Lines{"7", "5", "undefined", "undefined", "end of frame", "b1"}));
    EXPECT_TRUE(Reported("attachMovie('nosuch') failed: no library symbol is exported under that name."));
    MovieClip* attached = ChildAt(Root(), 5);
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached->characterId, BallId);
    EXPECT_EQ(Root()->GetChildAtDepth(-1), nullptr) << "depth -16385 is out of range";
}

TEST_F(Avm1ClipCreation, CreateEmptyMovieClipRunsOnConstructAtOnce) {
    const char* first = R"(
        DefineFunction "construct" () constructEnd
          Push "constructed "
          Push "this"
          GetVariable
          Push "_name"
          GetMember
          Add2
          Trace
        constructEnd:
        Push "MovieClip"
        GetVariable
        Push "prototype"
        GetMember
        Push "onConstruct", "construct"
        GetVariable
        SetMember
        Push 5, "holder", 2, "_root"
        GetVariable
        Push "createEmptyMovieClip"
        CallMethod
        StoreRegister 1
        Pop
        Push "made"
        Trace
        Push 0, r1, "getDepth"
        CallMethod
        Trace
        Push -3, "under", 2, "_root"
        GetVariable
        Push "createEmptyMovieClip"
        CallMethod
        Push "_name"
        GetMember
        Trace
    )";
    PlayFirstFrame(CreationMovie(8, first, ""));
    EXPECT_EQ(traces, (Lines{"constructed holder", "made", "5", "constructed under", "under"}));
    MovieClip* holder = ChildAt(Root(), 5);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->FrameCount(), 1);
    EXPECT_EQ(holder->movieId, Root()->movieId);
    EXPECT_EQ(holder->characterId, 0);
    EXPECT_NE(ChildAt(Root(), -3), nullptr) << "createEmptyMovieClip takes any depth";
}

TEST_F(Avm1ClipCreation, CreateEmptyMovieClipIsNotForSwf5) {
    PlayFirstFrame(CreationMovie(5, R"(
        Push 5, "holder", 2, "_root"
        GetVariable
        Push "createEmptyMovieClip"
        CallMethod
        Trace
    )", ""));
    EXPECT_EQ(traces, (Lines{"undefined"}));
    EXPECT_EQ(ChildAt(Root(), 5), nullptr);
}

TEST_F(Avm1ClipCreation, DuplicateRunsConstructAtOnceThenInitializeThenLoad) {
    const char* second = R"(
        Push "init", "v", 3, 1
        InitObject
        SetVariable
        Push "init"
        GetVariable
        Push 5, "copy", 3, "src"
        GetVariable
        Push "duplicateMovieClip"
        CallMethod
        Push "_name"
        GetMember
        Trace
        Push "after"
        Trace
    )";
    PlayFirstFrame(CreationMovie(8, "", second));
    MovieClip* source = Source();
    ASSERT_NE(source, nullptr);
    AddTracingHandler(source, ::SwfClipEventFlags::Load, "load ", true);
    AddTracingHandler(source, ::SwfClipEventFlags::Initialize, "initialize ", true);
    AddTracingHandler(source, ::SwfClipEventFlags::Construct, "construct ", true);
    Matrix2D moved = source->GetMatrix();
    moved.tx = 400;
    source->SetMatrix(moved);
    traces.clear();
    PlayNextFrame();
    EXPECT_EQ(traces, (Lines{"construct 3", "copy", "after", "initialize 3", "load 3"}));
    MovieClip* copy = ChildAt(Root(), 5);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->characterId, BallId);
    EXPECT_EQ(copy->GetMatrix().tx, 400) << "the copy stands where the source stands";
    EXPECT_EQ(copy->clipActions.size(), 3u);
}

TEST_F(Avm1ClipCreation, DuplicateFromSwf5AnswersNothingAndQueuesConstruct) {
    const char* second = R"(
        Push 5, "copy", 2, "src"
        GetVariable
        Push "duplicateMovieClip"
        CallMethod
        Trace
        Push "after"
        Trace
    )";
    PlayFirstFrame(CreationMovie(5, "", second));
    AddTracingHandler(Source(), ::SwfClipEventFlags::Construct, "construct");
    traces.clear();
    PlayNextFrame();
    EXPECT_EQ(traces, (Lines{"undefined", "after", "construct"}));
    EXPECT_NE(ChildAt(Root(), 5), nullptr) << "the copy exists all the same";
}

TEST_F(Avm1ClipCreation, DuplicateOfARegisteredClassConstructsTheClassInstead) {
    const char* first = R"(
        DefineFunction "Ball" () ballEnd
          Push "ball class"
          Trace
        ballEnd:
        Push "Ball"
        GetVariable
        Push "ball", 2, "Object"
        GetVariable
        Push "registerClass"
        CallMethod
        Pop
    )";
    const char* second = R"(
        Push 5, "copy", 2, "src"
        GetVariable
        Push "duplicateMovieClip"
        CallMethod
        Pop
        Push "after"
        Trace
    )";
    PlayFirstFrame(CreationMovie(8, first, second));
    AddTracingHandler(Source(), ::SwfClipEventFlags::Initialize, "initialize");
    AddTracingHandler(Source(), ::SwfClipEventFlags::Construct, "construct");
    AddTracingHandler(Source(), ::SwfClipEventFlags::Load, "load");
    traces.clear();
    PlayNextFrame();
    EXPECT_EQ(traces, (Lines{"ball class", "after", "load"}));
}

TEST_F(Avm1ClipCreation, DuplicateArgumentsAndTheCloneSpriteAction) {
    const char* second = R"(
        Push 0, "src"
        GetVariable
        Push "duplicateMovieClip"
        CallMethod
        Trace
        Push -16385, "low", 2, "src"
        GetVariable
        Push "duplicateMovieClip"
        CallMethod
        Trace
        Push 3, "byName", 2, "src"
        GetVariable
        Push "duplicateMovieClip"
        CallMethod
        Push "_name"
        GetMember
        Trace
        Push "src", "byAction", 16390
        CloneSprite
        Push 0, "byAction"
        GetVariable
        Push "getDepth"
        CallMethod
        Trace
    )";
    PlayFirstFrame(CreationMovie(8, "", second));
    PlayNextFrame();
    EXPECT_EQ(traces, (Lines{"undefined", "undefined", "byName", "6"}));
    EXPECT_NE(ChildAt(Root(), 3), nullptr);
    EXPECT_NE(ChildAt(Root(), 6), nullptr) << "CloneSprite gives the display-list depth";
    EXPECT_EQ(Root()->GetChildAtDepth(-1), nullptr);
}

TEST_F(Avm1ClipCreation, RemovingCreatedClipsAndTimelineClips) {
    const char* second = R"(
        Push 4, "made", 2, "_root"
        GetVariable
        Push "createEmptyMovieClip"
        CallMethod
        Pop
        Push 0, "made"
        GetVariable
        Push "removeMovieClip"
        CallMethod
        Pop
        Push 0, "src"
        GetVariable
        Push "removeMovieClip"
        CallMethod
        Pop
        Push "made"
        GetVariable
        Trace
    )";
    PlayFirstFrame(CreationMovie(8, "", second));
    PlayNextFrame();
    EXPECT_EQ(ChildAt(Root(), 4), nullptr) << "a clip made by script goes";
    EXPECT_NE(Source(), nullptr) << "a clip the timeline placed stays";
    EXPECT_EQ(traces, (Lines{"undefined"}));
}

TEST_F(Avm1ClipCreation, DuplicateOfAnEmptyClipIsAnEmptyClipOfTheSameMovie) {
    const char* second = R"(
        Push 3, "blank", 2, "_root"
        GetVariable
        Push "createEmptyMovieClip"
        CallMethod
        Pop
        Push "blank._x", 25
        SetVariable
        Push 4, "blank2", 2, "blank"
        GetVariable
        Push "duplicateMovieClip"
        CallMethod
        Push "_x"
        GetMember
        Trace
    )";
    PlayFirstFrame(CreationMovie(8, "", second));
    PlayNextFrame();
    EXPECT_EQ(traces, (Lines{"25"}));
    MovieClip* copy = ChildAt(Root(), 4);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->characterId, 0);
    EXPECT_EQ(copy->FrameCount(), 1);
    EXPECT_EQ(copy->movieId, Root()->movieId);
}
