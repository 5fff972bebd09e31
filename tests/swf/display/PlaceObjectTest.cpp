#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "swf/SwfTags.h"
#include "tests/support/swfwriter/PlaceWriter.h"
#include "tests/swf/display/DisplayTestSupport.h"

namespace {

using DisplayTest::ReaderOver;
using DisplayTest::ReadWhole;

// Raw fixture values and what they decode to, stated by hand.
const TestSwf::Matrix kScaled = TestSwf::Matrix::Scale(2.0, 0.5, 100, -40);
const SwfMatrix kScaledRead{2.0f, 0.0f, 0.0f, 0.5f, 100.0f, -40.0f};

TestSwf::ColorTransform HalfRedPlusAlpha() {
    TestSwf::ColorTransform c;
    c.hasMult = true;
    c.mult[0] = 128;  // red x 0.5
    c.mult[3] = 64;   // alpha x 0.25 (WITHALPHA form only)
    c.hasAdd = true;
    c.add[1] = 255;  // green + 1
    c.add[3] = -51;  // alpha - 0.2
    return c;
}

TestSwf::ColorTransform IdentityWritten() {
    TestSwf::ColorTransform c;
    c.hasMult = true;
    c.hasAdd = true;
    c.bits = 10;  // explicit multipliers 256 and offsets 0
    return c;
}

// ---- PlaceObject ----

TEST(PlaceObject, ReadsCharacterDepthAndMatrixWithoutTrailingTransform) {
    auto command = ReadWhole(SwfTags::PlaceObject, TestSwf::PlaceObjectBody(5, 3, kScaled));
    EXPECT_EQ(command->kind, SwfPlaceCommand::KindPlaceObject);
    EXPECT_TRUE(command->hasCharacter);
    EXPECT_EQ(command->characterId, 5);
    EXPECT_EQ(command->depth, 3);
    EXPECT_TRUE(command->hasMatrix);
    EXPECT_EQ(command->matrix, kScaledRead);
    EXPECT_FALSE(command->hasColorTransform);
    EXPECT_EQ(command->colorTransform, nullptr);
    EXPECT_FALSE(command->isMove);
    EXPECT_EQ(command->extension, nullptr);
}

TEST(PlaceObject, TrailingBytesAreAColorTransformWithoutAlpha) {
    auto command = ReadWhole(SwfTags::PlaceObject, TestSwf::PlaceObjectBody(5, 3, kScaled, HalfRedPlusAlpha()));
    EXPECT_TRUE(command->hasColorTransform);
    ASSERT_NE(command->colorTransform, nullptr);
    SwfColorTransform expected;
    expected.redMultiplier = 0.5f;
    expected.greenOffset = 1.0f;
    EXPECT_EQ(*command->colorTransform, expected) << "the alpha terms are not part of a CXFORM";
}

TEST(PlaceObject, IdentityTrailingTransformIsFlaggedButNotStored) {
    auto command = ReadWhole(SwfTags::PlaceObject, TestSwf::PlaceObjectBody(5, 3, kScaled, IdentityWritten()));
    EXPECT_TRUE(command->hasColorTransform);
    EXPECT_EQ(command->colorTransform, nullptr);
}

// ---- PlaceObject2: every combination of the optional fields ----

struct Po2Field {
    const char* name;
    uint8_t bit;
};

// Bits of the combination mask.
enum : uint32_t { kMove = 1, kChar = 2, kMatrix = 4, kCx = 8, kRatio = 16, kName = 32, kClipDepth = 64 };

TestSwf::Place PlaceWith(uint32_t mask) {
    TestSwf::Place p;
    p.depth = 0xBEEF;
    p.move = (mask & kMove) != 0;
    if (mask & kChar) p.characterId = 0x1234;
    if (mask & kMatrix) p.matrix = kScaled;
    if (mask & kCx) p.colorTransform = HalfRedPlusAlpha();
    if (mask & kRatio) p.ratio = 0xFFFE;
    if (mask & kName) p.name = "clip_1";
    if (mask & kClipDepth) p.clipDepth = 0x8001;
    return p;
}

// The fields that PlaceObject2 and later share, checked against the mask that wrote them.
void ExpectPlaceFields(const SwfPlaceCommand& c, uint32_t mask) {
    SCOPED_TRACE("field mask " + std::to_string(mask));
    EXPECT_EQ(c.depth, 0xBEEF);
    EXPECT_EQ(c.isMove, (mask & kMove) != 0);
    EXPECT_EQ(c.hasCharacter, (mask & kChar) != 0);
    EXPECT_EQ(c.characterId, (mask & kChar) ? 0x1234 : 0);
    EXPECT_EQ(c.hasMatrix, (mask & kMatrix) != 0);
    EXPECT_EQ(c.matrix, (mask & kMatrix) ? kScaledRead : SwfMatrix{});
    EXPECT_EQ(c.hasColorTransform, (mask & kCx) != 0);
    if (mask & kCx) {
        ASSERT_NE(c.colorTransform, nullptr);
        EXPECT_EQ(c.colorTransform->redMultiplier, 0.5f);
        EXPECT_EQ(c.colorTransform->alphaMultiplier, 0.25f);
        EXPECT_EQ(c.colorTransform->greenOffset, 1.0f);
        EXPECT_EQ(c.colorTransform->alphaOffset, -0.2f);
    } else {
        EXPECT_EQ(c.colorTransform, nullptr);
    }
    EXPECT_EQ(c.hasRatio, (mask & kRatio) != 0);
    EXPECT_EQ(c.ratio, (mask & kRatio) ? 0xFFFE : 0);
    EXPECT_EQ(c.hasName, (mask & kName) != 0);
    EXPECT_EQ(c.ExtensionOrDefault().placeName, (mask & kName) ? u"clip_1" : u"");
    EXPECT_EQ(c.hasClipDepth, (mask & kClipDepth) != 0);
    EXPECT_EQ(c.clipDepth, (mask & kClipDepth) ? 0x8001u : 0u);
}

TEST(PlaceObject2, EveryCombinationOfOptionalFieldsReadsBackAsWritten) {
    for (uint32_t mask = 0; mask < 128; ++mask) {
        auto command = ReadWhole(SwfTags::PlaceObject2, TestSwf::PlaceObject2Body(PlaceWith(mask)));
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->kind, SwfPlaceCommand::KindPlaceObject2);
        ExpectPlaceFields(*command, mask);
        EXPECT_FALSE(command->hasClipActions);
        // Only a name puts anything into the extension.
        EXPECT_EQ(command->extension != nullptr, (mask & kName) != 0);
    }
}

