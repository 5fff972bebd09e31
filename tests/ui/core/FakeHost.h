#pragma once
// A host with a settable clock, window and resource table, for the toolkit tests.

#include <map>
#include <string>
#include <vector>

#include "host/Host.h"

namespace UiTest {

class FakeHost : public Platform::Host {
public:
    double time = 0;
    int width = 800, height = 600;
    float displayScale = 1;
    std::map<std::string, std::vector<uint8_t>> resources;
    std::vector<std::string> requestedPaths;
    std::vector<Platform::GamepadState> pads;
    std::vector<bool> textInputCalls;

    int GetStoreKind() override { return 0; }
    double GetTime() override { return time; }
    int GetWindowWidth() override { return width; }
    int GetWindowHeight() override { return height; }
    float GetDisplayScale() override { return displayScale; }
    void RequestQuit() override {}
    std::string GetStorageFolder() override { return "/tmp"; }
    void SetTextInput(bool active, float, float) override { textInputCalls.push_back(active); }
    int GetGamepadCount() override { return static_cast<int>(pads.size()); }
    bool GetGamepadState(int index, Platform::GamepadState& state) override {
        if (index < 0 || index >= static_cast<int>(pads.size())) return false;
        state = pads[static_cast<size_t>(index)];
        return true;
    }
    bool ReadResource(const std::string& path, std::vector<uint8_t>& bytes) override {
        requestedPaths.push_back(path);
        auto it = resources.find(path);
        if (it == resources.end()) {
            bytes = {0xDE, 0xAD};  // leftovers that the toolkit must not hand back
            return false;
        }
        bytes = it->second;
        return true;
    }
};

}  // namespace UiTest
