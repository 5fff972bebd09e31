// The startup-wrapper watch: the survey of root frame 1's byte code, and the checks that
// resume a root stuck on a dead wrapper once, and only then.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/network/Avm1Requests.h"
#include "avm2/Avm2ExecutionOptions.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcRoot.h"
#include "base/gc/GcWeak.h"
#include "display/movieclip/MovieClip.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/runtime/SwfRuntime.h"
#include "player/services/Avm1StartupWrapperWatch.h"
#include "swf/SwfMovie.h"
#include "swf/SwfTimeline.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Watch = Avm1StartupWrapperWatch;

// ---- action records ----

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes Le16(size_t value) { return {uint8_t(value & 0xFF), uint8_t(value >> 8)}; }

Bytes Text(const std::string& text) {
    Bytes out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

// A record with a length field (codes 0x80 and up).
Bytes Record(uint8_t code, const Bytes& data) { return Cat({{code}, Le16(data.size()), data}); }

Bytes PushString(const std::string& text) { return Record(0x96, Cat({{0}, Text(text)})); }
Bytes PushConstant8(uint8_t index) { return Record(0x96, {8, index}); }
Bytes ConstantPool(const std::vector<std::string>& strings) {
    Bytes data = Le16(strings.size());
    for (const std::string& s : strings) data = Cat({data, Text(s)});
    return Record(0x88, data);
}
Bytes DefineFunction(const Bytes& body) { return Cat({Record(0x9B, Cat({Text(""), Le16(0), Le16(body.size())})), body}); }
Bytes DefineFunction2(const Bytes& body) {
    // One parameter in register 1.
    const Bytes header = Cat({Text("f"), Le16(1), {2}, Le16(0), {1}, Text("p"), Le16(body.size())});
    return Cat({Record(0x8E, header), body});
}
Bytes Try(const Bytes& tryBlock, const Bytes& catchBlock, const Bytes& finallyBlock) {
    const Bytes data = Cat({{0}, Le16(tryBlock.size()), Le16(catchBlock.size()), Le16(finallyBlock.size()), Text("e")});
    return Cat({Record(0x8F, data), tryBlock, catchBlock, finallyBlock});
}
Bytes With(const Bytes& block) { return Cat({Record(0x94, Le16(block.size())), block}); }

const Bytes CallFunction = {0x3D};
const Bytes CallMethod = {0x52};
const Bytes NewObject = {0x40};
const Bytes GetMember = {0x4E};
const Bytes Stop = {0x07};
const Bytes Pop = {0x17};

// _root.loadMovie("wrapper.swf"); System.security.sandboxType; stop();
const Bytes WrapperCode = Cat({PushString("wrapper.swf"), PushString("loadMovie"), CallFunction,
                               PushString("sandboxType"), GetMember, Stop});

Watch::ScanFlags Scan(const Bytes& code) {
    Watch::ScanFlags flags;
    Watch::ConstantPool pool;
    Watch::ScanActions(code.data(), 0, code.size(), pool, flags, 0);
    return flags;
}

TEST(StartupWrapperScan, FindsTheSignsOfAWrapper) {
    struct Case {
        const char* name;
        Bytes code;
        bool loadsMovie, readsSandboxType, hasLoadErrorHandler;
    };
    const Case cases[] = {
        {"loadMovie call", Cat({PushString("loadMovie"), CallFunction}), true, false, false},
        {"loadClip method", Cat({PushString("loadClip"), CallMethod}), true, false, false},
        {"new MovieClipLoader", Cat({PushString("MovieClipLoader"), NewObject}), true, false, false},
        {"GetURL2 into a target", Record(0x9A, {0x40}), true, false, false},
        {"GetURL2 to a window", Record(0x9A, {0x01}), false, false, false},
        {"sandboxType", Cat({PushString("sandboxType"), GetMember}), false, true, false},
        {"constant from the pool", Cat({ConstantPool({"x", "sandboxType"}), PushConstant8(1), GetMember}), false,
         true, false},
        {"onLoadError anywhere in a push", Record(0x96, Cat({{0}, Text("onLoadError"), {7, 1, 0, 0, 0}})), false,
         false, true},
        {"another action clears the name", Cat({PushString("loadMovie"), Pop, CallFunction}), false, false, false},
        {"a push ending in a number", Record(0x96, Cat({{0}, Text("loadMovie"), {6, 0, 0, 0, 0, 0, 0, 0, 0}})), false,
         false, false},
        {"names are case-sensitive", Cat({PushString("LoadMovie"), CallFunction, PushString("sandboxtype"), GetMember}),
         false, false, false},
        {"constant before any pool", Cat({PushConstant8(0), GetMember}), false, false, false},
        {"the end action ends the block", Cat({{0x00}, PushString("loadMovie"), CallFunction}), false, false, false},
        {"inside a function", DefineFunction(Cat({PushString("loadMovie"), CallFunction})), true, false, false},
        {"inside a DefineFunction2", DefineFunction2(Cat({PushString("onLoadError")})), false, false, true},
        {"inside try, catch and finally",
         Try(PushString("onLoadError"), Cat({PushString("loadMovie"), CallFunction}),
             Cat({PushString("sandboxType"), GetMember})),
         true, true, true},
        {"inside with", With(Cat({PushString("sandboxType"), GetMember})), false, true, false},
    };
    for (const Case& c : cases) {
        const Watch::ScanFlags flags = Scan(c.code);
        EXPECT_EQ(flags.loadsMovie, c.loadsMovie) << c.name;
        EXPECT_EQ(flags.readsSandboxType, c.readsSandboxType) << c.name;
        EXPECT_EQ(flags.hasLoadErrorHandler, c.hasLoadErrorHandler) << c.name;
    }
}

TEST(StartupWrapperScan, KeepsAFunctionsConstantPoolToItself) {
    const Bytes code = Cat({ConstantPool({"sandboxType"}), DefineFunction(ConstantPool({"other"})),
                            PushConstant8(0), GetMember});
    EXPECT_TRUE(Scan(code).readsSandboxType) << "the pool after the function is the outer one";

    const Bytes withPool = Cat({With(ConstantPool({"sandboxType"})), PushConstant8(0), GetMember});
    EXPECT_TRUE(Scan(withPool).readsSandboxType) << "a with block shares the pool";
}

TEST(StartupWrapperScan, StopsAtRecordsThatRunPastTheirBlock) {
    const Bytes sign = Cat({PushString("sandboxType"), GetMember});
    struct Case {
        const char* name;
        Bytes broken;
        bool stops;  // false: only the record is skipped, the walk goes on
    };
    const Case cases[] = {
        {"data past the block", Cat({{0x96}, Le16(200), {0, 'a'}}), true},
        {"function body past the block", Record(0x9B, Cat({Text(""), Le16(0), Le16(200)})), true},
        {"function header cut", Record(0x9B, Cat({Text(""), Le16(3)})), true},
        {"DefineFunction2 header cut", Record(0x8E, Cat({Text("f"), Le16(0), {2}})), true},
        {"try with six bytes", Record(0x8F, {0, 0, 0, 0, 0, 0}), true},
        {"try blocks past the block", Record(0x8F, Cat({{0}, Le16(200), Le16(0), Le16(0), {0}})), true},
        {"with without a size", Record(0x94, {1}), true},
        {"with block past the block", Record(0x94, Le16(200)), true},
        {"unterminated string push", Record(0x96, {0, 'l', 'o', 'a', 'd'}), false},
        {"push of an unknown type", Record(0x96, {10, 0}), false},
        {"push of a cut double", Record(0x96, {6, 0, 0}), false},
        {"pool string cut", Record(0x88, Cat({Le16(2), Text("a"), {'b'}})), false},
        {"pool without a count", Record(0x88, {1}), false},
    };
    for (const Case& c : cases) {
        // The sign before the broken record counts; the call after it is read only when
        // the walk went on.
        const Watch::ScanFlags flags = Scan(Cat({sign, c.broken, PushString("loadMovie"), CallFunction}));
        EXPECT_TRUE(flags.readsSandboxType) << c.name;
        EXPECT_EQ(flags.loadsMovie, !c.stops) << c.name;
    }
}

TEST(StartupWrapperScan, ReadsNothingPastTheEndOfItsBlock) {
    const Bytes call = Cat({PushString("wrapper.swf"), PushString("loadMovie"), CallFunction});
    const Bytes member = Cat({PushString("sandboxType"), GetMember});
    const Bytes function = DefineFunction(Cat({PushString("onLoadError"), Pop}));
    const Bytes code = Cat({call, member, function, Try(Stop, Stop, With(Stop)), ConstantPool({"a"}), PushConstant8(0)});
    // Each sign counts only once the record that gives it lies wholly inside the block.
    const size_t loads = call.size();
    const size_t sandbox = loads + member.size();
    const size_t handler = sandbox + function.size();
    for (size_t length = 0; length <= code.size(); ++length) {
        Watch::ScanFlags flags;
        Watch::ConstantPool pool;
        Watch::ScanActions(code.data(), 0, length, pool, flags, 0);
        EXPECT_EQ(flags.loadsMovie, length >= loads) << length;
        EXPECT_EQ(flags.readsSandboxType, length >= sandbox) << length;
        EXPECT_EQ(flags.hasLoadErrorHandler, length >= handler) << length;
    }
}

TEST(StartupWrapperScan, LeavesBodiesNestedTooDeepUnscanned) {
    auto nested = [](int depth) {
        Bytes body = PushString("onLoadError");
        for (int i = 0; i < depth; ++i) body = DefineFunction(body);
        return body;
    };
    EXPECT_TRUE(Scan(nested(Watch::MaxScanDepth)).hasLoadErrorHandler);
    EXPECT_FALSE(Scan(nested(Watch::MaxScanDepth + 1)).hasLoadErrorHandler);
}

// ---- the runtime checks ----

class StartupWrapperCheck : public ::testing::Test {
protected:
    void SetUp() override {
        diagnostics = std::make_shared<SwfDiagnostics>();
        diagnostics->verbosity = 2;  // information is recorded
    }

    // A movie of `frames` frames whose first frame carries `code`, its watch, and a root
    // clip that built frame 1 and stopped there.
    void Load(const Bytes& code, int frames = 2) {
        movie = std::make_shared<SwfMovie>();
        movie->mainTimeline = std::make_shared<SwfTimeline>();
        for (int i = 0; i < frames; ++i) movie->mainTimeline->frames.push_back(std::make_shared<SwfFrame>());
        if (!code.empty()) {
            movie->mainTimeline->frames[0]->actions.push_back(std::make_shared<const Bytes>(code));
        }
        watch = Watch::Create(*movie, diagnostics);
        root = GcRoot<MovieClip>(GcNew<MovieClip>(nullptr, movie->mainTimeline));
        root->constructed = 1;
        root->playing = 0;
    }

    GcRoot<Avm1DataRequest> MovieLoad() {
        GcRoot<Avm1DataRequest> request(GcNew<Avm1DataRequest>());
        request->kind = Avm1DataRequest::KindMovieLoad;
        return request;
    }

    static void Complete(Avm1DataRequest& request, int32_t result, int32_t install) {
        request.result = result;
        request.installOutcome = install;
        request.state = Avm1DataRequest::StateCompleted;
    }

    void Check(int times = 1) {
        for (int i = 0; i < times; ++i) watch->CheckFrame(root.Get(), true);
    }

    int32_t Reports() const {
        return diagnostics->IssueCount(SwfDiagnostics::Category::Avm1, StartupWatchText::Resumed);
    }

    std::shared_ptr<SwfDiagnostics> diagnostics;
    std::shared_ptr<SwfMovie> movie;
    std::unique_ptr<Watch> watch;
    GcRoot<MovieClip> root;
};

TEST_F(StartupWrapperCheck, ResumesADeadWrapperAtTheThirdStoppedCheckAndReportsItOnce) {
    Load(WrapperCode);
    EXPECT_TRUE(watch->longMovie);
    EXPECT_TRUE(watch->loadsMovie);
    EXPECT_TRUE(watch->readsSandboxType);
    Check(2);
    EXPECT_FALSE(root->playing);
    EXPECT_EQ(watch->stuckCount, 2);
    Check();
    EXPECT_TRUE(root->playing);
    EXPECT_TRUE(watch->done);
    EXPECT_EQ(Reports(), 1);

    root->playing = 0;
    Check(5);
    EXPECT_FALSE(root->playing) << "the watch resumes once";
    EXPECT_EQ(Reports(), 1);
}

TEST_F(StartupWrapperCheck, NeverResumesAMovieThatHandlesLoadErrors) {
    Load(Cat({WrapperCode, DefineFunction(DefineFunction(PushString("onLoadError")))}));
    EXPECT_TRUE(watch->hasLoadErrorHandler);
    Check(5);
    EXPECT_TRUE(watch->done);
    EXPECT_FALSE(root->playing);
    EXPECT_EQ(Reports(), 0);
}

TEST_F(StartupWrapperCheck, ResumesWhenTheOnlySignIsAFailedMovieLoad) {
    Load(Stop);
    GcRoot<Avm1DataRequest> request = MovieLoad();
    watch->NoteDataRequest(request.Get(), root.Get());
    watch->NoteDataRequest(request.Get(), root.Get());
    EXPECT_EQ(watch->trackedLoads.size(), 1u) << "each request is tracked once";
    Check(2);
    EXPECT_EQ(watch->stuckCount, 0) << "a pending load is no sign";
    Complete(*request, Avm1DataRequest::ResultFailure, Avm1DataRequest::InstallUnknown);
    Check(3);
    EXPECT_TRUE(root->playing);
    EXPECT_EQ(Reports(), 1);
}

TEST_F(StartupWrapperCheck, TellsEachOutcomeOfATrackedLoadApart) {
    struct Case {
        const char* name;
        int32_t state, result, install;
        bool resumed, done;
    };
    const Case cases[] = {
        {"open", Avm1DataRequest::StatePending, 0, 0, false, false},
        {"cancelled", Avm1DataRequest::StateCancelled, 0, 0, false, false},
        {"failed", Avm1DataRequest::StateCompleted, Avm1DataRequest::ResultFailure, 0, true, true},
        {"loaded, not yet installed", Avm1DataRequest::StateCompleted, Avm1DataRequest::ResultSuccess,
         Avm1DataRequest::InstallUnknown, false, false},
        {"installed", Avm1DataRequest::StateCompleted, Avm1DataRequest::ResultSuccess, Avm1DataRequest::InstallDone,
         false, true},
        {"not installable", Avm1DataRequest::StateCompleted, Avm1DataRequest::ResultSuccess,
         Avm1DataRequest::InstallFailed, true, true},
    };
    for (const Case& c : cases) {
        Load(Stop);
        GcRoot<Avm1DataRequest> request = MovieLoad();
        watch->NoteDataRequest(request.Get(), root.Get());
        request->state = c.state;
        request->result = c.result;
        request->installOutcome = c.install;
        Check(3);
        EXPECT_EQ(root->playing != 0, c.resumed) << c.name;
        EXPECT_EQ(watch->done, c.done) << c.name;
    }
}

TEST_F(StartupWrapperCheck, RestartsTheCountWheneverTheRootPlaysOrALoadIsPending) {
    Load(WrapperCode);
    Check(2);
    root->playing = 1;
    Check();
    EXPECT_EQ(watch->stuckCount, 0);
    root->playing = 0;
    root->constructed = 0;
    Check();
    EXPECT_EQ(watch->stuckCount, 0) << "frame 1 is not built yet";
    root->constructed = 1;

    Check(2);
    watch->NoteMovieNavigation(root.Get(), true);
    Check(10);
    EXPECT_EQ(watch->stuckCount, 0) << "a handled load navigation is pending for good";
    EXPECT_FALSE(root->playing);
}

TEST_F(StartupWrapperCheck, DecidesAtOnceForShortMoviesAndRootsPastFrameOne) {
    Load(WrapperCode, 1);
    Check();
    EXPECT_TRUE(watch->done);

    Load(WrapperCode);
    root->currentFrame = 1;
    Check();
    EXPECT_TRUE(watch->done);
    EXPECT_FALSE(root->playing);

    Load(WrapperCode);
    watch->CheckFrame(nullptr, true);
    EXPECT_TRUE(watch->done);
}

TEST_F(StartupWrapperCheck, WaitsWithoutTheHookedTransport) {
    Load(WrapperCode);
    Check(2);
    for (int i = 0; i < 5; ++i) watch->CheckFrame(root.Get(), false);
    EXPECT_EQ(watch->stuckCount, 0);
    EXPECT_FALSE(watch->done);
    EXPECT_FALSE(root->playing);
}

TEST_F(StartupWrapperCheck, LetsNavigationsDecide) {
    Load(Stop);
    watch->NoteMovieNavigation(root.Get(), false);
    Check(3);
    EXPECT_TRUE(root->playing) << "an unhandled load into a target failed";

    Load(WrapperCode);
    watch->NoteOtherNavigation(root.Get());
    Check();
    EXPECT_TRUE(watch->done) << "a browser navigation disqualifies";
    EXPECT_FALSE(root->playing);

    Load(WrapperCode);
    GcRoot<Avm1DataRequest> request = MovieLoad();
    request->hasErrorListener = true;
    watch->NoteDataRequest(request.Get(), root.Get());
    Check();
    EXPECT_TRUE(watch->loadWithErrorListener);
    EXPECT_TRUE(watch->done);
}

TEST_F(StartupWrapperCheck, HearsNothingOnceTheRootLeftFrameOne) {
    Load(Stop);
    root->currentFrame = 1;
    GcRoot<Avm1DataRequest> load = MovieLoad();
    watch->NoteDataRequest(load.Get(), root.Get());
    watch->NoteMovieNavigation(root.Get(), false);
    watch->NoteOtherNavigation(root.Get());
    root->currentFrame = 0;
    GcRoot<Avm1DataRequest> variables(GcNew<Avm1DataRequest>());
    watch->NoteDataRequest(variables.Get(), root.Get());
    EXPECT_TRUE(watch->trackedLoads.empty());
    EXPECT_FALSE(watch->unhandledLoadNavigation);
    EXPECT_FALSE(watch->browserNavigation);
}

TEST_F(StartupWrapperCheck, KeepsItsTrackedLoadsAlive) {
    Load(Stop);
    GcWeak<Avm1DataRequest> weak;
    {
        GcRoot<Avm1DataRequest> request = MovieLoad();
        weak.Reset(request.Get());
        watch->NoteDataRequest(request.Get(), root.Get());
    }
    // The watch's owner traces it; here a root callback stands in for the runtime.
    Watch* traced = watch.get();
    const auto id = GcHeap::Instance().AddRootCallback([traced](GcTracer& tracer) { traced->Trace(tracer); });
    GcHeap::Instance().Collect(false);
    EXPECT_TRUE(weak) << "a tracked load survives a collection";
    GcHeap::Instance().RemoveRootCallback(id);
}

// ---- the runtime's side ----

// Frame 1 runs `code`; the movie has two frames.
std::vector<uint8_t> Avm1MovieBytes(const Bytes& code) {
    TestSwf::SwfBuilder builder;
    builder.Version(8).FrameSizePixels(100, 100).FrameRate(12);
    TestSwf::TagStream& tags = builder.Tags();
    tags.DoAction(code);
    tags.ShowFrame();
    tags.ShowFrame();
    tags.End();
    return builder.Build();
}

GcRoot<Core::SwfRuntime> LoadedRuntime(const Bytes& code) {
    GcRoot<Core::SwfRuntime> runtime(
        GcNew<Core::SwfRuntime>(std::make_shared<SwfDiagnostics>(), std::make_shared<Avm2ExecutionOptions>()));
    runtime->Load(Avm1MovieBytes(code), Core::SwfQuality::High, false, false);
    return runtime;
}

TEST(StartupWrapperRuntime, SurveysTheFirstFrameWhenAnAvm1MovieLoads) {
    GcRoot<Core::SwfRuntime> runtime = LoadedRuntime(WrapperCode);
    ASSERT_NE(runtime->startupWrapperWatch, nullptr);
    EXPECT_TRUE(runtime->startupWrapperWatch->longMovie);
    EXPECT_TRUE(runtime->startupWrapperWatch->loadsMovie);
    EXPECT_TRUE(runtime->startupWrapperWatch->readsSandboxType);
    EXPECT_FALSE(runtime->startupWrapperWatch->hasLoadErrorHandler);
    EXPECT_EQ(runtime->startupWrapperWatch->diagnostics, runtime->diagnostics);
}

TEST(StartupWrapperRuntime, HandsUnhandledNavigationsToTheWatch) {
    GcRoot<Core::SwfRuntime> runtime = LoadedRuntime(Stop);
    ASSERT_NE(runtime->avm1, nullptr);
    Avm1Context* context = runtime->avm1->GetContext();
    ASSERT_TRUE(context->onNavigation);
    Watch& watch = *runtime->startupWrapperWatch;

    Avm1NavigationRequest variables;
    variables.loadTarget = true;
    variables.loadVariables = true;
    context->onNavigation(variables, false);
    Avm1NavigationRequest handledElsewhere;
    handledElsewhere.handled = true;
    context->onNavigation(handledElsewhere, false);
    EXPECT_FALSE(watch.unhandledLoadNavigation || watch.handledLoadNavigation || watch.browserNavigation)
        << "variables loads and requests already handled are not the watch's business";

    Avm1NavigationRequest movieLoad;
    movieLoad.loadTarget = true;
    context->onNavigation(movieLoad, true);
    EXPECT_TRUE(watch.handledLoadNavigation);
    context->onNavigation(movieLoad, false);
    EXPECT_TRUE(watch.unhandledLoadNavigation);
    context->onNavigation(Avm1NavigationRequest{}, false);
    EXPECT_TRUE(watch.browserNavigation);
}

}  // namespace
