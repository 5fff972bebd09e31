#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "base/core/ProcessorInfo.h"

namespace {

// The twelve brand words of a text, as the processor reports them (little-endian bytes).
void BrandWords(const char* text, uint32_t (&words)[12]) {
    char bytes[48] = {};
    std::memcpy(bytes, text, std::min<size_t>(std::strlen(text), sizeof bytes));
    std::memcpy(words, bytes, sizeof bytes);
}

TEST(ProcessorInfoText, TheBrandIsTheTextUpToItsNulTrimmedOfBlanks) {
    const struct {
        uint32_t highest;
        const char* text;
        const char* brand;
    } cases[] = {
        {0x80000008u, "  Intel(R) Core(TM) i7 CPU \t\r\n", "Intel(R) Core(TM) i7 CPU"},
        {0x80000004u, "AMD Ryzen 7", "AMD Ryzen 7"},
        {0x80000003u, "AMD Ryzen 7", ""},  // no brand leaves
        {0x80000008u, "", ""},
        {0x80000008u, "   \t", ""},
        {0x80000008u, "123456789012345678901234567890123456789012345678", "123456789012345678901234567890123456789012345678"},
    };
    for (const auto& c : cases) {
        uint32_t words[12];
        BrandWords(c.text, words);
        EXPECT_EQ(ProcessorInfo::BrandFromLeaves(c.highest, words), c.brand) << c.text;
    }
    uint32_t inner[12];
    BrandWords("abc", inner);
    inner[3] = 0x64636261;  // "abcd" after the NUL is not part of the text
    EXPECT_EQ(ProcessorInfo::BrandFromLeaves(0x80000004u, inner), "abc");
}

TEST(ProcessorInfoText, TheCountIsAtLeastOne) {
    EXPECT_EQ(ProcessorInfo::CountFromReported(0), 1);
    EXPECT_EQ(ProcessorInfo::CountFromReported(12), 12);
    EXPECT_GE(ProcessorCount(), 1);
    const unsigned reported = std::thread::hardware_concurrency();
    if (reported > 0) EXPECT_EQ(ProcessorCount(), static_cast<int32_t>(reported));
    // The brand is read once: the same text each time, and no blank at either end.
    const std::string& brand = ProcessorBrandText();
    EXPECT_EQ(&brand, &ProcessorBrandText());
    if (!brand.empty()) {
        EXPECT_NE(brand.front(), ' ');
        EXPECT_NE(brand.back(), ' ');
    }
}

}  // namespace
