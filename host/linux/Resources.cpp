#include "host/linux/Resources.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <set>

#include "base/core/Exception.h"
#include "host/files/HostFiles.h"

namespace {

constexpr char kBundleMagic[16] = {'V', 'o', 'r', 'b', 'e', 'l', 'i', 'n', '.', 'R', 's', 'r', 'c', '.', 'v', '1'};
// u32 name length + at least one name byte + u64 offset + u64 size.
constexpr uint64_t kMinDirectoryEntrySize = 4 + 1 + 8 + 8;

struct LinkedResources {
    std::mutex mutex;
    std::map<std::string, ResourceBytes, std::less<>> blocks;
};

LinkedResources& Linked() {
    static LinkedResources* resources = new LinkedResources();  // outlives static destructors
    return *resources;
}

uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t ReadU64(const uint8_t* p) { return uint64_t(ReadU32(p)) | uint64_t(ReadU32(p + 4)) << 32; }

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void PutU64(std::vector<uint8_t>& out, uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Decimal text read the way strtoul/strtol read it: leading white space, an optional
// sign, digits up to the first non-digit; no digits gives 0. Overflow saturates and a
// minus sign negates modulo 2^64, as strtoull does.
uint64_t ParseUnsigned64(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint64_t value = 0;
    bool overflow = false;
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        any = true;
        uint64_t digit = uint64_t(text[i] - '0');
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) overflow = true;
        else value = value * 10 + digit;
    }
    if (!any) return 0;
    if (overflow) return std::numeric_limits<uint64_t>::max();
    return negative ? uint64_t(0) - value : value;
}

// As strtol with a 32-bit long: out-of-range values clamp to the nearest limit.
int32_t ParseSigned32(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    constexpr int64_t kLimit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > kLimit) value = kLimit;
    }
    if (negative) return int32_t(-value);  // -2^31 at the clamp
    return value >= kLimit ? std::numeric_limits<int32_t>::max() : int32_t(value);
}

// An index path spelled as in the index but with the normalisation's separators and
// "./" and trailing-slash removal applied; the same length as its key, so a key's
// offsets address it.
std::string SpellResourcePath(std::string_view path) {
    std::string spelled(path);
    for (char& c : spelled)
        if (c == '\\') c = '/';
    while (!spelled.empty() && spelled.back() == '/') spelled.pop_back();
    size_t start = 0;
    while (spelled.size() - start >= 2 && spelled[start] == '.' && spelled[start + 1] == '/') start += 2;
    return spelled.substr(start);
}

}  // namespace

void RegisterLinkedResource(std::string_view name, const uint8_t* data, size_t size) {
    LinkedResources& linked = Linked();
    std::lock_guard lock(linked.mutex);
    linked.blocks[std::string(name)] = ResourceBytes{data, size};
}

ResourceBytes LoadRcDataResource(std::string_view name) {
    {
        LinkedResources& linked = Linked();
        std::lock_guard lock(linked.mutex);
        auto found = linked.blocks.find(name);
        if (found != linked.blocks.end()) return found->second;
    }
    return OwnProgramImage().Find(name);
}

std::string ResourceIdName(int32_t resourceId) { return "#" + std::to_string(uint16_t(uint32_t(resourceId))); }

ResourceBytes LoadRcDataResource(int32_t resourceId) { return LoadRcDataResource(ResourceIdName(resourceId)); }

// --- Appended bundles -----------------------------------------------------------

BundleParseResult ParseResourceBundle(const uint8_t* file, size_t size, ResourceBundle& bundle, std::string& error) {
    bundle = ResourceBundle();
    error.clear();
    if (!file || size < ResourceBundleTrailerSize) return BundleParseResult::NoBundle;
    const uint8_t* trailer = file + size - ResourceBundleTrailerSize;
    if (std::memcmp(trailer, kBundleMagic, sizeof kBundleMagic) != 0) return BundleParseResult::NoBundle;
    auto damaged = [&](const std::string& why) {
        bundle = ResourceBundle();
        error = "The program's appended resources are damaged: " + why;
        return BundleParseResult::Damaged;
    };

    uint64_t directoryOffset = ReadU64(trailer + 16);
    uint64_t length = ReadU64(trailer + 24);
    uint64_t available = size - ResourceBundleTrailerSize;
    if (length > available) return damaged("the bundle is longer than the file.");
    if (directoryOffset > length) return damaged("the directory lies outside the bundle.");
    uint64_t start = available - length;
    const uint8_t* directory = file + start + directoryOffset;
    uint64_t left = length - directoryOffset;
    if (left < 4) return damaged("the directory is truncated.");
    uint32_t count = ReadU32(directory);
    const uint8_t* at = directory + 4;
    left -= 4;
    if (count > left / kMinDirectoryEntrySize) return damaged("the directory names more resources than it holds.");

    std::set<std::string, std::less<>> names;
    bundle.entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (left < 4) return damaged("the directory is truncated.");
        uint32_t nameLength = ReadU32(at);
        at += 4;
        left -= 4;
        if (nameLength == 0 || nameLength > MaxResourceNameLength) return damaged("a resource name has a bad length.");
        if (left < uint64_t(nameLength) + 16) return damaged("the directory is truncated.");
        std::string name(reinterpret_cast<const char*>(at), nameLength);
        at += nameLength;
        uint64_t offset = ReadU64(at);
        uint64_t entrySize = ReadU64(at + 8);
        at += 16;
        left -= uint64_t(nameLength) + 16;
        // Resources lie in the data part, before the directory.
        if (offset > directoryOffset || entrySize > directoryOffset - offset)
            return damaged("the resource \"" + name + "\" lies outside the bundle.");
        if (!names.insert(name).second) return damaged("the resource \"" + name + "\" appears twice.");
        bundle.entries.push_back(ResourceBundleEntry{std::move(name), start + offset, entrySize});
    }
    if (left != 0) return damaged("the directory has bytes after its last entry.");
    bundle.start = start;
    return BundleParseResult::Read;
}

