// The readers of the movie-level, frame and linkage tags.

#include <gtest/gtest.h>

#include "ParserTestSupport.h"
#include "swf/SwfTags.h"

namespace {

using namespace ParserTest;
using TestSwf::BitWriter;
using TestSwf::SwfBuilder;
using TestSwf::TagStream;
namespace Code = TestSwf::TagCode;
namespace Flags = TestSwf::FileAttributeFlags;

const std::vector<uint8_t> kAction{0x07, 0x00};

// A parser over a movie of its own, fed single tags from buffers that are not the
// movie's body.
struct Direct {
    std::shared_ptr<SwfDiagnostics> diagnostics = QuietDiagnostics();
    SwfParser parser{diagnostics};

    explicit Direct(int32_t version = 10, bool as3 = false) {
        parser.movie = std::make_shared<SwfMovie>();
        parser.version = version;
        parser.movie->isActionScript3 = as3;
    }
    SwfMovie& Movie() { return *parser.movie; }
    void Dispatch(int32_t code, const std::vector<uint8_t>& body, SwfTimeline& timeline, int32_t depth = 0) {
        SwfBitReader reader(std::make_shared<const std::vector<uint8_t>>(body));
        parser.DispatchTag(code, reader, timeline, depth);
    }
    void Dispatch(int32_t code, const std::vector<uint8_t>& body, int32_t depth = 0) {
        Dispatch(code, body, *parser.movie->mainTimeline, depth);
    }
};

std::vector<uint8_t> U16Body(std::initializer_list<uint16_t> values) {
    return Body([&](BitWriter& w) {
        for (uint16_t v : values) w.WriteU16(v);
    });
}

TEST(TagDispatch, TheFirstBackgroundColorWins) {
    Parsed p = ParseTags(TagStream().SetBackgroundColor(1, 2, 3).SetBackgroundColor(4, 5, 6).End());
    EXPECT_TRUE(p.movie->hasBackgroundColor);
    EXPECT_EQ(p.movie->backgroundColor, (std::array<uint8_t, 4>{1, 2, 3, 255}));
}

TEST(TagDispatch, DoActionIsDroppedInActionScript3MoviesUnlessOverridden) {
    const struct {
        bool as3;
        std::optional<bool> overrideSkip;
        bool kept;
    } cases[] = {
        {false, std::nullopt, true},
        {true, std::nullopt, false},
        {true, false, true},
        {false, true, false},
    };
    for (const auto& c : cases) {
        Direct d(9, c.as3);
        d.parser.skipDoActionOverride = c.overrideSkip;
        d.Dispatch(SwfTags::DoAction, kAction);
        const auto& frames = d.Movie().mainTimeline->frames;
        if (c.kept) {
            ASSERT_EQ(frames.size(), 1u);
            EXPECT_EQ(*frames[0]->actions.at(0), kAction);
            EXPECT_EQ(frames[0]->order, (std::vector<SwfFrameItem>{{SwfFrameItem::Action, 0}}));
        } else {
            EXPECT_TRUE(frames.empty() || frames[0]->IsEmpty()) << "no action and no order item";
        }
    }
}

TEST(TagDispatch, DoActionInAParsedActionScript3MovieAddsNothing) {
    TagStream tags;
    tags.FileAttributes(Flags::ActionScript3).DoAction(kAction).ShowFrame().End();
    Parsed p = ParseTags(tags);
    ASSERT_EQ(p.Main().frames.size(), 1u);
    EXPECT_TRUE(p.Main().frames[0]->IsEmpty());
}

TEST(TagDispatch, DoInitActionIsHoistedOnlyInTheFirstFrameForAKnownSprite) {
    TagStream tags;
    tags.DefineBinaryData(12, std::vector<uint8_t>{0})  // registers id 12
        .DoInitAction(12, kAction)
        .DoInitAction(99, kAction)  // unknown id
        .ShowFrame()
        .ShowFrame()
        .DoInitAction(12, std::vector<uint8_t>{0x06, 0x00})
        .ShowFrame()
        .End();
    Parsed p = ParseTags(tags, 8);
    SwfTimeline& main = p.Main();
    ASSERT_EQ(main.frames.size(), 3u);

    const auto& first = main.frames[0]->initActions;
    ASSERT_EQ(first.size(), 2u);
    EXPECT_TRUE(first[0]->hoisted);
    EXPECT_TRUE(first[0]->spriteKnown);
    EXPECT_EQ(first[0]->frameIndex, 0);
    EXPECT_FALSE(first[1]->hoisted);
    EXPECT_FALSE(first[1]->spriteKnown);
    ASSERT_EQ(p.movie->initActions.size(), 1u);
    EXPECT_EQ(p.movie->initActions[0], first[0]);
    const auto* bySprite = p.movie->initActionsBySprite.FindValue(12);
    ASSERT_TRUE(bySprite);
    ASSERT_EQ(bySprite->size(), 1u);
    EXPECT_EQ((*bySprite)[0], first[0]->actions);

    const auto& third = main.frames[2]->initActions;
    ASSERT_EQ(third.size(), 1u);
    EXPECT_FALSE(third[0]->hoisted);
    EXPECT_EQ(third[0]->frameIndex, 2);
    EXPECT_EQ(*third[0]->actions, (std::vector<uint8_t>{0x06, 0x00}));
}

TEST(TagDispatch, DoInitActionForAnImportedIdIsHoisted) {
    TagStream tags;
    tags.Add(Code::ImportAssets, Body([](BitWriter& w) {
                 w.WriteString("lib.swf");
                 w.WriteU16(1);
                 w.WriteU16(30);
                 w.WriteString("Widget");
             }))
        .DoInitAction(30, kAction)
        .End();
    Parsed p = ParseTags(tags, 8);
    ASSERT_EQ(p.movie->initActions.size(), 1u);
    EXPECT_TRUE(p.movie->initActions[0]->hoisted);
}

TEST(TagDispatch, DoInitActionInsideASpriteStaysInItsFrameWithoutIndex) {
    Direct d(8);
    d.Movie().AddCharacter(std::make_shared<SwfSpriteCharacter>(5));
    SwfTimeline sprite;
    d.Dispatch(SwfTags::DoInitAction, Body([](BitWriter& w) { w.WriteU16(5); w.WriteU8(0); }), sprite, 1);
    ASSERT_EQ(sprite.frames.size(), 1u);
    const auto& block = sprite.frames[0]->initActions.at(0);
    EXPECT_EQ(block->frameIndex, -1);
    EXPECT_TRUE(block->spriteKnown);
    EXPECT_FALSE(block->hoisted);
    EXPECT_TRUE(d.Movie().initActions.empty());
}

TEST(TagDispatch, DoInitActionIsIgnoredInActionScript3Movies) {
    Direct d(9, true);
    d.Dispatch(SwfTags::DoInitAction, Body([](BitWriter& w) { w.WriteU16(5); w.WriteU8(0); }));
    EXPECT_TRUE(d.Movie().mainTimeline->frames.empty());
}

TEST(TagDispatch, AbcBlocksAreKeptOnlyOnTheMainTimeline) {
    Direct d(10, true);
    d.Movie().mainTimeline->ShowFrame();
    const std::vector<uint8_t> doAbc = Body([](BitWriter& w) {
        w.WriteU32(1);
        w.WriteString("frame2");
        w.WriteBytes(std::vector<uint8_t>{0x10, 0x00, 0x2E, 0x00});
    });
    d.Dispatch(SwfTags::DoAbc, doAbc);
    d.Dispatch(SwfTags::DoAbcDefine, std::vector<uint8_t>{0xAA, 0xBB});
    SwfTimeline sprite;
    d.Dispatch(SwfTags::DoAbc, doAbc, sprite, 1);
    d.Dispatch(SwfTags::DoAbcDefine, std::vector<uint8_t>{1}, sprite, 1);

    auto& blocks = d.Movie().abcBlocks;
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0]->abcName, u"frame2");
    EXPECT_TRUE(blocks[0]->lazyInitialize);
    EXPECT_EQ(*blocks[0]->abcBytes, (std::vector<uint8_t>{0x10, 0x00, 0x2E, 0x00}));
    EXPECT_EQ(blocks[0]->frameIndex, 1);
    EXPECT_EQ(blocks[1]->abcName, u"");
    EXPECT_FALSE(blocks[1]->lazyInitialize);
    EXPECT_EQ(*blocks[1]->abcBytes, (std::vector<uint8_t>{0xAA, 0xBB}));
    EXPECT_TRUE(d.Movie().skippedTagCounts.IsEmpty()) << "ignored in sprites, not counted";
    EXPECT_TRUE(sprite.frames.empty());
}

