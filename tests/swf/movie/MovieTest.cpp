#include "swf/SwfMovie.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/crypto/Sha256.h"
#include "swf/SwfParser.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace {

template <class T>
std::shared_ptr<T> Make(uint16_t id) {
    return std::make_shared<T>(id);
}

TEST(SwfMovie, StartsWithTheDocumentedDefaults) {
    SwfMovie movie;
    ASSERT_TRUE(movie.mainTimeline);
    EXPECT_EQ(movie.mainTimeline->declaredFrameCount, -1);
    EXPECT_TRUE(movie.mainTimeline->frames.empty());
    EXPECT_EQ(movie.backgroundColor, (std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_FALSE(movie.hasBackgroundColor);
    EXPECT_EQ(movie.maxRecursionDepth, 256u);
    EXPECT_EQ(movie.scriptTimeoutSeconds, 15u);
}

TEST(SwfMovie, ALaterDefinitionReplacesTheCharacterButNotItsFirstFrame) {
    SwfMovie movie;
    auto first = Make<SwfBinaryDataCharacter>(7);
    movie.AddCharacter(first);
    movie.mainTimeline->ShowFrame();
    movie.mainTimeline->ShowFrame();
    auto second = Make<SwfShapeCharacter>(7);
    movie.AddCharacter(second);
    EXPECT_EQ(movie.GetCharacter(7), second);
    EXPECT_EQ(movie.characters.Count(), 1);
    EXPECT_EQ(*movie.characterFrames.FindValue(7), 0);
    EXPECT_EQ(movie.GetCharacter(8), nullptr);
}

TEST(SwfMovie, IdZeroIsRegisteredOnlyForVideo) {
    SwfMovie movie;
    movie.AddCharacter(Make<SwfSpriteCharacter>(0));
    EXPECT_EQ(movie.GetCharacter(0), nullptr);
    auto video = Make<SwfVideoCharacter>(0);
    movie.AddCharacter(video);
    EXPECT_EQ(movie.GetCharacter(0), video);
}

TEST(SwfMovie, NamesDeclaredBeforeADefinitionReachIt) {
    SwfMovie movie;
    movie.exportNames.Set(5, u"Hero");
    movie.classNames.Set(5, u"game.Hero");
    movie.characterNames.Set(5, u"hero_mc");
    auto sprite = Make<SwfSpriteCharacter>(5);
    movie.AddCharacter(sprite);
    EXPECT_EQ(sprite->exportName, u"Hero");
    EXPECT_EQ(sprite->className, u"game.Hero");
    EXPECT_EQ(sprite->name, u"hero_mc");
    auto other = Make<SwfSpriteCharacter>(6);
    movie.AddCharacter(other);
    EXPECT_FALSE(other->exportName || other->className || other->name);
}

TEST(SwfMovie, FindsExportsExactlyThenByTheFirstCaseInsensitiveMatch) {
    SwfMovie movie;
    auto hero = Make<SwfSpriteCharacter>(3);
    auto enemy = Make<SwfSpriteCharacter>(4);
    movie.AddCharacter(hero);
    movie.AddCharacter(enemy);
    movie.exportIds.Set(u"HERO", 3);
    movie.exportIds.Set(u"hero", 4);
    movie.exportIds.Set(u"Ghost", 9);

    const struct {
        std::u16string name;
        bool found;
        uint16_t id;
        std::shared_ptr<SwfCharacter> character;
    } cases[] = {
        {u"hero", true, 4, enemy},     // exact
        {u"Hero", true, 3, hero},      // first in insertion order that matches without case
        {u"ghost", false, 9, nullptr}, // a name whose id has no character
        {u"nobody", false, 0, nullptr},
    };
    for (const auto& c : cases) {
        uint16_t id = 77;
        std::shared_ptr<SwfCharacter> character = hero;
        EXPECT_EQ(movie.FindExportedCharacter(c.name, id, character), c.found);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(character, c.character);
    }
}

// The fingerprint as described: FNV-1a from its own start value over the length, the
// head, 63 samples and the tail.
uint64_t ReferenceContentHash(const std::vector<uint8_t>& body) {
    uint64_t h = 0x14650fb0739d0383ull;
    auto mix = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) h = (h ^ body[i]) * 0x100000001b3ull;
    };
    const size_t n = body.size();
    for (int i = 0; i < 8; ++i) h = (h ^ ((uint64_t(n) >> (8 * i)) & 0xFF)) * 0x100000001b3ull;
    mix(0, std::min<size_t>(n, 65536));
    for (size_t i = 1; i < 64; ++i) mix(n / 64 * i, std::min(n, n / 64 * i + 1024));
    mix(n > 65536 ? n - 65536 : 0, n);
    return h;
}

