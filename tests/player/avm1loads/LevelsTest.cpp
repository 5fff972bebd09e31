#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/objects/Avm1Object.h"
#include "display/stage/Stage.h"
#include "player/services/SwfMovieContext.h"
#include "tests/player/avm1loads/LoadsFixture.h"

namespace Avm1LoadsTest {
namespace {

// Frame 1 runs `first`; frame 2 runs `then` once `ready` (assembly that pushes a truth)
// holds, by default once a loaded movie has set _level0.loaded (frame 3 loops back to
// frame 2 until then), and stops.
std::vector<uint8_t> TwoPhaseMovie(const std::string& first, const std::string& then,
                                   const std::string& ready = "Push \"loaded\"\nGetVariable\n") {
    TestSwf::SwfBuilder builder;
    builder.Version(8).FrameSizePixels(550, 400).FrameRate(24);
    TestSwf::TagStream& tags = builder.Tags();
    TestSwf::TagStream holderBody;
    holderBody.ShowFrame().End();
    tags.DefineSprite(10, holderBody);
    tags.PlaceObject2(TestSwf::Place{.depth = 1, .characterId = 10, .name = "holder"});
    tags.DoAction(TestSwf::ActionAssembler::Assemble(first));
    tags.ShowFrame();
    tags.DoAction(TestSwf::ActionAssembler::Assemble(ready + "Not\nIf wait\n" + then + "\nStop\nwait:\n"));
    tags.ShowFrame();
    tags.DoAction(TestSwf::ActionAssembler::Assemble("GotoFrame 1\nPlay\n"));
    tags.ShowFrame();
    tags.End();
    return builder.Build();
}

// A child movie that tells the main movie it has arrived: _level0.loaded, and one more
// in _level0.arrived.
std::vector<uint8_t> ArrivingChild(const std::string& name) {
    TestSwf::SwfBuilder builder;
    builder.Version(8).FrameSizePixels(300, 200).FrameRate(30);
    TestSwf::TagStream& tags = builder.Tags();
    tags.DefineShape(1, {0, 400, 0, 400}, {0, 128, 0, 255});
    tags.PlaceObject2(TestSwf::Place{.depth = 1, .characterId = 1, .name = "square"});
    tags.DoAction(TestSwf::ActionAssembler::Assemble("Push \"" + name +
                                                     " runs\"\nTrace\nPush \"_level0.loaded\", true\nSetVariable\n"
                                                     "Push \"_level0.arrived\", \"_level0.arrived\"\nGetVariable\n"
                                                     "Push 1\nAdd2\nSetVariable\n"));
    tags.ShowFrame();
    tags.End();
    return builder.Build();
}

std::string CallGlobal(const std::string& name, const std::vector<std::string>& pushedArguments) {
    std::string script;
    for (auto at = pushedArguments.rbegin(); at != pushedArguments.rend(); ++at) script += "Push " + *at + "\n";
    script += "Push " + std::to_string(pushedArguments.size()) + ", \"" + name + "\"\nCallFunction\nPop\n";
    return script;
}

std::string CallHolder(const std::string& method, const std::vector<std::string>& pushedArguments) {
    std::string script;
    for (auto at = pushedArguments.rbegin(); at != pushedArguments.rend(); ++at) script += "Push " + *at + "\n";
    script += "Push " + std::to_string(pushedArguments.size()) + ", \"holder\"\nGetVariable\nPush \"" + method +
              "\"\nCallMethod\nPop\n";
    return script;
}

class Avm1LevelLoads : public Scene {
protected:
    Avm1Context* Context() { return runtime->avm1->GetContext(); }
    bool SlotHolds(int32_t index, const std::string& name) const {
        return static_cast<size_t>(index) < runtime->movies.size() && runtime->movies[index] &&
               Utf16ToUtf8(runtime->movies[index]->url) == Address(name);
    }
};

TEST_F(Avm1LevelLoads, LoadMovieOfAClipThenUnloadMovieGivesTheClipBack) {
    Write("child.swf", ArrivingChild("child"));
    Start(TwoPhaseMovie(CallHolder("loadMovie", {"\"child.swf\""}),
                        CallHolder("unloadMovie", {}) + "Push \"unloading\"\nTrace\n"));
    ASSERT_TRUE(RunUntilTraced("unloading"));
    ASSERT_TRUE(Traced("child runs"));
    EXPECT_TRUE(SlotHolds(1, "child.swf")) << "the loaded movie is movie 1 until the unload runs";
    Settle();
    MovieClip* holder = Holder();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->GetNumChildren(), 0u);
    EXPECT_EQ(holder->movieId, 0);
    EXPECT_FALSE(holder->movieRoot);
    EXPECT_TRUE(runtime->movies.size() < 2 || runtime->movies[1] == nullptr) << "the context slot is free again";
}

TEST_F(Avm1LevelLoads, ASecondLoadIntoTheSameClipReplacesTheFirstMovie) {
    Write("first.swf", ArrivingChild("first"));
    Write("second.swf", ArrivingChild("second"));
    // loadMovie("...", "holder") is GetURL2 with the load-target flag.
    Start(TwoPhaseMovie("Push \"first.swf\", \"holder\"\nGetURL2 LoadTarget\n",
                        "Push \"second.swf\", \"holder\"\nGetURL2 LoadTarget\n"));
    ASSERT_TRUE(RunUntilTraced("second runs"));
    Settle();
    MovieClip* holder = Holder();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->GetNumChildren(), 1u) << "only the second movie's square";
    EXPECT_TRUE(SlotHolds(holder->movieId, "second.swf"));
    EXPECT_FALSE(SlotHolds(1, "first.swf")) << "the first movie's context is gone";
    EXPECT_EQ(IndexOf("first runs"), 0);
}