TEST(TagDispatch, EmbeddedStorageSortsMoviesFromOtherPayloads) {
    const struct {
        std::vector<uint8_t> payload;
        size_t movies;
        size_t blobs;
    } cases[] = {
        {Bytes("CWS\x0A"), 1, 0}, {Bytes("FWS"), 1, 0},   {Bytes("ZWS..."), 1, 0}, {Bytes("CW"), 0, 1},
        {Bytes("GWS1"), 0, 1},    {Bytes("CSW1"), 0, 1},  {{}, 0, 0},
    };
    for (const auto& c : cases) {
        Direct d;
        d.Dispatch(SwfTags::EmbeddedSwfStorage, c.payload);
        EXPECT_EQ(d.Movie().embeddedMovies.size(), c.movies);
        EXPECT_EQ(d.Movie().embeddedBlobs.size(), c.blobs);
        for (const auto& kept : d.Movie().embeddedMovies) EXPECT_EQ(*kept, c.payload);
        for (const auto& kept : d.Movie().embeddedBlobs) EXPECT_EQ(*kept, c.payload);
    }
}

TEST(TagDispatch, SceneDataReplacesFrameLabelsOnlyOnAnActionScript3MainTimeline) {
    auto sceneData = Body([](BitWriter& w) {
        w.WriteEncodedU32(1);  // one scene
        w.WriteEncodedU32(0);
        w.WriteString("Scene 1");
        w.WriteEncodedU32(2);  // two labels
        w.WriteEncodedU32(0);
        w.WriteString("start");
        w.WriteEncodedU32(1);
        w.WriteString("loop");
    });
    for (bool as3 : {true, false}) {
        TagStream tags;
        tags.FileAttributes(as3 ? Flags::ActionScript3 : 0)
            .FrameLabel("old0")
            .ShowFrame()
            .FrameLabel("old1")
            .Add(Code::SceneAndFrameLabelData, sceneData)
            .ShowFrame()
            .ShowFrame()
            .End();
        Parsed p = ParseTags(tags, 10);
        SwfTimeline& main = p.Main();
        ASSERT_EQ(main.frames.size(), 3u);
        ASSERT_TRUE(main.scenes);
        EXPECT_EQ(*main.scenes, (std::vector<std::pair<std::u16string, int32_t>>{{u"Scene 1", 0}}));
        EXPECT_EQ(main.FindLabelFrame(u"start"), 0);
        EXPECT_EQ(main.FindLabelFrame(u"loop"), 1);
        if (as3) {
            EXPECT_TRUE(main.sceneLabelsApplied);
            EXPECT_EQ(main.FindLabelFrame(u"old0"), -1);
            EXPECT_EQ(main.FindLabelFrame(u"old1"), -1);
            EXPECT_EQ(main.frames[0]->label, u"start");
            EXPECT_EQ(main.frames[1]->label, u"loop");
            EXPECT_EQ(main.labelList.size(), 2u);
        } else {
            EXPECT_FALSE(main.sceneLabelsApplied);
            EXPECT_EQ(main.FindLabelFrame(u"old0"), 0);
            EXPECT_EQ(main.FindLabelFrame(u"old1"), 1);
            EXPECT_EQ(main.frames[0]->label, u"old0");
            EXPECT_EQ(main.labelList.size(), 4u);
        }
    }
}