TEST(PlaceObject2, EmptyNameIsFlaggedWithoutCreatingAnExtension) {
    TestSwf::Place p;
    p.name = "";
    auto command = ReadWhole(SwfTags::PlaceObject2, TestSwf::PlaceObject2Body(p));
    EXPECT_TRUE(command->hasName);
    EXPECT_EQ(command->extension, nullptr);
}

TEST(PlaceObject2, IdentityTransformWithAlphaIsFlaggedButNotStored) {
    TestSwf::Place p;
    p.colorTransform = IdentityWritten();
    auto command = ReadWhole(SwfTags::PlaceObject2, TestSwf::PlaceObject2Body(p));
    EXPECT_TRUE(command->hasColorTransform);
    EXPECT_EQ(command->colorTransform, nullptr);
}

TEST(PlaceObject2, NamesFollowTheMovieStringRule) {
    TestSwf::Place p;
    p.name = "caf\xE9";  // Latin-1, not valid UTF-8
    const std::vector<uint8_t> body = TestSwf::PlaceObject2Body(p);
    struct Case {
        int32_t version;
        bool actionScript3;
        std::u16string expected;
    } cases[] = {
        {5, false, u"caf\u00E9"},  // legacy text: Windows-1252
        {8, false, u"caf\uFFFD"},  // strict UTF-8 from version 6
        {9, true, u"caf\u00E9"},   // lenient UTF-8 keeps the byte's value
    };
    for (const Case& c : cases) {
        auto command = ReadWhole(SwfTags::PlaceObject2, body, SwfPlaceContext{c.version, c.actionScript3, nullptr});
        EXPECT_EQ(command->ExtensionOrDefault().placeName, c.expected) << "version " << c.version;
    }
}

