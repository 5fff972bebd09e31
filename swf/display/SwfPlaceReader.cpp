#include <string>

#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/SwfTags.h"
#include "swf/display/SwfPlaceCommand.h"

// ---- SwfPlaceCommand ----

SwfPlaceCommand::Extension& SwfPlaceCommand::EnsureExtension() {
    if (!extension) extension = std::make_unique<Extension>();
    return *extension;
}

const SwfPlaceCommand::Extension& SwfPlaceCommand::ExtensionOrDefault() const {
    static const Extension empty;
    return extension ? *extension : empty;
}

void SwfPlaceCommand::SetColorTransform(const SwfColorTransform& transform) {
    if (transform == SwfColorTransform{}) {
        colorTransform.reset();
    } else if (colorTransform) {
        *colorTransform = transform;
    } else {
        colorTransform = std::make_unique<SwfColorTransform>(transform);
    }
}

void SwfPlaceCommand::SetClipActions(SwfClipActionList&& list, uint32_t allEventFlags) {
    if (list.empty() && allEventFlags == 0 && !extension) return;
    Extension& ext = EnsureExtension();
    ext.clipActions = std::move(list);
    ext.allEventFlags = allEventFlags;
}

void SwfPlaceCommand::SetFilters(SwfFilterList&& list) {
    if (list.empty() && !extension) return;
    EnsureExtension().filters = std::move(list);
}

// ---- Readers ----

namespace {

// Clip-event flags are 16 bits wide up to this version, 32 after.
constexpr int32_t kLastVersionWithShortEventFlags = 5;

std::u16string ReadName(SwfBitReader& reader, const SwfPlaceContext& context) {
    return context.isActionScript3 ? reader.ReadUtf8String() : reader.ReadString(context.version);
}

// Default values go into the extension only when it exists already, so a command whose
// optional parts are all empty carries none.
void StoreName(SwfPlaceCommand& command, std::u16string SwfPlaceCommand::Extension::*member, std::u16string&& value) {
    if (value.empty() && !command.extension) return;
    command.EnsureExtension().*member = std::move(value);
}

void Warn(const SwfPlaceContext& context, const std::string& message) {
    if (context.diagnostics) context.diagnostics->ReportWarning(SwfDiagnostics::Category::Parser, message);
}

// The first flag byte of PlaceObject2 and later, most significant bit first.
void ApplyPlaceFlags(SwfPlaceCommand& command, uint8_t flags) {
    command.hasClipActions = (flags & 0x80) != 0;
    command.hasClipDepth = (flags & 0x40) != 0;
    command.hasName = (flags & 0x20) != 0;
    command.hasRatio = (flags & 0x10) != 0;
    command.hasColorTransform = (flags & 0x08) != 0;
    command.hasMatrix = (flags & 0x04) != 0;
    command.hasCharacter = (flags & 0x02) != 0;
    command.isMove = (flags & 0x01) != 0;
}

uint32_t ReadEventFlags(SwfBitReader& reader, int32_t width) {
    return width == 2 ? reader.ReadU16() : reader.ReadU32();
}

}  // namespace

std::shared_ptr<SwfPlaceCommand> SwfPlaceReader::ReadPlaceObject(SwfBitReader& reader) {
    auto command = std::make_shared<SwfPlaceCommand>();
    command->kind = SwfPlaceCommand::KindPlaceObject;
    command->hasCharacter = true;
    command->characterId = reader.ReadU16();
    command->depth = reader.ReadU16();
    command->hasMatrix = true;
    command->matrix = reader.ReadMatrix();
    if (reader.Remaining() > 0) {
        command->hasColorTransform = true;
        command->SetColorTransform(reader.ReadColorTransform());
    }
    return command;
}

std::shared_ptr<SwfPlaceCommand> SwfPlaceReader::ReadPlaceObject2(SwfBitReader& reader,
                                                                  const SwfPlaceContext& context) {
    auto command = std::make_shared<SwfPlaceCommand>();
    command->kind = SwfPlaceCommand::KindPlaceObject2;
    ApplyPlaceFlags(*command, reader.ReadU8());
    command->depth = reader.ReadU16();
    ReadPlaceFields(reader, *command, false, context);
    return command;
}

std::shared_ptr<SwfPlaceCommand> SwfPlaceReader::ReadPlaceObject3(SwfBitReader& reader, uint8_t kind,
                                                                  const SwfPlaceContext& context) {
    auto command = std::make_shared<SwfPlaceCommand>();
    command->kind = kind;
    ApplyPlaceFlags(*command, reader.ReadU8());
    const uint8_t flags2 = reader.ReadU8();
    // Bit 7 is reserved.
    command->hasBackgroundColor = (flags2 & 0x40) != 0;
    command->hasVisible = (flags2 & 0x20) != 0;
    command->hasImage = (flags2 & 0x10) != 0;
    command->hasClassName = (flags2 & 0x08) != 0;
    command->hasCacheAsBitmap = (flags2 & 0x04) != 0;
    command->hasBlendMode = (flags2 & 0x02) != 0;
    command->hasFilterList = (flags2 & 0x01) != 0;
    command->depth = reader.ReadU16();
    // An image placed without a character is named by its class.
    if (command->hasClassName || (command->hasImage && !command->hasCharacter)) {
        StoreName(*command, &SwfPlaceCommand::Extension::placeClassName, ReadName(reader, context));
        command->hasClassName = true;
    }
    ReadPlaceFields(reader, *command, true, context);
    if (kind == SwfPlaceCommand::KindPlaceObject4) {
        std::vector<uint8_t> rest;
        reader.Align();
        reader.ReadBytes(reader.Remaining(), rest);
        command->EnsureExtension().placeObject4Data = std::make_shared<const std::vector<uint8_t>>(std::move(rest));
    }
    return command;
}