std::vector<uint8_t> AppendResourceBundle(const std::vector<uint8_t>& program,
                                          const std::vector<NamedResource>& resources) {
    std::set<std::string_view> names;
    for (const NamedResource& resource : resources) {
        if (resource.name.empty() || resource.name.size() > MaxResourceNameLength)
            throw ArgumentException("A resource name must have 1 to 1024 bytes.");
        if (!names.insert(resource.name).second)
            throw ArgumentException("The resource \"" + resource.name + "\" is given twice.");
    }

    ResourceBundle existing;
    std::string ignored;
    size_t programLength = program.size();
    if (ParseResourceBundle(program.data(), program.size(), existing, ignored) == BundleParseResult::Read)
        programLength = size_t(existing.start);

    std::vector<uint8_t> output(program.begin(), program.begin() + std::ptrdiff_t(programLength));
    std::vector<uint64_t> offsets;
    uint64_t dataLength = 0;
    for (const NamedResource& resource : resources) {
        offsets.push_back(dataLength);
        output.insert(output.end(), resource.bytes.begin(), resource.bytes.end());
        dataLength += resource.bytes.size();
    }
    PutU32(output, uint32_t(resources.size()));
    for (size_t i = 0; i < resources.size(); ++i) {
        PutU32(output, uint32_t(resources[i].name.size()));
        output.insert(output.end(), resources[i].name.begin(), resources[i].name.end());
        PutU64(output, offsets[i]);
        PutU64(output, resources[i].bytes.size());
    }
    uint64_t bundleLength = output.size() - programLength;
    output.insert(output.end(), std::begin(kBundleMagic), std::end(kBundleMagic));
    PutU64(output, dataLength);
    PutU64(output, bundleLength);
    return output;
}

bool CollectResourceFolder(const std::string& folder, int32_t firstId, std::vector<NamedResource>& resources,
                           std::string& error) {
    namespace fs = std::filesystem;
    error.clear();
    std::vector<std::string> paths;
    std::error_code failure;
    fs::recursive_directory_iterator it(folder, fs::directory_options::follow_directory_symlink, failure);
    for (; !failure && it != fs::recursive_directory_iterator(); it.increment(failure)) {
        if (!it->is_regular_file(failure)) continue;
        paths.push_back(it->path().lexically_relative(folder).generic_string());
    }
    if (failure) {
        error = "Cannot read the resource folder " + folder + ": " + failure.message();
        return false;
    }
    std::sort(paths.begin(), paths.end());
    if (firstId < 0 || firstId > 65535 || paths.size() > size_t(65536 - firstId)) {
        error = "The resource folder holds more files than there are resource ids.";
        return false;
    }
    std::string index;
    std::vector<NamedResource> collected;
    int32_t id = firstId;
    for (const std::string& path : paths) {
        if (path.find_first_of("\r\n") != std::string::npos) {
            error = "A resource path cannot hold a line break: " + path;
            return false;
        }
        NamedResource resource{ResourceIdName(id), {}};
        if (!Platform::Files::ReadFile(folder + "/" + path, resource.bytes)) {
            error = "Cannot read the resource file " + path;
            return false;
        }
        index += std::to_string(id) + "\t" + std::to_string(resource.bytes.size()) + "\t" + path + "\r\n";
        collected.push_back(std::move(resource));
        ++id;
    }
    collected.push_back(NamedResource{ResourceIndexName, std::vector<uint8_t>(index.begin(), index.end())});
    resources = std::move(collected);
    return true;
}

