#include "tests/support/swfwriter/ButtonWriter.h"

namespace TestSwf {

void WriteButtonRecord(BitWriter& w, const ButtonRecord& record, bool isButton2) {
    uint8_t flags = record.states & 0x0F;
    if (record.filters) flags |= 0x10;
    if (record.blendMode) flags |= 0x20;
    w.WriteU8(record.flagsOverride.value_or(flags));
    w.WriteU16(record.characterId);
    w.WriteU16(record.depth);
    w.WriteMatrix(record.matrix);
    if (!isButton2) return;
    w.WriteColorTransformWithAlpha(record.colorTransform);
    if (record.filters) WriteFilterList(w, *record.filters);
    if (record.blendMode) w.WriteU8(*record.blendMode);
}

std::vector<uint8_t> DefineButtonBody(uint16_t id, const std::vector<ButtonRecord>& records,
                                      const std::vector<uint8_t>& actions, bool recordTerminator) {
    BitWriter w;
    w.WriteU16(id);
    for (const ButtonRecord& record : records) WriteButtonRecord(w, record, false);
    if (recordTerminator) w.WriteU8(0);
    w.WriteBytes(actions);
    return w.Take();
}

std::vector<uint8_t> DefineButton2Body(const Button2& button) {
    BitWriter w;
    w.WriteU16(button.id);
    w.WriteU8(button.trackAsMenu ? 1 : 0);
    const size_t offsetAt = w.Size();
    w.WriteU16(0);  // patched below
    for (const ButtonRecord& record : button.records) WriteButtonRecord(w, record, true);
    if (button.recordTerminator) w.WriteU8(0);
    w.WriteBytes(button.gap);
    const size_t firstAction = w.Size();
    for (size_t i = 0; i < button.actions.size(); ++i) {
        const ButtonCondAction& action = button.actions[i];
        const bool last = i + 1 == button.actions.size();
        const auto size = static_cast<uint16_t>(last ? 0 : 4 + action.actions.size());
        w.WriteU16(action.declaredSize.value_or(size));
        w.WriteU16(static_cast<uint16_t>((action.conditions & 0x1FF) | (action.keyCode & 0x7F) << 9));
        w.WriteBytes(action.actions);
    }
    std::vector<uint8_t> bytes = w.Take();
    const uint16_t offset =
        button.actionOffset.value_or(button.actions.empty() ? 0 : static_cast<uint16_t>(firstAction - offsetAt));
    bytes[offsetAt] = static_cast<uint8_t>(offset);
    bytes[offsetAt + 1] = static_cast<uint8_t>(offset >> 8);
    return bytes;
}

std::vector<uint8_t> DefineButtonCxformBody(uint16_t buttonId, const std::vector<ColorTransform>& transforms,
                                            const std::vector<uint8_t>& tail) {
    BitWriter w;
    w.WriteU16(buttonId);
    for (const ColorTransform& transform : transforms) w.WriteColorTransform(transform);
    w.WriteBytes(tail);
    return w.Take();
}

std::vector<uint8_t> DefineButtonSoundBody(uint16_t buttonId, const std::vector<ButtonSoundSlot>& slots) {
    BitWriter w;
    w.WriteU16(buttonId);
    for (const ButtonSoundSlot& slot : slots) {
        w.WriteU16(slot.soundId);
        if (slot.soundId != 0) WriteSoundInfo(w, slot.info);
    }
    return w.Take();
}

}  // namespace TestSwf
