#pragma once
// Reference blending on 0..1 channels, written from the blend equations, so
// that read-back tests compare GL's blend with an independent result. Codes are
// the layer's blend factor and blend operation codes (9, source alpha
// saturate, is not used by the tests and reads as one).

#include <algorithm>

namespace GlTest {

inline double BlendFactor(int code, double src, double srcA, double dst, double dstA)
{
    switch (code) {
        case 0: return 0;
        case 1: return 1;
        case 2: return dst;
        case 3: return src;
        case 4: return 1 - dst;
        case 5: return srcA;
        case 6: return 1 - src;
        case 7: return dstA;
        case 8: return 1 - dstA;
        case 10: return 1 - srcA;
        default: return 1;
    }
}

inline double BlendCombine(int op, double s, double d, double fs, double fd)
{
    switch (op) {
        case 1: return s * fs - d * fd;
        case 2: return d * fd - s * fs;
        case 3: return std::min(s, d);
        case 4: return std::max(s, d);
        default: return s * fs + d * fd;
    }
}

}  // namespace GlTest
