// A goto must leave exactly the children that playing the timeline forward leaves: the
// same depths, characters, matrices, colour transforms, ratios, names and clip depths.
// Checked frame by frame against forward play, over a long writer-made movie and over
// every sprite of the movie corpus, under AVM1 rules and under the other rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>

#include "swf/SwfCharacter.h"
#include "tests/display/goto/GotoFixtures.h"
#include "tests/support/corpus/Corpus.h"

namespace {

using namespace GotoTest;

using Tree = std::vector<ChildRecord>;

// The children after each of the first `frames` frames of forward play.
std::vector<Tree> PlayForward(GotoHost* host, const std::shared_ptr<SwfTimeline>& timeline, int frames) {
    MovieClip* clip = NamedClip(host, "reference", timeline);
    std::vector<Tree> trees;
    for (int f = 0; f < frames; ++f) {
        clip->RunOwnTimeline();
        EXPECT_EQ(clip->currentFrame, f);
        trees.push_back(Record(clip));
    }
    return trees;
}

struct Rules {
    const char* name;
    bool avm1;
};
constexpr Rules kRules[] = {{"AVM1 rules", true}, {"other rules", false}};

class LongMovieGotos : public ::testing::TestWithParam<Rules> {
protected:
    void SetUp() override {
        movie = ParseMovie(LongMovie(20261216, FrameCount));
        ASSERT_TRUE(movie && movie->mainTimeline);
        ASSERT_EQ(movie->mainTimeline->frames.size(), size_t(FrameCount));
        host = GcNew<GotoHost>(movie);
        host->avm1Rules = GetParam().avm1;
        reference = PlayForward(host, movie->mainTimeline, FrameCount);
    }

    MovieClip* NewClip() { return NamedClip(host, "goto", movie->mainTimeline); }

    static constexpr int FrameCount = 64;
    std::shared_ptr<SwfMovie> movie;
    GotoHost* host = nullptr;
    std::vector<Tree> reference;
};

TEST_P(LongMovieGotos, EveryTargetFromSeveralStartsMatchesForwardPlay) {
    for (int start : {0, 1, 9, FrameCount / 2, FrameCount - 2, FrameCount - 1}) {
        for (int target = 0; target < FrameCount; ++target) {
            MovieClip* clip = NewClip();
            clip->GotoFrame(start, true);
            ASSERT_EQ(Record(clip), reference[size_t(start)]) << "first goto to " << start;
            clip->GotoFrame(target, true);
            ASSERT_EQ(clip->currentFrame, target);
            ASSERT_EQ(Record(clip), reference[size_t(target)]) << "from " << start << " to " << target;
        }
        host->log.clear();
    }
}

TEST_P(LongMovieGotos, ALongWalkOfGotosOnOneClipMatchesForwardPlayAtEveryStep) {
    MovieClip* clip = NewClip();
    Lcg random{7};
    for (int step = 0; step < 400; ++step) {
        const uint32_t kind = random.Below(10);
        if (kind == 0) clip->NextFrame();
        else if (kind == 1) clip->PrevFrame();
        else if (kind == 2) clip->RunOwnTimeline();  // plays on when playing, loops at the end
        else clip->GotoFrame(int32_t(random.Below(FrameCount)), random.Chance(50));
        ASSERT_EQ(Record(clip), reference[size_t(clip->currentFrame)]) << "step " << step;
        if (step % 50 == 0) host->log.clear();
    }
}

TEST_P(LongMovieGotos, PlayingThroughTheLoopBackToFrameZeroMatchesTheFirstLap) {
    MovieClip* clip = NewClip();
    for (int lap = 0; lap < 3; ++lap) {
        for (int f = 0; f < FrameCount; ++f) {
            clip->RunOwnTimeline();
            ASSERT_EQ(clip->currentFrame, f);
            ASSERT_EQ(Record(clip), reference[size_t(f)]) << "lap " << lap << " frame " << f;
        }
        host->log.clear();
    }
}

TEST_P(LongMovieGotos, GotosToFramesPastTheEndMatchTheLastFrame) {
    for (int start : {0, FrameCount / 2, FrameCount - 1}) {
        MovieClip* clip = NewClip();
        clip->GotoFrame(start, true);
        clip->GotoFrame(FrameCount + 10, true);
        EXPECT_EQ(clip->currentFrame, FrameCount - 1);
        EXPECT_EQ(Record(clip), reference.back()) << "from " << start;
    }
}

INSTANTIATE_TEST_SUITE_P(BothRules, LongMovieGotos, ::testing::ValuesIn(kRules),
                         [](const auto& info) { return info.param.avm1 ? "Avm1" : "Other"; });

// ---- the corpus ----

// Frames of one timeline that the corpus check visits, to keep it to a few seconds under
// the sanitizers.
constexpr int CorpusFrameCap = 40;

struct CorpusCase {
    std::string movie;
    std::string timeline;
    std::shared_ptr<SwfMovie> parsed;
    std::shared_ptr<SwfTimeline> frames;
};

std::vector<CorpusCase> CorpusTimelines() {
    std::vector<CorpusCase> cases;
    for (const auto& path : TestCorpus::Movies()) {
        std::shared_ptr<SwfMovie> movie;
        try {
            SwfParser parser;
            movie = parser.Parse(TestCorpus::ReadFile(path));
        } catch (const std::exception&) {
            continue;  // the parser's own tests cover unreadable files
        }
        if (!movie) continue;
        if (movie->mainTimeline) cases.push_back({path.filename().string(), "main", movie, movie->mainTimeline});
        for (const auto& entry : movie->characters) {
            auto sprite = std::dynamic_pointer_cast<SwfSpriteCharacter>(entry.value);
            if (sprite && sprite->GetTimeline())
                cases.push_back({path.filename().string(), "sprite " + std::to_string(entry.key), movie,
                                 sprite->GetTimeline()});
        }
    }
    return cases;
}

TEST(CorpusGotos, GotoForwardAndBackwardToEveryFrameOfEverySpriteMatchesForwardPlay) {
    const std::vector<CorpusCase> cases = CorpusTimelines();
    if (cases.empty()) GTEST_SKIP() << "no movie corpus at ../shared/corpus";
    int checkedFrames = 0;
    for (const CorpusCase& c : cases) {
        const int frames = std::min<int>(CorpusFrameCap, int(c.frames->frames.size()));
        if (frames == 0) continue;
        for (const Rules& rules : kRules) {
            SCOPED_TRACE(c.movie + " " + c.timeline + " " + rules.name);
            auto* host = GcNew<GotoHost>(c.parsed);
            host->avm1Rules = rules.avm1;
            const std::vector<Tree> reference = PlayForward(host, c.frames, frames);
            MovieClip* clip = NamedClip(host, "goto", c.frames);
            for (int target = 0; target < frames; ++target) {
                clip->GotoFrame(frames - 1, true);
                ASSERT_EQ(Record(clip), reference[size_t(frames - 1)]);
                clip->GotoFrame(target, true);
                ASSERT_EQ(Record(clip), reference[size_t(target)]) << "backward to " << target;
                clip->GotoFrame(0, true);
                ASSERT_EQ(Record(clip), reference[0]);
                clip->GotoFrame(target, true);
                ASSERT_EQ(Record(clip), reference[size_t(target)]) << "forward to " << target;
                ++checkedFrames;
            }
            host->log.clear();
        }
    }
    EXPECT_GT(checkedFrames, 0);
    RecordProperty("checkedFrames", checkedFrames);
    RecordProperty("timelines", int(cases.size()));
}

}  // namespace