TEST(SwfMovie, ContentHashSamplesHeadTailAndSixtyThreeSlices) {
    SwfMovie movie;
    EXPECT_EQ(movie.ContentHash(), 0u);
    movie.body = std::make_shared<const std::vector<uint8_t>>();
    EXPECT_EQ(movie.ContentHash(), 0u);

    std::vector<uint8_t> small{1, 2, 3};
    movie.body = std::make_shared<const std::vector<uint8_t>>(small);
    EXPECT_EQ(movie.ContentHash(), ReferenceContentHash(small));

    // 256000 bytes: head [0, 65536), tail [190464, 256000), slices at 4000 * i.
    std::vector<uint8_t> large(256000);
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    movie.body = std::make_shared<const std::vector<uint8_t>>(large);
    const uint64_t base = movie.ContentHash();
    EXPECT_EQ(base, ReferenceContentHash(large));

    std::vector<uint8_t> unsampled = large;
    unsampled[70000] ^= 0xFF;  // between the slices at 68000 and 72000
    movie.body = std::make_shared<const std::vector<uint8_t>>(unsampled);
    EXPECT_EQ(movie.ContentHash(), base);

    std::vector<uint8_t> sampled = large;
    sampled[72010] ^= 0xFF;
    movie.body = std::make_shared<const std::vector<uint8_t>>(sampled);
    EXPECT_NE(movie.ContentHash(), base);
}

TEST(SwfMovie, IdentityIsTheDigestOfTheUncompressedFileWhateverItCameAs) {
    TestSwf::SwfBuilder builder;
    builder.Version(9);
    builder.Tags().SetBackgroundColor(1, 2, 3).ShowFrame().End();
    const std::vector<uint8_t> plain = builder.Build();
    const Sha256Digest expected = Sha256::Hash(plain.data(), plain.size());

    for (TestSwf::Compression compression : {TestSwf::Compression::None, TestSwf::Compression::Zlib,
                                             TestSwf::Compression::Lzma}) {
        SwfParser parser;
        auto movie = parser.Parse(builder.Build({.compression = compression}));
        const SwfMovie::Identity identity = movie->ComputeIdentity();
        EXPECT_EQ(identity.digest, std::vector<uint8_t>(expected.begin(), expected.end()));
        EXPECT_EQ(identity.length, plain.size());
    }
}

TEST(SwfMovie, IdentityIsComputedOnceAndEmptyWithoutABody) {
    SwfMovie empty;
    const SwfMovie::Identity none = empty.ComputeIdentity();
    EXPECT_TRUE(none.digest.empty());
    EXPECT_EQ(none.length, 0u);

    TestSwf::SwfBuilder builder;
    builder.Tags().ShowFrame().End();
    SwfParser parser;
    auto movie = parser.Parse(builder.Build());
    const SwfMovie::Identity first = movie->ComputeIdentity();
    // The cached digest answers even though the body changed (it never does in use).
    movie->body = std::make_shared<const std::vector<uint8_t>>(movie->body->size(), uint8_t{0});
    EXPECT_EQ(movie->ComputeIdentity().digest, first.digest);
}

TEST(SwfBinaryDataCharacter, ReportsTheBytesOfWhicheverFormHoldsThem) {
    SwfBinaryDataCharacter copy(1);
    EXPECT_EQ(copy.ByteCount(), 0);
    EXPECT_EQ(copy.Bytes(), nullptr);
    copy.data = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{9, 8});
    EXPECT_EQ(copy.ByteCount(), 2);
    EXPECT_EQ(copy.Bytes()[1], 8);

    auto buffer = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{0, 1, 2, 3, 4});
    SwfBinaryDataCharacter slice(2);
    slice.dataSlice = SwfBodySlice{buffer, 2, 3};
    EXPECT_EQ(slice.ByteCount(), 3);
    EXPECT_EQ(slice.Bytes(), buffer->data() + 2);
}

}  // namespace
