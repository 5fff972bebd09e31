#include "storage/SharedObjectStore.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "base/core/DefaultHash.h"
#include "base/core/Exception.h"
#include "base/io/File.h"
#include "base/text/StringUtil.h"
#include "base/text/SwfCaseMapping.h"
#include "base/text/UnicodeTables.h"
#include "base/text/Utf.h"
#include "host/log/Log.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "storage/StoragePaths.h"

using Script::PersistedValue;
using Script::PersistedValuePtr;

namespace {

void Warn(const std::shared_ptr<SwfDiagnostics>& diagnostics, const std::string& message) {
    if (diagnostics) diagnostics->ReportWarning(SwfDiagnostics::Category::Network, message);
}

std::string Utf8(const std::u16string& text) { return Utf16ToUtf8(text); }

void AppendInt32(std::vector<uint8_t>& out, int32_t value) {
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(bits >> shift));
}

void AppendStringField(std::vector<uint8_t>& out, const std::u16string& text) {
    const std::string utf8 = Utf16ToUtf8(text);
    uint32_t length = static_cast<uint32_t>(utf8.size());
    while (length >= 0x80) {
        out.push_back(static_cast<uint8_t>(length | 0x80));
        length >>= 7;
    }
    out.push_back(static_cast<uint8_t>(length));
    out.insert(out.end(), utf8.begin(), utf8.end());
}

// The legacy saves folder below the storage folder; none without a storage folder.
std::optional<std::string> LegacyFolder() {
    const std::optional<std::string> storage = StoragePaths::StorageFolder();
    if (!storage) return std::nullopt;
    return Path::Combine(Path::Combine(*storage, "Vorbelin"), "SharedObjects");
}

bool EqualsIgnoreCasePrefix(const std::u16string& text, const std::u16string& prefix) {
    if (text.size() < prefix.size()) return false;
    return StringUtil::EqualsIgnoreCase(std::u16string_view(text).substr(0, prefix.size()), prefix);
}

// ---- the written-content table: path -> hash of the bytes last queued ----

struct ContentTable {
    std::mutex mutex;
    std::unordered_map<std::string, uint64_t> hashes;
};

ContentTable& Written() {
    // Never destroyed: the writer thread may still use it while the process exits.
    static ContentTable* table = new ContentTable();
    return *table;
}

void ForgetWritten(const std::string& path) {
    ContentTable& table = Written();
    std::lock_guard<std::mutex> hold(table.mutex);
    table.hashes.erase(path);
}

// ---- the writer ----

struct PendingWrite {
    std::vector<uint8_t> bytes;
    std::u16string name;
    int64_t size = 0;
};

class SharedObjectWriter {
public:
    static SharedObjectWriter& Instance() {
        // Made on first use and never destroyed, like its detached thread.
        static SharedObjectWriter* writer = new SharedObjectWriter();
        return *writer;
    }

    void Enqueue(const std::string& path, PendingWrite write) {
        std::unique_lock<std::mutex> hold(mutex_);
        auto found = pending_.find(path);
        if (found != pending_.end()) {
            found->second = std::move(write);
        } else {
            pending_.emplace(path, std::move(write));
            queue_.push_back(path);
        }
        if (!started_) {
            started_ = true;
            std::thread([this] { Run(); }).detach();
        }
        work_.notify_one();
    }

