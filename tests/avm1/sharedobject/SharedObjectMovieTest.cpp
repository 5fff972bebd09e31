// AVM1 movies keep saves in local shared objects: a movie saves, is torn down, and the
// next run of the game reads the save back. Saves reach the disk on flush, on minimising
// and at shut-down; a damaged save is reported and never overwritten unless the movie
// writes; names with path tricks never leave the game's save folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm2/Avm2ExecutionOptions.h"
#include "base/gc/GcRoot.h"
#include "base/io/File.h"
#include "base/text/Utf.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/runtime/SwfRuntime.h"
#include "storage/SharedObjectStore.h"
#include "tests/support/swfwriter/ActionAssembler.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace Avm1SharedObjectMovieTest {

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// ---- action text for the movies ----

// Leaves the value at a dotted path ("so.data.level") on the stack.
std::string Get(const std::string& path) {
    std::string text;
    size_t from = 0;
    bool first = true;
    while (from <= path.size()) {
        const size_t dot = std::min(path.find('.', from), path.size());
        text += "Push \"" + path.substr(from, dot - from) + "\"\n" + (first ? "GetVariable\n" : "GetMember\n");
        first = false;
        from = dot + 1;
    }
    return text;
}

// path = the value that `value` (action text) leaves on the stack.
std::string Set(const std::string& path, const std::string& value) {
    const size_t dot = path.rfind('.');
    return Get(path.substr(0, dot)) + "Push \"" + path.substr(dot + 1) + "\"\n" + value + "SetMember\n";
}

std::string Push(const std::string& literal) { return "Push " + literal + "\n"; }

// object.method(arguments), the arguments as push literals in their written order.
std::string Call(const std::string& object, const std::string& method, const std::vector<std::string>& arguments = {}) {
    std::string text;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) text += Push(*it);
    return text + Push(std::to_string(arguments.size())) + Get(object) + "Push \"" + method + "\"\nCallMethod\n";
}

std::string Let(const std::string& variable, const std::string& value) {
    return "Push \"" + variable + "\"\n" + value + "SetVariable\n";
}

std::string Trace(const std::string& value) { return value + "Trace\n"; }

// so = SharedObject.getLocal(name)
std::string Open(const std::string& name, const std::string& variable = "so") {
    return Let(variable, Call("SharedObject", "getLocal", {"\"" + name + "\""}));
}

std::vector<uint8_t> MovieBytes(const std::string& actions) {
    TestSwf::SwfBuilder builder;
    builder.Version(8).FrameSizePixels(100, 100).FrameRate(24);
    TestSwf::TagStream& tags = builder.Tags();
    tags.DoAction(TestSwf::ActionAssembler::Assemble(actions));
    tags.ShowFrame();
    tags.End();
    return builder.Build();
}

}  // namespace

class SharedObjectMovie : public ::testing::Test {
protected:
    void SetUp() override {
        root = (fs::temp_directory_path() / ("vorbelin-avm1so-" + std::to_string(::getpid()) + "-" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name()))
                   .string();
        fs::remove_all(root);
        saveFolder = root + "/Saves/Game";
        fs::create_directories(saveFolder);
    }
    void TearDown() override {
        SharedObjectStore::WaitForPendingWrites();
        fs::remove_all(root);
    }

