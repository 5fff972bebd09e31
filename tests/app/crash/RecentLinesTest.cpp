#include "app/crash/RecentLines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "app/crash/MonotonicClock.h"

namespace {

using CrashReporter::RecentLinesRing;
constexpr size_t kCapacity = RecentLinesRing::kCapacity;

// Entries of varied lengths (1 to 443 bytes, each ending in "\n", every byte telling
// where it came from), the last one cut so that the total is exactly `total` bytes.
std::string MakeEntries(size_t total) {
    std::string all;
    for (size_t n = 0; all.size() < total; ++n) {
        size_t length = 1 + (n * 37) % 443;
        std::string entry;
        for (size_t i = 0; i + 1 < length; ++i) entry += static_cast<char>('!' + (n * 7 + i) % 90);
        entry += '\n';
        all += entry.substr(0, std::min(entry.size(), total - all.size()));
    }
    return all;
}

void AppendEntries(RecentLinesRing& ring, const std::string& all) {
    // Entry by entry, as the log does, so writes wrap at every possible offset.
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        end = end == std::string::npos ? all.size() : end + 1;
        ring.Append(all.data() + start, end - start);
        start = end;
    }
}

TEST(RecentLinesRing, HoldsTheLastCapacityBytesOfEverythingWritten) {
    const size_t totals[] = {0, 1, 443, kCapacity - 1, kCapacity, kCapacity + 1, 30000, 3 * kCapacity + 17};
    for (size_t total : totals) {
        auto ring = std::make_unique<RecentLinesRing>();
        std::string all = MakeEntries(total);
        ASSERT_EQ(all.size(), total);
        AppendEntries(*ring, all);
        auto snapshot = ring->Snapshot();
        EXPECT_EQ(snapshot.count, total);
        size_t kept = std::min(total, kCapacity);
        EXPECT_TRUE(snapshot.bytes == all.substr(total - kept)) << "after " << total << " bytes";
    }
}

TEST(RecentLinesRing, KeepsTheTailOfOneAppendLongerThanTheRing) {
    auto ring = std::make_unique<RecentLinesRing>();
    ring->Append("abc", 3);
    std::string big = MakeEntries(2 * kCapacity + 5);
    ring->Append(big.data(), big.size());
    auto snapshot = ring->Snapshot();
    EXPECT_EQ(snapshot.count, 3 + big.size());
    EXPECT_TRUE(snapshot.bytes == big.substr(big.size() - kCapacity));
    // The write position went on from where the long text ended.
    ring->Append("xyz", 3);
    EXPECT_TRUE(ring->Snapshot().bytes == big.substr(big.size() - kCapacity + 3) + "xyz");
}

