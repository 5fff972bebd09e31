// Timeline, movie, URL and trace actions, frame calls and the quality toggle, on a clip
// with a five-frame timeline (frame 3 labelled "intro").

#include <gtest/gtest.h>

#include "avm1/network/Avm1Requests.h"
#include "swf/SwfTimeline.h"
#include "tests/avm1/actions/ActionMachine.h"

namespace Avm1ActionsTest {

namespace {

SwfByteBlock Block(std::string_view text) {
    return std::make_shared<const std::vector<uint8_t>>(TestSwf::ActionAssembler::Assemble(text));
}

// A clip named "clip" at depth 1 of the root whose frame n (1-based) traces "frame n".
MovieClip* TimelineClip(ActionMachine& machine) {
    auto timeline = std::make_shared<SwfTimeline>();
    for (int i = 0; i < 5; ++i) {
        timeline->CurrentFrame().AddAction(Block("Push \"frame " + std::to_string(i + 1) + "\"\nTrace"));
        timeline->ShowFrame();
    }
    timeline->TrimTrailingEmptyFrame();
    timeline->AddLabel(u"intro", 2);
    auto* clip = GcNew<MovieClip>(nullptr, timeline);
    clip->SetName(u"clip");
    machine.root->PlaceChildAtDepth(clip, 1);
    return clip;
}

}  // namespace

TEST(Avm1TimelineActions, PlayheadActionsMoveTheTargetClip) {
    ActionMachine machine(6);
    MovieClip* clip = TimelineClip(machine);
    ASSERT_EQ(clip->GetTimeline()->frames.size(), 5u);
    EXPECT_EQ(machine.Run("Stop\nPush \"stopped\"\nTrace", clip), (std::vector<std::string>{"stopped"}));
    EXPECT_EQ(clip->playing, 0);
    machine.Run("Play", clip);
    EXPECT_EQ(clip->playing, 1);
    clip->playLock = 1;
    clip->Stop();
    machine.Run("Play", clip);
    EXPECT_EQ(clip->playing, 0) << "the play lock holds the clip";
    machine.Run("GotoFrame 3", clip);
    EXPECT_EQ(clip->currentFrame, 3);
    machine.Run("PreviousFrame", clip);
    EXPECT_EQ(clip->currentFrame, 2);
    machine.Run("NextFrame\nNextFrame", clip);
    EXPECT_EQ(clip->currentFrame, 4);
    machine.Run("GotoLabel \"intro\"", clip);
    EXPECT_EQ(clip->currentFrame, 2);
    machine.Run("GotoLabel \"nowhere\"", clip);
    EXPECT_EQ(clip->currentFrame, 2);
    EXPECT_TRUE(machine.Reported("gotoAndStop referenced unknown frame label 'nowhere'."));
    EXPECT_TRUE(machine.Reported("GotoFrame has a 1-byte payload") == false);
    machine.RunBytes({0x81, 0x01, 0x00, 0x01, 0x00}, clip);
    EXPECT_TRUE(machine.Reported("GotoFrame has a 1-byte payload; at least 2 bytes are required."));
    EXPECT_EQ(clip->currentFrame, 2);
}

TEST(Avm1TimelineActions, SetTargetRedirectsTheTimelineActions) {
    ActionMachine machine(7);
    MovieClip* clip = TimelineClip(machine);
    EXPECT_EQ(machine.Run("SetTarget \"clip\"\nStop\nSetTarget \"\"\nPush \"done\"\nTrace"),
              (std::vector<std::string>{"done"}));
    EXPECT_EQ(clip->playing, 0);
    EXPECT_EQ(machine.root->playing, 1);
    clip->Play();
    machine.Run("Push \"clip\"\nSetTarget2\nStop");
    EXPECT_EQ(clip->playing, 0);
    machine.Run("SetTarget \"nothing\"\nStop");
    EXPECT_TRUE(machine.Reported("setTarget('nothing') did not resolve to a clip."));
    EXPECT_EQ(machine.root->playing, 1) << "no target: the timeline actions do nothing";
    machine.Run("Push undefined\nSetTarget2\nStop");
    EXPECT_TRUE(machine.Reported("setTarget('undefined') did not resolve to a clip."));
    EXPECT_EQ(machine.root->playing, 1);

    ActionMachine older(6);
    older.Run("Push undefined\nSetTarget2\nStop");
    EXPECT_EQ(older.root->playing, 0) << "before SWF 7 undefined restores the source clip";
}

TEST(Avm1TimelineActions, WaitForFrameSkipsOnlyPastTheLoadedFrames) {
    RunTraceCases({
        {5, "WaitForFrame 16000 1\nPush \"a\"\nTrace", {"a"}},
        {5, "WaitForFrame 16001 1\nPush \"a\"\nTrace", {"undefined"}},
        {5, "WaitForFrame 16001 2\nPush \"a\"\nTrace\nPush \"b\"\nTrace", {"b"}},
        {5, "Push 16001\nWaitForFrame2 1\nPush \"a\"\nTrace", {"a"}},
        {5, "Push 16002\nWaitForFrame2 1\nPush \"a\"\nTrace", {"undefined"}},
        {5, "Push \" 20000 \"\nWaitForFrame2 1\nPush \"a\"\nTrace", {"undefined"}},
        {5, "Push \"label\"\nWaitForFrame2 1\nPush \"a\"\nTrace", {"a"}},
        // A skip over a record that passes the end leaves the block.
        {5, "WaitForFrame 20000 5\nPush \"a\"\nTrace", {}},
    });
}

TEST(Avm1TimelineActions, TraceTimerAndRandom) {
    RunTraceCases({
        {6, "Push undefined\nTrace", {"undefined"}},
        {6, "Push undefined, \"\"\nAdd2\nTrace", {""}},
        {5, "Push 0\nRandomNumber\nTrace\nPush -5\nRandomNumber\nTrace\nPush 0.5\nRandomNumber\nTrace\nPush 1\nRandomNumber\nTrace",
         {"0", "0", "0", "0"}},
        {5, "Push Infinity\nRandomNumber\nPush 2147483647\nLess2\nTrace", {"true"}},
        {5, "GetTime\nTrace", {"0"}},
    });
    ActionMachine machine(6);
    machine.context->getMovieTime = [] { return 1234.9; };
    EXPECT_EQ(machine.Run("GetTime\nTrace"), (std::vector<std::string>{"1234"}));
}

TEST(Avm1TimelineActions, ToggleQualityAndStopSounds) {
    ActionMachine machine(6);
    std::u16string quality = u"best";
    machine.context->getQuality = [&quality] { return quality; };
    machine.context->setQuality = [&quality](const std::u16string& value) { quality = value; };
    int stops = 0;
    machine.context->stopAllSounds = [&stops] { ++stops; };
    machine.Run("ToggleQuality");
    EXPECT_EQ(quality, u"LOW");
    machine.Run("ToggleQuality");
    EXPECT_EQ(quality, u"BEST");
    quality = u"MEDIUM";
    machine.Run("ToggleQuality");
    EXPECT_EQ(quality, u"BEST") << "the remembered high quality";
    machine.Run("StopSounds\nStopSounds");
    EXPECT_EQ(stops, 2);
}

TEST(Avm1TimelineActions, CallRunsAnotherFramesActions) {
    ActionMachine machine(6);
    MovieClip* clip = TimelineClip(machine);
    EXPECT_EQ(machine.Run("Push 2\nCall\nPush \"back\"\nTrace", clip), (std::vector<std::string>{"frame 2", "back"}));
    EXPECT_EQ(machine.Run("Push \"clip:5\"\nCall\nPush \"clip.4\"\nCall\nPush \"intro\"\nCall", machine.root),
              (std::vector<std::string>{"frame 5", "frame 4"}));
    EXPECT_TRUE(machine.Reported("Call could not resolve its string frame operand."));
    EXPECT_EQ(machine.Run("Push \"intro\"\nCall", clip), (std::vector<std::string>{"frame 3"}));
    EXPECT_EQ(machine.Run("Push 0\nCall\nPush 65536\nCall\nPush \":5\"\nCall", clip), std::vector<std::string>{});
    EXPECT_TRUE(machine.Reported("Call could not resolve its number frame operand."));
    EXPECT_EQ(clip->currentFrame, 0) << "the playhead does not move";
}

TEST(Avm1TimelineActions, AFrameThatCallsItselfStopsAtTheRecursionLimit) {
    ActionMachine machine(6);
    auto timeline = std::make_shared<SwfTimeline>();
    timeline->CurrentFrame().AddAction(Block("Push \"in\"\nTrace\nPush 1\nCall"));
    auto* clip = GcNew<MovieClip>(nullptr, timeline);
    machine.root->PlaceChildAtDepth(clip, 1);
    machine.context->maxRecursionDepth = 3;
    EXPECT_EQ(machine.Run("Push 1\nCall", clip), (std::vector<std::string>{"in", "in", "in"}));
    EXPECT_TRUE(machine.Reported("Frame-call recursion limit (3) reached at frame 1."));
}

TEST(Avm1TimelineActions, UrlActionsReachTheHostOrWarn) {
    ActionMachine machine(6);
    std::vector<std::pair<std::u16string, std::u16string>> commands;
    machine.context->fsCommandRequested.Add([&commands](const Avm1FsCommandRequest& request) {
        commands.emplace_back(request.command, request.arguments);
    });
    machine.Run("GetURL \"fscommand:quit\" \"now\"\nPush \"FSCommand:show\", \"menu\"\nGetURL2 0");
    EXPECT_EQ(commands, (std::vector<std::pair<std::u16string, std::u16string>>{{u"quit", u"now"}, {u"show", u"menu"}}));
    machine.RunBytes({0x83, 0x02, 0x00, 0x61, 0x62});
    EXPECT_TRUE(machine.Reported("GetUrl payload is missing its URL terminator."));
    machine.Run("Push \"fscommand:x\", \"\"\nGetURL2 0x43");
    EXPECT_TRUE(machine.Reported("GetUrl2 has invalid send-vars method 3; using none."));
    machine.RunBytes({0x96, 0x02, 0x00, 0x08, 0x00, 0x9A, 0x00, 0x00, 0x96, 0x02, 0x00, 0x05, 0x01, 0x26});
    EXPECT_TRUE(machine.Reported("GetUrl2 has a 0-byte payload; at least 1 bytes are required."));
}

}  // namespace Avm1ActionsTest
