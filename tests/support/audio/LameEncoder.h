#pragma once
// Debian's lame as a test tool: encodes generated 16-bit sound into MP3 in the process's
// own temp folder. Tests that need it skip with a message when it is missing.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace LameEncoder {

inline const char* kLame = "/usr/bin/lame";

inline bool Available() { return access(kLame, X_OK) == 0; }

// The process's own folder for lame's input and output, removed when the process ends.
inline std::filesystem::path TempFolder() {
    struct Folder {
        std::filesystem::path path;
        Folder() : path(std::filesystem::temp_directory_path() / ("vorbelin-lame-" + std::to_string(getpid()))) {
            std::filesystem::create_directories(path);
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Encodes raw PCM with lame: `-r` input at `rate` Hz, output at the same rate (no
// automatic resampling), no Info tag (so that every frame carries audio and no decoder
// trims anything), then the case's own options. The arguments go to lame as an argument
// vector, never through a shell. Empty on failure.
inline std::vector<uint8_t> Encode(const std::vector<int16_t>& pcm, int rate, int channels,
                                   const std::vector<std::string>& options, const std::string& name) {
    const std::filesystem::path input = TempFolder() / (name + ".raw");
    const std::filesystem::path output = TempFolder() / (name + ".mp3");
    {
        std::ofstream out(input, std::ios::binary);
        out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
    }
    char kHz[32];
    std::snprintf(kHz, sizeof kHz, "%g", rate / 1000.0);
    std::vector<std::string> args = {kLame, "-r", "-s", kHz, "--resample", kHz, "--bitwidth", "16",
                                     "--signed", "--little-endian", "-t", "--quiet"};
    if (channels == 1) {
        args.push_back("-m");
        args.push_back("m");
    }
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(input.string());
    args.push_back(output.string());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, kLame, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    const bool finished = spawned == 0 && waitpid(pid, &status, 0) == pid;
    std::filesystem::remove(input);
    if (!finished || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    std::vector<uint8_t> bytes = ReadFile(output);
    std::filesystem::remove(output);
    return bytes;
}

}  // namespace LameEncoder
