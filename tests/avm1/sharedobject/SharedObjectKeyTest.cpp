// The storage keys of local shared objects: the movie's host and path, the local path and
// the secure flag that a script may give, and the names and paths that are refused.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/builtins/Avm1SharedObject.h"
#include "avm1/context/Avm1Context.h"
#include "base/gc/GcRoot.h"
#include "base/text/Utf.h"
#include "player/diagnostics/SwfDiagnostics.h"

namespace Avm1SharedObjectKeyTest {

namespace {

struct KeyMachine {
    explicit KeyMachine(std::optional<std::u16string> movieUrl) {
        diagnostics->verbosity = 0;
        context = GcRoot<Avm1Context>(GcNew<Avm1Context>(8, nullptr, diagnostics));
        Avm1Builtins::InstallAll(context.Get());
        if (movieUrl) context->getClipUrl = [url = *movieUrl](MovieClip*) { return std::optional<std::u16string>(url); };
    }
    // The key, or "(refused)".
    std::string Key(const std::vector<Avm1Value>& arguments) {
        std::u16string key;
        std::u16string name;
        legacy.clear();
        if (!Avm1RuntimeBuiltins::ResolveSharedObjectKey(context.Get(), arguments, key, legacy, name)) {
            EXPECT_TRUE(key.empty() && legacy.empty() && name.empty());
            return "(refused)";
        }
        EXPECT_EQ(legacy, Avm1RuntimeBuiltins::MakeLegacyStorageName(key));
        return Utf16ToUtf8(key);
    }

    std::shared_ptr<SwfDiagnostics> diagnostics = std::make_shared<SwfDiagnostics>();
    GcRoot<Avm1Context> context;
    std::string legacy;
};

Avm1Value S(const char16_t* text) { return Avm1Value::FromString(text); }

constexpr const char* kOutside = "SharedObject.getLocal localPath is outside the movie path.";
constexpr const char* kInsecure = "SharedObject.getLocal rejected secure storage for a non-HTTPS movie.";

}  // namespace

TEST(Avm1SharedObjectKeys, KeysFollowTheMovieLocalPathAndSecureFlag) {
    struct Row {
        const char16_t* movie;
        std::vector<Avm1Value> arguments;
        const char* key;
        const char* message;  // reported under Network, or null
    };
    const std::vector<Row> rows = {
        {u"https://Games.EXAMPLE.com:8443/arcade/run.swf", {S(u"save")}, "games.example.com/arcade/run.swf/save", nullptr},
        {u"file:///C:/games/run.swf", {S(u"save")}, "localhost/games/run.swf/save", nullptr},
        {u"file:///D:/games/run.swf", {S(u"save")}, "localhost/games/run.swf/save", nullptr},
        {u"C:\\games\\run.swf", {S(u"save")}, "localhost/games/run.swf/save", nullptr},
        {u"run.swf", {S(u"save")}, "localhost/run.swf/save", nullptr},
        {u"http://h/games/run.swf", {S(u"s"), S(u"/games")}, "h/games/s", nullptr},
        {u"http://h/games/run.swf", {S(u"s"), S(u"games/")}, "h/games/s", nullptr},
        {u"http://h/games/run.swf", {S(u"s"), S(u"/")}, "h//s", nullptr},
        {u"http://h/games/run.swf", {S(u"s"), S(u"/games/run.swf")}, "h/games/run.swf/s", nullptr},
        {u"http://h/games/run.swf", {S(u"s"), S(u"/gam")}, "(refused)", kOutside},
        {u"http://h/games/run.swf", {S(u"s"), S(u"/Games")}, "(refused)", kOutside},
        {u"http://h/games/run.swf", {S(u"s"), S(u"")}, "(refused)", nullptr},
        {u"http://h/games/run.swf", {S(u"s"), Avm1Value::FromNumber(5)}, "h/games/run.swf/s", nullptr},
        {u"http://h/run.swf", {S(u"s"), Avm1Value::Undefined(), Avm1Value::FromBoolean(true)}, "(refused)", kInsecure},
        {u"http://h/run.swf", {S(u"s"), Avm1Value::Undefined(), Avm1Value::FromNumber(1)}, "h/run.swf/s", nullptr},
        {u"http://h/run.swf", {S(u"s"), Avm1Value::Undefined(), S(u"true")}, "h/run.swf/s", nullptr},
        {u"HTTPS://h/run.swf", {S(u"s"), Avm1Value::Undefined(), Avm1Value::FromBoolean(true)}, "h/run.swf/s", nullptr},
        {u"http://h/run.swf", {S(u"world/level")}, "h/run.swf/#world/level", nullptr},
        {u"http://h/run.swf", {S(u"world/.level")}, "(refused)", nullptr},
        // The key hides ".." behind "#"; the store refuses the name when it maps it to a file.
        {u"http://h/run.swf", {S(u"../up")}, "h/run.swf/#../up", nullptr},
        {u"http://h/.hidden/run.swf", {S(u"s")}, "(refused)", nullptr},
        {u"http://h/run.swf", {S(u"a b")}, "(refused)", nullptr},
        {u"http://h/run.swf", {S(u"a:b")}, "(refused)", nullptr},
        {u"http://h/run.swf", {S(u"a#b")}, "(refused)", nullptr},
        {u"http://h/run.swf", {S(u"a\\b")}, "(refused)", nullptr},
        {u"http://h/run.swf", {S(u"")}, "h/run.swf/", nullptr},
        {u"http://h/run.swf", {}, "h/run.swf/undefined", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Utf16ToUtf8(row.movie) + " -> " + row.key);
        KeyMachine machine{std::u16string(row.movie)};
        EXPECT_EQ(machine.Key(row.arguments), row.key);
        for (const char* message : {kOutside, kInsecure})
            EXPECT_EQ(machine.diagnostics->IssueCount(SwfDiagnostics::Category::Network, message),
                      row.message && std::string(row.message) == message ? 1 : 0)
                << message;
    }
}

TEST(Avm1SharedObjectKeys, AMovieWithoutAnAddressOpensNothing) {
    KeyMachine machine{std::nullopt};
    EXPECT_EQ(machine.Key({S(u"save")}), "(refused)");
}

TEST(Avm1SharedObjectKeys, LegacyNamesHashTheWholeKey) {
    KeyMachine first{std::u16string(u"http://a/run.swf")};
    KeyMachine second{std::u16string(u"http://b/run.swf")};
    ASSERT_EQ(first.Key({S(u"s")}), "a/run.swf/s");
    ASSERT_EQ(second.Key({S(u"s")}), "b/run.swf/s");
    EXPECT_EQ(first.legacy.size(), 69u);
    EXPECT_EQ(first.legacy.rfind("avm1_", 0), 0u);
    EXPECT_NE(first.legacy, second.legacy);
    // SHA-256 of "abc", a published test vector.
    EXPECT_EQ(Avm1RuntimeBuiltins::MakeLegacyStorageName(u"abc"),
              "avm1_ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace Avm1SharedObjectKeyTest