// ---- PlaceObject3 and PlaceObject4 ----

TEST(PlaceObject3, SharedFieldsReadAsForPlaceObject2) {
    for (uint32_t mask : {0u, 127u, kChar | kName, kMove | kMatrix | kClipDepth, kCx | kRatio}) {
        auto command = ReadWhole(SwfTags::PlaceObject3, TestSwf::PlaceObject3Body(PlaceWith(mask), {}));
        EXPECT_EQ(command->kind, SwfPlaceCommand::KindPlaceObject3);
        ExpectPlaceFields(*command, mask);
    }
}

// Bits of the extras mask.
enum : uint32_t { kFilters = 1, kBlend = 2, kCache = 4, kVisible = 8, kBackground = 16 };

TestSwf::Filter BlurFilter() {
    TestSwf::Filter f;
    f.id = 1;
    f.blurX = 0x00048000;  // 4.5
    f.blurY = 0x00020000;  // 2
    f.passes = 3;
    return f;
}

TEST(PlaceObject3, EveryCombinationOfSecondByteFieldsReadsBackAsWritten) {
    for (uint32_t mask = 0; mask < 32; ++mask) {
        SCOPED_TRACE("extras mask " + std::to_string(mask));
        TestSwf::PlaceExtras x;
        if (mask & kFilters) x.filters = std::vector<TestSwf::Filter>{BlurFilter()};
        if (mask & kBlend) x.blendMode = 14;  // hardlight
        if (mask & kCache) x.cacheAsBitmap = std::optional<uint8_t>(0);
        if (mask & kVisible) x.visible = 0;
        if (mask & kBackground) x.background = TestSwf::Rgba{0x10, 0x20, 0x30, 0x40};
        // The character id decides nothing here; a name follows so the fields are not last.
        auto command = ReadWhole(SwfTags::PlaceObject3, TestSwf::PlaceObject3Body(PlaceWith(kChar | kName), x));

        EXPECT_EQ(command->hasFilterList, (mask & kFilters) != 0);
        const auto& filters = command->ExtensionOrDefault().filters;
        ASSERT_EQ(filters.size(), (mask & kFilters) ? 1u : 0u);
        if (mask & kFilters) {
            EXPECT_EQ(filters[0]->filterId, SwfFilter::Blur);
            EXPECT_EQ(filters[0]->blurX, 4.5f);
            EXPECT_EQ(filters[0]->passes, 3);
        }
        EXPECT_EQ(command->hasBlendMode, (mask & kBlend) != 0);
        EXPECT_EQ(command->blendMode, (mask & kBlend) ? 14 : 0);
        EXPECT_EQ(command->hasCacheAsBitmap, (mask & kCache) != 0);
        EXPECT_FALSE(command->cacheAsBitmap) << "the value byte was 0";
        EXPECT_EQ(command->hasVisible, (mask & kVisible) != 0);
        EXPECT_EQ(command->visible, (mask & kVisible) == 0) << "written visible byte 0 hides; absent keeps true";
        EXPECT_EQ(command->hasBackgroundColor, (mask & kBackground) != 0);
        const std::array<uint8_t, 4> background =
            (mask & kBackground) ? std::array<uint8_t, 4>{0x10, 0x20, 0x30, 0x40} : std::array<uint8_t, 4>{};
        EXPECT_EQ(command->ExtensionOrDefault().opaqueBackground, background);
        EXPECT_FALSE(command->hasImage);
        EXPECT_FALSE(command->hasClassName);
        ExpectPlaceFields(*command, kChar | kName);
    }
}

TEST(PlaceObject3, CacheAsBitmapValueByteOrItsAbsence) {
    struct Case {
        const char* what;
        std::optional<uint8_t> byte;
        bool expected;
    } cases[] = {
        {"byte 0", uint8_t{0}, false},
        {"byte 1", uint8_t{1}, true},
        {"byte 0x80", uint8_t{0x80}, true},
        {"no byte left", std::nullopt, true},
    };
    for (const Case& c : cases) {
        TestSwf::PlaceExtras x;
        x.cacheAsBitmap = c.byte;
        auto command = ReadWhole(SwfTags::PlaceObject3, TestSwf::PlaceObject3Body(PlaceWith(kChar), x));
        EXPECT_TRUE(command->hasCacheAsBitmap) << c.what;
        EXPECT_EQ(command->cacheAsBitmap, c.expected) << c.what;
    }
}

