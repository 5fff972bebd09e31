// The context at the border with the player: getURL routing (print URLs, FSCommands,
// navigations), loaded-text decoding, the script time limit, getTimer and clip unloading.

#include <gtest/gtest.h>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/loading/Avm1MovieLoadQueue.h"
#include "base/gc/GcRoot.h"
#include "display/bitmap/SwfBitmapSurface.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "display/text/TextFieldObject.h"
#include "storage/print/ISwfPrinter.h"

namespace Avm1UrlTest {

struct PrintLog {
    std::vector<std::u16string> jobs;
    std::vector<std::pair<int32_t, int32_t>> pages;
    int sent = 0;
    int cancelled = 0;
};

class RecordingJob : public ISwfPrintJob {
public:
    explicit RecordingJob(PrintLog& log) : log_(log) {}
    double PageWidth() const override { return 612; }
    double PageHeight() const override { return 792; }
    int32_t Resolution() const override { return 144; }
    void AddPage(const std::vector<uint32_t>&, int32_t width, int32_t height) override {
        log_.pages.emplace_back(width, height);
    }
    void Send() override { ++log_.sent; }
    void Cancel() override { ++log_.cancelled; }

private:
    PrintLog& log_;
};

class RecordingPrinter : public ISwfPrinter {
public:
    explicit RecordingPrinter(PrintLog& log) : log_(log) {}
    std::shared_ptr<ISwfPrintJob> CreateJob(DisplayObject*, const std::u16string& name) override {
        log_.jobs.push_back(name);
        return std::make_shared<RecordingJob>(log_);
    }

private:
    PrintLog& log_;
};

// A root clip holding a 100 x 50 pixel field named "field", and a clip "button" without
// content; an installed context with an interpreter.
class UrlRouting : public ::testing::Test {
protected:
    UrlRouting() {
        stage->PlaceChildAtDepth(root, 0);
        field->rect = {0, 2000, 0, 1000};
        field->SetName(u"field");
        root->PlaceChildAtDepth(field, 1);
        caller->SetName(u"button");
        root->PlaceChildAtDepth(caller, 2);
        Avm1Builtins::InstallAll(context.Get());
        GcNew<Avm1Interpreter>(context.Get());
        context->printer = std::make_shared<RecordingPrinter>(printed);
        context->drawIntoBitmap = [this](DisplayObject* object, const std::shared_ptr<SwfBitmapSurface>& surface,
                                         const Matrix2D& matrix, const ColorTransform&) {
            drawn.push_back(object);
            matrices.push_back(matrix);
            surfaces.push_back(surface);
        };
    }

    bool Get(const std::u16string& url, const std::u16string& window, bool loadVariables = false) {
        bool isFsCommand = false;
        const bool handled = context->GetUrl(url, window, 0, false, loadVariables, false, caller, isFsCommand, nullptr,
                                             u"", nullptr);
        lastWasFsCommand = isFsCommand;
        return handled;
    }

    GcRoot<Stage> stage{GcNew<Stage>()};
    MovieClip* root = GcNew<MovieClip>(nullptr, nullptr);
    TextFieldObject* field = GcNew<TextFieldObject>();
    MovieClip* caller = GcNew<MovieClip>(nullptr, nullptr);
    GcRoot<Avm1Context> context{GcNew<Avm1Context>(8, root, nullptr)};
    PrintLog printed;
    std::vector<DisplayObject*> drawn;
    std::vector<Matrix2D> matrices;
    std::vector<std::shared_ptr<SwfBitmapSurface>> surfaces;
    bool lastWasFsCommand = false;
};


TEST_F(UrlRouting, AnFsCommandGoesToItsSubscribersWithCommandAndArguments) {
    EXPECT_FALSE(Get(u"FSCommand:quit", u"")) << "without subscribers nothing takes it";
    EXPECT_TRUE(lastWasFsCommand);
    std::vector<Avm1FsCommandRequest> heard;
    context->fsCommandRequested.Add([&heard](const Avm1FsCommandRequest& request) { heard.push_back(request); });
    EXPECT_TRUE(Get(u"FSCommand:quit", u""));
    EXPECT_TRUE(Get(u"fscommand:", u"  arguments stay  "));
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].command, u"quit");
    EXPECT_EQ(heard[0].arguments, u"");
    EXPECT_EQ(heard[0].clip, caller);
    EXPECT_EQ(heard[1].command, u"");
    EXPECT_EQ(heard[1].arguments, u"  arguments stay  ");
}