ProgramImage::~ProgramImage() {
    if (data_) ::munmap(const_cast<uint8_t*>(data_), size_);
}

bool ProgramImage::Open(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        uint64_t(info.st_size) > std::numeric_limits<size_t>::max()) {
        ::close(fd);
        return false;
    }
    size_t size = size_t(info.st_size);
    void* mapping = nullptr;
    if (size > 0) {
        mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapping == MAP_FAILED) {
            ::close(fd);
            return false;
        }
    }
    ::close(fd);  // the mapping keeps the file's pages reachable
    if (data_) ::munmap(const_cast<uint8_t*>(data_), size_);
    data_ = static_cast<const uint8_t*>(mapping);
    size_ = size;
    resources_.clear();
    ResourceBundle bundle;
    BundleParseResult result = ParseResourceBundle(data_, size_, bundle, bundleError_);
    hasBundle_ = result == BundleParseResult::Read;
    for (const ResourceBundleEntry& entry : bundle.entries)
        resources_[entry.name] = ResourceBytes{data_ + entry.offset, size_t(entry.size)};
    return true;
}

ResourceBytes ProgramImage::Find(std::string_view name) const {
    auto found = resources_.find(name);
    return found == resources_.end() ? ResourceBytes() : found->second;
}

const ProgramImage& OwnProgramImage() {
    // Never unmapped: resource pointers handed out stay valid until the process ends,
    // including in threads still running during static destruction.
    static ProgramImage* image = [] {
        auto* opened = new ProgramImage();
        // The system's link still reaches the running image after the file on disk
        // was replaced or removed.
        opened->Open("/proc/self/exe");
        return opened;
    }();
    return *image;
}

// --- The resource index ---------------------------------------------------------

std::string NormalizeResourcePath(std::string_view path) {
    std::string key(path);
    for (char& c : key) {
        if (c == '\\') c = '/';
        else if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    while (!key.empty() && key.back() == '/') key.pop_back();
    size_t start = 0;
    while (key.size() - start >= 2 && key[start] == '.' && key[start + 1] == '/') start += 2;
    return key.substr(start);
}

void ParseResourceIndex(std::string_view text, ResourceIndex& index) {
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        size_t lineEnd = text.find('\n', lineStart);
        size_t next = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = next;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        size_t firstTab = line.find('\t');
        if (line.empty() || firstTab == std::string_view::npos || firstTab + 1 == line.size()) continue;
        size_t secondTab = line.find('\t', firstTab + 1);
        if (secondTab == std::string_view::npos) continue;
        std::string_view path = line.substr(secondTab + 1);
        ResourceIndexEntry& entry = index[NormalizeResourcePath(path)];
        entry.resourceId = ParseSigned32(line.substr(0, firstTab));
        entry.declaredSize = ParseUnsigned64(line.substr(firstTab + 1, secondTab - firstTab - 1));
        entry.indexPath = std::string(path);
    }
}

void LoadResourceIndex(ResourceIndex& index) {
    ResourceBytes text = LoadRcDataResource(ResourceIndexName);
    if (!text.data || text.size == 0) return;
    ParseResourceIndex(std::string_view(reinterpret_cast<const char*>(text.data), text.size), index);
}

bool ReadIndexedResource(const ResourceIndex& index, const std::string& path, std::vector<uint8_t>& bytes) {
    auto found = index.find(NormalizeResourcePath(path));
    if (found == index.end()) return false;
    ResourceBytes resource = LoadRcDataResource(found->second.resourceId);
    if (!resource.data) return false;
    bytes.assign(resource.data, resource.data + resource.size);
    return true;
}

std::vector<Platform::DirectoryEntry> ListIndexedResources(const ResourceIndex& index, const std::string& folder) {
    std::vector<Platform::DirectoryEntry> entries;
    std::string prefix = NormalizeResourcePath(folder);
    if (!prefix.empty()) prefix.push_back('/');
    std::string lastFolder;
    bool haveFolder = false;
    for (auto it = index.lower_bound(prefix); it != index.end() && it->first.compare(0, prefix.size(), prefix) == 0;
         ++it) {
        // The raw index spelling may carry "./", backslashes or trailing slashes that
        // the key does not; its spelled form lines up with the key byte for byte.
        std::string rest = SpellResourcePath(it->second.indexPath).substr(prefix.size());
        size_t slash = rest.find('/');
        Platform::DirectoryEntry entry;
        if (slash == std::string::npos) {
            entry.name = std::move(rest);
            entry.size = it->second.declaredSize;
        } else {
            std::string name = rest.substr(0, slash);
            std::string normalized = NormalizeResourcePath(name);
            if (haveFolder && normalized == lastFolder) continue;
            lastFolder = std::move(normalized);
            haveFolder = true;
            entry.name = std::move(name);
            entry.isDirectory = true;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}
