// DefineShape 1-4 in a parsed movie: registration, decoding on first use, the deferred
// edge count and what happens to shapes whose bodies cannot be read.

#include <gtest/gtest.h>

#include "ShapeDefsSupport.h"

namespace {

using namespace ShapeDefsTest;
using TestSwf::SwfBuilder;
namespace TagCode = TestSwf::TagCode;

// The body offset of the n-th DefineShape tag (file order) in a parsed movie's body.
size_t ShapeTagOffset(const Parsed& parsed, size_t n) {
    return FindShapeTags(parsed.body).at(n).bodyOffset;
}

TEST(DefineShape, EachVersionRegistersAShapeWhoseCountMatchesItsDecode) {
    for (int version = 1; version <= 4; ++version) {
        for (int edges : {0, 1, 37, 300}) {
            SCOPED_TRACE("version " + std::to_string(version) + ", " + std::to_string(edges) + " edges");
            const std::vector<uint8_t> body = ShapeBody(version, 12, edges, static_cast<uint32_t>(edges + version));
            const std::optional<uint32_t> independent = RawShapeWalk(body, version).CountEdges();
            ASSERT_EQ(independent, static_cast<uint32_t>(edges)) << "the fixture itself";

            SwfBuilder builder;
            builder.Tags().Add(ShapeTagCode(version), body).ShowFrame().End();
            const Parsed parsed = ParseMovie(builder);
            EXPECT_EQ(parsed.Issues(), std::vector<std::string>{});
            const std::shared_ptr<SwfShapeCharacter> shape = parsed.Shape(12);
            ASSERT_NE(shape, nullptr);
            EXPECT_EQ(shape->id, 12);
            EXPECT_EQ(shape->GetEdgeCount(), edges) << "counted during the parse";

            const std::shared_ptr<SwfShapeData> data = shape->GetShapeData();
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(data->characterId, 12);
            EXPECT_EQ(data->edges.size(), static_cast<size_t>(edges));
            EXPECT_EQ(data->edges.capacity(), static_cast<size_t>(edges)) << "reserved for the counted edges";
            EXPECT_EQ(data->usesNonZeroWinding, version == 4);
            EXPECT_EQ(shape->GetEdgeCount(), edges);
        }
    }
}

TEST(DefineShape, BodiesStayInTheMovieBufferUntilEachShapeIsDecoded) {
    SwfBuilder builder;
    for (uint16_t id = 1; id <= 3; ++id) builder.Tags().Add(TagCode::DefineShape3, ShapeBody(3, id, 5, id));
    builder.Tags().ShowFrame().End();
    const Parsed parsed = ParseMovie(builder);

    const long pending = parsed.movie->body.use_count();
    parsed.Shape(2)->GetShapeData();
    EXPECT_EQ(parsed.movie->body.use_count(), pending - 1) << "the decoder held the body, not a copy";
    parsed.Shape(2)->GetShapeData();
    EXPECT_EQ(parsed.movie->body.use_count(), pending - 1);
    parsed.Shape(1)->GetShapeData();
    parsed.Shape(3)->GetShapeData();
    EXPECT_EQ(parsed.movie->body.use_count(), pending - 3);
}

TEST(DefineShape, RecordsRunningPastTheTagEndAreReportedAfterTheTagLoopAndTheIdIsDropped) {
    std::vector<uint8_t> cut = ShapeBody(3, 1, 40);
    cut.resize(cut.size() - 3);
    ASSERT_FALSE(RawShapeWalk(cut, 3).CountEdges().has_value());

    SwfBuilder builder;
    builder.Tags()
        .Add(TagCode::DefineShape3, cut)
        .Add(TagCode::DefineShape3, ShapeBody(3, 2, 8))
        .Add(TagCode::DefineScalingGrid, std::vector<uint8_t>{2})  // fails inside the tag loop
        .ShowFrame()
        .End();
    const Parsed parsed = ParseMovie(builder);

    const std::vector<std::string> issues = parsed.Issues();
    ASSERT_EQ(issues.size(), 2u) << testing::PrintToString(issues);
    EXPECT_EQ(issues[0].rfind("DefineScalingGrid at offset ", 0), 0u) << "the tag loop's own report comes first";
    const std::string prefix =
        "DefineShape3 at offset " + std::to_string(ShapeTagOffset(parsed, 0)) + " is malformed: ";
    EXPECT_EQ(issues[1].rfind(prefix, 0), 0u) << issues[1];
    EXPECT_GT(issues[1].size(), prefix.size()) << "the count's message follows";

    EXPECT_FALSE(parsed.movie->characters.ContainsKey(1));
    ASSERT_NE(parsed.Shape(2), nullptr);
    EXPECT_EQ(parsed.Shape(2)->GetEdgeCount(), 8);
}

TEST(DefineShape, BadBodiesAreReportedWithTheFailureOfTheCount) {
    struct Case {
        const char* name;
        int version;
        std::vector<uint8_t> body;
        std::string message;  // empty: any reader message
    };
    const Case cases[] = {
        {"unknown fill type", 1, UnknownFillBody(1, 3), "Unknown fill style type 0x11."},
        {"unknown fill type, version 4", 4, UnknownFillBody(4, 3), "Unknown fill style type 0x11."},
        {"no end record", 2,
         [] {
             std::vector<uint8_t> body = ShapeBody(2, 3, 6);
             body.pop_back();
             return body;
         }(),
         ""},
        {"header only", 4,
         [] {
             std::vector<uint8_t> body = ShapeBody(4, 3, 6);
             body.resize(6);
             return body;
         }(),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwfBuilder builder;
        builder.Tags().Add(ShapeTagCode(c.version), c.body).ShowFrame().End();
        const Parsed parsed = ParseMovie(builder);
        const std::string head =
            ShapeTagName(c.version) + " at offset " + std::to_string(ShapeTagOffset(parsed, 0)) + " is malformed: ";
        const std::vector<std::string> issues = parsed.Issues();
        ASSERT_EQ(issues.size(), 1u) << testing::PrintToString(issues);
        if (c.message.empty()) {
            EXPECT_EQ(issues[0].rfind(head, 0), 0u) << issues[0];
        } else {
            EXPECT_EQ(issues[0], head + c.message);
        }
        EXPECT_FALSE(parsed.movie->characters.ContainsKey(3));
    }
}

TEST(DefineShape, ALaterDefinitionOfAMalformedShapesIdStaysRegistered) {
    SwfBuilder builder;
    builder.Tags()
        .Add(TagCode::DefineShape2, UnknownFillBody(2, 5))
        .Add(TagCode::DefineShape2, ShapeBody(2, 5, 9))
        .ShowFrame()
        .End();
    const Parsed parsed = ParseMovie(builder);
    EXPECT_EQ(parsed.Issues().size(), 1u);
    const std::shared_ptr<SwfShapeCharacter> shape = parsed.Shape(5);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->GetEdgeCount(), 9);
    EXPECT_EQ(shape->GetShapeData()->edges.size(), 9u);
}

TEST(DefineShape, ATagTooShortForItsIdFailsInTheTagLoop) {
    SwfBuilder builder;
    builder.Tags().Add(TagCode::DefineShape, std::vector<uint8_t>{7}).ShowFrame().End();
    const Parsed parsed = ParseMovie(builder);
    const std::vector<std::string> issues = parsed.Issues();
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].rfind("DefineShape at offset ", 0), 0u) << issues[0];
    EXPECT_TRUE(parsed.movie->characters.IsEmpty());
}