    void WaitIdle() {
        std::unique_lock<std::mutex> hold(mutex_);
        idle_.wait(hold, [this] { return queue_.empty() && !busy_; });
    }

private:
    void Run() {
        std::unique_lock<std::mutex> hold(mutex_);
        while (true) {
            work_.wait(hold, [this] { return !queue_.empty(); });
            const std::string path = std::move(queue_.front());
            queue_.pop_front();
            auto found = pending_.find(path);
            PendingWrite write = std::move(found->second);
            pending_.erase(found);
            busy_ = true;
            hold.unlock();
            SharedObjectStore::WriteFileNow(path, write.name, write.bytes, write.size);
            hold.lock();
            busy_ = false;
            if (queue_.empty()) idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable idle_;
    std::deque<std::string> queue_;
    std::unordered_map<std::string, PendingWrite> pending_;
    bool busy_ = false;
    bool started_ = false;
};

}  // namespace

// ---- reader ----

void PersistedValueReader::Require(size_t count) const {
    if (Remaining() < count) throw EndOfStreamException(ExceptionText::EndOfStream);
}

uint8_t PersistedValueReader::ReadByte() {
    Require(1);
    return *position_++;
}

int32_t PersistedValueReader::ReadInt32() {
    Require(4);
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(position_[i]) << (8 * i);
    position_ += 4;
    return static_cast<int32_t>(bits);
}

double PersistedValueReader::ReadDouble() {
    Require(8);
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(position_[i]) << (8 * i);
    position_ += 8;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::u16string PersistedValueReader::ReadString() {
    uint32_t length = 0;
    int shift = 0;
    while (true) {
        if (shift == 35) throw FormatException("Too many bytes in what should have been a 7-bit encoded integer.");
        const uint8_t byte = ReadByte();
        length |= static_cast<uint32_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) break;
        shift += 7;
    }
    if (static_cast<int32_t>(length) < 0) throw IOException("Invalid string length.");
    Require(length);
    std::u16string text = Utf8ToUtf16(position_, length);
    position_ += length;
    return text;
}

std::vector<uint8_t> PersistedValueReader::ReadAtMost(size_t count) {
    const size_t taken = std::min(count, Remaining());
    std::vector<uint8_t> bytes(position_, position_ + taken);
    position_ += taken;
    return bytes;
}

// ---- format ----

std::vector<uint8_t> SharedObjectStore::Serialize(const PersistedValuePtr& root) {
    std::vector<uint8_t> out;
    AppendInt32(out, FormatNumber);
    WriteValue(out, root, 0);
    return out;
}

void SharedObjectStore::WriteValue(std::vector<uint8_t>& out, const PersistedValuePtr& value, int32_t depth) {
    if (!value || depth > MaxDepth) {
        out.push_back(PersistedValue::Undefined);
        return;
    }
    out.push_back(value->kind);
    switch (value->kind) {
    case PersistedValue::Boolean:
        out.push_back(value->boolean != 0 ? 1 : 0);
        break;
    case PersistedValue::Number: {
        uint64_t bits;
        std::memcpy(&bits, &value->number, sizeof bits);
        for (int shift = 0; shift < 64; shift += 8) out.push_back(static_cast<uint8_t>(bits >> shift));
        break;
    }
    case PersistedValue::String:
        AppendStringField(out, value->string);
        break;
    case PersistedValue::Bytes:
        AppendInt32(out, static_cast<int32_t>(value->bytes.size()));
        out.insert(out.end(), value->bytes.begin(), value->bytes.end());
        break;
    case PersistedValue::Object:
        AppendInt32(out, value->members ? value->members->Count() : 0);
        if (value->members) {
            for (const auto& [key, member] : *value->members) {
                AppendStringField(out, key);
                WriteValue(out, member, depth + 1);
            }
        }
        break;
    case PersistedValue::Array:
        AppendInt32(out, value->items ? static_cast<int32_t>(value->items->size()) : 0);
        if (value->items) {
            for (const PersistedValuePtr& item : *value->items) WriteValue(out, item, depth + 1);
        }
        break;
    default:
        break;
    }
}

PersistedValuePtr SharedObjectStore::ReadValue(PersistedValueReader& reader, int32_t depth) {
    const uint8_t tag = reader.ReadByte();
    if (depth > MaxDepth) return PersistedValue::Create(PersistedValue::Undefined);
    switch (tag) {
    case PersistedValue::Null:
        return PersistedValue::Create(PersistedValue::Null);
    case PersistedValue::Boolean:
        return PersistedValue::FromBoolean(reader.ReadByte() != 0 ? 1 : 0);
    case PersistedValue::Number:
        return PersistedValue::FromNumber(reader.ReadDouble());
    case PersistedValue::String:
        return PersistedValue::FromString(reader.ReadString());
    case PersistedValue::Object: {
        PersistedValuePtr object = PersistedValue::NewObject();
        const int32_t count = reader.ReadInt32();
        for (int32_t read = 0; read < count && read < MaxObjectEntries; ++read) {
            std::u16string key = reader.ReadString();
            PersistedValuePtr member = ReadValue(reader, depth + 1);
            object->members->Set(std::move(key), std::move(member));
        }
        return object;
    }
    case PersistedValue::Array: {
        PersistedValuePtr array = PersistedValue::NewArray();
        const int32_t count = std::min(reader.ReadInt32(), MaxArrayItems);
        for (int32_t read = 0; read < count; ++read) array->items->push_back(ReadValue(reader, depth + 1));
        return array;
    }
    case PersistedValue::Bytes: {
        const uint32_t count = static_cast<uint32_t>(reader.ReadInt32());
        if (count > MaxByteArray) return PersistedValue::Create(PersistedValue::Undefined);
        return PersistedValue::FromBytes(reader.ReadAtMost(count));
    }
    default:
        return PersistedValue::Create(PersistedValue::Undefined);
    }
}

// ---- store ----

std::string SharedObjectStore::DescribeException(const std::exception& error) {
    const Exception* own = dynamic_cast<const Exception*>(&error);
    return std::string(own ? own->TypeName() : "IOException") + ": " + error.what();
}

std::optional<std::string> SharedObjectStore::MapNameToFile(const std::string& saveDirectory,
                                                            const std::u16string& name,
                                                            const std::shared_ptr<SwfDiagnostics>& diagnostics) {
    std::u16string trimmed = StringUtil::Trim(name);
    if (trimmed.empty()) return std::nullopt;
    std::string base = saveDirectory;
    if (StoragePaths::IsBlank(saveDirectory)) {
        const std::optional<std::string> legacy = LegacyFolder();
        if (!legacy) return std::nullopt;
        base = *legacy;
    }
    std::replace(trimmed.begin(), trimmed.end(), u'\\', u'/');
    std::vector<std::u16string> pieces;
    for (std::u16string& piece : StringUtil::Split(trimmed, u'/')) {
        if (!piece.empty()) pieces.push_back(std::move(piece));
    }
    if (pieces.empty()) return std::nullopt;

    std::string candidate = base;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const std::u16string piece = StringUtil::Trim(pieces[i]);
        if (piece == u"." || piece == u"..") {
            Warn(diagnostics, "SharedObject name '" + Utf8(name) + "' contains an invalid path segment.");
            return std::nullopt;
        }
        std::string safe = StoragePaths::MakeSafeName(Utf8(piece), "SharedObject");
        if (i + 1 == pieces.size()) {
            const std::u16string lowered = SwfCaseMapping::ConvertCase(Utf8ToUtf16FromString(safe), false);
            if (!(lowered.size() >= 4 && lowered.compare(lowered.size() - 4, 4, u".sol") == 0)) safe += ".sol";
        }
        candidate = Path::Combine(candidate, safe);
    }