TEST(TagDispatch, FrameLabelsAfterSceneDataAreIgnored) {
    Direct d(10, true);
    d.Dispatch(SwfTags::SceneAndFrameLabelData, Body([](BitWriter& w) {
                   w.WriteEncodedU32(1);
                   w.WriteEncodedU32(0);
                   w.WriteString("S");
                   w.WriteEncodedU32(0);
               }));
    d.Dispatch(SwfTags::FrameLabel, Bytes(std::string("late\0", 5)));
    EXPECT_EQ(d.Movie().mainTimeline->FindLabelFrame(u"late"), -1);
}

TEST(TagDispatch, TheAnchorFlagCountsFromVersion6) {
    const struct {
        uint8_t version;
        bool anchorByte;
        bool anchor;
    } cases[] = {{5, true, false}, {6, true, true}, {6, false, false}, {10, true, true}};
    for (const auto& c : cases) {
        Parsed p = ParseTags(TagStream().FrameLabel("here", c.anchorByte).ShowFrame().End(), c.version);
        ASSERT_EQ(p.Main().frames.size(), 1u);
        EXPECT_EQ(p.Main().frames[0]->isAnchor, c.anchor) << int(c.version);
        EXPECT_EQ(p.Main().frames[0]->label, u"here");
    }
}