TEST_F(UrlRouting, TheFsCommandPrefixIsRecognisedIgnoringCase) {
    std::u16string command;
    EXPECT_TRUE(Avm1Context::TryParseFsCommand(u"FsCoMmAnD:x", command));
    EXPECT_EQ(command, u"x");
    EXPECT_FALSE(Avm1Context::TryParseFsCommand(u"fscommand", command));
    EXPECT_EQ(command, u"");
}

TEST_F(UrlRouting, NavigationsCarryTheRequestAndTheBlankWindowRule) {
    struct Case {
        const char16_t* window;
        bool loadVariables;
        const char16_t* expected;
    };
    const Case cases[] = {{u"BLANK", false, u"_blank"},  {u"_Blank", false, u"_blank"},
                          {u"__blank", false, u"__blank"}, {u"blank", true, u"blank"},
                          {u"_self", false, u"_self"}};
    std::vector<Avm1NavigationRequest> heard;
    std::vector<bool> recorded;
    context->onNavigation = [&recorded](const Avm1NavigationRequest&, bool hasSubscribers) { recorded.push_back(hasSubscribers); };
    EXPECT_FALSE(Get(u"http://example.com/", u"_self")) << "without subscribers the navigation is not handled";
    context->navigationRequested.Add([&heard](const Avm1NavigationRequest& request) { heard.push_back(request); });
    for (const Case& c : cases) EXPECT_TRUE(Get(u"http://example.com/page", c.window, c.loadVariables));
    ASSERT_EQ(heard.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(heard[i].window, cases[i].expected) << i;
    EXPECT_EQ(heard[0].url, u"http://example.com/page");
    EXPECT_EQ(heard[0].scriptUrl, u"http://example.com/page");
    EXPECT_EQ(heard[0].clip, caller);
    ASSERT_NE(heard[0].postData, nullptr);
    EXPECT_TRUE(heard[0].postData->empty());
    EXPECT_EQ(recorded.front(), false);
    EXPECT_EQ(recorded.back(), true);
}

TEST_F(UrlRouting, APrintUrlPrintsItsTargetAndIsAlwaysHandled) {
    EXPECT_TRUE(Get(u"PRINT:", u"_root"));
    ASSERT_EQ(drawn, std::vector<DisplayObject*>{root});
    EXPECT_EQ(printed.jobs, std::vector<std::u16string>{u"Zarad Uzevad"});
    EXPECT_EQ(printed.sent, 1);
    ASSERT_EQ(printed.pages.size(), 1u);
    EXPECT_EQ(printed.pages[0], std::make_pair(1224, 1584)) << "the job's 144 dpi";
    // The 100 x 50 pixel content scales by min(612 / 100, 792 / 50), then by 144 / 72.
    EXPECT_FLOAT_EQ(matrices[0].a, 6.12f * 2);

    EXPECT_TRUE(Get(u"printasbitmap:", u"_root.field"));
    ASSERT_EQ(printed.pages.size(), 2u);
    EXPECT_EQ(printed.pages[1], std::make_pair(612, 792)) << "bitmap pages are drawn at 72 dpi";
    EXPECT_EQ(drawn.back(), field);

    const size_t before = drawn.size();
    EXPECT_TRUE(Get(u"print:", u"nothing.here"));
    EXPECT_TRUE(Get(u"print:", u"button")) << "a target without content";
    EXPECT_EQ(drawn.size(), before) << "nothing printed";
    context->printer.reset();
    EXPECT_TRUE(Get(u"print:", u"_root"));
    EXPECT_EQ(drawn.size(), before);
    EXPECT_FALSE(lastWasFsCommand);
}

TEST_F(UrlRouting, AnEmptyPrintTargetPrintsTheCallingClip) {
    caller->PlaceChildAtDepth(GcNew<TextFieldObject>(), 1);
    static_cast<TextFieldObject*>(caller->GetChildAtDepth(1))->rect = {0, 200, 0, 200};
    EXPECT_TRUE(Get(u"printasbitmap:", u""));
    EXPECT_EQ(drawn, std::vector<DisplayObject*>{caller});
}

TEST_F(UrlRouting, LoadedTextIsDecodedByItsMarkOrTheMoviesRules) {
    auto bytes = [](std::initializer_list<uint8_t> list) { return std::make_shared<const std::vector<uint8_t>>(list); };
    EXPECT_EQ(context->DecodeLoadedText(bytes({0xFF, 0xFE, 0x41, 0x00})), u"A");
    EXPECT_EQ(context->DecodeLoadedText(bytes({0xFE, 0xFF, 0x00, 0x41})), u"A");
    EXPECT_EQ(context->DecodeLoadedText(bytes({0xEF, 0xBB, 0xBF, 0x41})), u"A");
    EXPECT_EQ(context->DecodeLoadedText(nullptr), u"");
    context->runningSwfVersion = 6;
    EXPECT_EQ(context->DecodeLoadedText(bytes({0xC3, 0xA9})), u"\u00E9");
    EXPECT_EQ(context->DecodeLoadedText(bytes({0x41, 0xE9})), u"A") << "an incomplete tail is dropped";
    EXPECT_EQ(context->DecodeLoadedText(bytes({0x80})), u"\u0080");
    EXPECT_EQ(context->DecodeLoadedText(bytes({0xF0, 0x9F, 0x98, 0x80})), u"\U0001F600");
    context->useCodepage = true;
    EXPECT_EQ(context->DecodeLoadedText(bytes({0xE9})), u"\u00E9") << "Windows-1252 when not UTF-8";
    context->useCodepage = false;
    context->runningSwfVersion = 5;
    EXPECT_EQ(context->DecodeLoadedText(bytes({0xE9})), u"\u00E9") << "SWF 5: the legacy decoding";
}

TEST_F(UrlRouting, TheTimeoutOverrideParsesTrimmedSignedInt32Text) {
    struct Case {
        const char16_t* text;
        bool ok;
        int32_t value;
    };
    const Case cases[] = {{u" 30 ", true, 30},     {u"\t+7\n", true, 7},    {u"30s", false, 0},
                          {u"", false, 0},         {u"-2147483648", true, -2147483647 - 1},
                          {u"2147483648", false, 0}, {u"-", false, 0}, {u"1 2", false, 0}};
    for (const Case& c : cases) {
        int32_t value = -1;
        EXPECT_EQ(Avm1Context::TryParseInt32(c.text, value), c.ok) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        EXPECT_EQ(value, c.value);
    }
}

TEST_F(UrlRouting, GetTimerCreepsForwardWhileAScriptPollsIt) {
    double clock = 1000.4;
    context->getMovieTime = [&clock] { return clock; };
    std::vector<double> answers;
    for (int call = 1; call <= 25; ++call) answers.push_back(context->GetTimer());
    EXPECT_EQ(answers[18], 1000) << "the 19th call";
    EXPECT_EQ(answers[19], 1001) << "the 20th call";
    EXPECT_EQ(answers[23], 1001) << "the 24th call";
    EXPECT_EQ(answers[24], 1002) << "the 25th call";
    context->ResetGetTimerCalls();
    EXPECT_EQ(context->GetTimer(), 1000) << "the next update boundary drops the bump";
    clock = std::numeric_limits<double>::infinity();
    EXPECT_EQ(context->GetTimer(), 0);
    clock = 4294967296.0 + 5;
    EXPECT_EQ(context->GetTimer(), 5) << "wrapped into 32 bits";
}

TEST_F(UrlRouting, UnloadingAClipCancelsItsLoadsAndAsksTheRuntime) {
    std::vector<MovieClip*> unloaded;
    std::vector<std::pair<MovieClip*, bool>> urls;
    EXPECT_FALSE(context->UnloadClip(caller)) << "no unload hook";
    context->unloadClipMovie = [&unloaded](MovieClip* clip) {
        unloaded.push_back(clip);
        return true;
    };
    context->onClipMovieInstalled = [&urls](MovieClip* clip, const Avm1Context::OptionalText& url) {
        urls.emplace_back(clip, url.has_value());
    };
    auto* request = GcNew<Avm1DataRequest>(context.Get());
    context->GetMovieLoadQueue()->AddLoad(caller, request);
    EXPECT_TRUE(context->UnloadClip(caller));
    EXPECT_EQ(request->GetState(), Avm1DataRequest::StateCancelled);
    EXPECT_FALSE(context->UnloadClip(nullptr));

    caller->failedLoadUrl = u"http://gone/";
    context->PrepareClipForLoad(caller);
    EXPECT_EQ(unloaded.back(), caller);
    EXPECT_EQ(urls.back(), std::make_pair(caller, false));
    EXPECT_TRUE(caller->waitingForLoad);
    EXPECT_FALSE(caller->failedLoadUrl.has_value());
}

}  // namespace Avm1UrlTest
