#pragma once
// Read-ahead of one game file: read on a background thread, unwrapped when it carries
// a movie inside an executable, header decoded and body decompressed, so that the later
// load finds it all in memory and SwfParser::Parse skips its decompression. One
// read-ahead is current at a time; a newer one or a cancel drops the older one, whose
// worker then finishes unobserved.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "swf/SwfHeader.h"

// Shared by the starting thread and the worker.
struct SwfPrefetchJob {
    std::string jobPath;
    // Guards everything below.
    std::mutex jobMutex;
    // Signalled once, when the worker has finished.
    std::condition_variable jobDone;
    bool finished = false;
    bool readOk = false;
    // The header was decoded and the body decompressed.
    bool decodedOk = false;
    // The file, or the movie found inside it when it is an executable.
    std::vector<uint8_t> fileBytes;
    SwfHeaderResult decoded;
};

class SwfPrefetch {
public:
    // Drops the current read-ahead and starts one of path on a detached thread. Does
    // nothing more unless VORBELIN_ALL_CORES is exactly "1".
    static void Start(const std::string& path);

    // For a loader that wants exactly this path (compared byte for byte): waits for the
    // worker, then moves the bytes into out. False when no read-ahead of that path is
    // current or the file could not be read; the current read-ahead is dropped either way.
    // On success the decoded header is kept for the next SwfParser::Parse of out.
    static bool Take(const std::string& path, std::vector<uint8_t>& out);

    // The header decoded from input when input is the very storage a successful Take
    // filled (same address, same size, same first 32 bytes). The kept header is given up
    // by this call whether it matches or not, so it is used at most once.
    static bool TakeDecodedHeader(std::span<const uint8_t> input, SwfHeaderResult& out);

    // Drops the current read-ahead and any kept header.
    static void Cancel();
};
