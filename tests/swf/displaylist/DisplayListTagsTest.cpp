// Display-list tags through the whole parser: each becomes one command of the current
// frame, in tag order; a tag that fails adds nothing; the parse's version, name rule and
// diagnostics reach the readers; a recording scan reads clip actions only.

#include <gtest/gtest.h>

#include "swf/SwfTags.h"
#include "tests/support/swfwriter/PlaceWriter.h"
#include "tests/swf/sprite/SpriteTestSupport.h"

namespace {

using namespace SpriteTest;
using TestSwf::ClipAction;
using TestSwf::ClipActions;
using TestSwf::Filter;
using TestSwf::Matrix;
using TestSwf::Place;
using TestSwf::PlaceExtras;
using TestSwf::SwfBuilder;
using TestSwf::TagStream;
namespace Code = TestSwf::TagCode;
namespace Flags = TestSwf::FileAttributeFlags;
using Ev = SwfClipEventFlags;

const std::vector<uint8_t> kAction{0x07, 0x00};
const std::vector<uint8_t> kOtherAction{0x06, 0x00};

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Two frames that use every display-list tag: PlaceObject, PlaceObject2 with clip actions
// and a DoAction between commands in the first; PlaceObject3 with filters, PlaceObject4,
// both removes and SetTabIndex in the second.
TagStream EveryDisplayListTag() {
    TagStream tags;
    tags.Add(Code::PlaceObject, TestSwf::PlaceObjectBody(1, 1, Matrix::Translate(200, -40)))
        .Add(Code::PlaceObject2,
             TestSwf::PlaceObject2Body(
                 Place{.depth = 2, .characterId = 2, .name = "hero"},
                 ClipActions{
                     .allEventFlags = Ev::Load | Ev::KeyPress,
                     .records = {ClipAction{.eventFlags = Ev::Load | Ev::EnterFrame, .actions = kAction},
                                 ClipAction{.eventFlags = Ev::KeyPress, .keyCode = 13, .actions = kOtherAction}}}))
        .DoAction(kAction)
        .ShowFrame()
        .Add(Code::PlaceObject3,
             TestSwf::PlaceObject3Body(
                 Place{.depth = 3, .move = true},
                 PlaceExtras{.filters = std::vector<Filter>{Filter{.id = 1}, Filter{.id = 2}}, .blendMode = 3}))
        .Add(Code::PlaceObject4, Concat(TestSwf::PlaceObject3Body(Place{.depth = 4, .characterId = 8}, {}),
                                        std::vector<uint8_t>{0xAB, 0xCD}))
        .Add(Code::RemoveObject, TestSwf::RemoveObjectBody(1, 1))
        .Add(Code::RemoveObject2, TestSwf::RemoveObject2Body(2))
        .Add(Code::SetTabIndex, TestSwf::SetTabIndexBody(3, 7))
        .ShowFrame();
    return tags;
}

TEST(DisplayListTags, EveryTagBecomesACommandOfTheCurrentFrameInTagOrder) {
    TagStream tags = EveryDisplayListTag();
    tags.End();
    Parsed p = ParseTags(tags);
    EXPECT_EQ(p.diagnostics->IssueLines(), std::vector<std::string>{}) << "nothing skipped, nothing malformed";
    EXPECT_TRUE(p.movie->skippedTagCounts.IsEmpty());
    ASSERT_EQ(p.Main().frames.size(), 2u);
    EXPECT_FALSE(p.Main().incomplete);

    const SwfFrame& first = *p.Main().frames[0];
    EXPECT_EQ(first.order,
              (std::vector<SwfFrameItem>{
                  {SwfFrameItem::PlaceCommand, 0}, {SwfFrameItem::PlaceCommand, 1}, {SwfFrameItem::Action, 0}}));
    ASSERT_EQ(first.placeCommands.size(), 2u);
    const SwfPlaceCommand& placed = *first.placeCommands[0];
    EXPECT_EQ(placed.kind, SwfPlaceCommand::KindPlaceObject);
    EXPECT_EQ(placed.characterId, 1);
    EXPECT_EQ(placed.depth, 1);
    EXPECT_TRUE(placed.hasMatrix);
    EXPECT_EQ(placed.matrix, (SwfMatrix{1, 0, 0, 1, 200, -40}));

    const SwfPlaceCommand& hero = *first.placeCommands[1];
    EXPECT_EQ(hero.kind, SwfPlaceCommand::KindPlaceObject2);
    EXPECT_EQ(hero.characterId, 2);
    EXPECT_TRUE(hero.hasClipActions);
    ASSERT_TRUE(hero.extension);
    EXPECT_EQ(hero.extension->placeName, u"hero");
    EXPECT_EQ(hero.extension->allEventFlags, Ev::Load | Ev::KeyPress);
    const SwfClipActionList& handlers = hero.extension->clipActions;
    ASSERT_EQ(handlers.size(), 2u);
    EXPECT_EQ(handlers[0]->eventFlags, Ev::Load | Ev::EnterFrame);
    EXPECT_EQ(handlers[0]->activeFlags, Ev::Load);
    EXPECT_EQ(*handlers[0]->actions, kAction);
    EXPECT_EQ(handlers[1]->keyCode, 13);
    EXPECT_EQ(*handlers[1]->actions, kOtherAction);

    const SwfFrame& second = *p.Main().frames[1];
    ASSERT_EQ(second.placeCommands.size(), 5u);
    EXPECT_EQ(second.order.size(), 5u);
    const SwfPlaceCommand& filtered = *second.placeCommands[0];
    EXPECT_EQ(filtered.kind, SwfPlaceCommand::KindPlaceObject3);
    EXPECT_TRUE(filtered.isMove);
    EXPECT_EQ(filtered.blendMode, 3);
    ASSERT_TRUE(filtered.extension);
    ASSERT_EQ(filtered.extension->filters.size(), 2u);
    EXPECT_EQ(filtered.extension->filters[0]->filterId, SwfFilter::Blur);
    EXPECT_EQ(filtered.extension->filters[1]->filterId, SwfFilter::Glow);
    const SwfPlaceCommand& fourth = *second.placeCommands[1];
    EXPECT_EQ(fourth.kind, SwfPlaceCommand::KindPlaceObject4);
    EXPECT_EQ(fourth.characterId, 8);
    ASSERT_TRUE(fourth.extension);
    EXPECT_EQ(*fourth.extension->placeObject4Data, (std::vector<uint8_t>{0xAB, 0xCD}));

    const struct {
        int32_t depth;
        bool isRemove;
        bool setsTabIndex;
    } rest[] = {{1, true, false}, {2, true, false}, {3, false, true}};
    for (size_t i = 0; i < std::size(rest); ++i) {
        const SwfPlaceCommand& c = *second.placeCommands[2 + i];
        EXPECT_EQ(c.kind, SwfPlaceCommand::KindOther) << i;
        EXPECT_EQ(c.depth, rest[i].depth) << i;
        EXPECT_EQ(c.isRemove, rest[i].isRemove) << i;
        EXPECT_EQ(c.setsTabIndex, rest[i].setsTabIndex) << i;
    }
    ASSERT_TRUE(second.placeCommands[4]->extension);
    EXPECT_EQ(second.placeCommands[4]->extension->tabIndex, 7u);
}

TEST(DisplayListTags, ASpriteTimelineGetsTheSameCommandsAsTheMainTimeline) {
    TagStream main = EveryDisplayListTag();
    main.End();
    const std::string expected = DescribeTimeline(*ParseTags(main).movie->mainTimeline);

    // Without PlaceObject4 and SetTabIndex the body is parsed lazily; with them, at once.
    TagStream lazyBody;
    lazyBody.Add(Code::PlaceObject, TestSwf::PlaceObjectBody(1, 1, Matrix::Translate(5, 6)))
        .PlaceObject2(Place{.depth = 2, .characterId = 3})
        .ShowFrame()
        .RemoveObject2(2)
        .ShowFrame();
    TagStream lazyMain = lazyBody;
    lazyMain.End();
    const std::string expectedLazy = DescribeTimeline(*ParseTags(lazyMain).movie->mainTimeline);

    const struct {
        const TagStream* body;
        const std::string* expected;
        bool pending;
    } cases[] = {{&main, &expected, false}, {&lazyMain, &expectedLazy, true}};
    for (const auto& c : cases) {
        Parsed p = ParseTags(TagStream().DefineSprite(5, *c.body).ShowFrame().End());
        auto sprite = SpriteOf(*p.movie, 5);
        ASSERT_TRUE(sprite);
        EXPECT_EQ(sprite->IsParsePending(), c.pending);
        std::string described = DescribeTimeline(*sprite->GetTimeline());
        // The first line holds the sprite's body length and declared count.
        auto withoutHeader = [](const std::string& text) { return text.substr(text.find('\n')); };
        EXPECT_EQ(withoutHeader(described), withoutHeader(*c.expected));
        EXPECT_EQ(p.diagnostics->IssueLines(), std::vector<std::string>{});
    }
}

TEST(DisplayListTags, ATagThatFailsIsReportedAndAddsNoCommandAndNoFrame) {
    const struct {
        int32_t code;
        std::vector<uint8_t> body;
        std::string messageEnd;
    } cases[] = {
        {Code::PlaceObject, {0x01, 0x00, 0x02}, ""},
        {Code::PlaceObject2, {0x02}, ""},
        {Code::PlaceObject2, {0x02, 0x01, 0x00}, ""},
        {Code::PlaceObject3,
         TestSwf::PlaceObject3Body(Place{.depth = 1}, PlaceExtras{.filters = std::vector<Filter>{Filter{.id = 9}}}),
         "Unknown filter id 9."},
        {Code::PlaceObject4, {0x00}, ""},
        {Code::RemoveObject, {0x01, 0x00, 0x02}, ""},
        {Code::RemoveObject2, {0x01}, ""},
        {Code::SetTabIndex, {0x01, 0x00, 0x07}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SwfTags::TagName(c.code));
        SwfBuilder builder;
        builder.Tags().Add(static_cast<uint16_t>(c.code), c.body).End();
        Parsed p = ParseBuilder(builder);
        EXPECT_TRUE(p.Main().frames.empty());
        const std::vector<std::string> issues = p.ParserIssues();
        ASSERT_EQ(issues.size(), 1u);
        const std::string start =
            SwfTags::TagName(c.code) + " at offset " + std::to_string(TagStreamOffset(builder) + 2) + " is malformed: ";
        EXPECT_EQ(issues[0].rfind(start, 0), 0u) << issues[0];
        EXPECT_TRUE(issues[0].ends_with(c.messageEnd)) << issues[0];
    }
}

TEST(DisplayListTags, ClipActionWarningsGoToTheParseAndTheEarlierHandlersStay) {
    const ClipActions actions{
        .records = {ClipAction{.eventFlags = Ev::Load, .actions = kAction},
                    ClipAction{.eventFlags = Ev::Unload, .actions = kAction, .declaredSize = 100}}};
    Parsed p = ParseTags(TagStream().Add(Code::PlaceObject2, TestSwf::PlaceObject2Body(Place{}, actions)).End());
    // After the size field: the second record's two action bytes and the terminator.
    EXPECT_EQ(p.ParserIssues(), std::vector<std::string>{"ClipActionRecord declares 100 byte(s), but only 6 remain."});
    ASSERT_EQ(p.Main().frames.size(), 1u);
    ASSERT_EQ(p.Main().frames[0]->placeCommands.size(), 1u);
    const auto& command = *p.Main().frames[0]->placeCommands[0];
    ASSERT_TRUE(command.extension);
    ASSERT_EQ(command.extension->clipActions.size(), 1u);
    EXPECT_EQ(command.extension->clipActions[0]->eventFlags, Ev::Load);
}

TEST(DisplayListTags, TheMovieVersionAndScriptFlavourDecideEventFlagWidthAndNames) {
    const struct {
        uint8_t version;
        bool as3;
        int eventBytes;
        std::string name;
        uint32_t expectedFlags;
        std::u16string expectedName;
    } cases[] = {
        {5, false, 2, "a", Ev::Load | Ev::Initialize, u"a"},
        {6, false, 4, "a", Ev::Load | Ev::Initialize, u"a"},
        // 16-bit flags read as 32 bits: the terminator joins the first record's flags.
        {6, false, 2, "a", 0, u"a"},
        {6, false, 4, "\xC3\xA9", Ev::Load | Ev::Initialize, u"\u00E9"},
        // ActionScript 3 names are UTF-8 whatever the version.
        {5, true, 2, "\xC3\xA9", Ev::Load | Ev::Initialize, u"\u00E9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << int(c.version) << " as3 " << c.as3 << " width "
                                        << c.eventBytes);
        TagStream tags;
        if (c.as3) tags.FileAttributes(Flags::ActionScript3);
        const ClipActions actions{.eventBytes = c.eventBytes,
                                  .allEventFlags = Ev::Load | Ev::Initialize,
                                  .records = {ClipAction{.eventFlags = Ev::Load | Ev::Initialize, .actions = kAction}}};
        tags.Add(Code::PlaceObject2, TestSwf::PlaceObject2Body(Place{.name = c.name}, actions)).End();
        Parsed p = ParseTags(tags, c.version);
        ASSERT_EQ(p.Main().frames.size(), 1u);
        ASSERT_EQ(p.Main().frames[0]->placeCommands.size(), 1u);
        const auto& command = *p.Main().frames[0]->placeCommands[0];
        ASSERT_TRUE(command.extension);
        EXPECT_EQ(command.extension->placeName, c.expectedName);
        if (c.expectedFlags == 0) {
            EXPECT_NE(command.extension->allEventFlags, Ev::Load | Ev::Initialize);
        } else {
            ASSERT_EQ(command.extension->clipActions.size(), 1u);
            EXPECT_EQ(command.extension->clipActions[0]->eventFlags, c.expectedFlags);
            EXPECT_EQ(*command.extension->clipActions[0]->actions, kAction);
        }
    }
}

TEST(DisplayListTags, TheParserOperationsReadWithTheParsersVersionAndDiagnostics) {
    const std::vector<uint8_t> sixteenBit = Body([](TestSwf::BitWriter& w) {
        TestSwf::WriteClipActions(w, ClipActions{.eventBytes = 2,
                                                 .allEventFlags = Ev::Data,
                                                 .records = {ClipAction{.eventFlags = Ev::Data, .actions = kAction},
                                                             ClipAction{.eventFlags = Ev::Load, .declaredSize = 9}}});
    });
    for (int32_t version : {5, 6}) {
        auto diagnostics = QuietDiagnostics();
        SwfParser parser(diagnostics);
        parser.movie = std::make_shared<SwfMovie>();
        parser.version = version;
        SwfBitReader reader(std::make_shared<const std::vector<uint8_t>>(sixteenBit));
        uint32_t all = 0;
        SwfClipActionList list = parser.ReadClipActions(reader, all);
        if (version == 5) {
            EXPECT_EQ(all, Ev::Data);
            ASSERT_EQ(list.size(), 1u);
            EXPECT_EQ(*list[0]->actions, kAction);
            EXPECT_EQ(diagnostics->IssueLines(),
                      std::vector<std::string>{"Parser: ClipActionRecord declares 9 byte(s), but only 2 remain."});
        } else {
            EXPECT_NE(all, Ev::Data) << "read as 32 bits";
        }
    }
}

// The scan a sprite runs before its first parse reads PlaceObject2 and PlaceObject3 only
// when they carry clip actions, and only for the blocks they record.
TEST(DisplayListTags, ARecordingScanReadsOnlyPlacementsWithClipActions) {
    const ClipActions handlers{.records = {ClipAction{.eventFlags = Ev::Load, .actions = kAction}}};
    const struct {
        int32_t code;
        std::vector<uint8_t> body;
        size_t recorded;
    } cases[] = {
        {Code::PlaceObject2, TestSwf::PlaceObject2Body(Place{.characterId = 1}, handlers), 1},
        {Code::PlaceObject3, TestSwf::PlaceObject3Body(Place{.characterId = 1}, {}, handlers), 1},
        {Code::PlaceObject2, TestSwf::PlaceObject2Body(Place{.characterId = 1}), 0},
        // A cut-off placement without clip actions is not even looked at.
        {Code::PlaceObject2, {0x02}, 0},
        {Code::PlaceObject, TestSwf::PlaceObjectBody(1, 1, Matrix{}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SwfTags::TagName(c.code));
        auto buffer = std::make_shared<const std::vector<uint8_t>>(c.body);
        SwfParser parser(QuietDiagnostics());
        parser.movie = std::make_shared<SwfMovie>();
        parser.version = 10;
        SwfByteBlockCache cache(buffer.get(), true);
        SwfByteBlockCache::Scope scope(&cache);
        SwfBitReader reader(buffer);
        EXPECT_NO_THROW(parser.ScanTag(c.code, reader));
        EXPECT_EQ(cache.Count(), c.recorded);
        if (c.recorded == 0) {
            EXPECT_EQ(reader.Position(), 0) << "nothing read";
        }
    }
}

}  // namespace
