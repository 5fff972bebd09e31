#pragma once
// All saved games as one zip, carried from one installation to another. Export packs
// every file below a folder (the save root) into a zip in memory; Import checks a zip
// in memory completely (headers, sizes, names, every CRC) before it hands back a single
// entry, so a refused zip writes nothing; WriteEntries then writes the entries below the
// save root. Written entries are stored; read entries may be stored or deflated. No
// encryption, no ZIP64, no multi-disk archives.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SaveZipEntry {
    // Relative to the save root, '/' between segments.
    std::string name;
    std::vector<uint8_t> data;
};

class SaveZip {
public:
    // What Import accepts, so that a hostile zip cannot make us allocate more.
    static constexpr uint32_t MaxEntries = 20000;
    static constexpr uint32_t MaxEntrySize = 67108864;
    static constexpr uint64_t MaxTotalSize = 268435456;
    // The end record is sought no further back than the longest comment allows.
    static constexpr size_t MaxEndRecordDistance = 65558;

    // Entries sorted by name; every timestamp is the same fixed value, so exporting
    // unchanged files twice gives the same bytes. A file that cannot be read or would
    // take the total past maxTotalBytes is left out.
    static std::vector<uint8_t> Export(const std::string& folder, uint64_t maxTotalBytes, int32_t& entryCount);
    // On failure one message for the user and no entries.
    static bool Import(const std::vector<uint8_t>& zip, std::vector<SaveZipEntry>& entries, std::string& error);
    // Not transactional: a failure part way leaves the files written before it.
    static bool WriteEntries(const std::vector<SaveZipEntry>& entries, const std::string& folder, std::string& error);
    static uint32_t Crc32(const uint8_t* bytes, size_t length);

    // A relative '/'-separated name that cannot leave its folder: not empty, no leading
    // '/', no ':' and no zero byte, and no empty, "." or ".." segment.
    static bool IsSafeEntryPath(const std::string& name);
};
