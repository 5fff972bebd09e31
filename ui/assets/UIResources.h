#pragma once
// The toolkit's resource layer: interface files are read through the host's
// resource reader, never opened directly. Toolkit names carry an optional
// "Vorbelin/" prefix that the program's resource paths do not have.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {
class Host;
}

namespace UI {

class UIResources {
public:
    // The host that interface assets are read through; null forgets it.
    static void SetHost(Platform::Host* host);
    static Platform::Host* GetHost();
    // The host resource path: leading "/" removed (all of them), then one leading
    // "Vorbelin/", then the extension appended.
    static std::string ResourcePath(std::string_view name, std::string_view extension);
    // Empties bytes; false without a host or when the resource is missing.
    static bool ReadBytes(std::string_view name, std::string_view extension, std::vector<uint8_t>& bytes);
    // As ReadBytes, as UTF-8 text without a leading byte-order mark.
    static bool ReadText(std::string_view name, std::string_view extension, std::string& text);
};

}  // namespace UI
