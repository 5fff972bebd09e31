#pragma once
// The input recorder's network side: while a record is made it keeps the HTTP answer
// events and the order in which network results were delivered; while one is replayed
// it hands them back, so a game that talks to servers replays exactly.
//
// One session per process, driven by its owner thread (the one that started it, the
// main thread of the movie being recorded). AddHttpEvent may be called from any thread.
//
// The record holds one step per network drain: the HTTP events that arrived before
// the drain ended, and the (key, sequence) list of the results the drain delivered.
// Only the network part of the recorder and the current date live here so far; pointer,
// key and the other host-value calls join them with the rest of the input records.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SwfRecord {
    // Per step: a varint count, then per event a varint exchange id and its payload.
    std::vector<std::vector<uint8_t>> httpSteps;
    // Per step: pairs of LEB128 numbers (key + 1, sequence), closed by a single 0.
    std::vector<uint8_t> networkReplies;
    // The current dates the game read, in whole milliseconds: per reading the zig-zag
    // LEB128 difference from the one before (the first from 0).
    std::vector<uint8_t> dates;
    // The ready counts of background work taken on the owner thread, in order.
    std::vector<int64_t> readyCounts;
};

class SwfRecordSession {
public:
    // Reads one step's HTTP events. A read past the end sets the failed flag (for good)
    // and gives zeros, an empty string or null.
    class HttpEventReader {
    public:
        HttpEventReader() = default;
        explicit HttpEventReader(std::vector<uint8_t> block) : bytes(std::move(block)) {}
        uint64_t ReadVarint();
        uint8_t ReadByte();
        std::string ReadString();
        // The next count bytes, or null when fewer are left (then failed).
        const uint8_t* ReadBytes(uint64_t count);
        bool Failed() const noexcept { return failed; }

    private:
        std::vector<uint8_t> bytes;
        size_t position = 0;
        bool failed = false;
    };

    // Starts a session on the calling thread, ending any earlier one.
    static void StartRecording();
    static void StartReplay(SwfRecord record);
    // Ends the session and gives what it recorded (empty when replaying).
    static SwfRecord Stop();

    static bool IsRecording();
    static bool IsReplaying();
    // 0 no record, 1 recording, 2 replaying.
    static int GetMode();
    static bool IsActiveOnThisThread();
    static bool HasLeftRecording();
    // The divergence that ended following the record; empty while it is followed.
    static std::string LeftRecordingReason();

    static void AddHttpEvent(int64_t exchangeId, const std::vector<uint8_t>& payload);
    // Opens the next step's HTTP block for reading and answers its event count.
    static uint64_t BeginHttpEvents();
    // The reader of the block that BeginHttpEvents opened. Owner thread only.
    static HttpEventReader& EventReader();
    // The record and the game disagree: the first report of a replay keeps the reason and
    // logs it as a warning; later ones, and any report outside a replay, do nothing.
    static void ReportDivergence(const std::string& reason);
    // The network code's older name.
    static void CheckStep(const std::string& reason) { ReportDivergence(reason); }

    // The movie frames the replayed update being performed recorded; the replay sets it
    // around the update (-1 afterwards).
    static void SetFramesToRun(int32_t frames);
    // Those frames while a record replays on this thread and has not left it; else -1.
    static int32_t GetExpectedFrames();

    // The current UTC date (ticks) the game is to see. Recording keeps it in whole
    // milliseconds and gives that back; replaying gives the recorded one. Unchanged
    // without a record or off the owner thread.
    static int64_t RecordDateTicks(int64_t ticks);

    static bool NextNetworkReply(int64_t& key, int64_t& sequence);
    static void RecordNetworkReply(int64_t key, int64_t sequence);
    static void EndNetworkReplies();
    static void FlushPendingStep();

    // How much background work to take now (callbacks queued by other threads). Recording:
    // the provider's count, stored. Replaying: the recorded count, after waiting (about 1 ms
    // at a time, at most 15 s) until the provider reports at least that many; a wait that
    // times out or a record without a count left reports the divergence. Otherwise the
    // provider's count.
    static int64_t RecordReadyCount(const std::function<int64_t()>& provider);
    // Replay waits end after this long without the recorded work arriving.
    static constexpr int64_t ReadyWaitMilliseconds = 15000;
};