TEST(DefineShape, CountingAtOnceReportsAndRegistersAsTheDeferredPassDoes) {
    SwfBuilder builder;
    std::vector<uint8_t> cut = ShapeBody(3, 2, 30);
    cut.resize(cut.size() / 2);
    builder.Tags()
        .Add(TagCode::DefineShape, ShapeBody(1, 1, 4))
        .Add(TagCode::DefineShape3, cut)
        .Add(TagCode::DefineShape4, UnknownFillBody(4, 3))
        .Add(TagCode::DefineShape4, ShapeBody(4, 4, 17))
        .ShowFrame()
        .End();
    const Parsed deferred = ParseMovie(builder);
    const Parsed atOnce = ParseMovieCountingAtOnce(builder);

    EXPECT_EQ(atOnce.Issues(), deferred.Issues());
    EXPECT_EQ(deferred.Issues().size(), 2u);
    for (uint16_t id = 1; id <= 4; ++id) {
        SCOPED_TRACE(id);
        ASSERT_EQ(atOnce.Shape(id) != nullptr, deferred.Shape(id) != nullptr);
        if (!deferred.Shape(id)) continue;
        EXPECT_EQ(atOnce.Shape(id)->GetEdgeCount(), deferred.Shape(id)->GetEdgeCount());
        EXPECT_EQ(atOnce.Shape(id)->GetShapeData()->edges, deferred.Shape(id)->GetShapeData()->edges);
    }
    EXPECT_EQ(deferred.Shape(4)->GetEdgeCount(), 17);
}

TEST(DefineShape, WithoutAMovieBufferTheBodyIsCopiedAndAFailedCountThrows) {
    // A reader over bytes of its own, as a tag reader outside a parse would have.
    auto diagnostics = RecordingDiagnostics();
    SwfParser parser(diagnostics);
    parser.movie = std::make_shared<SwfMovie>();
    parser.version = 8;
    SwfTimeline& timeline = *parser.movie->mainTimeline;

    auto good = std::make_shared<const std::vector<uint8_t>>(ShapeBody(2, 8, 11));
    {
        SwfBitReader goodReader(good);
        parser.DispatchTag(TagCode::DefineShape2, goodReader, timeline, 0);
    }
    auto shape = std::dynamic_pointer_cast<SwfShapeCharacter>(parser.movie->GetCharacter(8));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(good.use_count(), 1) << "the decoder holds its own copy";
    EXPECT_EQ(shape->GetEdgeCount(), 11) << "counted at once";
    good.reset();
    EXPECT_EQ(shape->GetShapeData()->edges.size(), 11u);

    auto bad = std::make_shared<const std::vector<uint8_t>>(UnknownFillBody(2, 9));
    SwfBitReader badReader(bad);
    try {
        parser.DispatchTag(TagCode::DefineShape2, badReader, timeline, 0);
        ADD_FAILURE() << "a body that cannot be counted fails its tag";
    } catch (const SwfReadException& error) {
        EXPECT_STREQ(error.what(), "Unknown fill style type 0x11.");
    }
    EXPECT_FALSE(parser.movie->characters.ContainsKey(9));
    EXPECT_TRUE(parser.pendingShapes.empty());
}

TEST(DefineShape, ShapesInsideSpriteBodiesAreCountedWithTheRest) {
    SwfBuilder builder;
    TestSwf::TagStream sprite;
    sprite.Add(TagCode::DefineShape2, ShapeBody(2, 21, 13)).ShowFrame().End();
    builder.Tags().DefineSprite(20, sprite).ShowFrame().End();
    const Parsed parsed = ParseMovie(builder);
    EXPECT_EQ(parsed.Issues(), std::vector<std::string>{});
    ASSERT_NE(parsed.Shape(21), nullptr);
    EXPECT_EQ(parsed.Shape(21)->GetEdgeCount(), 13);
}

}  // namespace
