#include "host/log/Log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/crash/MonotonicClock.h"
#include "app/crash/RecentLines.h"

namespace {

constexpr size_t kRingCapacity = CrashReporter::RecentLinesRing::kCapacity;

// Sends file descriptor 2 to a temporary file until Finish.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        saved_ = dup(2);
        file_ = std::tmpfile();
        if (saved_ < 0 || file_ == nullptr || dup2(fileno(file_), 2) < 0) std::abort();
    }
    ~StderrCapture() {
        if (file_ != nullptr) Finish();
    }
    std::string Finish() {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        std::string text;
        std::rewind(file_);
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, n);
        std::fclose(file_);
        file_ = nullptr;
        return text;
    }

private:
    int saved_ = -1;
    FILE* file_ = nullptr;
};

uint64_t RingCount() { return CrashReporter::RecentLines().Snapshot().count; }

// The ring bytes added since the count was `before`.
std::string RingAddedSince(uint64_t before) {
    auto snapshot = CrashReporter::RecentLines().Snapshot();
    uint64_t added = snapshot.count - before;
    EXPECT_LE(added, kRingCapacity);
    added = std::min<uint64_t>(added, snapshot.bytes.size());
    return snapshot.bytes.substr(snapshot.bytes.size() - static_cast<size_t>(added));
}

// True for "[" + a number in "%8.2f" form below 100,000 seconds + "] " + letter + " ".
bool IsStamp(const std::string& s) {
    if (s.size() != 13 || s[0] != '[' || s.substr(9, 2) != "] " || s[12] != ' ') return false;
    if (s[11] != 'I' && s[11] != 'W' && s[11] != 'E') return false;
    std::string number = s.substr(1, 8);
    size_t digits = number.find_first_not_of(' ');
    if (digits == std::string::npos || number[5] != '.') return false;
    for (size_t i = digits; i < 8; ++i) {
        if (i != 5 && (number[i] < '0' || number[i] > '9')) return false;
    }
    return digits < 5;
}

// Splits ring entries into (stamp, text) after checking that each is whole.
std::vector<std::pair<std::string, std::string>> SplitEntries(const std::string& bytes) {
    std::vector<std::pair<std::string, std::string>> entries;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        EXPECT_NE(end, std::string::npos) << "unterminated entry";
        if (end == std::string::npos) break;
        std::string entry = bytes.substr(start, end - start);
        EXPECT_GE(entry.size(), 13u);
        EXPECT_TRUE(IsStamp(entry.substr(0, 13))) << entry;
        entries.emplace_back(entry.substr(0, 13), entry.size() >= 13 ? entry.substr(13) : "");
        start = end + 1;
    }
    return entries;
}


class LogTest : public ::testing::Test {
protected:
    void SetUp() override { CrashReporter::MarkInstalled(MonotonicNanoseconds()); }
};

TEST(FormatV, ReturnsExactlyTheFormattedTextOfAnyLength) {
    EXPECT_EQ(Format("%d-%s-%.1f", 7, "x", 2.25), "7-x-2.2");
    std::string big(100000, 'b');
    big[50000] = 'c';
    EXPECT_EQ(Format("<%s>", big.c_str()), "<" + big + ">");
    EXPECT_EQ(Format("%s", ""), "");
    // A conversion the formatter refuses (a wide character outside the C locale).
    EXPECT_EQ(Format("a%lsb", L"\u00e9"), "");
}

TEST_F(LogTest, WritesEachLevelWithItsPrefixAndRecordsItsLetter) {
    struct Row {
        LogLevel level;
        const char* prefix;
        char letter;
    };
    const Row rows[] = {
        {0, "[Vorbelin] ", 'I'},
        {1, "[Vorbelin] warning: ", 'W'},
        {2, "[Vorbelin] error: ", 'E'},
        {3, "[Vorbelin] ", 'I'},
        {-1, "[Vorbelin] ", 'I'},
    };
    for (const Row& row : rows) {
        uint64_t before = RingCount();
        StderrCapture capture;
        Log(row.level, "disk is full");
        EXPECT_EQ(capture.Finish(), std::string(row.prefix) + "disk is full\n") << "level " << row.level;
        auto entries = SplitEntries(RingAddedSince(before));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].first.substr(9), std::string("] ") + row.letter + " ");
        EXPECT_EQ(entries[0].second, "disk is full");
    }
}

TEST_F(LogTest, FrontEndsFormatAndLogAtTheirLevels) {
    StderrCapture capture;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-zero-length"
    LogInfo("");
#pragma GCC diagnostic pop
    LogInfo("%s %s starting", "Vorbelin", "1.8.0");
    LogWarning("%d events", 42);
    LogError("code 0x%x", 255u);
    // A format error leaves the message empty but still writes a line.
    LogError("bad %ls", L"\u00e9");
    EXPECT_EQ(capture.Finish(),
              "[Vorbelin] \n"
              "[Vorbelin] Vorbelin 1.8.0 starting\n"
              "[Vorbelin] warning: 42 events\n"
              "[Vorbelin] error: code 0xff\n"
              "[Vorbelin] error: \n");
}

TEST_F(LogTest, PassesAnyBytesToStandardErrorUnchanged) {
    const std::string messages[] = {
        std::string("nul\0inside", 10),
        "one\ntwo\r\nthree",
        "\xff\xfe not UTF-8 \xc3",
    };
    for (const std::string& message : messages) {
        StderrCapture capture;
        Log(0, message);
        EXPECT_EQ(capture.Finish(), "[Vorbelin] " + message + "\n");
    }
}

