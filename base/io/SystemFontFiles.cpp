#include "base/io/SystemFontFiles.h"

#include <mutex>

namespace Platform {

namespace {

std::mutex& SourceLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<ISystemFontSource>& SourceSlot() {
    static std::shared_ptr<ISystemFontSource> source;
    return source;
}

std::shared_ptr<ISystemFontSource> CurrentSource() {
    std::lock_guard<std::mutex> guard(SourceLock());
    return SourceSlot();
}

}  // namespace

std::vector<std::string> ListSystemFonts() {
    const std::shared_ptr<ISystemFontSource> source = CurrentSource();
    return source ? source->ListSystemFonts() : std::vector<std::string>{};
}

std::vector<SystemFontFaceInfo> ListSystemFontFaces() {
    const std::shared_ptr<ISystemFontSource> source = CurrentSource();
    return source ? source->ListSystemFontFaces() : std::vector<SystemFontFaceInfo>{};
}

std::vector<std::string> ListFallbackFontFiles() {
    const std::shared_ptr<ISystemFontSource> source = CurrentSource();
    return source ? source->ListFallbackFontFiles() : std::vector<std::string>{};
}

std::shared_ptr<ISystemFontSource> SetSystemFontSource(std::shared_ptr<ISystemFontSource> source) {
    std::lock_guard<std::mutex> guard(SourceLock());
    std::swap(SourceSlot(), source);
    return source;
}

}  // namespace Platform
