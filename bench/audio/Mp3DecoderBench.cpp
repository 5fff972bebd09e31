// Decoding an hour of stereo 44.1 kHz MP3 (a minute of 128 kbit/s joint stereo made by
// lame, decoded sixty times) with our decoder and with libmpg123's float decoder, in the
// same run.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <mpg123.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "audio/codecs/Mp3Decoder.h"

extern char** environ;

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 60;
constexpr int kPasses = 60;  // an hour

// A minute of music-like stereo: chords with vibrato, a chirp and some noise, so that
// every part of the decoder works.
std::vector<uint8_t> MakeMinute() {
    const auto folder = std::filesystem::temp_directory_path() / ("vorbelin-mp3-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto raw = folder / "minute.raw";
    const auto mp3 = folder / "minute.mp3";
    {
        std::mt19937 random(5);
        std::uniform_real_distribution<double> noise(-1, 1);
        std::vector<int16_t> pcm;
        pcm.reserve(kRate * kSeconds * 2);
        for (int i = 0; i < kRate * kSeconds; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double vibrato = 1 + 0.003 * std::sin(2 * M_PI * 5 * t);
            const double chord = 0.15 * (std::sin(2 * M_PI * 261.6 * vibrato * t) + std::sin(2 * M_PI * 329.6 * t) +
                                         std::sin(2 * M_PI * 392.0 * t));
            const double chirp = 0.1 * std::sin(2 * M_PI * (200 + 80 * std::fmod(t, 10)) * t);
            pcm.push_back(static_cast<int16_t>(32000 * (chord + chirp + 0.03 * noise(random))));
            pcm.push_back(static_cast<int16_t>(32000 * (0.8 * chord - chirp + 0.03 * noise(random))));
        }
        std::ofstream out(raw, std::ios::binary);
        out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
    }
    std::vector<std::string> args = {"/usr/bin/lame", "-r", "-s", "44.1", "--bitwidth", "16", "-t", "--quiet",
                                     "-b", "128", raw.string(), mp3.string()};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(mp3, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(folder);
    return status == 0 ? bytes : std::vector<uint8_t>{};
}

const std::vector<uint8_t>& Minute() {
    static const std::vector<uint8_t> bytes = MakeMinute();
    return bytes;
}

void BM_Mp3DecodeHour_Vorbelin(benchmark::State& state) {
    const std::vector<uint8_t>& mp3 = Minute();
    if (mp3.empty()) {
        state.SkipWithError("lame could not make the input");
        return;
    }
    auto decoder = std::make_unique<Audio::Mp3Decoder>();
    std::vector<float> pcm(Audio::Mp3Decoder::kPcmBufferFloats);
    const int32_t length = static_cast<int32_t>(mp3.size());
    int64_t samples = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < kPasses; ++pass) {
            decoder->Reset();
            for (int32_t position = 0; position < length;) {
                Audio::Mp3FrameInfo info;
                samples += decoder->Decode(mp3.data(), length, position, length - position, pcm.data(), info);
                if (info.frameBytes <= 0) break;
                position += info.frameBytes;
                benchmark::DoNotOptimize(pcm.data());
            }
        }
    }
    state.counters["audio_seconds"] = static_cast<double>(samples) / kRate / state.iterations();
}

void BM_Mp3DecodeHour_Mpg123(benchmark::State& state) {
    const std::vector<uint8_t>& mp3 = Minute();
    if (mp3.empty() || mpg123_init() != MPG123_OK) {
        state.SkipWithError("no input or no libmpg123");
        return;
    }
    int error = 0;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    mpg123_format_none(handle);
    mpg123_format(handle, kRate, MPG123_STEREO, MPG123_ENC_FLOAT_32);
    std::vector<unsigned char> block(1 << 16);
    int64_t samples = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < kPasses; ++pass) {
            mpg123_open_feed(handle);
            mpg123_feed(handle, mp3.data(), mp3.size());
            for (;;) {
                size_t done = 0;
                const int rc = mpg123_read(handle, block.data(), block.size(), &done);
                samples += static_cast<int64_t>(done / (2 * sizeof(float)));
                benchmark::DoNotOptimize(block.data());
                if (rc == MPG123_NEW_FORMAT) continue;
                if (rc != MPG123_OK) break;
            }
            mpg123_close(handle);
        }
    }
    const char* synth = mpg123_current_decoder(handle);
    state.SetLabel(std::string("libmpg123 ") + (synth ? synth : "?"));
    mpg123_delete(handle);
    state.counters["audio_seconds"] = static_cast<double>(samples) / kRate / state.iterations();
}

BENCHMARK(BM_Mp3DecodeHour_Vorbelin)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Mp3DecodeHour_Mpg123)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