TEST(TagDispatch, AnEmptyFrameLabelIsStoredButNotIndexed) {
    Parsed p = ParseTags(TagStream().FrameLabel("").ShowFrame().End());
    EXPECT_EQ(p.Main().frames[0]->label, u"");
    EXPECT_TRUE(p.Main().labelList.empty());
}

TEST(TagDispatch, ExportsReachCharactersDefinedBeforeAndAfter) {
    TagStream tags;
    tags.ExportAssets({{5, "Early"}, {6, ""}})
        .DefineBinaryData(5, std::vector<uint8_t>{1})
        .DefineBinaryData(7, std::vector<uint8_t>{2})
        .ShowFrame()
        .ExportAssets({{7, "Late"}, {5, "EARLY"}, {8, "Early"}})
        .End();
    Parsed p = ParseTags(tags, 8);
    SwfMovie& m = *p.movie;
    EXPECT_EQ(m.GetCharacter(5)->exportName, u"EARLY") << "the last name of an id is the character's";
    EXPECT_EQ(m.GetCharacter(7)->exportName, u"Late");
    EXPECT_EQ(*m.exportIds.FindValue(u"Early"), 8);
    EXPECT_EQ(*m.exportIds.FindValue(u"EARLY"), 5);
    EXPECT_EQ(*m.exportFrames.FindValue(u"Early"), 0) << "first export of a name keeps its frame";
    EXPECT_EQ(*m.exportFrames.FindValue(u"Late"), 1);
    EXPECT_EQ(*m.exportNames.FindValue(5), u"EARLY");
    EXPECT_EQ(*m.exportIdsFolded.FindValue(u"early"), 8);
    EXPECT_FALSE(m.exportNames.ContainsKey(6)) << "empty names are skipped";
    EXPECT_EQ(m.exportIds.Count(), 3);
}

TEST(TagDispatch, SymbolClassBindsClassesAndTheDocumentClass) {
    const int64_t generation = SymbolClassGeneration.load();
    TagStream tags;
    tags.FileAttributes(Flags::ActionScript3)
        .DefineBinaryData(3, std::vector<uint8_t>{1})
        .ShowFrame()
        .SymbolClass({{3, "Assets_Data"}, {0, "Main"}, {4, ""}, {9, "Assets_Data"}})
        .SymbolClass({{3, "Other"}})
        .End();
    Parsed p = ParseTags(tags, 10);
    SwfMovie& m = *p.movie;
    EXPECT_EQ(SymbolClassGeneration.load() - generation, 4);
    EXPECT_EQ(m.documentClass, u"Main");
    EXPECT_EQ(*m.classIds.FindValue(u"Assets_Data"), 3) << "first id of a class name wins";
    EXPECT_EQ(*m.classNames.FindValue(3), u"Other");
    EXPECT_EQ(*m.classNames.FindValue(9), u"Assets_Data");
    EXPECT_FALSE(m.classNames.ContainsKey(0));
    EXPECT_EQ(m.GetCharacter(3)->className, u"Other");
    ASSERT_EQ(m.symbolClasses.size(), 4u);
    EXPECT_EQ(m.symbolClasses[1].className, u"Main");
    EXPECT_EQ(m.symbolClasses[1].id, 0);
    EXPECT_EQ(m.symbolClasses[1].frameIndex, 1);
}

