#include "tests/support/swfwriter/ExeWriter.h"

#include <stdexcept>

namespace TestSwf {

namespace {

void AppendLe(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) out.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

}  // namespace

std::vector<uint8_t> FakeProgram(ProgramFormat format, size_t size) {
    if (size < 4) throw std::invalid_argument("FakeProgram: size below 4");
    std::vector<uint8_t> out;
    out.reserve(size);
    switch (format) {
        case ProgramFormat::Pe:
            out = {'M', 'Z', 0x90, 0x00};
            break;
        case ProgramFormat::Elf:
            out = {0x7F, 'E', 'L', 'F'};
            break;
        case ProgramFormat::MachO32:
            AppendLe(out, 0xFEEDFACEu, 4);
            break;
        case ProgramFormat::MachO64:
            AppendLe(out, 0xFEEDFACFu, 4);
            break;
        case ProgramFormat::MachO32Swapped:
            AppendLe(out, 0xCEFAEDFEu, 4);
            break;
        case ProgramFormat::MachO64Swapped:
            AppendLe(out, 0xCFFAEDFEu, 4);
            break;
        case ProgramFormat::Universal:
            AppendLe(out, 0xCAFEBABEu, 4);
            break;
        case ProgramFormat::UniversalSwapped:
            AppendLe(out, 0xBEBAFECAu, 4);
            break;
        case ProgramFormat::Data:
            out = {'D', 'A', 'T', 'A'};
            break;
    }
    uint32_t state = 0x12345678u;
    while (out.size() < size) {
        state = state * 1664525u + 1013904223u;
        uint8_t byte = static_cast<uint8_t>(state >> 24);
        if (byte == 'W') byte = 'w';
        out.push_back(byte);
    }
    return out;
}

std::vector<uint8_t> MakeProjector(std::span<const uint8_t> program, std::span<const uint8_t> movie,
                                   const ProjectorTrailer& trailer) {
    std::vector<uint8_t> out = Concat(program, movie);
    AppendLe(out, trailer.magic, 4);
    AppendLe(out, trailer.movieLength.value_or(static_cast<uint32_t>(movie.size())), 4);
    return out;
}

std::vector<uint8_t> MakeGameApp(std::span<const uint8_t> program, std::span<const uint8_t> movie,
                                 std::span<const uint8_t> manifest, const GameTrailer& trailer) {
    std::vector<uint8_t> out = Concat(program, movie, manifest);
    AppendLe(out, trailer.movieLength.value_or(movie.size()), 8);
    AppendLe(out, trailer.manifestLength.value_or(static_cast<uint32_t>(manifest.size())), 4);
    AppendLe(out, trailer.format, 4);
    out.insert(out.end(), trailer.text.begin(), trailer.text.end());
    return out;
}

std::vector<uint8_t> Concat(std::span<const uint8_t> program, std::span<const uint8_t> movie,
                            std::span<const uint8_t> after) {
    std::vector<uint8_t> out(program.begin(), program.end());
    out.insert(out.end(), movie.begin(), movie.end());
    out.insert(out.end(), after.begin(), after.end());
    return out;
}

}  // namespace TestSwf
