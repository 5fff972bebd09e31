// The games-folder stores of other platforms: path tests, and every operation answering
// through its callback, once and at once, without throwing to the caller.

#include <gtest/gtest.h>

#include <string>

#include "base/core/Exception.h"
#include "storage/GamesFolders.h"
#include "storage/StoragePaths.h"

namespace {

// "TypeName: message" of what the callback received; "none" without an exception.
std::string Delivered(const std::exception_ptr& failure) {
    if (!failure) return "none";
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        return std::string(e.TypeName()) + ": " + e.what();
    }
}

TEST(GamesFolderPaths, WebFolderAndContentAddressesAreRecognised) {
    EXPECT_TRUE(StoragePaths::IsWebFolderPath("webfolder:/"));
    EXPECT_TRUE(StoragePaths::IsWebFolderPath("webfolder:/games/x.swf"));
    EXPECT_FALSE(StoragePaths::IsWebFolderPath("webFolder:/x"));
    EXPECT_FALSE(StoragePaths::IsWebFolderPath("webfolder:"));
    EXPECT_TRUE(StoragePaths::IsContentUri("CoNtEnT://com.android.docs/tree/1"));
    EXPECT_FALSE(StoragePaths::IsContentUri("content:///tree/1"));
    EXPECT_FALSE(StoragePaths::IsContentUri("file://host/x"));
    EXPECT_FALSE(StoragePaths::IsContentUri("not a uri"));
    EXPECT_NO_THROW(StoragePaths::RequireContentUri("content://a/b"));
    EXPECT_THROW(StoragePaths::RequireContentUri("content://a/" + std::string(16384, 'x')), ArgumentException);
}

TEST(GamesFolderStores, EveryOperationAnswersOnceThroughItsCallback) {
    const std::string notSupported = "NotSupportedException: ";
    struct Case {
        const char* what;
        std::function<void(std::function<void(std::exception_ptr)>)> run;
        std::string expected;
    } cases[] = {
        {"web choose", [](auto report) { WebGamesFolder::Choose([=](WebGamesFolderState, std::exception_ptr e) { report(e); }); },
         notSupported + "The browser games folder exists only in browser builds."},
        {"web scan", [](auto report) { WebGamesFolder::Scan([=](WebGamesFolderScan, std::exception_ptr e) { report(e); }); },
         notSupported + "The browser games folder exists only in browser builds."},
        {"web read, bad entry and bad maximum",
         [](auto report) { WebGamesFolder::ReadFile("games/x", 0, [=](std::vector<uint8_t>, std::exception_ptr e) { report(e); }); },
         "ArgumentException: A games-folder entry is required. (Parameter 'uri')"},
        {"web read, bad maximum",
         [](auto report) { WebGamesFolder::ReadFile("webfolder:/x", 0, [=](std::vector<uint8_t>, std::exception_ptr e) { report(e); }); },
         "ArgumentOutOfRangeException: maxBytes"},
        {"web read",
         [](auto report) { WebGamesFolder::ReadFile("webfolder:/x", 10, [=](std::vector<uint8_t>, std::exception_ptr e) { report(e); }); },
         notSupported + "The browser games folder exists only in browser builds."},
        {"android choose",
         [](auto report) { AndroidGamesFolder::Choose([=](AndroidGamesFolderSelection, std::exception_ptr e) { report(e); }); },
         notSupported + "Choose a folder on an Android device."},
        {"android scan, bad uri",
         [](auto report) { AndroidGamesFolder::Scan("file:///x", nullptr, [=](AndroidGamesFolderScan, std::exception_ptr e) { report(e); }); },
         "ArgumentException: A user-selected Android content URI is required. (Parameter 'value')"},
        {"android scan",
         [](auto report) { AndroidGamesFolder::Scan("content://a/t", nullptr, [=](AndroidGamesFolderScan, std::exception_ptr e) { report(e); }); },
         notSupported + "Android document folders are only available on Android."},
        {"android read, bad maximum",
         [](auto report) {
             AndroidGamesFolder::ReadDocument("content://a/d", 268435457, nullptr,
                                              [=](std::vector<uint8_t>, std::exception_ptr e) { report(e); });
         },
         "ArgumentOutOfRangeException: maxBytes"},
        {"android read",
         [](auto report) {
             AndroidGamesFolder::ReadDocument("content://a/d", 1, nullptr, [=](std::vector<uint8_t>, std::exception_ptr e) { report(e); });
         },
         notSupported + "Android documents are only available on Android."},
    };
    for (const Case& c : cases) {
        int calls = 0;
        std::string got;
        c.run([&](std::exception_ptr e) {
            ++calls;
            got = Delivered(e);
        });
        EXPECT_EQ(calls, 1) << c.what;
        EXPECT_EQ(got, c.expected) << c.what;
    }
    const AndroidGamesFolderSelection selection = AndroidGamesFolder::GetSelection();
    EXPECT_EQ(selection.Message, "Android folder selection is not available on this platform.");
    EXPECT_FALSE(selection.Granted || selection.Cancelled);
    // The address is whatever the shared Uri renders; the entry's path survives in it.
    const std::string movie = WebGamesFolder::MakeMovieUrl("webfolder:/Games/My%20Game.swf");
    EXPECT_EQ(movie.rfind("file:", 0), 0u) << movie;
    EXPECT_NE(movie.find("/My%20Game.swf"), std::string::npos) << movie;
}

}  // namespace