TEST(TagDispatch, TheFirstSymbolClassEntryForTheRootIsTheDocumentClass) {
    TagStream tags;
    tags.FileAttributes(Flags::ActionScript3)
        .SymbolClass({{0, "Main"}, {0, "Second"}})
        .ShowFrame()
        .SymbolClass({{0, "Third"}})
        .End();
    Parsed p = ParseTags(tags, 10);
    EXPECT_EQ(p.movie->documentClass, u"Main");
    EXPECT_EQ(p.movie->symbolClasses.size(), 3u) << "every entry is still listed";
}

TEST(TagDispatch, ActionScript3NamesAreLenientUtf8WhateverTheVersion) {
    // "é" as UTF-8, then a stray 0xE9: version 5 would read both as legacy text.
    const std::vector<uint8_t> name{0xC3, 0xA9, 0xE9, 0x00};
    for (bool as3 : {true, false}) {
        Direct d(5, as3);
        d.Dispatch(SwfTags::FrameLabel, name);
        const std::u16string label = *d.Movie().mainTimeline->frames[0]->label;
        if (as3) {
            EXPECT_EQ(label, u"\u00E9\u00E9");
        } else {
            EXPECT_NE(label, u"\u00E9\u00E9");
        }
    }
}

TEST(TagDispatch, NameCharacterNamesRegisteredAndLaterCharacters) {
    Direct d(6);
    d.Movie().AddCharacter(std::make_shared<SwfBinaryDataCharacter>(2));
    d.Dispatch(SwfTags::NameCharacter, Body([](BitWriter& w) { w.WriteU16(2); w.WriteString("two"); }));
    d.Dispatch(SwfTags::NameCharacter, Body([](BitWriter& w) { w.WriteU16(3); w.WriteString("three"); }));
    d.Movie().AddCharacter(std::make_shared<SwfBinaryDataCharacter>(3));
    EXPECT_EQ(d.Movie().GetCharacter(2)->name, u"two");
    EXPECT_EQ(d.Movie().GetCharacter(3)->name, u"three");
    EXPECT_EQ(*d.Movie().characterNames.FindValue(2), u"two");
}

TEST(TagDispatch, ImportBlocksKeepUrlAssetsAndTheInitActionCount) {
    Direct d(8);
    d.Movie().initActions.push_back(std::make_shared<SwfInitActionBlock>());
    d.Dispatch(SwfTags::ImportAssets, Body([](BitWriter& w) {
                   w.WriteString("a.swf");
                   w.WriteU16(2);
                   w.WriteU16(10);
                   w.WriteString("Ten");
                   w.WriteU16(11);
                   w.WriteString("Eleven");
               }));
    d.Dispatch(SwfTags::ImportAssets2, Body([](BitWriter& w) {
                   w.WriteString("b.swf");
                   w.WriteU8(1);
                   w.WriteU8(0);
                   w.WriteU16(1);
                   w.WriteU16(20);
                   w.WriteString("Twenty");
               }));
    const auto& imports = d.Movie().imports;
    ASSERT_EQ(imports.size(), 2u);
    EXPECT_EQ(imports[0]->url, u"a.swf");
    EXPECT_FALSE(imports[0]->isImportAssets2);
    EXPECT_EQ(imports[0]->initActionCount, 1);
    ASSERT_EQ(imports[0]->assets.size(), 2u);
    EXPECT_EQ(imports[0]->assets[1]->assetId, 11);
    EXPECT_EQ(imports[0]->assets[1]->assetName, u"Eleven");
    EXPECT_EQ(imports[1]->url, u"b.swf");
    EXPECT_TRUE(imports[1]->isImportAssets2);
    EXPECT_EQ(imports[1]->assets.at(0)->assetName, u"Twenty");
    for (uint16_t id : {10, 11, 20}) EXPECT_TRUE(d.parser.importedIds.Contains(id)) << id;
}

