// Hand-over messages from another process: the decoder must stay inside the bytes it
// is given, and what it accepts must survive a round trip unchanged.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/linux/HandOver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text;
    if (!HandOver::DecodeMessage(data, size, text)) return 0;
    if (text.empty() || text.back() == '\0' || text.size() > HandOver::MaxTextBytes) std::abort();
    std::vector<uint8_t> again = HandOver::EncodeMessage(text);
    std::string decoded;
    if (!HandOver::DecodeMessage(again.data(), again.size(), decoded) || decoded != text) std::abort();
    return 0;
}
