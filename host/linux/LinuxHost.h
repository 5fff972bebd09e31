#pragma once
// The Linux host. Implements so far: storage folder, quit flag, store kind, clock.
// Not yet: window and GL context (SDL), input, audio, files, HTTP, TLS.

#include <chrono>
#include <string>

#include "host/Host.h"

class LinuxHost final : public Platform::Host {
public:
    explicit LinuxHost(std::string storageFolder);

    std::string GetStorageFolder() override { return storageFolder_; }
    void RequestQuit() override { quit_ = true; }
    int GetStoreKind() override { return 0; }
    double GetTime() override;

    bool QuitRequested() const { return quit_; }

private:
    std::string storageFolder_;
    bool quit_ = false;
    std::chrono::steady_clock::time_point start_;
};
