#include "base/crypto/Sha256.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define VORBELIN_SHA_X86 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t kInitialState[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

alignas(16) constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

inline uint32_t Rotr(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

inline uint32_t LoadBigEndian32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void StoreBigEndian32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void CompressPortable(uint32_t state[8], const uint8_t* data, size_t blocks) {
    for (; blocks > 0; --blocks, data += Sha256::BlockSize) {
        uint32_t w[64];
        for (int t = 0; t < 16; ++t) w[t] = LoadBigEndian32(data + 4 * t);
        for (int t = 16; t < 64; ++t) {
            uint32_t s0 = Rotr(w[t - 15], 7) ^ Rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
            uint32_t s1 = Rotr(w[t - 2], 17) ^ Rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
            w[t] = w[t - 16] + s0 + w[t - 7] + s1;
        }
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int t = 0; t < 64; ++t) {
            uint32_t t1 =
                h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRoundConstants[t] + w[t];
            uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#ifdef VORBELIN_SHA_X86

// The SHA extensions keep the state as the register pair ABEF / CDGH and work on
// four message words per vector; each round-pair instruction consumes two words
// of message-plus-constant.
__attribute__((target("sha,sse4.1"))) void CompressShaExtensions(uint32_t state[8], const uint8_t* data,
                                                                 size_t blocks) {
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);

    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (; blocks > 0; --blocks, data += Sha256::BlockSize) {
        const __m128i abefSaved = abef;
        const __m128i cdghSaved = cdgh;
        __m128i msg[4];

#pragma GCC unroll 16
        for (int group = 0; group < 16; ++group) {
            __m128i& current = msg[group & 3];
            if (group < 4)
                current =
                    _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * group)), byteSwap);
            __m128i wk =
                _mm_add_epi32(current, _mm_load_si128(reinterpret_cast<const __m128i*>(&kRoundConstants[4 * group])));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
            if (group >= 3 && group <= 14) {
                // Finish the schedule words of the next group: W[t-7] term, then sigma1.
                __m128i& next = msg[(group + 1) & 3];
                next = _mm_add_epi32(next, _mm_alignr_epi8(current, msg[(group + 3) & 3], 4));
                next = _mm_sha256msg2_epu32(next, current);
            }
            wk = _mm_shuffle_epi32(wk, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, wk);
            if (group >= 1 && group <= 12) {
                // Start the schedule words three groups ahead: W[t-16] + sigma0(W[t-15]).
                __m128i& previous = msg[(group + 3) & 3];
                previous = _mm_sha256msg1_epu32(previous, current);
            }
        }

        abef = _mm_add_epi32(abef, abefSaved);
        cdgh = _mm_add_epi32(cdgh, cdghSaved);
    }

    __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    dcba = _mm_blend_epi16(feba, dchg, 0xF0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), hgfe);
}

#endif

bool DetectShaExtensions() noexcept {
#ifdef VORBELIN_SHA_X86
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    const bool sha = (ebx >> 29) & 1;
    __cpuid(1, eax, ebx, ecx, edx);
    const bool sse41 = (ecx >> 19) & 1;
    return sha && sse41;
#else
    return false;
#endif
}

const bool g_shaExtensionsSupported = DetectShaExtensions();
// Zero (portable) until the start-up initialiser above has run, so a hash from an
// earlier static initialiser is still correct.
std::atomic<bool> g_useHardware{g_shaExtensionsSupported};

void Compress(uint32_t state[8], const uint8_t* data, size_t blocks) {
#ifdef VORBELIN_SHA_X86
    if (g_useHardware.load(std::memory_order_relaxed)) {
        CompressShaExtensions(state, data, blocks);
        return;
    }
#endif
    CompressPortable(state, data, blocks);
}

}  // namespace

bool Sha256::ShaExtensionsSupported() noexcept {
    return DetectShaExtensions();
}

bool Sha256::SetHardwarePath(bool useHardware) noexcept {
    const bool effective = useHardware && DetectShaExtensions();
    g_useHardware.store(effective, std::memory_order_relaxed);
    return effective;
}

bool Sha256::HardwarePath() noexcept {
    return g_useHardware.load(std::memory_order_relaxed);
}

void Sha256::Init() noexcept {
    std::memcpy(state_, kInitialState, sizeof(state_));
    total_ = 0;
    filled_ = 0;
}

void Sha256::Update(const void* data, size_t length) noexcept {
    if (length == 0) return;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    total_ += length;

    if (filled_ > 0) {
        size_t take = BlockSize - filled_;
        if (take > length) take = length;
        std::memcpy(block_ + filled_, in, take);
        filled_ += take;
        in += take;
        length -= take;
        if (filled_ < BlockSize) return;
        Compress(state_, block_, 1);
        filled_ = 0;
    }

    const size_t whole = length / BlockSize;
    if (whole > 0) {
        Compress(state_, in, whole);
        in += whole * BlockSize;
        length -= whole * BlockSize;
    }

    if (length > 0) {
        std::memcpy(block_, in, length);
        filled_ = length;
    }
}

void Sha256::Final(uint8_t out[DigestSize]) noexcept {
    const uint64_t bitLength = total_ * 8;
    block_[filled_++] = 0x80;
    if (filled_ > 56) {
        std::memset(block_ + filled_, 0, BlockSize - filled_);
        Compress(state_, block_, 1);
        filled_ = 0;
    }
    std::memset(block_ + filled_, 0, 56 - filled_);
    for (int i = 0; i < 8; ++i) block_[56 + i] = uint8_t(bitLength >> (56 - 8 * i));
    Compress(state_, block_, 1);

    for (int i = 0; i < 8; ++i) StoreBigEndian32(out + 4 * i, state_[i]);
    Init();
}

Sha256Digest Sha256::Final() noexcept {
    Sha256Digest digest;
    Final(digest.data());
    return digest;
}

Sha256Digest Sha256::Hash(const void* data, size_t length) noexcept {
    Sha256 context;
    context.Update(data, length);
    return context.Final();
}