void SwfPlaceReader::ReadPlaceFields(SwfBitReader& reader, SwfPlaceCommand& command, bool extended,
                                     const SwfPlaceContext& context) {
    if (command.hasCharacter) command.characterId = reader.ReadU16();
    if (command.hasMatrix) command.matrix = reader.ReadMatrix();
    if (command.hasColorTransform) command.SetColorTransform(reader.ReadColorTransformWithAlpha());
    if (command.hasRatio) command.ratio = reader.ReadU16();
    if (command.hasName) StoreName(command, &SwfPlaceCommand::Extension::placeName, ReadName(reader, context));
    if (command.hasClipDepth) command.clipDepth = reader.ReadU16();
    if (extended) {
        if (command.hasFilterList) command.SetFilters(SwfFilterReader::ReadFilterList(reader));
        if (command.hasBlendMode) command.blendMode = reader.ReadU8();
        if (command.hasCacheAsBitmap) {
            // Writers drop the value byte when it is the last field; its absence means on.
            command.cacheAsBitmap = reader.Remaining() <= 0 || reader.ReadU8() != 0;
        }
        if (command.hasVisible) command.visible = reader.ReadU8() != 0;
        if (command.hasBackgroundColor) {
            std::array<uint8_t, 4> rgba{};
            for (uint8_t& channel : rgba) channel = reader.ReadU8();
            if (rgba != std::array<uint8_t, 4>{} || command.extension)
                command.EnsureExtension().opaqueBackground = rgba;
        }
    }
    if (command.hasClipActions) {
        uint32_t allEventFlags = 0;
        SwfClipActionList list = ReadClipActions(reader, allEventFlags, context);
        command.SetClipActions(std::move(list), allEventFlags);
    }
}

SwfClipActionList SwfPlaceReader::ReadClipActions(SwfBitReader& reader, uint32_t& allEventFlags,
                                                  const SwfPlaceContext& context) {
    const int32_t width = context.version <= kLastVersionWithShortEventFlags ? 2 : 4;
    reader.ReadU16();  // reserved
    allEventFlags = ReadEventFlags(reader, width);
    SwfClipActionList records;
    for (;;) {
        if (reader.Remaining() < width) break;  // no terminator: the list ends quietly
        const uint32_t flags = ReadEventFlags(reader, width);
        if (flags == 0) break;
        if (reader.Remaining() < 4) {
            Warn(context, "ClipActionRecord is missing its ActionRecordSize field.");
            break;
        }
        const uint32_t size = reader.ReadU32();
        const int32_t left = reader.Remaining();
        if (size > static_cast<uint32_t>(left)) {
            Warn(context, "ClipActionRecord declares " + std::to_string(size) + " byte(s), but only " +
                              std::to_string(left) + " remain.");
            break;
        }
        // size <= left, so the end lies inside the window.
        const int32_t end = reader.Position() + static_cast<int32_t>(size);
        auto record = std::make_shared<SwfClipActionRecord>();
        record->eventFlags = flags;
        record->activeFlags = flags & allEventFlags;
        if ((flags & SwfClipEventFlags::KeyPress) != 0) {
            if (reader.Position() >= end) {
                Warn(context, "keyPress ClipActionRecord has no key-code byte.");
                reader.Seek(end);
                continue;
            }
            record->keyCode = reader.ReadU8();
        }
        if (end > reader.Position()) record->actions = reader.ReadBlock(end - reader.Position());
        records.push_back(std::move(record));
        reader.Seek(end);
    }
    return records;
}

std::shared_ptr<SwfPlaceCommand> SwfPlaceReader::ReadRemoveObject(SwfBitReader& reader) {
    auto command = std::make_shared<SwfPlaceCommand>();
    reader.ReadU16();  // character id: the depth alone decides what is removed
    command->depth = reader.ReadU16();
    command->isRemove = true;
    return command;
}

std::shared_ptr<SwfPlaceCommand> SwfPlaceReader::ReadRemoveObject2(SwfBitReader& reader) {
    auto command = std::make_shared<SwfPlaceCommand>();
    command->depth = reader.ReadU16();
    command->isRemove = true;
    return command;
}

std::shared_ptr<SwfPlaceCommand> SwfPlaceReader::ReadSetTabIndex(SwfBitReader& reader) {
    auto command = std::make_shared<SwfPlaceCommand>();
    command->isMove = true;
    command->depth = reader.ReadU16();
    command->setsTabIndex = true;
    const uint16_t tabIndex = reader.ReadU16();
    if (tabIndex != 0 || command->extension) command->EnsureExtension().tabIndex = tabIndex;
    return command;
}

std::shared_ptr<SwfPlaceCommand> SwfPlaceReader::ReadDisplayListTag(int32_t code, SwfBitReader& reader,
                                                                    const SwfPlaceContext& context) {
    switch (code) {
        case SwfTags::PlaceObject:
            return ReadPlaceObject(reader);
        case SwfTags::PlaceObject2:
            return ReadPlaceObject2(reader, context);
        case SwfTags::PlaceObject3:
            return ReadPlaceObject3(reader, SwfPlaceCommand::KindPlaceObject3, context);
        case SwfTags::PlaceObject4:
            return ReadPlaceObject3(reader, SwfPlaceCommand::KindPlaceObject4, context);
        case SwfTags::RemoveObject:
            return ReadRemoveObject(reader);
        case SwfTags::RemoveObject2:
            return ReadRemoveObject2(reader);
        case SwfTags::SetTabIndex:
            return ReadSetTabIndex(reader);
        default:
            return nullptr;
    }
}
