// vorbelin-pack: writes resources behind a copy of a program.
//   vorbelin-pack resources <program> <folder> <output>
//       every file of <folder> as the program's indexed resources (ids from 1000)
//   vorbelin-pack export <program> <movie.swf> <output> --title <text> --movie-name <name>
//       --save-id <digits and hyphens> --width <64-4096> --height <64-4096> [--fullscreen]
//       an exported standalone player of that movie
// Resources the program already carries and the command does not replace are kept.

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/files/HostFiles.h"
#include "host/linux/Resources.h"
#include "host/linux/StandalonePackage.h"

namespace {

constexpr int32_t kFirstResourceId = 1000;

int Usage() {
    std::fprintf(stderr,
                 "usage: vorbelin-pack resources <program> <folder> <output>\n"
                 "       vorbelin-pack export <program> <movie.swf> <output> --title <text> --movie-name <name>\n"
                 "                     --save-id <id> --width <n> --height <n> [--fullscreen]\n");
    return 2;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "vorbelin-pack: %s\n", message.c_str());
    return 1;
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>& bytes) { return Platform::Files::ReadFile(path, bytes); }

bool WriteProgram(const std::string& path, const std::vector<uint8_t>& bytes) {
    return Platform::Files::WriteFileAtomic(path, bytes.data(), bytes.size()) && ::chmod(path.c_str(), 0755) == 0;
}

bool ParseSize(const std::string& text, int32_t& out) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoi(text);
    return true;
}

// The program's current resources except those `replaced` says go.
template <typename Replaced>
std::vector<NamedResource> KeptResources(const std::vector<uint8_t>& program, Replaced replaced) {
    std::vector<NamedResource> kept;
    ResourceBundle bundle;
    std::string ignored;
    if (ParseResourceBundle(program.data(), program.size(), bundle, ignored) != BundleParseResult::Read) return kept;
    for (const ResourceBundleEntry& entry : bundle.entries) {
        if (replaced(entry.name)) continue;
        const uint8_t* begin = program.data() + entry.offset;
        kept.push_back(NamedResource{entry.name, std::vector<uint8_t>(begin, begin + entry.size)});
    }
    return kept;
}

int PackResources(const std::vector<std::string>& args) {
    if (args.size() != 4) return Usage();
    std::vector<uint8_t> program;
    if (!ReadWhole(args[1], program)) return Fail("cannot read " + args[1]);
    std::vector<NamedResource> collected;
    std::string error;
    if (!CollectResourceFolder(args[2], kFirstResourceId, collected, error)) return Fail(error);
    std::vector<NamedResource> resources = KeptResources(program, [](const std::string& name) {
        return name == ResourceIndexName || (!name.empty() && name[0] == '#');
    });
    resources.insert(resources.end(), collected.begin(), collected.end());
    if (!WriteProgram(args[3], AppendResourceBundle(program, resources))) return Fail("cannot write " + args[3]);
    std::printf("%zu resources written to %s\n", collected.size() - 1, args[3].c_str());
    return 0;
}

int Export(const std::vector<std::string>& args) {
    if (args.size() < 4) return Usage();
    StandaloneExportSettings settings;
    for (size_t i = 4; i < args.size(); ++i) {
        const std::string& key = args[i];
        if (key == "--fullscreen") {
            settings.fullscreen = true;
            continue;
        }
        if (i + 1 >= args.size()) return Usage();
        const std::string& value = args[++i];
        if (key == "--title") settings.title = value;
        else if (key == "--movie-name") settings.movieName = value;
        else if (key == "--save-id") settings.saveId = value;
        else if (key == "--width" && ParseSize(value, settings.width)) continue;
        else if (key == "--height" && ParseSize(value, settings.height)) continue;
        else return Usage();
    }
    std::vector<uint8_t> program;
    std::vector<uint8_t> movie;
    if (!ReadWhole(args[1], program)) return Fail("cannot read " + args[1]);
    if (!ReadWhole(args[2], movie)) return Fail("cannot read " + args[2]);
    std::vector<uint8_t> output;
    std::string error;
    if (!ExportStandalonePlayer(program, movie, settings, output, error)) return Fail(error);
    if (!WriteProgram(args[3], output)) return Fail("cannot write " + args[3]);
    std::printf("standalone player written to %s\n", args[3].c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage();
    try {
        if (args[0] == "resources") return PackResources(args);
        if (args[0] == "export") return Export(args);
    } catch (const std::exception& failure) {
        return Fail(failure.what());
    }
    return Usage();
}