TEST_F(Avm1LevelLoads, LoadMovieNumAndGetUrlMakeLevelsAndEmptyUrlsUnloadThem) {
    Write("two.swf", ArrivingChild("two"));
    Write("three.swf", ArrivingChild("three"));
    Start(TwoPhaseMovie("Push \"arrived\", 0\nSetVariable\n" + CallGlobal("loadMovieNum", {"\"two.swf\"", "2"}) +
                            "GetURL \"three.swf\" \"_level3\"\n",
                        "Push \"_level2._url\"\nGetVariable\nTrace\n" + CallGlobal("unloadMovieNum", {"2"}) +
                            "GetURL \"\" \"_level3\"\nPush \"unloading\"\nTrace\n",
                        "Push \"arrived\"\nGetVariable\nPush 2\nEquals2\n"));
    ASSERT_TRUE(RunUntilTraced("unloading"));
    Settle();
    EXPECT_TRUE(Traced("two runs")) << ::testing::PrintToString(traces);
    EXPECT_TRUE(Traced("three runs"));
    EXPECT_TRUE(Traced(Address("two.swf")))
        << "_level2 names the level that shows two.swf: " << ::testing::PrintToString(traces);
    EXPECT_EQ(Context()->GetLevel(2), nullptr) << "unloadMovieNum removes the level";
    DisplayObject* threeLevel = Context()->GetLevel(3);
    ASSERT_NE(threeLevel, nullptr);
    MovieClip* three = threeLevel->AsMovieClip();
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->GetParent(), runtime->stage) << "a level sits on the stage";
    EXPECT_EQ(three->GetNumChildren(), 0u) << "GetURL with an empty URL unloads the level's movie";
    Avm1Value version;
    EXPECT_TRUE(Context()->WrapDisplayObject(three)->TryGetOwnMember(u"$version", version) && version.IsString())
        << "a level gets $version";
    Avm1Value holderVersion;
    EXPECT_FALSE(Context()->WrapDisplayObject(Holder())->TryGetOwnMember(u"$version", holderVersion));
}

