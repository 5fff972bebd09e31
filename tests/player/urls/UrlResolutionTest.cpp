#include <gtest/gtest.h>

#include <string>

#include "avm2/Avm2ExecutionOptions.h"
#include "base/gc/GcHeap.h"
#include "base/text/Utf.h"
#include "display/movieclip/MovieClip.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/network/UrlResolution.h"
#include "player/runtime/SwfRuntime.h"
#include "player/services/SwfMovieContext.h"
#include "tests/support/fixtures/CollectAtExit.h"

namespace {

using Core::SwfRuntime;

std::string Narrow(const std::u16string& text) { return Utf16ToUtf8(text); }

struct ResolveCase {
    const char16_t* base;
    const char16_t* address;
    const char16_t* expected;
};

TEST(ResolveUrl, FollowsTheResolutionTable) {
    const ResolveCase cases[] = {
        // Protocol-relative addresses take https only from an https base.
        {u"https://a.com/m.swf", u"//cdn.x.com/f.swf", u"https://cdn.x.com/f.swf"},
        {u"http://a.com/m.swf", u"//cdn.x.com/f.swf", u"http://cdn.x.com/f.swf"},
        {u"file:///games/m.swf", u"//cdn.x.com/f.swf", u"http://cdn.x.com/f.swf"},
        {u"", u"//cdn.x.com/f.swf", u"http://cdn.x.com/f.swf"},
        // ... except under a file base on that very host, where they stay on the share.
        {u"file://cdn.x.com/share/m.swf", u"//cdn.x.com/f.swf", u"file://cdn.x.com/f.swf"},
        // Absolute addresses keep the query and lose the fragment.
        {u"", u"http://a.com/x.swf?q=1#frag", u"http://a.com/x.swf?q=1"},
        {u"", u"  HTTP://Example.COM:80/a b.swf  ", u"http://example.com/a%20b.swf"},
        {u"", u"file://localhost/games/x.swf", u"file:///games/x.swf"},
        {u"", u"file://LOCALHOST/games/x.swf", u"file:///games/x.swf"},
        // Relative to the asking movie.
        {u"http://a.com/dir/m.swf", u"data/level.xml", u"http://a.com/dir/data/level.xml"},
        {u"http://a.com/dir/m.swf", u"/root.xml", u"http://a.com/root.xml"},
        {u"http://a.com/dir/m.swf", u"../up.xml#f", u"http://a.com/up.xml"},
        {u"http://a.com/dir/m.swf?v=1", u"?q=2", u"http://a.com/dir/m.swf?q=2"},
        {u"  http://a.com/dir/m.swf  ", u"x.swf", u"http://a.com/dir/x.swf"},
        {u"file:///games/m.swf", u"sub\\x.swf", u"file:///games/sub/x.swf"},
        // Windows and rooted local paths.
        {u"", u"C:\\games\\x.swf", u"file:///C:/games/x.swf"},
        {u"http://a.com/m.swf", u"C:\\games\\x.swf", u"file:///C:/games/x.swf"},
        {u"", u"/games/x.swf", u"file:///games/x.swf"},
        {u"", u"\\games\\..\\x.swf", u"file:///x.swf"},
        // Nothing to resolve against: a normalised relative text.
        {u"", u"a/../b.swf?x=1", u"b.swf?x=1"},
        {u"not a base", u"data/../../x.swf", u"x.swf"},
        {u"", u"level 1.xml", u"level%201.xml"},
        {u"", u"..", u".."},
        // Blank addresses.
        {u"http://a.com/m.swf", u"", u""},
        {u"http://a.com/m.swf", u" \t\u3000", u""},
    };
    for (const ResolveCase& c : cases) {
        EXPECT_EQ(Narrow(SwfRuntime::ResolveUrl(c.base, c.address)), Narrow(c.expected))
            << "base '" << Narrow(c.base) << "' address '" << Narrow(c.address) << "'";
    }
}

TEST(ResolveUrl, ExpandsApplicationAddressesOnlyWhileTheirFoldersAreSet) {
    Core::SetApplicationFolders(u"file:///apps/game/", u"file:///store/game/");
    EXPECT_EQ(Narrow(SwfRuntime::ResolveUrl(u"", u"app:/data/level1.xml")), "file:///apps/game/data/level1.xml");
    EXPECT_EQ(Narrow(SwfRuntime::ResolveUrl(u"", u"APP:///data/level1.xml")), "file:///apps/game/data/level1.xml");
    EXPECT_EQ(Narrow(SwfRuntime::ResolveUrl(u"", u"app-storage:/save.dat")), "file:///store/game/save.dat");
    std::u16string mapped;
    EXPECT_FALSE(Core::MapAppUrl(u"apple:/x", mapped));
    Core::SetApplicationFolders(u"", u"");
    EXPECT_FALSE(Core::MapAppUrl(u"app:/data/level1.xml", mapped));
    // Unset, "app:" is just another scheme; the canonical text is rebuilt by a URI builder,
    // which always writes "//" after the scheme.
    EXPECT_EQ(Narrow(SwfRuntime::ResolveUrl(u"http://a.com/m.swf", u"app:/data/level1.xml")),
              "app:///data/level1.xml");
}

class MovieAddresses : public ::testing::Test {
protected:
    void SetUp() override {
        runtime = GcNew<SwfRuntime>(std::make_shared<SwfDiagnostics>(), std::make_shared<Avm2ExecutionOptions>());
        GcHeap::Instance().AddRoot(runtime);
    }
    void TearDown() override {
        runtime->movies.clear();
        GcHeap::Instance().RemoveRoot(runtime);
    }
    SwfRuntime* runtime = nullptr;
};

TEST_F(MovieAddresses, AnObjectsMovieAddressComesFromItsMovieContextOrTheRootAddress) {
    runtime->movieUrl = u"http://a.com/root.swf";
    SwfMovieContext* nested = runtime->NewMovieContext(std::shared_ptr<SwfMovie>(), 1);
    nested->movieId = 1;
    nested->url = u"http://b.com/nested.swf";
    runtime->movies = {nullptr, nested};
    MovieClip* clip = SwfRuntime::NewMovieClip(nullptr, nullptr);
    GcHeap::Instance().AddRoot(clip);
    clip->movieId = nested->movieId;

    EXPECT_EQ(runtime->MovieIdOf(nullptr), -1);
    EXPECT_EQ(runtime->MovieIdOf(clip), nested->movieId);
    EXPECT_EQ(Narrow(runtime->MovieUrlOf(clip)), "http://b.com/nested.swf");
    clip->movieId = 7;  // no such movie
    EXPECT_EQ(Narrow(runtime->MovieUrlOf(clip)), "http://a.com/root.swf");
    EXPECT_EQ(Narrow(runtime->MovieUrlOf(nullptr)), "http://a.com/root.swf");
    GcHeap::Instance().RemoveRoot(clip);
}

}  // namespace