TEST(RecentLinesRing, TryLockGivesUpWhileTheLockIsHeldAndTakesItOnceFree) {
    auto ring = std::make_unique<RecentLinesRing>();
    ASSERT_TRUE(ring->TryLock(1));
    EXPECT_FALSE(ring->TryLock(1000));
    ring->Unlock();
    EXPECT_TRUE(ring->TryLock(1));
    ring->Unlock();
    EXPECT_EQ(ring->spinLock.load(), 0u);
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

// The process-wide ring is shared by every test here, so each looks only at what it
// added itself.
class RecordLogLine : public ::testing::Test {
protected:
    void SetUp() override {
        CrashReporter::MarkInstalled(MonotonicNanoseconds());
        before_ = CrashReporter::RecentLines().Snapshot().count;
    }
    std::string Added() {
        auto snapshot = CrashReporter::RecentLines().Snapshot();
        uint64_t added = snapshot.count - before_;
        EXPECT_LE(added, kCapacity);
        return snapshot.bytes.substr(snapshot.bytes.size() - static_cast<size_t>(added));
    }
    // The entry's text after the 13-byte stamp of an information line.
    std::string TextOfOnlyEntry() {
        std::string entry = Added();
        EXPECT_GE(entry.size(), 14u);
        EXPECT_TRUE(IsStamp(entry.substr(0, 13)) && entry[11] == 'I') << entry.substr(0, 13);
        EXPECT_EQ(entry.back(), '\n');
        if (entry.size() < 14) return {};
        return entry.substr(13, entry.size() - 14);
    }
    uint64_t before_ = 0;
};

TEST_F(RecordLogLine, KeepsAScrubbedOneLineCopyCutTo400BytesPlusEllipsis) {
    const std::string x400(400, 'x');
    struct Row {
        std::string message;
        std::string text;
    };
    const Row rows[] = {
        {"plain text", "plain text"},
        {"", ""},
        {"a\r\nb\rc\nd", "a  b c d"},
        {"from 10.0.0.1", "from <ip>"},
        {x400, x400},
        {x400 + "y", x400 + "..."},
        // Scrubbing runs before the cut: a replacement that shortens the text pulls
        // later bytes into the kept 400.
        {"ip 192.168.100.200 " + std::string(395, 'z'), "ip <ip> " + std::string(392, 'z') + "..."},
        // The word cut by the 800-byte window is scrubbed whole: "10.0.0.1" at bytes
        // 792-799 is glued to "234" and so no address; nothing after that word is kept.
        {"http://h/?" + std::string(600, 'q') + " " + std::string(180, 'x') + " 10.0.0.1" + "234 tail",
         "http://h/?<query> " + std::string(180, 'x') + " 10.0.0.1234"},
        // The cut is by bytes, even inside a UTF-8 sequence.
        {std::string(399, 'x') + "\xc3\xa9", std::string(399, 'x') + "\xc3" + "..."},
    };
    for (const Row& row : rows) {
        before_ = CrashReporter::RecentLines().Snapshot().count;
        CrashReporter::RecordLogLine(0, row.message);
        EXPECT_EQ(TextOfOnlyEntry(), row.text) << "message of " << row.message.size() << " bytes";
    }
}

TEST_F(RecordLogLine, NoPartOfAnAddressCutByTheScrubbedWindowSurvives) {
    // A long query in front shrinks to "?<query>" when scrubbed, which pulls the bytes
    // around the 800-byte mark into the kept 400.
    auto before = [](size_t length) {
        return "http://h/?" + std::string(length - 11, 'q') + " ";
    };
    struct Token {
        std::string text;
        std::string placeholder;
    };
    const Token tokens[] = {
        {"someone.private@example.com", "<email>"},
        {"192.168.100.200", "<ip>"},
        {"fe80::1ff:fe23:4567:890a", "<ip>"},
    };
    for (const Token& token : tokens) {
        // Every cut inside the token, and the cuts just before and just after it.
        for (size_t inside = 0; inside <= token.text.size(); ++inside) {
            before_ = CrashReporter::RecentLines().Snapshot().count;
            CrashReporter::RecordLogLine(0, before(800 - inside) + token.text + " tail");
            const std::string expected =
                "http://h/?<query> " + (inside == 0 ? std::string() : token.placeholder);
            EXPECT_EQ(TextOfOnlyEntry(), expected) << token.text << " cut after " << inside << " bytes";
        }
    }

    // A word too long to scrub whole is left out rather than kept in part.
    before_ = CrashReporter::RecentLines().Snapshot().count;
    CrashReporter::RecordLogLine(0, before(795) + "10.20.30.40" + std::string(20000, ',') + " tail");
    EXPECT_EQ(TextOfOnlyEntry(), "http://h/?<query> ");
}

TEST_F(RecordLogLine, StampsLinesAtAnyDistanceFromTheInstallationTimeWithinTheStampBuffer) {
    const int64_t installs[] = {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
    for (int64_t install : installs) {
        CrashReporter::MarkInstalled(install);
        before_ = CrashReporter::RecentLines().Snapshot().count;
        CrashReporter::RecordLogLine(2, "far");
        std::string entry = Added();
        EXPECT_EQ(entry.front(), '[');
        EXPECT_LE(entry.size(), 39u + 4u);
        EXPECT_EQ(entry.substr(entry.size() - 8), "] E far\n") << entry;
    }
    CrashReporter::MarkInstalled(MonotonicNanoseconds());
}

TEST(MarkInstalled, PublishesTheInstallationTimeWithTheFlag) {
    CrashReporter::MarkInstalled(123456789);
    EXPECT_TRUE(CrashReporter::IsInstalled());
    EXPECT_EQ(CrashReporter::InstallationTime(), 123456789);
}

}  // namespace