TEST(PlaceObject3, VisibleByteAnyNonZeroShows) {
    for (uint8_t byte : {0, 1, 2, 255}) {
        TestSwf::PlaceExtras x;
        x.visible = byte;
        auto command = ReadWhole(SwfTags::PlaceObject3, TestSwf::PlaceObject3Body(PlaceWith(0), x));
        EXPECT_TRUE(command->hasVisible);
        EXPECT_EQ(command->visible, byte != 0) << int(byte);
    }
}

TEST(PlaceObject3, BlendModeByteIsKeptAsStored) {
    for (uint8_t mode : {0, 1, 2, 13, 14, 15, 200}) {
        TestSwf::PlaceExtras x;
        x.blendMode = mode;
        auto command = ReadWhole(SwfTags::PlaceObject3, TestSwf::PlaceObject3Body(PlaceWith(0), x));
        EXPECT_TRUE(command->hasBlendMode);
        EXPECT_EQ(command->blendMode, mode);
    }
}

TEST(PlaceObject3, TransparentBlackBackgroundIsFlaggedWithoutExtension) {
    TestSwf::PlaceExtras x;
    x.background = TestSwf::Rgba{0, 0, 0, 0};
    auto command = ReadWhole(SwfTags::PlaceObject3, TestSwf::PlaceObject3Body(PlaceWith(0), x));
    EXPECT_TRUE(command->hasBackgroundColor);
    EXPECT_EQ(command->extension, nullptr);

    // With the extension already made by a name, the zero colour is stored alongside.
    auto named = ReadWhole(SwfTags::PlaceObject3, TestSwf::PlaceObject3Body(PlaceWith(kName), x));
    ASSERT_NE(named->extension, nullptr);
    EXPECT_EQ(named->extension->opaqueBackground, (std::array<uint8_t, 4>{}));
}

