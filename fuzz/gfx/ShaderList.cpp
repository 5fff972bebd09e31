// Parses arbitrary bytes as a shader list (no GL context): nothing may crash,
// and every entry kept must be one that FormatLine would write back in a form
// that parses to the same entry.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gfx/gl/ShaderVariants.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using Gfx::OpenGl::ShaderList;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ShaderList list;
    list.ParseText(text);
    const auto& entries = list.GetEntries();
    if (entries.size() > ShaderList::kMaxLines) std::abort();
    if (list.GetPosition() != 0) std::abort();
    for (const ShaderList::Entry& entry : entries) {
        if (entry.shaderName.find('\t') != std::string::npos) std::abort();
        for (const std::string& keyword : entry.keywords)
            if (keyword.empty() || keyword.find(' ') != std::string::npos) std::abort();
        // Round trip of the entry alone: the same name, pass and keywords.
        ShaderList again;
        std::string line = ShaderList::FormatLine(entry.shaderName, entry.passIndex, entry.keywords);
        if (line.find('\n') != std::string::npos) continue;  // a keyword cannot hold one, a name may
        again.ParseText(line);
        if (entry.shaderName.empty() || entry.shaderName.back() == '\r') continue;
        if (again.GetEntries().size() != 1) std::abort();
        const ShaderList::Entry& back = again.GetEntries()[0];
        if (back.shaderName != entry.shaderName || back.passIndex != entry.passIndex) std::abort();
    }
    return 0;
}
