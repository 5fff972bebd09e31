#pragma once
// MP3 test input: generated 16-bit sound encoded by Debian's lame into the process's own
// temp folder. Tests that need it skip with a message when lame is missing.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace LameSound {

inline const char* kLame = "/usr/bin/lame";
inline const char* kMissing = "Debian's lame is not installed at /usr/bin/lame; no MP3 input can be made";

inline bool Available() { return access(kLame, X_OK) == 0; }

// Two tones a little apart per channel, at most 0.5 of full scale, so a decoded sound
// never needs limiting.
inline std::vector<int16_t> Tones(int rate, int channels, int frames) {
    std::vector<int16_t> pcm;
    pcm.reserve(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        for (int c = 0; c < channels; ++c) {
            const double value = 0.3 * std::sin(2 * M_PI * (330.0 + 110.0 * c) * t) + 0.15 * std::sin(2 * M_PI * 1250.0 * t);
            pcm.push_back(static_cast<int16_t>(std::lround(value * 32767)));
        }
    }
    return pcm;
}

// Constant bit rate, no Info tag (every frame carries sound), the input rate kept. The
// arguments go to lame as a vector, never through a shell. Empty on failure.
inline std::vector<uint8_t> Encode(const std::vector<int16_t>& pcm, int rate, int channels, int kbps,
                                   const std::string& name) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vorbelin-audio-mixer-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path input = folder / (name + ".raw");
    const std::filesystem::path output = folder / (name + ".mp3");
    {
        std::ofstream out(input, std::ios::binary);
        out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
    }
    char kHz[32];
    std::snprintf(kHz, sizeof kHz, "%g", rate / 1000.0);
    std::vector<std::string> args = {kLame,   "-r",          "-s",       kHz,      "--resample",
                                     kHz,     "--bitwidth",  "16",       "--signed", "--little-endian",
                                     "-t",    "--quiet",     "--cbr",    "-b",     std::to_string(kbps),
                                     "-m",    channels == 1 ? "m" : "s", input.string(), output.string()};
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
    std::vector<uint8_t> bytes;
    if (finished && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        std::ifstream in(output, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return bytes;
}

}  // namespace LameSound
