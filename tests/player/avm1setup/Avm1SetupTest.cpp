// Setting up the AVM1 machine of a loaded movie: the context and interpreter, the limits
// and services they get, the root's FlashVars, and the outside subscriptions.

#include "tests/player/avm1setup/Avm1SetupFixture.h"

#include "audio/SwfAudioManager.h"
#include "display/stage/Stage.h"

namespace Avm1SetupTest {
namespace {

TEST_F(Fixture, LoadingAnAvm1MovieMakesItsContextAndInterpreter) {
    runtime->playerVersion = 11;
    Start(MovieOptions{.version = 6});

    EXPECT_EQ(context->GetSwfVersion(), 6);
    EXPECT_EQ(context->rootClip, runtime->rootClip);
    EXPECT_EQ(context->diagnostics, diagnostics);
    EXPECT_EQ(runtime->avm1->diagnostics, diagnostics);
    EXPECT_EQ(context->playerVersion, 11);
    EXPECT_EQ(context->stage, runtime->stage);
    EXPECT_EQ(context->captureHub, runtime->captureHub);
    EXPECT_EQ(context->audioManager, runtime->audio);
    EXPECT_EQ(runtime->avm2, nullptr);
}

TEST_F(Fixture, AMovieWithoutScriptLimitsGetsTheDefaultLimits) {
    Start();
    EXPECT_EQ(context->maxRecursionDepth, 256);
    EXPECT_EQ(context->scriptTimeoutSeconds, 15);
}

TEST_F(Fixture, ScriptLimitsOfTheMovieReachTheContext) {
    Start(MovieOptions{.scriptLimits = std::make_pair<uint16_t, uint16_t>(1000, 60)});
    EXPECT_EQ(context->maxRecursionDepth, 1000);
    EXPECT_EQ(context->scriptTimeoutSeconds, 60);
}

TEST_F(Fixture, ASecondSetupReplacesTheMachineAndHooksTheNewContext) {
    Start();
    Avm1Interpreter* first = runtime->avm1;
    runtime->SetupAvm1(nullptr, nullptr, nullptr);
    ASSERT_NE(runtime->avm1, first);
    Avm1Context* second = runtime->avm1->GetContext();
    EXPECT_NE(second, context);
    EXPECT_EQ(second->rootClip, runtime->rootClip);
    ASSERT_TRUE(second->getQuality);
    EXPECT_EQ(second->getQuality(), u"HIGH");
}

// ---- FlashVars ----

struct FlashVarsCase {
    const char* title;
    std::u16string movieUrl;
    std::u16string pageUrl;
    std::u16string flashVars;
    // Members of the root's script object, in the order they were first set.
    std::vector<std::pair<std::u16string, std::u16string>> expected;
};

class FlashVarsTest : public Fixture, public ::testing::WithParamInterface<FlashVarsCase> {};

TEST_P(FlashVarsTest, TheRootGetsTheAddressQueryAndFlashVarsInOrder) {
    const FlashVarsCase& c = GetParam();
    runtime->movieUrl = c.movieUrl;
    runtime->pageUrl = c.pageUrl;
    runtime->flashVars = c.flashVars;
    Start();
    Avm1Object* root = nullptr;
    context->TryGetWrapper(runtime->rootClip, root);
    ASSERT_NE(root, nullptr);
    std::vector<std::pair<std::u16string, std::u16string>> actual;
    for (const std::u16string& name : root->GetOwnMemberNames(nullptr)) {
        // The linked prototype is an own member too, and $version comes with the builtins.
        if (name == u"__proto__" || name == u"$version") continue;
        const std::optional<std::u16string> value = StringMember(root, name);
        ASSERT_TRUE(value) << Narrow(name) << " is not a string";
        actual.emplace_back(name, *value);
    }
    EXPECT_EQ(actual, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlashVarsTest,
    ::testing::Values(
        FlashVarsCase{"query_before_flashvars", u"file:///games/m.swf?x=2#top", u"", u"a=1", {{u"x", u"2"}, {u"a", u"1"}}},
        FlashVarsCase{"no_query", u"file:///games/m.swf", u"", u"a=1", {{u"a", u"1"}}},
        FlashVarsCase{"query_only", u"http://host/m.swf?level=3&name=Bo", u"", u"", {{u"level", u"3"}, {u"name", u"Bo"}}},
        FlashVarsCase{"page_address_wins", u"http://host/m.swf?x=2", u"http://site/play?p=9#f", u"a=1",
                      {{u"p", u"9"}, {u"a", u"1"}}},
        FlashVarsCase{"fragment_before_question_mark", u"file:///m.swf#a?b=1", u"", u"", {{u"b", u"1"}}},
        FlashVarsCase{"later_duplicate_wins_first_position", u"file:///m.swf?a=1&b=2", u"", u"a=3",
                      {{u"a", u"3"}, {u"b", u"2"}}},
        FlashVarsCase{"url_decoding", u"", u"", u"c=x%20y+z&e=%E2%82%AC&n%61me=v%3Dw",
                      {{u"c", u"x y z"}, {u"e", u"\u20AC"}, {u"name", u"v=w"}}},
        FlashVarsCase{"nothing_to_set", u"file:///m.swf?", u"", u"", {}}),
    [](const ::testing::TestParamInfo<FlashVarsCase>& info) { return std::string(info.param.title); });

TEST(FlashVarsQuery, JoinsTheAddressQueryAndFlashVarsWithOneAmpersand) {
    GcRoot<Core::SwfRuntime> runtime = RuntimeTest::NewRuntime();
    runtime->movieUrl = u"http://host/m.swf?x=2#frag";
    runtime->flashVars = u"a=1";
    EXPECT_EQ(runtime->GetFlashVarsQuery(), u"x=2&a=1");
    runtime->movieUrl = u"http://host/m.swf";
    EXPECT_EQ(runtime->GetFlashVarsQuery(), u"a=1");
    runtime->flashVars.clear();
    runtime->pageUrl = u"http://site/?q=1&r=2";
    EXPECT_EQ(runtime->GetFlashVarsQuery(), u"q=1&r=2");
}

TEST_F(Fixture, FlashVarsGoOnlyToTheRuntimesRootClip) {
    runtime->flashVars = u"a=1";
    Start();
    MovieClip* sprite = Sprite();
    ASSERT_NE(sprite, nullptr);
    runtime->SetupAvm1(nullptr, sprite, nullptr);
    Avm1Context* second = runtime->avm1->GetContext();
    EXPECT_EQ(StringMember(second->WrapDisplayObject(runtime->rootClip), u"a"), std::nullopt);
    EXPECT_EQ(StringMember(second->WrapDisplayObject(sprite), u"a"), std::nullopt);
}

// ---- navigation and FSCommand subscribers ----

TEST_F(Fixture, OutsideSubscribersHearTheContextsNavigationsAndFsCommands) {
    std::vector<std::string> heard;
    runtime->navigationRequested.Add(
        [&](const Avm1NavigationRequest& request) { heard.push_back("nav1 " + Narrow(request.url)); });
    runtime->fsCommandRequested.Add(
        [&](const Avm1FsCommandRequest& request) { heard.push_back("fs " + Narrow(request.command)); });
    Start();
    // Subscribed after the set-up: reached as well, after the earlier one.
    runtime->navigationRequested.Add(
        [&](const Avm1NavigationRequest& request) { heard.push_back("nav2 " + Narrow(request.url)); });

    context->navigationRequested.Invoke(Avm1NavigationRequest{.url = u"http://example.com/"});
    context->fsCommandRequested.Invoke(Avm1FsCommandRequest{.command = u"quit"});

    EXPECT_EQ(heard, (std::vector<std::string>{"nav1 http://example.com/", "nav2 http://example.com/", "fs quit"}));
}

TEST_F(Fixture, ARemovedSubscriberHearsNothingMore) {
    int calls = 0;
    const uint32_t id = runtime->navigationRequested.Add([&](const Avm1NavigationRequest&) { ++calls; });
    Start();
    context->navigationRequested.Invoke(Avm1NavigationRequest{});
    runtime->navigationRequested.Remove(id);
    context->navigationRequested.Invoke(Avm1NavigationRequest{});
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace Avm1SetupTest
