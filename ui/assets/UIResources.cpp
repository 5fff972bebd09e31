#include "ui/assets/UIResources.h"

#include <atomic>

#include "host/Host.h"

namespace UI {

namespace {
// Written once during the application's start-up, read by asset loads on any thread.
std::atomic<Platform::Host*> resourceHost{nullptr};
constexpr std::string_view kPrefix = "Vorbelin/";
}  // namespace

void UIResources::SetHost(Platform::Host* host) { resourceHost.store(host); }
Platform::Host* UIResources::GetHost() { return resourceHost.load(); }

std::string UIResources::ResourcePath(std::string_view name, std::string_view extension) {
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    if (name.size() > 8 && name.substr(0, kPrefix.size()) == kPrefix) name.remove_prefix(kPrefix.size());
    std::string path(name);
    path += extension;
    return path;
}

bool UIResources::ReadBytes(std::string_view name, std::string_view extension, std::vector<uint8_t>& bytes) {
    bytes.clear();
    Platform::Host* host = GetHost();
    if (!host) return false;
    if (host->ReadResource(ResourcePath(name, extension), bytes)) return true;
    bytes.clear();  // a failed read hands back nothing, whatever the host left behind
    return false;
}

bool UIResources::ReadText(std::string_view name, std::string_view extension, std::string& text) {
    std::vector<uint8_t> bytes;
    if (!ReadBytes(name, extension, bytes)) {
        text.clear();
        return false;
    }
    size_t skip = 0;
    if (bytes.size() > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) skip = 3;
    text.assign(reinterpret_cast<const char*>(bytes.data()) + skip, bytes.size() - skip);
    return true;
}

}  // namespace UI
