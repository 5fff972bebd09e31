#pragma once
// A private folder tree under the system's temporary folder, removed with the object.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace UrlTest {

class TempTree {
public:
    TempTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vorbelin-urls-XXXXXX").string();
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
        root = std::filesystem::canonical(pattern).string();
    }
    ~TempTree() {
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // Writes root/relative (folders made as needed) and answers its full path.
    std::string Write(const std::string& relative, const std::string& text) const {
        const std::filesystem::path path = std::filesystem::path(root) / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    std::string Folder(const std::string& relative) const {
        const std::filesystem::path path = std::filesystem::path(root) / relative;
        std::filesystem::create_directories(path);
        return path.string();
    }
    std::string Link(const std::string& relative, const std::string& target) const {
        const std::filesystem::path path = std::filesystem::path(root) / relative;
        std::filesystem::create_directories(path.parent_path());
        std::filesystem::create_symlink(target, path);
        return path.string();
    }

    std::string root;
};

}  // namespace UrlTest
