#include "media/SwfCaptureHub.h"

void SwfCaptureHub::SetSite(const std::string& newSite) {
    site = newSite.empty() ? std::string("localhost") : newSite;
    access = Access::Undecided;
}

void SwfCaptureHub::DeliverStatus() {
    if (access == deliveredAccess) return;
    deliveredAccess = access;
    // A listener may add listeners; those hear the next change.
    const auto listeners = statusListeners;
    for (const auto& listener : listeners)
        if (listener) listener(access);
}
