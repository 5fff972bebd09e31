#pragma once
// Tag bodies of the display-list tags for tests: PlaceObject, PlaceObject2/3/4 with clip
// actions and filter lists, RemoveObject, RemoveObject2 and SetTabIndex. Numbers are
// given in their raw file encodings (16.16 and 8.8 fixed values as integers), so a test
// states the decoded value it expects by hand. Flags follow the fields that are engaged,
// unless an override says otherwise, so bodies whose flags lie are easy to make.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/swfwriter/BitWriter.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace TestSwf {

// One FILTERLIST entry. Only the fields of the id's layout are written.
struct Filter {
    uint8_t id = 0;
    Rgba color{};
    Rgba highlightColor{};
    // GradientGlow and GradientBevel: (ratio, colour) stops; the colours are written
    // first, then the ratios.
    std::vector<std::pair<uint8_t, Rgba>> stops{};
    int32_t blurX = 0;  // 16.16
    int32_t blurY = 0;
    int32_t angle = 0;
    int32_t distance = 0;
    int16_t strength = 0;  // 8.8
    bool inner = false;
    bool knockout = false;
    bool compositeSource = true;
    bool onTop = false;
    uint8_t passes = 1;  // truncated to the layout's 4 or 5 bits
    // Convolution: sizes as stored; `values` written as they are, whatever their count.
    uint8_t matrixX = 0;
    uint8_t matrixY = 0;
    float divisor = 1.0f;
    float bias = 0.0f;
    Rgba defaultColor{};
    bool clamp = false;
    bool preserveAlpha = false;
    // Convolution kernel or the 20 ColorMatrix values.
    std::vector<float> values{};
};

struct ClipAction {
    uint32_t eventFlags = 0;
    // Written after the size field when engaged (keyPress handlers).
    std::optional<uint8_t> keyCode{};
    std::vector<uint8_t> actions{};
    // ActionRecordSize in place of the true size.
    std::optional<uint32_t> declaredSize{};
};

struct ClipActions {
    // 2 for SWF version 5 and below, 4 after.
    int eventBytes = 4;
    uint32_t allEventFlags = 0;
    std::vector<ClipAction> records{};
    // The zero flags that end the list.
    bool terminator = true;
};

// The second flag byte's fields of PlaceObject3 and PlaceObject4.
struct PlaceExtras {
    // Written after the depth when engaged.
    std::optional<std::string> className{};
    // HasClassName flag in place of className.has_value().
    std::optional<bool> classNameFlag{};
    bool hasImage = false;
    std::optional<std::vector<Filter>> filters{};
    std::optional<uint8_t> blendMode{};
    // Engaged: HasCacheAsBitmap set; the inner value, when engaged, is the byte written.
    std::optional<std::optional<uint8_t>> cacheAsBitmap{};
    std::optional<uint8_t> visible{};
    std::optional<Rgba> background{};
    bool reservedBit = false;
};

void WriteFilter(BitWriter& w, const Filter& filter);
// Count byte, then each filter.
void WriteFilterList(BitWriter& w, const std::vector<Filter>& filters);
void WriteClipActions(BitWriter& w, const ClipActions& clipActions);

std::vector<uint8_t> PlaceObjectBody(uint16_t characterId, uint16_t depth, const Matrix& matrix,
                                     const std::optional<ColorTransform>& colorTransform = {});
// HasClipActions is set when clipActions is engaged.
std::vector<uint8_t> PlaceObject2Body(const Place& place, const std::optional<ClipActions>& clipActions = {});
// PlaceObject3; a PlaceObject4 body is this followed by its trailing data.
std::vector<uint8_t> PlaceObject3Body(const Place& place, const PlaceExtras& extras,
                                      const std::optional<ClipActions>& clipActions = {});
std::vector<uint8_t> RemoveObjectBody(uint16_t characterId, uint16_t depth);
std::vector<uint8_t> RemoveObject2Body(uint16_t depth);
std::vector<uint8_t> SetTabIndexBody(uint16_t depth, uint16_t tabIndex);

}  // namespace TestSwf