    std::string fullBase;
    std::string fullCandidate;
    try {
        fullBase = Path::GetFullPath(base);
        while (!fullBase.empty() && (fullBase.back() == '/' || fullBase.back() == '\\')) fullBase.pop_back();
        fullCandidate = Path::GetFullPath(candidate);
    } catch (const Exception& e) {
        Warn(diagnostics, "SharedObject name '" + Utf8(name) + "' could not be mapped to a file: " + e.what());
        return std::nullopt;
    }
    // Every piece is a safe single name, so this holds unless a rule above is broken.
    if (!EqualsIgnoreCasePrefix(Utf8ToUtf16FromString(fullCandidate),
                                Utf8ToUtf16FromString(fullBase + Path::Separator))) {
        Warn(diagnostics, "SharedObject name '" + Utf8(name) + "' escaped its game save directory.");
        return std::nullopt;
    }
    return fullCandidate;
}

std::optional<std::string> SharedObjectStore::LegacyFilePath(const std::u16string& legacyKey) {
    if (legacyKey.empty()) return std::nullopt;
    std::u16string cleaned = legacyKey;
    for (char16_t& unit : cleaned) {
        if (!Char::IsLetterOrDigit(unit) && unit != u'_' && unit != u'-' && unit != u'.') unit = u'_';
    }
    std::u16string once;
    for (size_t i = 0; i < cleaned.size(); ++i) {
        if (cleaned[i] == u'.' && i + 1 < cleaned.size() && cleaned[i + 1] == u'.') {
            once.push_back(u'_');
            ++i;
        } else {
            once.push_back(cleaned[i]);
        }
    }
    const std::optional<std::string> folder = LegacyFolder();
    if (!folder) return std::nullopt;
    return Path::Combine(*folder, Utf8(once) + ".vblso");
}

void SharedObjectStore::RecoverInterruptedWrite(const std::optional<std::string>& path) {
    if (!path || File::Exists(*path)) return;
    const std::string temporary = *path + ".tmp";
    if (!File::Exists(temporary)) return;
    // Writes replace the save by rename, so a temporary beside no save is a first write
    // that was cut off, possibly part-way. The reader takes short byte arrays as they are,
    // so parsing alone would accept a torn file: only a temporary that serialises back to
    // exactly its own bytes is whole. A torn one stays where the next write replaces it.
    std::vector<uint8_t> bytes;
    if (!File::ReadAllBytes(temporary, bytes, static_cast<uint64_t>(MaxFileSize))) return;
    try {
        PersistedValueReader reader(bytes.data(), bytes.size());
        if (reader.ReadInt32() != FormatNumber) return;
        PersistedValuePtr value = ReadValue(reader, 0);
        if (Serialize(value) != bytes) return;
    } catch (const std::exception&) {
        return;
    }
    std::string ignored;
    File::Move(temporary, *path, ignored);
}