TEST_F(Avm1LevelLoads, VariablesLoadIntoALevelAndAMovieTakesItsQueryVariables) {
    tree.Write("vars.txt", "a=1&b=two%20words&loaded=1");
    Write("child.swf", ChildMovie("child"));
    // loadVariablesNum("vars.txt", 0) is GetURL2 with the load-variables flag; the movie's
    // query (up to the fragment) becomes variables of the clip it loads into.
    Start(TwoPhaseMovie("Push \"vars.txt\", \"_level0\"\nGetURL2 LoadVariables\n" +
                            CallHolder("loadMovie", {"\"child.swf?x=5&y=6#part\""}),
                        "Push \"a\"\nGetVariable\nTrace\nPush \"b\"\nGetVariable\nTrace\n"));
    ASSERT_TRUE(RunUntil([&] { return Traced("two words") && Traced("child runs"); }));
    Settle();
    EXPECT_EQ(IndexOf("1"), IndexOf("two words") - 1);
    Avm1Object* holder = Context()->WrapDisplayObject(Holder());
    Avm1Value x;
    Avm1Value y;
    ASSERT_TRUE(holder->TryGetOwnMember(u"x", x));
    ASSERT_TRUE(holder->TryGetOwnMember(u"y", y));
    EXPECT_EQ(x.AsString(), u"5");
    EXPECT_EQ(y.AsString(), u"6") << "the fragment is not part of the last value";
}

TEST_F(Avm1LevelLoads, AMovieLoadedIntoLevelZeroReplacesTheRoot) {
    Write("child.swf", ArrivingChild("child"));
    Start(MainMovie(CallGlobal("loadMovieNum", {"\"child.swf\"", "0"})));
    ASSERT_TRUE(RunUntilTraced("child runs"));
    Settle();
    MovieClip* root = runtime->rootClip;
    ASSERT_NE(root, nullptr);
    DisplayObject* square = root->GetChildAtDepth(1);
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(Utf16ToUtf8(square->GetName().value_or(u"")), "square") << "the holder went with the old movie";
    EXPECT_EQ(runtime->stage->frameRect.xMax, 6000) << "the stage takes the loaded movie's size";
    EXPECT_EQ(runtime->stage->frameRect.yMax, 4000);
    EXPECT_EQ(runtime->stage->frameRate, 30.0f);
}

TEST_F(Avm1LevelLoads, FsCommandsAndNavigationsReachTheHost) {
    std::vector<std::string> commands;
    std::vector<std::string> navigations;
    runtime->fsCommandRequested.Add([&](const Avm1FsCommandRequest& request) {
        commands.push_back(Utf16ToUtf8(request.command) + "|" + Utf16ToUtf8(request.arguments));
    });
    runtime->navigationRequested.Add([&](const Avm1NavigationRequest& request) {
        navigations.push_back(Utf16ToUtf8(request.url) + "|" + Utf16ToUtf8(request.window) + "|" +
                              std::to_string(request.method));
    });
    // getURL("fscommand:quit", "now"); a GET navigation from frame code sends the root's
    // variables; a GetURL to a window that is not a level navigates.
    Start(
        MainMovie("GetURL \"fscommand:quit\" \"now\"\nPush \"v\", \"a b\"\nSetVariable\n"
                  "Push \"http://example.invalid/page\", \"_self\"\nGetURL2 1\n"
                  "GetURL \"http://example.invalid/other\" \"_level\"\nPush \"done\"\nTrace\n"));
    ASSERT_TRUE(RunUntilTraced("done"));
    EXPECT_EQ(commands, (std::vector<std::string>{"quit|now"}));
    ASSERT_EQ(navigations.size(), 2u) << "a window of _level alone is too short to be a level: it navigates";
    EXPECT_TRUE(navigations[0].starts_with("http://example.invalid/page?v=a+b&")) << navigations[0];
    EXPECT_TRUE(navigations[0].ends_with("|_self|1")) << navigations[0];
    EXPECT_EQ(navigations[1], "http://example.invalid/other|_level|0");
}

}  // namespace
}  // namespace Avm1LoadsTest
