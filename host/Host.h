#pragma once
// The interface between the program and its host. The application and the rest of
// the system reach the operating system only through it. Operations arrive with the
// areas that need them.

#include <string>

namespace Platform {

class Host {
public:
    virtual ~Host() = default;
    // UTF-8 path of the folder for the program's own settings files.
    virtual std::string GetStorageFolder() = 0;
    // Sets the quit flag; the main loop ends after the current pass.
    virtual void RequestQuit() = 0;
    // 1 for a touch-first store build, 0 for the desktop build.
    virtual int GetStoreKind() = 0;
    // Seconds since the host's clock started (window creation).
    virtual double GetTime() = 0;
};

// The host that the application publishes to the rest of the system; null before
// the application initialises and after it shuts down.
extern Host* CurrentHost;

// Product name used in logs and window titles.
inline constexpr const char* ProductName = "Vorbelin";
inline constexpr const char* ProductVersion = "1.8.0";

}  // namespace Platform
