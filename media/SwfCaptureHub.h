#pragma once
// Camera and microphone access of one movie: the site the user decides for, the
// decision, and the listeners told when it changes.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/gc/GcHeap.h"

class SwfCaptureHub : public GcObject {
public:
    enum class Access : int32_t { Undecided = 0, Granted = 1, Denied = 2 };

    // An empty site is "localhost"; a new site is undecided again.
    void SetSite(const std::string& site);
    // Calls the status listeners once when the access state changed since the last call.
    void DeliverStatus();

    std::string site = "localhost";
    Access access = Access::Undecided;
    Access deliveredAccess = Access::Undecided;
    std::vector<std::function<void(Access)>> statusListeners;
    std::vector<std::function<void(const std::string& site)>> promptHandlers;
    std::function<void(const std::string& site, Access access)> persist;
};
