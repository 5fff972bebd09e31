// Program entry: reads the command line, builds the host and the application and
// runs frames. Only the headless run exists so far; the window comes with the
// graphics layer.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/Application.h"
#include "host/linux/LinuxHost.h"
#include "host/log/Log.h"

namespace {

constexpr int kDefaultFrames = 120;
constexpr int kMaxFrames = 3600;

// Start-up failures end the process the one way: an error line and exit code 1.
[[noreturn]] void Fail(const std::string& message) {
    Log(2, message);
    std::exit(1);
}

bool ParseFrameCount(const std::string& text, int& out) {
    if (text.empty() || text.size() > 6) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > kMaxFrames) return false;
    out = value;
    return true;
}

std::string DefaultStorageFolder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/vorbelin";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/vorbelin";
    return ".";
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);

    int frames = kDefaultFrames;
    std::string storage = DefaultStorageFolder();
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--frames") {
            if (i + 1 >= args.size() || !ParseFrameCount(args[i + 1], frames))
                Fail("--frames must be between 1 and 3600.");
            ++i;
        } else if (args[i] == "--state-dir" && i + 1 < args.size()) {
            storage = args[++i];
        }
    }

    LinuxHost host(storage);
    std::unique_ptr<Platform::Application> app = Platform::CreateApplication();
    if (!app) Fail("Vorbelin could not create its application object.");
    if (!app->Initialize(host, args)) {
        app->Shutdown();
        return 1;
    }
    for (int frame = 0; frame < frames && !host.QuitRequested(); ++frame) {
        app->Frame();
        app->AfterPresent();
    }
    app->Shutdown();
    return 0;
}