TEST(PlaceObject3, ClassNameIsReadWhenFlaggedOrWhenAnImageHasNoCharacter) {
    struct Case {
        const char* what;
        bool classNameFlag;
        bool hasImage;
        bool hasCharacter;
        bool nameWritten;
    } cases[] = {
        {"class-name flag", true, false, false, true},
        {"class-name flag with a character", true, false, true, true},
        {"image without character", false, true, false, true},
        {"image with character", false, true, true, false},
        {"neither", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSwf::PlaceExtras x;
        x.hasImage = c.hasImage;
        x.classNameFlag = c.classNameFlag;
        if (c.nameWritten) x.className = "com.example.Hero";
        auto command = ReadWhole(SwfTags::PlaceObject3,
                                 TestSwf::PlaceObject3Body(PlaceWith(c.hasCharacter ? uint32_t{kChar} : 0u), x),
                                 SwfPlaceContext{10, true, nullptr});
        EXPECT_EQ(command->hasImage, c.hasImage);
        EXPECT_EQ(command->hasClassName, c.nameWritten);
        EXPECT_EQ(command->ExtensionOrDefault().placeClassName, c.nameWritten ? u"com.example.Hero" : u"");
        EXPECT_EQ(command->characterId, c.hasCharacter ? 0x1234 : 0);
    }
}

TEST(PlaceObject3, ReservedBitOfTheSecondByteIsIgnored) {
    TestSwf::PlaceExtras x;
    x.reservedBit = true;
    x.blendMode = 3;
    auto command = ReadWhole(SwfTags::PlaceObject3, TestSwf::PlaceObject3Body(PlaceWith(kChar), x));
    EXPECT_EQ(command->blendMode, 3);
    EXPECT_FALSE(command->hasBackgroundColor || command->hasVisible || command->hasImage || command->hasClassName ||
                 command->hasCacheAsBitmap || command->hasFilterList);
}

TEST(PlaceObject4, KeepsTheRestOfTheTagAsItsData) {
    TestSwf::PlaceExtras x;
    x.blendMode = 2;
    std::vector<uint8_t> body = TestSwf::PlaceObject3Body(PlaceWith(kChar | kMatrix), x);
    const std::vector<uint8_t> trailing = {0xDE, 0xAD, 0x00, 0xBE, 0xEF};
    body.insert(body.end(), trailing.begin(), trailing.end());

    auto command = ReadWhole(SwfTags::PlaceObject4, body);
    EXPECT_EQ(command->kind, SwfPlaceCommand::KindPlaceObject4);
    EXPECT_EQ(command->blendMode, 2);
    ExpectPlaceFields(*command, kChar | kMatrix);
    ASSERT_NE(command->extension, nullptr);
    ASSERT_NE(command->extension->placeObject4Data, nullptr);
    EXPECT_EQ(*command->extension->placeObject4Data, trailing);
}

TEST(PlaceObject4, AlwaysHasAnExtensionEvenWithNoTrailingData) {
    auto command = ReadWhole(SwfTags::PlaceObject4, TestSwf::PlaceObject3Body(PlaceWith(kChar), {}));
    ASSERT_NE(command->extension, nullptr);
    ASSERT_NE(command->extension->placeObject4Data, nullptr);
    EXPECT_TRUE(command->extension->placeObject4Data->empty());
}

TEST(PlaceObject4, CacheAsBitmapValueIsTakenFromTheTrailingDataWhenBytesFollow) {
    // Whether the value byte is there is decided by the bytes left, so trailing data
    // supplies it.
    TestSwf::PlaceExtras x;
    x.cacheAsBitmap = std::optional<uint8_t>{};
    std::vector<uint8_t> body = TestSwf::PlaceObject3Body(PlaceWith(kChar), x);
    body.push_back(0x00);
    auto command = ReadWhole(SwfTags::PlaceObject4, body);
    EXPECT_FALSE(command->cacheAsBitmap);
    EXPECT_TRUE(command->extension->placeObject4Data->empty());
}

// ---- Remove and tab-index commands ----

TEST(RemoveAndTabIndex, CommandsCarryOnlyTheirFlagsAndDepth) {
    struct Case {
        const char* what;
        int32_t code;
        std::vector<uint8_t> body;
        bool isRemove;
        bool isMove;
        bool setsTabIndex;
        uint32_t tabIndex;
        bool hasExtension;
    } cases[] = {
        {"RemoveObject", SwfTags::RemoveObject, TestSwf::RemoveObjectBody(77, 0xFFFF), true, false, false, 0, false},
        {"RemoveObject2", SwfTags::RemoveObject2, TestSwf::RemoveObject2Body(0xFFFF), true, false, false, 0, false},
        {"SetTabIndex", SwfTags::SetTabIndex, TestSwf::SetTabIndexBody(0xFFFF, 513), false, true, true, 513, true},
        {"SetTabIndex 0", SwfTags::SetTabIndex, TestSwf::SetTabIndexBody(0xFFFF, 0), false, true, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto command = ReadWhole(c.code, c.body);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->kind, SwfPlaceCommand::KindOther);
        EXPECT_EQ(command->depth, 0xFFFF) << "depths are unsigned 16-bit values";
        EXPECT_EQ(command->isRemove, c.isRemove);
        EXPECT_EQ(command->isMove, c.isMove);
        EXPECT_EQ(command->setsTabIndex, c.setsTabIndex);
        EXPECT_EQ(command->ExtensionOrDefault().tabIndex, c.tabIndex);
        EXPECT_EQ(command->extension != nullptr, c.hasExtension);
        EXPECT_FALSE(command->hasCharacter);
        EXPECT_EQ(command->characterId, 0) << "RemoveObject's character id is not kept";
    }
}

TEST(DisplayListTags, OtherTagCodesReadNothing) {
    const std::vector<uint8_t> body = {1, 2, 3, 4};
    for (int32_t code : {0, 1, 2, 12, 39, 95, 1023}) {
        SwfBitReader reader = ReaderOver(body);
        EXPECT_EQ(SwfPlaceReader::ReadDisplayListTag(code, reader, {}), nullptr) << code;
        EXPECT_EQ(reader.Remaining(), 4);
    }
}

// ---- Malformed records ----

TEST(DisplayListTags, CutOffFixedFieldsThrowReadExceptionsThatNameThePosition) {
    struct Case {
        const char* what;
        int32_t code;
        std::vector<uint8_t> body;
    } cases[] = {
        {"empty PlaceObject", SwfTags::PlaceObject, {}},
        {"PlaceObject without depth", SwfTags::PlaceObject, {5, 0}},
        {"PlaceObject without matrix", SwfTags::PlaceObject, {5, 0, 1, 0}},
        {"empty PlaceObject2", SwfTags::PlaceObject2, {}},
        {"PlaceObject2 half depth", SwfTags::PlaceObject2, {0x00, 0x01}},
        {"PlaceObject2 character id missing", SwfTags::PlaceObject2, {0x02, 0x01, 0x00}},
        {"PlaceObject2 ratio cut", SwfTags::PlaceObject2, {0x10, 0x01, 0x00, 0x07}},
        {"PlaceObject2 clip actions header missing", SwfTags::PlaceObject2, {0x80, 0x01, 0x00}},
        {"PlaceObject3 second flag byte missing", SwfTags::PlaceObject3, {0x00}},
        {"PlaceObject3 visible byte missing", SwfTags::PlaceObject3, {0x00, 0x20, 0x01, 0x00}},
        {"PlaceObject3 background cut", SwfTags::PlaceObject3, {0x00, 0x40, 0x01, 0x00, 1, 2, 3}},
        {"PlaceObject3 blend byte missing", SwfTags::PlaceObject3, {0x00, 0x02, 0x01, 0x00}},
        {"PlaceObject3 filter count missing", SwfTags::PlaceObject3, {0x00, 0x01, 0x01, 0x00}},
        {"PlaceObject4 depth missing", SwfTags::PlaceObject4, {0x00, 0x00}},
        {"RemoveObject depth missing", SwfTags::RemoveObject, {1, 0}},
        {"RemoveObject2 half depth", SwfTags::RemoveObject2, {1}},
        {"SetTabIndex index missing", SwfTags::SetTabIndex, {1, 0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SwfBitReader reader = ReaderOver(c.body);
        try {
            SwfPlaceReader::ReadDisplayListTag(c.code, reader, {});
            ADD_FAILURE() << "no exception";
        } catch (const SwfReadException& e) {
            // The reader's messages name the offset they failed at and the window end.
            EXPECT_NE(std::string(e.what()).find("window"), std::string::npos) << e.what();
        }
    }
}

TEST(DisplayListTags, EveryCutOfAFullRecordThrowsOrReadsWithinTheTag) {
    TestSwf::PlaceExtras x;
    x.className = "a.B";
    x.filters = std::vector<TestSwf::Filter>{BlurFilter()};
    x.blendMode = 5;
    x.cacheAsBitmap = std::optional<uint8_t>(1);
    x.visible = 1;
    x.background = TestSwf::Rgba{1, 2, 3, 4};
    TestSwf::ClipActions actions;
    actions.allEventFlags = SwfClipEventFlags::Load;
    actions.records.push_back({SwfClipEventFlags::Load, std::nullopt, {0x07, 0x00}, std::nullopt});
    const std::vector<uint8_t> full = TestSwf::PlaceObject3Body(PlaceWith(127), x, actions);

    for (int32_t code : {SwfTags::PlaceObject2, SwfTags::PlaceObject3, SwfTags::PlaceObject4}) {
        for (size_t cut = 0; cut <= full.size(); ++cut) {
            SCOPED_TRACE("code " + std::to_string(code) + " cut " + std::to_string(cut));
            const std::vector<uint8_t> body(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
            SwfBitReader reader = ReaderOver(body);
            try {
                auto command = SwfPlaceReader::ReadDisplayListTag(code, reader, {});
                EXPECT_NE(command, nullptr);
            } catch (const SwfReadException&) {
                // the expected outcome for most cuts
            }
            EXPECT_LE(reader.Position(), static_cast<int32_t>(cut));
        }
    }
}

}  // namespace