TEST_F(LogTest, RecordsLineBreaksAsBlanksSoOneCallGivesOneRingLine) {
    uint64_t before = RingCount();
    StderrCapture capture;
    Log(1, "one\ntwo\r\nthree");
    EXPECT_EQ(capture.Finish(), "[Vorbelin] warning: one\ntwo\r\nthree\n");
    auto entries = SplitEntries(RingAddedSince(before));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].second, "one two  three");
}

TEST_F(LogTest, WritesAHundredThousandByteMessageWholeAndKeepsItsScrubbedStart) {
    const std::string head = "mail bob.smith@example.com from 10.0.0.1 ";
    std::string filler;
    while (head.size() + filler.size() < 100000) filler += "lorem ipsum ";
    filler.resize(100000 - head.size());
    const std::string message = head + filler;

    uint64_t before = RingCount();
    StderrCapture capture;
    Log(0, message);
    EXPECT_TRUE(capture.Finish() == "[Vorbelin] " + message + "\n");

    const std::string scrubbedHead = "mail <email> from <ip> ";
    auto entries = SplitEntries(RingAddedSince(before));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].second, scrubbedHead + filler.substr(0, 400 - scrubbedHead.size()) + "...");
}

TEST_F(LogTest, StampsEntriesWithSecondsSinceInstallationRightAligned) {
    // 2.495000001 s and up rounds to 2.50 as long as the call takes under 10 ms; a
    // preempted attempt is simply repeated.
    for (int attempt = 0; attempt < 50; ++attempt) {
        int64_t start = MonotonicNanoseconds();
        CrashReporter::MarkInstalled(start - 2495000001);
        uint64_t before = RingCount();
        StderrCapture capture;
        Log(1, "late");
        capture.Finish();
        if (MonotonicNanoseconds() - start >= 9000000) continue;
        EXPECT_EQ(RingAddedSince(before), "[    2.50] W late\n");
        return;
    }
    FAIL() << "no attempt finished within 9 ms";
}

TEST(LogBeforeInstallation, WritesToStandardErrorButKeepsNothingInTheRing) {
    // A fresh process: the reporter is never installed there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Log(2, "kept out of the ring");
            std::exit(!CrashReporter::IsInstalled() && RingCount() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "\\[Vorbelin\\] error: kept out of the ring\n");
}

TEST_F(LogTest, KeepsTheLast24576BytesAfter30000BytesOfEntries) {
    // 75 entries of exactly 400 bytes: a 13-byte stamp, 386 bytes of text, "\n".
    std::vector<std::string> texts;
    for (int k = 0; k < 75; ++k) {
        std::string text = Format("entry %02d ", k);
        text.append(386 - text.size(), static_cast<char>('g' + k % 20));
        texts.push_back(text);
    }
    uint64_t before = RingCount();
    StderrCapture capture;
    for (const std::string& text : texts) Log(0, text);
    capture.Finish();

    auto snapshot = CrashReporter::RecentLines().Snapshot();
    ASSERT_EQ(snapshot.count - before, 30000u);
    ASSERT_EQ(snapshot.bytes.size(), kRingCapacity);
    // The ring starts 30000 - 24576 = 5424 bytes into these entries: 224 bytes into
    // entry 13, whose last 176 bytes come first.
    EXPECT_EQ(snapshot.bytes.substr(0, 176), texts[13].substr(211) + "\n");
    auto entries = SplitEntries(snapshot.bytes.substr(176));
    ASSERT_EQ(entries.size(), 61u);
    for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].second, texts[14 + i]);
}

TEST_F(LogTest, TwoThreadsLoggingAtOnceGiveWholeLinesInTheSameOrderEverywhere) {
    constexpr int kLines = 100;
    std::atomic<int> ready{0};
    auto writer = [&ready](char name) {
        ready.fetch_add(1);
        while (ready.load() < 2) {
        }
        for (int i = 0; i < kLines; ++i) {
            std::string text = Format("thread %c line %03d ", name, i);
            text.append(80 - text.size(), name);
            Log(0, text);
        }
    };
    uint64_t before = RingCount();
    StderrCapture capture;
    std::thread a(writer, 'A');
    std::thread b(writer, 'B');
    a.join();
    b.join();
    std::string written = capture.Finish();

    std::vector<std::string> lines;
    int next[2] = {0, 0};
    size_t start = 0;
    while (start < written.size()) {
        size_t end = written.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        std::string line = written.substr(start, end - start);
        start = end + 1;
        ASSERT_EQ(line.size(), 11u + 80u) << line;
        ASSERT_EQ(line.substr(0, 11), "[Vorbelin] ");
        char name = line[18];
        ASSERT_TRUE(name == 'A' || name == 'B') << line;
        int& expected = next[name - 'A'];
        std::string text = Format("thread %c line %03d ", name, expected++);
        text.append(80 - text.size(), name);
        ASSERT_EQ(line.substr(11), text);
        lines.push_back(line.substr(11));
    }
    EXPECT_EQ(next[0], kLines);
    EXPECT_EQ(next[1], kLines);

    auto entries = SplitEntries(RingAddedSince(before));
    ASSERT_EQ(entries.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(entries[i].second, lines[i]) << "line " << i;
}

}  // namespace
