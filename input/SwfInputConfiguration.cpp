#include "input/SwfInputConfiguration.h"

#include <cmath>
#include <cstring>

namespace {

void PutVarint(std::vector<uint8_t>& out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

void PutSigned(std::vector<uint8_t>& out, int32_t value) {
    const uint32_t bits = static_cast<uint32_t>(value);
    PutVarint(out, (bits << 1) ^ (value < 0 ? 0xFFFFFFFFu : 0u));
}

void PutFloat(std::vector<uint8_t>& out, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// Reads past the end set the failed flag and give zeros.
struct Reader {
    const uint8_t*& at;
    const uint8_t* end;
    bool failed = false;

    uint8_t Byte() {
        if (at >= end) {
            failed = true;
            return 0;
        }
        return *at++;
    }
    uint64_t Varint() {
        uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const uint8_t b = Byte();
            if (failed) return 0;
            value |= static_cast<uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) return value;
        }
        failed = true;
        return 0;
    }
    int32_t Signed() {
        const uint32_t bits = static_cast<uint32_t>(Varint());
        return static_cast<int32_t>((bits >> 1) ^ (0u - (bits & 1u)));
    }
    float Float() {
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(Byte()) << (8 * i);
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    bool Bool() { return Byte() != 0; }
};

}  // namespace

void SwfKeyBinding::WriteList(const std::vector<std::shared_ptr<SwfKeyBinding>>& list, std::vector<uint8_t>& out) {
    PutVarint(out, list.size());
    for (const std::shared_ptr<SwfKeyBinding>& binding : list) {
        out.push_back(binding ? 1 : 0);
        if (!binding) continue;
        PutSigned(out, binding->key);
        PutSigned(out, binding->keyCode);
        PutSigned(out, binding->charCode);
        PutSigned(out, binding->shiftedCharCode);
    }
}

bool SwfKeyBinding::ReadList(const uint8_t*& at, const uint8_t* end, std::vector<std::shared_ptr<SwfKeyBinding>>& list) {
    Reader reader{at, end};
    const uint64_t count = reader.Varint();
    list.clear();
    for (uint64_t i = 0; i < count && !reader.failed; ++i) {
        if (!reader.Bool()) {
            if (!reader.failed) list.push_back(nullptr);
            continue;
        }
        auto binding = std::make_shared<SwfKeyBinding>();
        binding->key = reader.Signed();
        binding->keyCode = reader.Signed();
        binding->charCode = reader.Signed();
        binding->shiftedCharCode = reader.Signed();
        if (!reader.failed) list.push_back(std::move(binding));
    }
    return !reader.failed;
}

std::shared_ptr<SwfInputConfiguration> SwfInputConfiguration::CreateDefault() {
    return std::make_shared<SwfInputConfiguration>();
}

double SwfInputConfiguration::SanitizedRepeatDelay() const {
    if (!std::isfinite(repeatDelay)) return 0.5;
    return repeatDelay < 0 ? 0.0 : repeatDelay;
}

double SwfInputConfiguration::SanitizedRepeatInterval() const {
    if (!std::isfinite(repeatInterval)) return 1.0 / 30.0;
    return repeatInterval < 0.001f ? 0.001 : repeatInterval;
}

std::vector<uint8_t> SwfInputConfiguration::Serialize() const {
    std::vector<uint8_t> out;
    out.push_back(1);
    for (bool flag : {keyboardEnabled, mouseEnabled, touchEnabled, longPressRightClick}) out.push_back(flag ? 1 : 0);
    PutFloat(out, longPressSeconds);
    PutFloat(out, tapSlop);
    for (bool flag : {pinchZoomEnabled, releaseOnFocusLoss, keyRepeat}) out.push_back(flag ? 1 : 0);
    PutFloat(out, repeatDelay);
    PutFloat(out, repeatInterval);
    PutSigned(out, maxRepeatsPerFrame);
    for (bool flag : {pointerLockAllowed, restoreCursorOnReset}) out.push_back(flag ? 1 : 0);
    for (float value : {lockedSensitivityX, lockedSensitivityY, wheelScale, wheelStep}) PutFloat(out, value);
    out.push_back(static_cast<uint8_t>(keyCodeMode));
    SwfKeyBinding::WriteList(keyBindings, out);
    return out;
}

std::shared_ptr<SwfInputConfiguration> SwfInputConfiguration::Deserialize(const std::vector<uint8_t>& bytes) {
    if (bytes.empty() || bytes[0] != 1) return nullptr;
    const uint8_t* at = bytes.data() + 1;
    const uint8_t* end = bytes.data() + bytes.size();
    Reader reader{at, end};
    auto config = std::make_shared<SwfInputConfiguration>();
    config->keyboardEnabled = reader.Bool();
    config->mouseEnabled = reader.Bool();
    config->touchEnabled = reader.Bool();
    config->longPressRightClick = reader.Bool();
    config->longPressSeconds = reader.Float();
    config->tapSlop = reader.Float();
    config->pinchZoomEnabled = reader.Bool();
    config->releaseOnFocusLoss = reader.Bool();
    config->keyRepeat = reader.Bool();
    config->repeatDelay = reader.Float();
    config->repeatInterval = reader.Float();
    config->maxRepeatsPerFrame = reader.Signed();
    config->pointerLockAllowed = reader.Bool();
    config->restoreCursorOnReset = reader.Bool();
    config->lockedSensitivityX = reader.Float();
    config->lockedSensitivityY = reader.Float();
    config->wheelScale = reader.Float();
    config->wheelStep = reader.Float();
    config->keyCodeMode = reader.Byte();
    if (reader.failed) return nullptr;
    if (!SwfKeyBinding::ReadList(at, end, config->keyBindings)) return nullptr;
    return config;
}