TEST(TagDispatch, SmallMovieLevelTagsFillTheirFields) {
    Direct d(8);
    d.Dispatch(SwfTags::ScriptLimits, U16Body({1000, 60}));
    d.Dispatch(SwfTags::FileAttributes, Body([](BitWriter& w) { w.WriteU32(0x01 | 0x20 | 0x40); }));
    d.Dispatch(SwfTags::Metadata, Bytes(std::string("<rdf/>\0", 7)));
    d.Dispatch(SwfTags::EnableDebugger, Bytes(std::string("hash1\0", 6)));
    d.Dispatch(SwfTags::JpegTables, {1, 2});
    d.Dispatch(SwfTags::JpegTables, {3});
    std::vector<uint8_t> id(16);
    for (size_t i = 0; i < id.size(); ++i) id[i] = static_cast<uint8_t>(i + 1);
    d.Dispatch(SwfTags::DebugId, id);

    SwfMovie& m = d.Movie();
    EXPECT_EQ(m.maxRecursionDepth, 1000u);
    EXPECT_EQ(m.scriptTimeoutSeconds, 60u);
    EXPECT_TRUE(m.useNetwork);
    EXPECT_TRUE(m.useGpu);
    EXPECT_TRUE(m.useDirectBlit);
    EXPECT_FALSE(m.isActionScript3);
    EXPECT_EQ(m.metadata, u"<rdf/>");
    EXPECT_EQ(m.debuggerPasswordHash, u"hash1");
    EXPECT_EQ(*m.jpegTables, std::vector<uint8_t>{3});
    EXPECT_EQ(*m.debugId, id);

    d.Dispatch(SwfTags::EnableDebugger2, Bytes(std::string("\0\0hash2\0", 8)));
    EXPECT_EQ(m.debuggerPasswordHash, u"hash2");
}

TEST(TagDispatch, ProtectReadsAPasswordHashOnlyWhenOneFollows) {
    const struct {
        std::vector<uint8_t> body;
        std::optional<std::u16string> hash;
    } cases[] = {
        {{}, std::nullopt},
        {{0}, std::nullopt},
        {{0, 0}, std::nullopt},
        {Bytes(std::string("\0\0abc\0", 6)), u"abc"},
    };
    for (const auto& c : cases) {
        Direct d(8);
        d.Dispatch(SwfTags::Protect, c.body);
        EXPECT_TRUE(d.Movie().isProtected);
        EXPECT_EQ(d.Movie().protectPasswordHash, c.hash);
        EXPECT_EQ(d.diagnostics->DistinctIssueCount(), 0);
    }
}

TEST(TagDispatch, FixedSizeFieldsFailWhenTheTagIsShort) {
    const struct {
        int32_t code;
        std::vector<uint8_t> body;
    } cases[] = {
        {SwfTags::DebugId, std::vector<uint8_t>(15, 1)},
        {SwfTags::EnableTelemetry, std::vector<uint8_t>(12, 1)},
        {SwfTags::EnableTelemetry, {0}},
        {SwfTags::ScriptLimits, {1, 0, 2}},
        {SwfTags::FileAttributes, {1, 0, 0}},
        {SwfTags::SetBackgroundColor, {1, 2}},
        {SwfTags::EnableDebugger2, {0}},
        {SwfTags::DefineBinaryData, {1, 0, 0, 0}},
        {SwfTags::DefineScalingGrid, {1}},
    };
    for (const auto& c : cases) {
        TagStream tags;
        tags.Add(static_cast<uint16_t>(c.code), c.body).End();
        Parsed p = ParseTags(tags);
        const std::vector<std::string> issues = p.ParserIssues();
        ASSERT_EQ(issues.size(), 1u) << SwfTags::TagName(c.code);
        EXPECT_NE(issues[0].find(SwfTags::TagName(c.code) + " at offset "), std::string::npos) << issues[0];
        EXPECT_NE(issues[0].find(" is malformed: "), std::string::npos) << issues[0];
    }
}

TEST(TagDispatch, TelemetryHashIsEmptyOrThirtyTwoBytes) {
    Direct empty;
    empty.Dispatch(SwfTags::EnableTelemetry, {0, 0});
    ASSERT_TRUE(empty.Movie().telemetryPasswordHash);
    EXPECT_TRUE(empty.Movie().telemetryPasswordHash->empty());

    Direct full;
    std::vector<uint8_t> body(34, 0x5A);
    body[0] = body[1] = 0;
    full.Dispatch(SwfTags::EnableTelemetry, body);
    EXPECT_EQ(*full.Movie().telemetryPasswordHash, std::vector<uint8_t>(32, 0x5A));
}

