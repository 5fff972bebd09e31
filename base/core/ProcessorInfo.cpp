#include "base/core/ProcessorInfo.h"

#include <climits>
#include <cstring>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define VORBELIN_CPUID 1
#endif

namespace ProcessorInfo {

std::string BrandFromLeaves(uint32_t highestExtendedLeaf, const uint32_t (&words)[12]) {
    if (highestExtendedLeaf < 0x80000004u) return {};
    char bytes[sizeof words];
    std::memcpy(bytes, words, sizeof words);
    std::string_view text(bytes, sizeof bytes);
    text = text.substr(0, text.find('\0'));
    constexpr std::string_view blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

int32_t CountFromReported(unsigned reported) noexcept {
    if (reported == 0) return 1;
    return reported > static_cast<unsigned>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(reported);
}

}  // namespace ProcessorInfo

int32_t ProcessorCount() noexcept {
    static const int32_t count = ProcessorInfo::CountFromReported(std::thread::hardware_concurrency());
    return count;
}

const std::string& ProcessorBrandText() {
    static const std::string* brand = [] {
        uint32_t words[12] = {};
        uint32_t highest = 0;
#ifdef VORBELIN_CPUID
        highest = __get_cpuid_max(0x80000000u, nullptr);
        if (highest >= 0x80000004u) {
            for (uint32_t leaf = 0; leaf < 3; ++leaf) {
                unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
                __cpuid(0x80000002u + leaf, eax, ebx, ecx, edx);
                words[leaf * 4 + 0] = eax;
                words[leaf * 4 + 1] = ebx;
                words[leaf * 4 + 2] = ecx;
                words[leaf * 4 + 3] = edx;
            }
        }
#endif
        return new std::string(ProcessorInfo::BrandFromLeaves(highest, words));  // kept until exit
    }();
    return *brand;
}
