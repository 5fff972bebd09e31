#include "host/linux/LinuxHost.h"

LinuxHost::LinuxHost(std::string storageFolder)
    : storageFolder_(std::move(storageFolder)), start_(std::chrono::steady_clock::now()) {}

double LinuxHost::GetTime() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}
