#pragma once
// Cryptographic random bytes from the operating system's generator: key
// agreements, RTMFP identities and the random-byte functions of the script machines.

#include <cstddef>

class RandomNumberGenerator {
public:
    // Largest request handed to the system in one call.
    static constexpr size_t MaxPiece = size_t(1) << 30;

    // Throws DotNet::CryptographicException "The system random number generator
    // failed." when the system reports failure; bytes of earlier pieces stay filled.
    // A count of 0 makes no system call.
    static void Fill(void* buffer, size_t count);

    // The system call behind Fill: fills up to `count` bytes (count <= MaxPiece) and
    // returns how many, or a negative value on failure.
    using Source = long (*)(void* buffer, size_t count);
    // Replaces the system generator (nullptr restores it) and returns the previous
    // source; lets tests observe the pieces and the failure path. Not thread-safe
    // against concurrent Fill calls.
    static Source SetSourceForTesting(Source source) noexcept;
};
