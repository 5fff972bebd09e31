// UIResources path rule and text reading over arbitrary names and file bytes: the
// first byte is the name's length, then the name, then the resource's bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/Host.h"
#include "ui/assets/UIResources.h"

namespace {

class OneFileHost : public Platform::Host {
public:
    std::vector<uint8_t> file;
    bool present = true;
    int GetStoreKind() override { return 0; }
    double GetTime() override { return 0; }
    void RequestQuit() override {}
    std::string GetStorageFolder() override { return {}; }
    bool ReadResource(const std::string&, std::vector<uint8_t>& bytes) override {
        bytes = file;
        return present;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t nameLength = data[0];
    if (nameLength > size - 1) nameLength = size - 1;
    std::string name(reinterpret_cast<const char*>(data + 1), nameLength);
    OneFileHost host;
    host.file.assign(data + 1 + nameLength, data + size);
    host.present = (data[0] & 1) == 0;
    UI::UIResources::SetHost(&host);

    std::string path = UI::UIResources::ResourcePath(name, ".txt");
    // Slashes go only before the prefix: "//Vorbelin//x" keeps one ("/x").
    if (path.size() > name.size() + 4) __builtin_trap();
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".txt") != 0) __builtin_trap();

    std::string text;
    bool ok = UI::UIResources::ReadText(name, ".txt", text);
    if (ok != host.present) __builtin_trap();
    if (!ok && !text.empty()) __builtin_trap();
    if (ok) {
        size_t skip = host.file.size() > 2 && host.file[0] == 0xEF && host.file[1] == 0xBB && host.file[2] == 0xBF;
        if (text.size() + skip * 3 != host.file.size()) __builtin_trap();
    }
    UI::UIResources::SetHost(nullptr);
    return 0;
}