TEST(TagDispatch, SoundStreamBlocksKeepTheLastAndAddAnOrderItemEach) {
    Direct d;
    d.Dispatch(SwfTags::SoundStreamBlock, {1, 1});
    d.Dispatch(SwfTags::SoundStreamBlock, {2});
    const SwfFrame& frame = *d.Movie().mainTimeline->frames.at(0);
    EXPECT_EQ(*frame.soundStreamBlock, std::vector<uint8_t>{2});
    EXPECT_EQ(frame.order, (std::vector<SwfFrameItem>{{SwfFrameItem::SoundStream, 0}, {SwfFrameItem::SoundStream, 0}}));
}

TEST(TagDispatch, ScalingGridsGoOnlyToSpritesShapesAndButtons) {
    Direct d;
    auto sprite = std::make_shared<SwfSpriteCharacter>(1);
    auto shape = std::make_shared<SwfShapeCharacter>(2);
    auto button = std::make_shared<SwfButtonCharacter>(3);
    d.Movie().AddCharacter(sprite);
    d.Movie().AddCharacter(shape);
    d.Movie().AddCharacter(button);
    d.Movie().AddCharacter(std::make_shared<SwfBinaryDataCharacter>(4));
    const TestSwf::Rect grid{20, 400, -40, 300};
    for (uint16_t id : {1, 2, 3, 4, 5}) {
        d.Dispatch(SwfTags::DefineScalingGrid, Body([&](BitWriter& w) {
                       w.WriteU16(id);
                       w.WriteRect(grid);
                   }));
    }
    const SwfRect expected{20, 400, -40, 300};
    EXPECT_EQ(sprite->scalingGrid, expected);
    EXPECT_EQ(shape->scalingGrid, expected);
    EXPECT_EQ(button->scalingGrid, expected);
    EXPECT_EQ(d.diagnostics->DistinctIssueCount(), 0);
}

TEST(TagDispatch, BinaryDataIsAWindowIntoTheBodyOrACopyElsewhere) {
    const std::vector<uint8_t> data{9, 8, 7, 6};
    Parsed p = ParseTags(TagStream().DefineBinaryData(21, data).ShowFrame().End());
    auto parsed = std::dynamic_pointer_cast<SwfBinaryDataCharacter>(p.movie->GetCharacter(21));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->dataSlice.buffer, p.movie->body);
    EXPECT_FALSE(parsed->data);
    EXPECT_EQ(std::vector<uint8_t>(parsed->Bytes(), parsed->Bytes() + parsed->ByteCount()), data);

    Direct d;
    d.Dispatch(SwfTags::DefineBinaryData, Body([&](BitWriter& w) {
                   w.WriteU16(22);
                   w.WriteU32(0);
                   w.WriteBytes(data);
               }));
    auto copied = std::dynamic_pointer_cast<SwfBinaryDataCharacter>(d.Movie().GetCharacter(22));
    ASSERT_TRUE(copied);
    EXPECT_TRUE(copied->dataSlice.IsEmpty());
    ASSERT_TRUE(copied->data);
    EXPECT_EQ(*copied->data, data);
}

TEST(TagDispatch, UnlistedCodesAreCountedButConsumedOnesAreNot) {
    Direct d;
    for (int32_t code : {3, 16, 25, 27, 42, 67, 85, 92, 95, 254, 256, 1023}) d.Dispatch(code, {1, 2, 3});
    d.Dispatch(SwfTags::ProductInfo, {1});
    d.Dispatch(SwfTags::DefineFontAlignZones, {1});
    std::vector<int32_t> codes;
    for (const auto& [code, count] : d.Movie().skippedTagCounts) {
        codes.push_back(code);
        EXPECT_EQ(count, 1);
    }
    EXPECT_EQ(codes, (std::vector<int32_t>{3, 16, 25, 27, 42, 67, 85, 92, 95, 254, 256, 1023}));
}

}  // namespace
