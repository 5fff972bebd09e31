#pragma once
// What the processor says about itself, read once per process: the count of hardware
// threads and the brand text. Any thread may read them.

#include <cstdint>
#include <string>
#include <string_view>

// Hardware threads the platform reports, at least 1.
int32_t ProcessorCount() noexcept;

// The processor's brand string from its identification leaves 0x80000002 to
// 0x80000004, trimmed of spaces, tabs, carriage returns and line feeds; empty when the
// processor has no such leaves (or is not an x86 one).
const std::string& ProcessorBrandText();

namespace ProcessorInfo {
// The brand text from the highest extended leaf and the twelve words of the three brand
// leaves (EAX, EBX, ECX, EDX of each, in order): the bytes up to the first NUL, trimmed.
std::string BrandFromLeaves(uint32_t highestExtendedLeaf, const uint32_t (&words)[12]);
// The count as reported (0 for "unknown"), made at least 1.
int32_t CountFromReported(unsigned reported) noexcept;
}  // namespace ProcessorInfo
