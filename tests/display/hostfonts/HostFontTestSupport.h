#pragma once
// Shared by the host font tests: font files written to a scratch folder, a font source
// that lists exactly those files, and the machine's own fonts through fontconfig.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/io/SystemFontFiles.h"
#include "host/fonts/FontconfigFonts.h"
#include "tests/display/opentype/FontBuilder.h"

namespace HostFontTest {

using OpenTypeTest::Bytes;

// A face with just what the catalogue reads: head, OS/2 and name.
inline Bytes CatalogFace(const std::vector<OpenTypeTest::NameRecord>& names, uint32_t fsSelection,
                         uint32_t winAscent = 800, uint32_t winDescent = 200, uint32_t unitsPerEm = 1000,
                         size_t os2Length = 78) {
    OpenTypeTest::Os2Fields os2;
    os2.fsSelection = fsSelection;
    os2.winAscent = winAscent;
    os2.winDescent = winDescent;
    Bytes os2Bytes = OpenTypeTest::Os2(os2);
    os2Bytes.resize(os2Length, 0);
    return OpenTypeTest::Sfnt({{"head", OpenTypeTest::Head(unitsPerEm)}, {"OS/2", os2Bytes},
                               {"name", OpenTypeTest::Name(names)}});
}

inline OpenTypeTest::NameRecord WindowsName(std::u16string_view text, uint32_t nameId = 1) {
    return {3, 1, 0x409, nameId, OpenTypeTest::Utf16Be(text)};
}

inline OpenTypeTest::NameRecord MacName(std::string_view text, uint32_t encoding = 0) {
    return {1, encoding, 0, 1, Bytes(text.begin(), text.end())};
}

// A fresh folder removed with its contents.
class FontFolder {
public:
    FontFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vorbelin-fonts-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (char* made = ::mkdtemp(buffer.data())) path_ = made;
    }
    ~FontFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    FontFolder(const FontFolder&) = delete;
    FontFolder& operator=(const FontFolder&) = delete;

    std::string Write(const std::string& name, const Bytes& bytes) const {
        const std::string path = path_ + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Lists the given files and faces while it lives; the previous source comes back after.
class FixedFontSource final : public Platform::ISystemFontSource {
public:
    std::vector<std::string> files;
    std::vector<Platform::SystemFontFaceInfo> faces;
    std::vector<std::string> fallbackFiles;
    bool failListing = false;

    std::vector<std::string> ListSystemFonts() override {
        if (failListing) throw std::runtime_error("no fonts");
        return files;
    }
    std::vector<Platform::SystemFontFaceInfo> ListSystemFontFaces() override { return faces; }
    std::vector<std::string> ListFallbackFontFiles() override { return fallbackFiles; }
};

class ScopedFontSource {
public:
    explicit ScopedFontSource(std::shared_ptr<Platform::ISystemFontSource> source)
        : previous_(Platform::SetSystemFontSource(std::move(source))) {}
    ~ScopedFontSource() { Platform::SetSystemFontSource(previous_); }
    ScopedFontSource(const ScopedFontSource&) = delete;
    ScopedFontSource& operator=(const ScopedFontSource&) = delete;

private:
    std::shared_ptr<Platform::ISystemFontSource> previous_;
};

// The process catalogue is built once, from whatever source is installed when it is first
// asked for: every test that reaches it installs the machine's fonts first.
inline void UseMachineFonts() { Platform::SetSystemFontSource(std::make_shared<Platform::FontconfigFontSource>()); }

inline bool HaveDejaVu() { return std::filesystem::exists(OpenTypeTest::DejaVuPath("DejaVuSans.ttf")); }

}  // namespace HostFontTest
