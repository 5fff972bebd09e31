#include "base/crypto/RandomNumberGenerator.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>

#include "base/core/Exception.h"

namespace {

long SystemSource(void* buffer, size_t count) {
    for (;;) {
        const ssize_t got = getrandom(buffer, count, 0);
        // Requests above 256 bytes can be interrupted by a signal before any byte is
        // written; that is not a failure of the generator.
        if (got < 0 && errno == EINTR) continue;
        return long(got);
    }
}

RandomNumberGenerator::Source g_source = SystemSource;

}  // namespace

RandomNumberGenerator::Source RandomNumberGenerator::SetSourceForTesting(Source source) noexcept {
    Source previous = g_source;
    g_source = source != nullptr ? source : SystemSource;
    return previous;
}

void RandomNumberGenerator::Fill(void* buffer, size_t count) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        const size_t piece = count < MaxPiece ? count : MaxPiece;
        const long got = g_source(out, piece);
        // The system may fill less than asked (a signal during a large request); the
        // rest is asked for again. Nothing at all counts as failure, or this would spin.
        if (got <= 0 || size_t(got) > piece)
            throw DotNet::CryptographicException("The system random number generator failed.");
        out += got;
        count -= size_t(got);
    }
}