bool SharedObjectStore::ReadFile(const std::string& path, const std::u16string& name,
                                 const std::shared_ptr<SwfDiagnostics>& diagnostics, PersistedValuePtr& value) {
    value = PersistedValue::NewObject();
    try {
        std::vector<uint8_t> bytes;
        if (!File::ReadAllBytes(path, bytes, static_cast<uint64_t>(MaxFileSize))) {
            const std::optional<int64_t> length = File::TryGetLength(path);
            if (length && *length > MaxFileSize) {
                throw IOException("The file is " + std::to_string(*length) + " bytes long; a save holds at most " +
                                  std::to_string(MaxFileSize) + ".");
            }
            throw FileNotFoundException("Could not find file '" + path + "'.");
        }
        PersistedValueReader reader(bytes.data(), bytes.size());
        const int32_t format = reader.ReadInt32();
        if (format != FormatNumber) {
            Warn(diagnostics, "SharedObject '" + Utf8(name) + "' uses format " + std::to_string(format) +
                                  "; a fresh object was returned.");
            return false;
        }
        PersistedValuePtr read = ReadValue(reader, 0);
        value = std::move(read);
        return true;
    } catch (const std::exception& e) {
        Warn(diagnostics, "SharedObject '" + Utf8(name) + "' could not be read from '" + path + "' (" +
                              DescribeException(e) + "); a fresh object was returned.");
        value = PersistedValue::NewObject();
        return false;
    }
}

PersistedValuePtr SharedObjectStore::ReadFileOrFresh(const std::string& path, const std::u16string& name,
                                                     const std::shared_ptr<SwfDiagnostics>& diagnostics) {
    PersistedValuePtr value;
    if (ReadFile(path, name, diagnostics, value)) return value;
    return PersistedValue::NewObject();
}

PersistedValuePtr SharedObjectStore::GetLocal(const std::string& saveDirectory, const std::u16string& name,
                                              const std::u16string& legacyKey,
                                              const std::shared_ptr<SwfDiagnostics>& diagnostics) {
    WaitForPendingWrites();
    const std::optional<std::string> path = MapNameToFile(saveDirectory, name, diagnostics);
    RecoverInterruptedWrite(path);
    if (path && File::Exists(*path)) return ReadFileOrFresh(*path, name, diagnostics);
    const std::optional<std::string> legacy = LegacyFilePath(legacyKey);
    if (legacy && File::Exists(*legacy)) {
        PersistedValuePtr value = ReadFileOrFresh(*legacy, name, diagnostics);
        Flush(saveDirectory, name, value, diagnostics, false);
        return value;
    }
    return PersistedValue::NewObject();
}

bool SharedObjectStore::Flush(const std::string& saveDirectory, const std::u16string& name,
                              const PersistedValuePtr& value, const std::shared_ptr<SwfDiagnostics>& diagnostics,
                              bool skipIfUnchanged) {
    return QueueWrite(MapNameToFile(saveDirectory, name, diagnostics), name, value, diagnostics, skipIfUnchanged);
}

int32_t SharedObjectStore::GetSize(const PersistedValuePtr& value) {
    if (!value) return 0;
    if (value->kind == PersistedValue::Object && (!value->members || value->members->Count() == 0)) return 0;
    const size_t size = Serialize(value).size();
    if (size > static_cast<size_t>(INT32_MAX)) throw OverflowException(ExceptionText::Overflow);
    return static_cast<int32_t>(size);
}

