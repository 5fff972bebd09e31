// The shared-object file reader on arbitrary bytes: it must not crash or run away, may
// only fail with its three exceptions (end of stream, a bad 7-bit length, a negative
// string length), and whatever it reads must write back to bytes that read as the same
// tree.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/core/Exception.h"
#include "storage/SharedObjectStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Script::PersistedValuePtr value;
    try {
        PersistedValueReader reader(data, size);
        if (reader.ReadInt32() != SharedObjectStore::FormatNumber) return 0;
        value = SharedObjectStore::ReadValue(reader, 0);
    } catch (const IOException&) {
        return 0;  // end of stream or a negative string length
    } catch (const FormatException&) {
        return 0;  // a 7-bit length of more than five bytes
    }
    const std::vector<uint8_t> written = SharedObjectStore::Serialize(value);
    PersistedValueReader again(written.data(), written.size());
    again.ReadInt32();
    const Script::PersistedValuePtr back = SharedObjectStore::ReadValue(again, 0);
    if (again.Remaining() != 0) std::abort();
    if (SharedObjectStore::Serialize(back) != written) std::abort();
    return 0;
}
