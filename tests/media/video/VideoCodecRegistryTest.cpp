// The codec registry: lookups by codec id, factories registered by their users, names.

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "media/video/SorensonSparkDecoder.h"
#include "media/video/SwfVideoCodecs.h"
#include "media/video/VideoFrame.h"

namespace {

class CountingDecoder : public IVideoDecoder {
public:
    explicit CountingDecoder(int32_t codec) : codec_(codec) {}
    int32_t CodecId() const override { return codec_; }
    void Reset() override { ++resets; }
    std::shared_ptr<VideoFrame> Decode(const uint8_t*, int32_t, int32_t, int32_t, int32_t) override { return nullptr; }
    int32_t resets = 0;

private:
    int32_t codec_;
};

// Ids no built-in decoder will take, so the tests do not collide with real decoders.
constexpr int32_t StubCodec = 12;
constexpr int32_t OtherStubCodec = 13;

}  // namespace

TEST(VideoCodecRegistry, CodecIdsWithoutAFactoryGiveNoDecoder) {
    for (int32_t id : {0, 1, 9, -1, 255}) EXPECT_EQ(SwfVideoCodecs::Create(id), nullptr) << id;
}

TEST(VideoCodecRegistry, ARegisteredFactoryMakesAFreshDecoderForEachCreate) {
    int32_t made = 0;
    SwfVideoCodecs::Register(StubCodec, [&made] {
        ++made;
        return std::make_unique<CountingDecoder>(StubCodec);
    });
    auto first = SwfVideoCodecs::Create(StubCodec);
    auto second = SwfVideoCodecs::Create(StubCodec);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(made, 2);
    EXPECT_EQ(first->CodecId(), StubCodec);
    EXPECT_TRUE(first->Supports(StubCodec));
    EXPECT_FALSE(first->Supports(OtherStubCodec));
    EXPECT_EQ(SwfVideoCodecs::Create(OtherStubCodec), nullptr);

    // Registering again replaces; an empty factory removes.
    SwfVideoCodecs::Register(StubCodec, [] { return std::make_unique<CountingDecoder>(OtherStubCodec); });
    EXPECT_EQ(SwfVideoCodecs::Create(StubCodec)->CodecId(), OtherStubCodec);
    SwfVideoCodecs::Register(StubCodec, nullptr);
    EXPECT_EQ(SwfVideoCodecs::Create(StubCodec), nullptr);
}

TEST(VideoCodecRegistry, CloseResetsTheDecoder) {
    CountingDecoder decoder(StubCodec);
    decoder.Close();
    EXPECT_EQ(decoder.resets, 1);
}

TEST(VideoCodecRegistry, FactoriesRunOutsideTheLockSoTheyMayUseTheRegistry) {
    // A factory that looks another codec up would deadlock if it ran under the lock.
    SwfVideoCodecs::Register(OtherStubCodec, [] { return std::make_unique<CountingDecoder>(OtherStubCodec); });
    SwfVideoCodecs::Register(StubCodec, [] {
        auto inner = SwfVideoCodecs::Create(OtherStubCodec);
        return std::make_unique<CountingDecoder>(inner ? StubCodec : 0);
    });
    auto decoder = SwfVideoCodecs::Create(StubCodec);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->CodecId(), StubCodec);
    SwfVideoCodecs::Register(StubCodec, nullptr);
    SwfVideoCodecs::Register(OtherStubCodec, nullptr);
}

TEST(VideoCodecRegistry, ConcurrentLookupsAndRegistrationsAreSafe) {
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            const int32_t id = 20 + t;
            for (int32_t i = 0; i < 200; ++i) {
                SwfVideoCodecs::Register(id, [id] { return std::make_unique<CountingDecoder>(id); });
                auto decoder = SwfVideoCodecs::Create(id);
                EXPECT_TRUE(decoder && decoder->CodecId() == id);
                SwfVideoCodecs::Create(5);
            }
        });
    }
    for (auto& thread : threads) thread.join();
}

TEST(VideoCodecRegistry, DisplayNamesFollowTheCodecTable) {
    const std::pair<int32_t, const char*> cases[] = {
        {0, "Unknown"}, {1, "1"}, {2, "SorensonH263"}, {3, "ScreenVideo"}, {4, "VP6"}, {5, "VP6Alpha"},
        {6, "ScreenVideoV2"}, {7, "Avc"}, {8, "8"}, {15, "15"}, {-3, "-3"},
    };
    for (const auto& [id, name] : cases) EXPECT_EQ(SwfVideoCodecs::DisplayName(id), name) << id;
}

TEST(VideoCodecRegistry, VideoDecodeExceptionKeepsItsMessageAndItsBaseTypeName) {
    const VideoDecodeException original("bad macroblock");
    const VideoDecodeException copy(original);
    EXPECT_STREQ(copy.what(), "bad macroblock");
    EXPECT_STREQ(copy.TypeName(), "Exception");
    try {
        throw copy;
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "bad macroblock");
    }
}