    // A fresh runtime for one run of the game, with its own diagnostics.
    GcRoot<Core::SwfRuntime> Start(const std::string& actions) {
        diagnostics = std::make_shared<SwfDiagnostics>();
        diagnostics->verbosity = 0;
        traces.clear();
        diagnostics->traceSink = [this](const std::u16string& line) { traces.push_back(Utf16ToUtf8(line)); };
        GcRoot<Core::SwfRuntime> runtime(GcNew<Core::SwfRuntime>(diagnostics, std::make_shared<Avm2ExecutionOptions>()));
        runtime->saveFolder = saveFolder;
        runtime->movieUrl = u"file:///C:/games/run.swf";
        runtime->Load(MovieBytes(actions), Core::SwfQuality::High, false, false);
        runtime->Update(1.0f / 24);
        return runtime;
    }
    // One whole run: started, played one frame, shut down, its writes on disk.
    Lines Run(const std::string& actions) {
        GcRoot<Core::SwfRuntime> runtime = Start(actions);
        runtime->Shutdown();
        SharedObjectStore::WaitForPendingWrites();
        return traces;
    }
    int32_t Warned(SwfDiagnostics::Category category, const std::string& message) const {
        return diagnostics->IssueCount(category, message);
    }
    static std::vector<uint8_t> Contents(const std::string& path) {
        std::vector<uint8_t> bytes;
        File::ReadAllBytes(path, bytes, File::NoSizeLimit);
        return bytes;
    }
    // Every file below the test's folder, relative to it.
    std::vector<std::string> Files() const {
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), root).generic_string());
        std::sort(files.begin(), files.end());
        return files;
    }

    std::string root;
    std::string saveFolder;
    std::shared_ptr<SwfDiagnostics> diagnostics;
    Lines traces;
};

TEST_F(SharedObjectMovie, ASaveComesBackInTheNextRunOfTheGame) {
    const std::string save = Open("progress") +                                               //
                             Set("so.data.level", Push("3")) +                                //
                             Set("so.data.name", Push("\"Zed\"")) +                           //
                             Set("so.data.list", Push("\"two\", 1, 2") + "InitArray\n") +     //
                             Set("so.data.nested", Push("\"n\", null, \"x\", true, 2") + "InitObject\n") +
                             Set("so.data.f", "DefineFunction \"\" () fend\nfend:\n") +  //
                             Trace(Call("so", "flush"));
    EXPECT_EQ(Run(save), Lines{"true"});
    EXPECT_TRUE(fs::exists(saveFolder + "/progress.sol"));

    const std::string load = Open("progress") + Trace(Get("so.data.level")) + Trace(Get("so.data.name")) +
                             Trace(Get("so.data.list.length")) + Trace(Get("so.data.list.1")) +
                             Trace(Get("so.data.nested.x")) + Trace(Get("so.data.nested.n")) +
                             Trace(Get("so.data.f") + "TypeOf\n");
    EXPECT_EQ(Run(load), (Lines{"3", "Zed", "2", "two", "true", "null", "undefined"}))
        << "functions are not kept";
}

TEST_F(SharedObjectMovie, SavesReachTheDiskOnMinimisingAndAtShutDownWithoutAFlush) {
    GcRoot<Core::SwfRuntime> runtime = Start(Open("auto") + Set("so.data.coins", Push("7")));
    const std::string file = saveFolder + "/auto.sol";
    EXPECT_FALSE(fs::exists(file)) << "nothing is written per frame";
    runtime->NotifyDeactivated();
    SharedObjectStore::WaitForPendingWrites();
    ASSERT_TRUE(fs::exists(file)) << "minimising writes the open shared objects";
    {
        const Script::PersistedValuePtr stored = SharedObjectStore::LoadFromPath(file);
        ASSERT_TRUE(stored && stored->members);
        EXPECT_EQ((*stored->members->FindValue(u"coins"))->number, 7);
    }
    runtime->Shutdown();

    // A run that changes its data and never flushes still keeps it.
    EXPECT_EQ(Run(Open("auto") + Trace(Get("so.data.coins")) + Set("so.data.coins", Push("8"))), Lines{"7"});
    EXPECT_EQ(Run(Open("auto") + Trace(Get("so.data.coins"))), Lines{"8"});
}

