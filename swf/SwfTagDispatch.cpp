// Which reader runs for each tag code and where its result goes, with the readers of the
// small movie-level and linkage tags. Character, shape, display-list, sound and sprite
// tags have readers of their own.

#include <cassert>

#include "base/text/SwfCaseMapping.h"
#include "swf/SwfParser.h"
#include "swf/SwfTags.h"

namespace {

// The rest of the tag as a new block of its own.
SwfByteBlock CopyRest(SwfBitReader& reader) {
    reader.Align();
    std::vector<uint8_t> bytes;
    reader.ReadBytes(reader.Remaining(), bytes);
    return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

// The rest of the tag through ReadBlock, so a lazily parsed sprite can hand out the very
// block a scan recorded before.
SwfByteBlock BlockOfRest(SwfBitReader& reader) {
    reader.Align();
    return reader.ReadBlock(reader.Remaining());
}

SwfByteBlock ReadCopy(SwfBitReader& reader, int64_t count) {
    std::vector<uint8_t> bytes;
    reader.ReadBytes(count, bytes);
    return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

bool IsSwfSignature(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 3 && (bytes[0] == 'F' || bytes[0] == 'C' || bytes[0] == 'Z') && bytes[1] == 'W' &&
           bytes[2] == 'S';
}

}  // namespace

// ---- Readers of the movie-level and linkage tags ----

namespace {

struct TagReaders {
    SwfParser& parser;
    SwfMovie& movie;

    void SetBackgroundColor(SwfBitReader& reader) {
        const uint8_t r = reader.ReadU8();
        const uint8_t g = reader.ReadU8();
        const uint8_t b = reader.ReadU8();
        if (movie.hasBackgroundColor) return;  // the first one wins
        movie.backgroundColor = {r, g, b, 0xFF};
        movie.hasBackgroundColor = true;
    }

    void DoAction(SwfBitReader& reader, SwfTimeline& timeline) {
        if (parser.SkipsDoAction()) return;
        SwfByteBlock actions = BlockOfRest(reader);
        timeline.CurrentFrame().AddAction(std::move(actions));
    }

    void Protect(SwfBitReader& reader) {
        movie.isProtected = true;
        if (reader.Remaining() <= 1) return;
        reader.ReadU16();  // reserved
        if (reader.Remaining() >= 1) movie.protectPasswordHash = reader.ReadString(parser.version);
    }

    void NameCharacter(SwfBitReader& reader) {
        const uint16_t id = reader.ReadU16();
        std::u16string name = reader.ReadString(parser.version);
        if (const auto character = movie.GetCharacter(id)) character->name = name;
        movie.characterNames.Set(id, std::move(name));
    }

    void FrameLabel(SwfBitReader& reader, SwfTimeline& timeline) {
        std::u16string name = parser.ReadName(reader);
        if (timeline.sceneLabelsApplied) return;  // the scene data decided the labels
        SwfFrame& frame = timeline.CurrentFrame();
        frame.label = name;
        if (parser.version >= 6 && reader.Remaining() > 0 && reader.ReadU8() != 0) frame.isAnchor = true;
        timeline.AddLabel(name, timeline.CurrentFrameIndex());
    }

    void ExportAssets(SwfBitReader& reader) {
        const uint16_t count = reader.ReadU16();
        for (uint32_t i = 0; i < count; ++i) {
            const uint16_t id = reader.ReadU16();
            std::u16string name = parser.ReadName(reader);
            if (name.empty()) continue;
            movie.exportIds.Set(name, id);
            movie.exportNames.Set(id, name);
            movie.exportFrames.TryInsert(name, movie.mainTimeline->CurrentFrameIndex(),
                                         InsertionBehavior::KeepExisting);
            if (const auto character = movie.GetCharacter(id)) character->exportName = name;
            movie.exportIdsFolded.Set(SwfCaseMapping::ConvertCase(name, false), id);
        }
    }

    void ImportAssets(SwfBitReader& reader, bool secondForm) {
        auto block = std::make_shared<SwfImportBlock>();
        block->isImportAssets2 = secondForm;
        block->initActionCount = static_cast<int32_t>(movie.initActions.size());
        block->url = reader.ReadString(parser.version);
        if (secondForm) reader.ReadU16();  // two reserved bytes
        const uint16_t count = reader.ReadU16();
        for (uint32_t i = 0; i < count; ++i) {
            auto asset = std::make_shared<SwfImportedAsset>();
            asset->assetId = reader.ReadU16();
            asset->assetName = parser.ReadName(reader);
            parser.importedIds.Add(asset->assetId);
            block->assets.push_back(std::move(asset));
        }
        movie.imports.push_back(std::move(block));
    }

    void DoInitAction(SwfBitReader& reader, SwfTimeline& timeline, int32_t depth) {
        if (movie.isActionScript3) return;
        auto block = std::make_shared<SwfInitActionBlock>();
        block->spriteId = reader.ReadU16();
        block->actions = BlockOfRest(reader);
        block->spriteKnown = movie.characters.ContainsKey(block->spriteId) || parser.importedIds.Contains(block->spriteId);
        if (depth == 0) block->frameIndex = timeline.CurrentFrameIndex();
        if (depth == 0 && timeline.CurrentFrameIndex() == 0 && block->spriteKnown) {
            block->hoisted = true;
            timeline.CurrentFrame().AddInitAction(block);
            movie.initActionsBySprite.GetOrAddDefault(block->spriteId).push_back(block->actions);
            movie.initActions.push_back(std::move(block));
            return;
        }
        timeline.CurrentFrame().AddInitAction(std::move(block));
    }

    void DebugId(SwfBitReader& reader) { movie.debugId = ReadCopy(reader, 16); }

    void EnableTelemetry(SwfBitReader& reader) {
        reader.ReadU16();  // reserved
        movie.telemetryPasswordHash = reader.Remaining() == 0 ? std::make_shared<const std::vector<uint8_t>>()
                                                              : ReadCopy(reader, 32);
    }

    void ScriptLimits(SwfBitReader& reader) {
        movie.maxRecursionDepth = reader.ReadU16();
        movie.scriptTimeoutSeconds = reader.ReadU16();
    }

    void FileAttributes(SwfBitReader& reader) {
        const uint32_t flags = reader.ReadU32();
        movie.useNetwork = (flags & 0x01) != 0;
        movie.isActionScript3 = (flags & 0x08) != 0;
        movie.useGpu = (flags & 0x20) != 0;
        movie.useDirectBlit = (flags & 0x40) != 0;
    }

    void DoAbc(SwfBitReader& reader, SwfTimeline& timeline, bool withFlagsAndName) {
        auto block = std::make_shared<SwfAbcBlock>();
        if (withFlagsAndName) {
            block->lazyInitialize = (reader.ReadU32() & 1) != 0;
            block->abcName = reader.ReadString(parser.version);
        }
        block->abcBytes = CopyRest(reader);
        block->frameIndex = timeline.CurrentFrameIndex();
        movie.abcBlocks.push_back(std::move(block));
    }

    void SymbolClass(SwfBitReader& reader, SwfTimeline& timeline) {
        const int32_t frameIndex = timeline.CurrentFrameIndex();
        const uint16_t count = reader.ReadU16();
        for (uint32_t i = 0; i < count; ++i) {
            const uint16_t id = reader.ReadU16();
            std::u16string name = parser.ReadName(reader);
            if (name.empty()) continue;
            movie.symbolClasses.push_back({frameIndex, id, name});
            SymbolClassGeneration.fetch_add(1, std::memory_order_relaxed);
            movie.classIds.TryInsert(name, id, InsertionBehavior::KeepExisting);
            if (id != 0) {
                movie.classNames.Set(id, name);
                if (const auto character = movie.GetCharacter(id)) character->className = name;
            } else if (!movie.documentClass) {
                // A later entry for the root does not replace the document class.
                movie.documentClass = std::move(name);
            }
        }
    }

    void DefineScalingGrid(SwfBitReader& reader) {
        const uint16_t id = reader.ReadU16();
        const SwfRect grid = reader.ReadRect();
        SwfCharacter* character = movie.GetCharacter(id).get();
        if (auto* sprite = dynamic_cast<SwfSpriteCharacter*>(character)) {
            sprite->scalingGrid = grid;
        } else if (auto* shape = dynamic_cast<SwfShapeCharacter*>(character)) {
            shape->scalingGrid = grid;
        } else if (auto* button = dynamic_cast<SwfButtonCharacter*>(character)) {
            button->scalingGrid = grid;
        }
    }

    void SceneAndFrameLabelData(SwfBitReader& reader, SwfTimeline& timeline) {
        const uint32_t sceneCount = reader.ReadEncodedU32();
        for (uint32_t i = 0; i < sceneCount; ++i) {
            const auto offset = static_cast<int32_t>(reader.ReadEncodedU32());
            std::u16string name = parser.ReadName(reader);
            if (!timeline.scenes) timeline.scenes.emplace();
            timeline.scenes->emplace_back(std::move(name), offset);
        }
        const bool takesOver = movie.isActionScript3 && sceneCount > 0 && &timeline == movie.mainTimeline.get();
        if (takesOver && !timeline.sceneLabelsApplied) {
            timeline.sceneLabelsApplied = true;
            timeline.ClearLabels();
            for (size_t i = 0; i < timeline.frames.size(); ++i) {
                if (timeline.frames[i]->label) timeline.EditableFrameAt(static_cast<int32_t>(i)).label.reset();
            }
        }
        const uint32_t labelCount = reader.ReadEncodedU32();
        for (uint32_t i = 0; i < labelCount; ++i) {
            const auto frameNumber = static_cast<int32_t>(reader.ReadEncodedU32());
            std::u16string name = parser.ReadName(reader);
            timeline.AddLabel(name, frameNumber);
            if (takesOver) {
                if (!timeline.sceneLabels) timeline.sceneLabels.emplace();
                timeline.sceneLabels->emplace_back(std::move(name), frameNumber);
            }
        }
    }

    void DefineBinaryData(SwfBitReader& reader) {
        auto character = std::make_shared<SwfBinaryDataCharacter>(reader.ReadU16());
        reader.ReadU32();  // reserved
        if (parser.TryShareBody(reader, character->dataSlice)) {
            reader.Skip(reader.Remaining());
        } else {
            character->data = CopyRest(reader);
        }
        movie.AddCharacter(character);
    }

    void EmbeddedSwfStorage(SwfBitReader& reader) {
        SwfByteBlock payload = CopyRest(reader);
        if (payload->empty()) return;
        if (IsSwfSignature(*payload)) {
            movie.embeddedMovies.push_back(std::move(payload));
        } else {
            movie.embeddedBlobs.push_back(std::move(payload));
        }
    }
};

}  // namespace

void SwfParser::DispatchTag(int32_t code, SwfBitReader& reader, SwfTimeline& timeline, int32_t depth) {
    assert(movie && "DispatchTag needs the movie being filled");
    TagReaders readers{*this, *movie};

    switch (code) {
        case SwfTags::ShowFrame:
            timeline.ShowFrame();
            break;

        // Shapes: DefineShape with shape version 1, 2, 3, 4.
        case SwfTags::DefineShape:
            DefineShape(reader, 1, code);
            break;
        case SwfTags::DefineShape2:
            DefineShape(reader, 2, code);
            break;
        case SwfTags::DefineShape3:
            DefineShape(reader, 3, code);
            break;
        case SwfTags::DefineShape4:
            DefineShape(reader, 4, code);
            break;

        // Display list: place commands of kind 1 to 4, remove commands, tab index; all
        // into the current frame.
        case SwfTags::PlaceObject:
        case SwfTags::PlaceObject2:
        case SwfTags::PlaceObject3:
        case SwfTags::PlaceObject4:
        case SwfTags::RemoveObject:
        case SwfTags::RemoveObject2:
        case SwfTags::SetTabIndex: {
            // Read whole before touching the frame: a tag that throws leaves no command
            // (and no frame created for it).
            std::shared_ptr<SwfPlaceCommand> command = SwfPlaceReader::ReadDisplayListTag(code, reader, PlaceContext());
            if (command) timeline.CurrentFrame().AddPlaceCommand(std::move(command));
            break;
        }

        // Bitmaps: DefineBitsJpeg with (0, false, false), (1, false, false),
        // (2, true, false), (2, true, true); DefineBitsLossless without and with alpha.
        case SwfTags::DefineBits:
            DefineBitsJpeg(reader, 0, false, false);
            break;
        case SwfTags::DefineBitsJpeg2:
            DefineBitsJpeg(reader, 1, false, false);
            break;
        case SwfTags::DefineBitsJpeg3:
            DefineBitsJpeg(reader, 2, true, false);
            break;
        case SwfTags::DefineBitsJpeg4:
            DefineBitsJpeg(reader, 2, true, true);
            break;
        case SwfTags::DefineBitsLossless:
            DefineBitsLossless(reader, false);
            break;
        case SwfTags::DefineBitsLossless2:
            DefineBitsLossless(reader, true);
            break;

        // Buttons: DefineButton, DefineButton2, DefineButtonSound, DefineButtonCxform.
        case SwfTags::DefineButton:
            DefineButton(reader);
            break;
        case SwfTags::DefineButton2:
            DefineButton2(reader);
            break;
        case SwfTags::DefineButtonSound:
            DefineButtonSound(reader);
            break;
        case SwfTags::DefineButtonCxform:
            DefineButtonCxform(reader);
            break;

        // Fonts: DefineFont, DefineFont2 (DefineFont2 and DefineFont3 forms), DefineFont4,
        // DefineFontInfo (first and second variant), DefineFontName.
        case SwfTags::DefineFont:
            DefineFont(reader);
            break;
        case SwfTags::DefineFont2:
            DefineFont2(reader, false);
            break;
        case SwfTags::DefineFont3:
            DefineFont2(reader, true);
            break;
        case SwfTags::DefineFont4:
            DefineFont4(reader);
            break;
        case SwfTags::DefineFontInfo:
            DefineFontInfo(reader, false);
            break;
        case SwfTags::DefineFontInfo2:
            DefineFontInfo(reader, true);
            break;
        case SwfTags::DefineFontName:
            DefineFontName(reader);
            break;

        // Text: DefineText with RGB and RGBA colours, DefineEditText, CsmTextSettings.
        case SwfTags::DefineText:
            DefineText(reader, false);
            break;
        case SwfTags::DefineText2:
            DefineText(reader, true);
            break;
        case SwfTags::DefineEditText:
            DefineEditText(reader);
            break;
        case SwfTags::CsmTextSettings:
            CsmTextSettings(reader);
            break;

        // Sound: DefineSound; StartSound with an id, StartSound2 with a class name (both
        // into the current frame); SoundStreamHead and SoundStreamHead2 (the timeline's
        // head, and the movie's on the main timeline).
        case SwfTags::DefineSound:
            DefineSound(reader);
            break;
        case SwfTags::StartSound:
            StartSound(reader, timeline, false);
            break;
        case SwfTags::StartSound2:
            StartSound(reader, timeline, true);
            break;
        case SwfTags::SoundStreamHead:
        case SwfTags::SoundStreamHead2: {
            std::shared_ptr<SwfSoundStreamHeader> header = ReadSoundStreamHead(reader);
            if (&timeline == movie->mainTimeline.get()) movie->mainSoundStreamHead = header;
            timeline.soundStreamHead = std::move(header);
            break;
        }

        // Morph shapes (first and second format).
        case SwfTags::DefineMorphShape:
            DefineMorphShape(reader, false);
            break;
        case SwfTags::DefineMorphShape2:
            DefineMorphShape(reader, true);
            break;

        // Video streams and their frames.
        case SwfTags::DefineVideoStream:
            DefineVideoStream(reader);
            break;
        case SwfTags::VideoFrame:
            VideoFrame(reader);
            break;

        // Sprites: DefineSprite with the current depth.
        case SwfTags::DefineSprite:
            DefineSprite(reader, depth);
            break;

        case SwfTags::JpegTables:
            movie->jpegTables = CopyRest(reader);
            break;
        case SwfTags::SetBackgroundColor:
            readers.SetBackgroundColor(reader);
            break;
        case SwfTags::DoAction:
            readers.DoAction(reader, timeline);
            break;
        case SwfTags::SoundStreamBlock: {
            SwfByteBlock block = CopyRest(reader);
            timeline.CurrentFrame().SetSoundStreamBlock(std::move(block));
            break;
        }
        case SwfTags::Protect:
            readers.Protect(reader);
            break;
        case SwfTags::NameCharacter:
            readers.NameCharacter(reader);
            break;
        case SwfTags::ProductInfo:
        case SwfTags::DefineFontAlignZones:
            break;  // consumed silently
        case SwfTags::FrameLabel:
            readers.FrameLabel(reader, timeline);
            break;
        case SwfTags::ExportAssets:
            readers.ExportAssets(reader);
            break;
        case SwfTags::ImportAssets:
            readers.ImportAssets(reader, false);
            break;
        case SwfTags::ImportAssets2:
            readers.ImportAssets(reader, true);
            break;
        case SwfTags::EnableDebugger2:
            reader.ReadU16();  // reserved
            movie->debuggerPasswordHash = reader.ReadString(version);
            break;
        case SwfTags::EnableDebugger:
            movie->debuggerPasswordHash = reader.ReadString(version);
            break;
        case SwfTags::DoInitAction:
            readers.DoInitAction(reader, timeline, depth);
            break;
        case SwfTags::DebugId:
            readers.DebugId(reader);
            break;
        case SwfTags::ScriptLimits:
            readers.ScriptLimits(reader);
            break;
        case SwfTags::FileAttributes:
            readers.FileAttributes(reader);
            break;
        case SwfTags::DoAbcDefine:
        case SwfTags::DoAbc:
            // Only the main timeline's ABC blocks count; in sprites they are ignored.
            if (depth == 0) readers.DoAbc(reader, timeline, code == SwfTags::DoAbc);
            break;
        case SwfTags::SymbolClass:
            readers.SymbolClass(reader, timeline);
            break;
        case SwfTags::Metadata:
            movie->metadata = reader.ReadString(version);
            break;
        case SwfTags::DefineScalingGrid:
            readers.DefineScalingGrid(reader);
            break;
        case SwfTags::SceneAndFrameLabelData:
            readers.SceneAndFrameLabelData(reader, timeline);
            break;
        case SwfTags::DefineBinaryData:
            readers.DefineBinaryData(reader);
            break;
        case SwfTags::EnableTelemetry:
            readers.EnableTelemetry(reader);
            break;
        case SwfTags::EmbeddedSwfStorage:
            readers.EmbeddedSwfStorage(reader);
            break;

        default:
            CountSkipped(code);
            break;
    }
}

void SwfParser::ScanTag(int32_t code, SwfBitReader& reader) {
    switch (code) {
        case SwfTags::DoAction:
            if (!SkipsDoAction()) BlockOfRest(reader);  // recorded by the installed cache
            break;
        case SwfTags::PlaceObject2:
        case SwfTags::PlaceObject3:
            // Only for the clip-action blocks the reader records; the command is dropped
            // and nothing is reported. The top bit of the first flag byte is
            // HasClipActions.
            if (reader.Remaining() > 0 && (reader.Data()[reader.Position()] & 0x80) != 0) {
                SwfPlaceReader::ReadDisplayListTag(code, reader,
                                                   SwfPlaceContext{version, movie && movie->isActionScript3, nullptr});
            }
            break;
        default:
            break;
    }
}
