#pragma once
// Writer-made AVM1 movies in a private folder, run by a runtime whose movie address is the
// main movie's file: the movies load other movies and images from beside themselves
// ("file:" addresses, never the network: an HTTP request would reach the fake client and
// fail the test). Trace lines are collected.

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/gc/GcRoot.h"
#include "base/text/Utf.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObjectContainer.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/runtime/SwfRuntime.h"
#include "tests/player/network/FakeHttpClient.h"
#include "tests/player/runtime/RuntimeFixtures.h"
#include "tests/player/urls/TempTree.h"
#include "tests/support/swfwriter/ActionAssembler.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace Avm1LoadsTest {

// Frame 1 places an empty one-frame sprite named "holder" at depth 1 and runs `script`.
inline std::vector<uint8_t> MainMovie(const std::string& script, uint8_t version = 8,
                                      const std::string& secondFrame = {}) {
    TestSwf::SwfBuilder builder;
    builder.Version(version).FrameSizePixels(550, 400).FrameRate(24);
    TestSwf::TagStream& tags = builder.Tags();
    TestSwf::TagStream holderBody;
    holderBody.ShowFrame().End();
    tags.DefineSprite(10, holderBody);
    tags.PlaceObject2(TestSwf::Place{.depth = 1, .characterId = 10, .name = "holder"});
    tags.DoAction(TestSwf::ActionAssembler::Assemble(script));
    tags.ShowFrame();
    if (!secondFrame.empty()) {
        tags.DoAction(TestSwf::ActionAssembler::Assemble(secondFrame));
        tags.ShowFrame();
    }
    tags.End();
    return builder.Build();
}

// A 300x200 movie with a square at depth 1 that traces `name` from its first frame.
inline std::vector<uint8_t> ChildMovie(const std::string& name, uint8_t version = 8) {
    TestSwf::SwfBuilder builder;
    builder.Version(version).FrameSizePixels(300, 200).FrameRate(30);
    TestSwf::TagStream& tags = builder.Tags();
    tags.DefineShape(1, {0, 400, 0, 400}, {0, 128, 0, 255});
    tags.PlaceObject2(TestSwf::Place{.depth = 1, .characterId = 1, .name = "square"});
    tags.DoAction(TestSwf::ActionAssembler::Assemble("Push \"" + name + " runs\"\nTrace\n"));
    tags.ShowFrame();
    tags.End();
    return builder.Build();
}

// A 2x1 RGBA PNG: an opaque red pixel and a half-transparent one.
inline std::vector<uint8_t> TwoPixelPng() {
    const auto chunk = [](std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
        const auto length = static_cast<uint32_t>(data.size());
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(length >> shift));
        std::vector<uint8_t> typed(type, type + 4);
        typed.insert(typed.end(), data.begin(), data.end());
        out.insert(out.end(), typed.begin(), typed.end());
        const uLong crc = crc32(0, typed.data(), static_cast<uInt>(typed.size()));
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(crc >> shift));
    };
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    chunk(png, "IHDR", {0, 0, 0, 2, 0, 0, 0, 1, 8, 6, 0, 0, 0});
    const std::vector<uint8_t> raw = {0, 255, 0, 0, 255, 200, 100, 50, 128};
    std::vector<uint8_t> packed(compressBound(raw.size()));
    uLongf packedSize = packed.size();
    compress(packed.data(), &packedSize, raw.data(), raw.size());
    packed.resize(packedSize);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", {});
    return png;
}

// A 1x1 GIF whose one pixel is white.
inline std::vector<uint8_t> OnePixelGif() {
    return {'G', 'I',  'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0,   0,
            0,   0x2C, 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 0x44, 0x01, 0,    0x3B};
}

class Scene : public ::testing::Test {
protected:
    void SetUp() override {
        diagnostics->verbosity = 0;
        diagnostics->traceSink = [this](const std::u16string& line) { traces.push_back(Utf16ToUtf8(line)); };
    }
    // The runtime goes, and what its pending answers held with it, before the next test.
    void TearDown() override {
        client->Join();
        runtime = nullptr;
        RuntimeTest::CollectAll();
    }

    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        tree.Write(name, std::string(bytes.begin(), bytes.end()));
    }

    // Writes main.swf and runs it.
    void Start(const std::vector<uint8_t>& main) {
        Write("main.swf", main);
        runtime->movieUrl = Utf8ToUtf16FromString("file://" + tree.root + "/main.swf");
        runtime->Load(main, Core::SwfQuality::High, false, false);
        ASSERT_NE(runtime->avm1, nullptr);
    }

    // Updates until `done` holds (checked after each update), at most `limit` updates;
    // loads are read on other threads, so an update may find nothing arrived yet.
    bool RunUntil(const std::function<bool()>& done, int limit = 400) {
        for (int update = 0; update < limit; ++update) {
            runtime->Update(1.0f / 24);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    bool RunUntilTraced(const std::string& line) {
        return RunUntil([&] { return Traced(line); });
    }
    // A few more updates once the awaited line came: late events would show up here.
    void Settle(int updates = 5) {
        for (int i = 0; i < updates; ++i) runtime->Update(1.0f / 24);
    }
    bool Traced(const std::string& line) const {
        for (const std::string& traced : traces)
            if (traced == line) return true;
        return false;
    }
    int IndexOf(const std::string& line) const {
        for (size_t i = 0; i < traces.size(); ++i)
            if (traces[i] == line) return static_cast<int>(i);
        return -1;
    }
    bool Warned(const std::string& message) const {
        return diagnostics->IssueCount(SwfDiagnostics::Category::Network, message) > 0;
    }

    MovieClip* Holder() const {
        DisplayObject* child = runtime->rootClip ? runtime->rootClip->GetChildAtDepth(1) : nullptr;
        return child ? child->AsMovieClip() : nullptr;
    }
    std::string Address(const std::string& name) const { return "file://" + tree.root + "/" + name; }

    NetworkTest::ClientScope client;
    UrlTest::TempTree tree;
    std::shared_ptr<SwfDiagnostics> diagnostics = std::make_shared<SwfDiagnostics>();
    GcRoot<Core::SwfRuntime> runtime = RuntimeTest::NewRuntime(diagnostics);
    std::vector<std::string> traces;
};

// Assembly of a MovieClipLoader "mcl" whose events trace "<event> <args...>" (the target
// as its path), loading `url` into `target`.
inline std::string LoaderScript(const std::string& url, const std::string& target) {
    std::string script = "Push \"mcl\", 0, \"MovieClipLoader\"\nNewObject\nSetVariable\n";
    for (const char* event : {"onLoadStart", "onLoadProgress", "onLoadComplete", "onLoadInit", "onLoadError"}) {
        script += "Push \"mcl\"\nGetVariable\nPush \"" + std::string(event) + "\"\n";
        script += "DefineFunction \"\" (\"a\", \"b\", \"c\") end_" + std::string(event) + "\n";
        script += "Push \"" + std::string(event) + " \", \"a\"\nGetVariable\nAdd2\n";
        script += "Push \" \"\nAdd2\nPush \"b\"\nGetVariable\nAdd2\nPush \" \"\nAdd2\nPush \"c\"\nGetVariable\nAdd2\n";
        script += "Trace\nend_" + std::string(event) + ":\nSetMember\n";
    }
    script += "Push \"" + target + "\", \"" + url + "\", 2, \"mcl\"\nGetVariable\nPush \"loadClip\"\nCallMethod\n";
    script += "Trace\n";
    return script;
}

}  // namespace Avm1LoadsTest