bool SharedObjectStore::QueueWrite(const std::optional<std::string>& path, const std::u16string& name,
                                   const PersistedValuePtr& value, const std::shared_ptr<SwfDiagnostics>& diagnostics,
                                   bool skipIfUnchanged) {
    if (!path || !value) return false;
    const int64_t size = GetSize(value);
    if (size > ObjectQuota) {
        Warn(diagnostics, "SharedObject '" + Utf8(name) + "' exceeds the " + std::to_string(ObjectQuota) +
                              " byte per-object quota (" + std::to_string(size) + " bytes); it was not saved.");
        return false;
    }
    const size_t cut = path->find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? std::string() : path->substr(0, cut);
    const int64_t others = OtherSavesSize(folder, *path);
    if (others + size > FolderQuota) {
        Warn(diagnostics, "SharedObject '" + Utf8(name) + "' was not saved: with it, this game's saves would exceed the " +
                              std::to_string(FolderQuota) + " byte quota (" + std::to_string(others) +
                              " bytes in other saves). No other save was deleted.");
        return false;
    }
    std::vector<uint8_t> bytes = Serialize(value);
    const uint64_t hash = HashDetail::Fnv1a64(bytes.data(), bytes.size());
    {
        ContentTable& table = Written();
        std::lock_guard<std::mutex> hold(table.mutex);
        auto [slot, inserted] = table.hashes.try_emplace(*path, hash);
        if (!inserted && skipIfUnchanged && slot->second == hash) return true;
        slot->second = hash;
    }
    SharedObjectWriter::Instance().Enqueue(*path, PendingWrite{std::move(bytes), name, size});
    return true;
}

void SharedObjectStore::WriteFileNow(const std::string& path, const std::u16string& name,
                                     const std::vector<uint8_t>& bytes, int64_t size) {
    if (!WriteFileAtomically(path, name, bytes, size)) {
        Log(1, "SharedObject '" + Utf8(name) + "' could not be saved to '" + path + "'.");
    }
}

bool SharedObjectStore::WriteFileAtomically(const std::string& path, const std::u16string&,
                                            const std::vector<uint8_t>& bytes, int64_t size) {
    const std::string temporary = path + ".tmp";
    try {
        const size_t cut = path.find_last_of("/\\");
        const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut);
        std::string error;
        if (!folder.empty() && !Directory::CreateDirectory(folder, error)) throw IOException(error);
        // The temporary reaches the disk before the rename publishes it, and the rename
        // replaces the old save in one step: at no moment is there no whole save.
        if (!File::WriteAllBytesDurably(temporary, bytes.data(), bytes.size(), error)) {
            throw UnauthorizedAccessException(error);
        }
        if (!File::Move(temporary, path, error)) throw IOException(error);
        return true;
    } catch (const std::exception&) {
        ForgetWritten(path);
        if (File::Exists(temporary)) {
            std::string ignored;
            File::Delete(temporary, ignored);
        }
        return false;
    }
}

int64_t SharedObjectStore::OtherSavesSize(const std::string& folder, const std::string& path) {
    int64_t total = 0;
    try {
        if (folder.empty() || !Directory::Exists(folder)) return 0;
        const std::u16string written = Utf8ToUtf16FromString(path);
        for (const FileEntry& file : Directory::GetFiles(folder, true)) {
            const size_t dot = file.FilePath.find_last_of('.');
            if (dot == std::string::npos) continue;
            const std::string extension = file.FilePath.substr(dot);
            const bool save = StringUtil::EqualsIgnoreCase(Utf8ToUtf16FromString(extension), u".sol") ||
                              extension == ".vblso";
            if (save && Utf8ToUtf16FromString(file.FilePath) != written) total += file.Length;
        }
    } catch (...) {
        // A folder that cannot be listed holds nothing we could count; the write decides.
    }
    return total;
}

void SharedObjectStore::Clear(const std::string& saveDirectory, const std::u16string& name,
                              const std::u16string& legacyKey, const std::shared_ptr<SwfDiagnostics>& diagnostics) {
    WaitForPendingWrites();
    DeleteFile(MapNameToFile(saveDirectory, name, diagnostics), name, diagnostics);
    DeleteFile(LegacyFilePath(legacyKey), name, diagnostics);
}

void SharedObjectStore::DeleteFile(const std::optional<std::string>& path, const std::u16string& name,
                                   const std::shared_ptr<SwfDiagnostics>& diagnostics) {
    if (!path) return;
    ForgetWritten(*path);
    if (!File::Exists(*path)) return;
    std::string error;
    if (!File::Delete(*path, error)) Warn(diagnostics, "SharedObject '" + Utf8(name) + "' could not be cleared: " + error);
}

void SharedObjectStore::WaitForPendingWrites() { SharedObjectWriter::Instance().WaitIdle(); }

PersistedValuePtr SharedObjectStore::LoadFromPath(const std::string& path) {
    PersistedValuePtr value;
    if (ReadFile(path, std::u16string(), nullptr, value)) return value;
    return nullptr;
}
