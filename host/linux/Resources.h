#pragma once
// Resources the program carries, and the resource index that names them.
//
// The Linux form of a program resource: a named block of bytes, found in one of two
// places, in this order:
//  1. linked in: an object file of the program registers the block before `main`
//     (`RegisterLinkedResource`). The `vorbelin-host` program links one that carries
//     "VORBELIN_STANDALONE_HOST_V1"; nothing else in the product registers any.
//  2. appended: a resource bundle written behind the end of the program file
//     (`AppendResourceBundle`), read from /proc/self/exe, which is mapped read-only for
//     the life of the process, so a block costs nothing until it is copied out.
// Names are texts; a resource known by an integer id N is the one named "#N" with N
// the id's low 16 bits in decimal.
//
// Bundle layout, all integers little-endian, offsets from the bundle's first byte:
//   the resources' bytes, back to back
//   directory: u32 count, then per resource: u32 name length, name bytes, u64 offset,
//              u64 size
//   trailer (32 bytes, the file's last): 16-byte magic "Vorbelin.Rsrc.v1", u64 offset
//              of the directory, u64 bundle length up to the trailer
// A packaged game app (its own 32-byte trailer) may be appended after a bundle; the
// bundle is then simply not seen, which is what such a program wants.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/Host.h"

// A resource's bytes; not owned, valid for the life of the process. (null, 0) when
// the resource is missing.
struct ResourceBytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// Makes `data` (kept, not copied: it must outlive every reader) known as `name`.
// Meant for static initialisers of the program's own object files; a later block of
// the same name replaces the earlier one. Thread-safe.
void RegisterLinkedResource(std::string_view name, const uint8_t* data, size_t size);

// The process's resource of that name: linked blocks first, then the appended bundle.
ResourceBytes LoadRcDataResource(std::string_view name);
ResourceBytes LoadRcDataResource(int32_t resourceId);
// "#N" for an integer id.
std::string ResourceIdName(int32_t resourceId);

// --- Appended bundles -----------------------------------------------------------

inline constexpr size_t ResourceBundleTrailerSize = 32;
// Longest resource name a bundle may hold; names are short identifiers or "#N".
inline constexpr uint32_t MaxResourceNameLength = 1024;

struct NamedResource {
    std::string name;
    std::vector<uint8_t> bytes;
};

struct ResourceBundleEntry {
    std::string name;
    uint64_t offset = 0;  // from the start of the file the bundle was read from
    uint64_t size = 0;
};

struct ResourceBundle {
    uint64_t start = 0;  // where the bundle begins in the file: the program's own length
    std::vector<ResourceBundleEntry> entries;
};

enum class BundleParseResult { NoBundle, Read, Damaged };

// Reads the bundle at the end of `file`. NoBundle when there is no trailer; Damaged,
// with `error` saying why, when a trailer is there but the bundle does not hold
// together (every count, length and offset is checked against the bytes present).
BundleParseResult ParseResourceBundle(const uint8_t* file, size_t size, ResourceBundle& bundle, std::string& error);

// `program` with a bundle of `resources` behind it. A bundle already at the end of
// `program` is dropped first, so re-exporting an exported program keeps one bundle.
// Throws ArgumentException for an unusable name (empty, too long or repeated).
std::vector<uint8_t> AppendResourceBundle(const std::vector<uint8_t>& program,
                                          const std::vector<NamedResource>& resources);

// Every regular file under `folder` (sub-folders included, in byte order of their
// relative paths) as a numbered resource from `firstId` on, followed by the index that
// names them: what AppendResourceBundle needs to give a program its resources. False
// with `error` when the folder cannot be read, a path cannot stand in an index line
// (line breaks) or the files outnumber the ids left below 65536.
bool CollectResourceFolder(const std::string& folder, int32_t firstId, std::vector<NamedResource>& resources,
                           std::string& error);

// A read-only mapping of a program file and the bundle found in it.
class ProgramImage {
public:
    ProgramImage() = default;
    ~ProgramImage();
    ProgramImage(const ProgramImage&) = delete;
    ProgramImage& operator=(const ProgramImage&) = delete;

    // Maps the file; false when it cannot be opened or mapped. A damaged bundle still
    // opens: it then has no resources and `BundleError` tells why.
    bool Open(const std::string& path);
    ResourceBytes Find(std::string_view name) const;
    bool HasBundle() const { return hasBundle_; }
    const std::string& BundleError() const { return bundleError_; }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    bool hasBundle_ = false;
    std::string bundleError_;
    std::map<std::string, ResourceBytes, std::less<>> resources_;
};

// The running program's image, opened on first use from /proc/self/exe.
const ProgramImage& OwnProgramImage();

// --- The resource index ---------------------------------------------------------

inline constexpr const char* ResourceIndexName = "VORBELIN_RESOURCE_INDEX";

struct ResourceIndexEntry {
    int32_t resourceId = 0;
    uint64_t declaredSize = 0;  // reported by listings, not used for reading
    std::string indexPath;  // as written in the index
};

// Keyed by the normalised path, ordered byte-wise.
using ResourceIndex = std::map<std::string, ResourceIndexEntry>;

// Backslashes to slashes, ASCII letters to lower case, trailing slashes and leading
// "./" pairs removed; nothing else ("../", "//" stay).
std::string NormalizeResourcePath(std::string_view path);

// Adds the lines of an index text to `index`; lines that are not entries are skipped.
void ParseResourceIndex(std::string_view text, ResourceIndex& index);

// Fills `index` from the process's "VORBELIN_RESOURCE_INDEX"; a missing or damaged
// index leaves it empty and is not an error.
void LoadResourceIndex(ResourceIndex& index);

// The index-based halves of Host::ReadResource and Host::ListResources. A failed read
// leaves `bytes` untouched.
bool ReadIndexedResource(const ResourceIndex& index, const std::string& path, std::vector<uint8_t>& bytes);
std::vector<Platform::DirectoryEntry> ListIndexedResources(const ResourceIndex& index, const std::string& folder);