TEST_F(SharedObjectMovie, ADamagedSaveIsReportedAndKeptUntilTheMovieWritesAgain) {
    const std::string file = saveFolder + "/slot.sol";
    const std::vector<uint8_t> damaged = {1, 0, 0, 0, 5, 3, 0, 0, 0, 1, 'a'};  // cut inside its first member
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));
    }
    EXPECT_EQ(Run(Open("slot") + Trace(Get("so.data.a")) + Trace(Call("so", "getSize")) + Trace(Call("so", "flush"))),
              (Lines{"undefined", "0", "true"}));
    EXPECT_EQ(Warned(SwfDiagnostics::Category::Network,
                     "SharedObject 'slot' could not be read from '" + Path::GetFullPath(file) +
                         "' (EndOfStreamException: Unable to read beyond the end of the stream.); a fresh object "
                         "was returned."),
              1);
    EXPECT_EQ(Contents(file), damaged) << "neither the empty flush nor the shut-down replaced the damaged save";

    EXPECT_EQ(Run(Open("slot") + Set("so.data.a", Push("1")) + Trace(Call("so", "flush"))), Lines{"true"});
    EXPECT_EQ(Run(Open("slot") + Trace(Get("so.data.a"))), Lines{"1"});
}

TEST_F(SharedObjectMovie, NamesWithPathTricksNeverLeaveTheSaveFolder) {
    // "../escape" passes the key rules; the store will not map it to a file.
    const std::string actions = Open("../escape", "a") + Set("a.data.v", Push("1")) + Trace(Call("a", "flush")) +
                                Open("a b", "b") + Trace(Get("b")) +                      //
                                Open("x/../../y", "c") + Trace(Get("c")) +                //
                                Open("world/.hidden", "d") + Trace(Get("d")) +            //
                                Open("world/level1", "e") + Set("e.data.v", Push("1")) +  //
                                Trace(Call("e", "flush"));
    GcRoot<Core::SwfRuntime> runtime = Start(actions);
    EXPECT_EQ(traces, (Lines{"false", "null", "null", "null", "true"}));
    EXPECT_EQ(Warned(SwfDiagnostics::Category::Network,
                     "SharedObject name '../escape' contains an invalid path segment."),
              2)
        << "once opening, once flushing";
    runtime->Shutdown();
    SharedObjectStore::WaitForPendingWrites();
    EXPECT_EQ(Files(), std::vector<std::string>{"Saves/Game/world/level1.sol"});
}

TEST_F(SharedObjectMovie, ClearSizesAndTheMembersThatDoNothing) {
    const std::string actions =
        Open("clr") + Trace(Call("so", "getSize")) +                 // empty data: 0
        Set("so.data.v", Push("1")) + Trace(Call("so", "getSize")) +  // 22 + 3 ("clr") + 3 + 1 ("v") + 9
        Set("so.onStatus", "DefineFunction \"\" () sEnd\nPush \"status\"\nTrace\nsEnd:\n") +
        Trace(Call("so", "flush")) +  // no status event: onStatus is never called
        Trace(Call("so", "clear")) + Trace(Get("so.data.v")) +        //
        Let("plain", Push("0") + Push("\"SharedObject\"") + "NewObject\n") + Trace(Call("plain", "flush")) +
        Trace(Call("SharedObject", "deleteAll", {"\"x\""})) +  //
        Let("remote", Call("SharedObject", "getRemote", {"\"r\"", "\"rtmp://host/app\""})) +
        Trace(Call("remote", "flush")) + Trace(Call("remote", "connect", {"null"})) + Trace(Call("so", "setFps", {"5"}));
    GcRoot<Core::SwfRuntime> runtime = Start(actions);
    SharedObjectStore::WaitForPendingWrites();
    EXPECT_EQ(traces, (Lines{"0", "38", "true", "undefined", "undefined", "undefined", "0", "undefined", "false",
                             "false"}));
    EXPECT_FALSE(fs::exists(saveFolder + "/clr.sol")) << "clear deleted the save the flush wrote";
    EXPECT_EQ(Warned(SwfDiagnostics::Category::Avm1, "SharedObject must be obtained through SharedObject.getLocal()."),
              1);
    EXPECT_EQ(Warned(SwfDiagnostics::Category::Avm1, "SharedObject.deleteAll was ignored; local saves are kept."), 1);
    runtime->Shutdown();
    SharedObjectStore::WaitForPendingWrites();
    EXPECT_FALSE(fs::exists(saveFolder + "/clr.sol")) << "cleared data stays cleared at shut-down";
}

}  // namespace Avm1SharedObjectMovieTest
