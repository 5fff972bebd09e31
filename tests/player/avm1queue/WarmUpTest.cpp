// The warm-up walk that hands timeline action blocks to the background compile queue.

#include "swf/SwfTimeline.h"
#include "swf/display/SwfPlaceCommand.h"
#include "swf/sprite/SwfSpriteCharacter.h"
#include "tests/player/avm1queue/QueueFixture.h"

namespace Avm1QueueTest {
namespace {

class WarmUp : public QueueFixture {
protected:
    void SetUp() override {
        QueueFixture::SetUp();
        UseInterpreter();
    }

    // Tags of the queued compile requests, in order; every label must be "[timeline]".
    std::string Compiled() const {
        std::string tags;
        for (const auto& request : runtime->avm1->backgroundCompileQueue) {
            EXPECT_EQ(request.label, "[timeline]");
            tags += char(request.actions->front());
        }
        return tags;
    }

    static std::shared_ptr<SwfPlaceCommand> Place(uint16_t character, char clipActionTag = 0, bool move = false) {
        auto command = std::make_shared<SwfPlaceCommand>();
        command->hasCharacter = character != 0;
        command->characterId = character;
        command->isMove = move;
        if (clipActionTag) {
            command->hasClipActions = true;
            command->extension = std::make_unique<SwfPlaceCommand::Extension>();
            auto record = std::make_shared<SwfClipActionRecord>();
            record->eventFlags = Flags::Load;
            record->actions = Block(clipActionTag);
            command->extension->clipActions.push_back(record);
        }
        return command;
    }

    // A sprite `id` whose only frame has action `tag` and places `child` (0: nothing).
    void Sprite(uint16_t id, char tag, uint16_t child) {
        auto frame = std::make_shared<SwfFrame>();
        frame->actions.push_back(Block(tag));
        if (child) frame->placeCommands.push_back(Place(child));
        auto sprite = std::make_shared<SwfSpriteCharacter>(id);
        sprite->GetTimeline()->frames.push_back(frame);
        runtime->rootMovie->AddCharacter(sprite);
    }
};

TEST_F(WarmUp, HandsOverTheFramesActionsInitActionsAndClipActionsOfTheRange) {
    auto timeline = std::make_shared<SwfTimeline>();
    for (char base : {'a', 'd', 'g'}) {
        auto frame = std::make_shared<SwfFrame>();
        frame->actions.push_back(Block(base));
        frame->actions.push_back(std::make_shared<const std::vector<uint8_t>>());  // empty: skipped
        auto init = std::make_shared<SwfInitActionBlock>();
        init->actions = Block(char(base + 1));
        frame->initActions.push_back(init);
        frame->placeCommands.push_back(Place(0, char(base + 2)));
        frame->placeCommands.push_back(Place(0, 'M', true));  // a move: skipped
        timeline->frames.push_back(frame);
    }
    runtime->QueueTimelineWarmUp(timeline, 1, 5, false, 0);
    EXPECT_EQ(Compiled(), "defghi");
    runtime->avm1->backgroundCompileQueue.clear();
    runtime->QueueTimelineWarmUp(timeline, -1, 2, false, 0);
    EXPECT_EQ(Compiled(), "abc") << "frames -1 and 0: only 0 exists";
    runtime->avm1->backgroundCompileQueue.clear();
    runtime->QueueTimelineWarmUp(nullptr, 0, 1, false, 0);
    runtime->QueueTimelineWarmUp(std::make_shared<SwfTimeline>(), 0, 1, false, 0);
    EXPECT_TRUE(runtime->avm1->backgroundCompileQueue.empty());
}

TEST_F(WarmUp, RecursesIntoPlacedSpritesFirstFramesAndStopsBelowDepthEight) {
    // Sprite 100 + n places sprite 101 + n; each has the action 'A' + n.
    for (uint16_t n = 0; n < 12; ++n) Sprite(uint16_t(100 + n), char('A' + n), n < 11 ? uint16_t(101 + n) : 0);
    auto main = std::make_shared<SwfTimeline>();
    auto frame = std::make_shared<SwfFrame>();
    frame->placeCommands.push_back(Place(100));
    main->frames.push_back(frame);
    runtime->QueueTimelineWarmUp(main, 0, 1, true, 0);
    EXPECT_EQ(Compiled(), "ABCDEFGH") << "depths 1 to 8";

    runtime->avm1->backgroundCompileQueue.clear();
    runtime->QueueTimelineWarmUp(main, 0, 1, false, 0);
    EXPECT_TRUE(runtime->avm1->backgroundCompileQueue.empty()) << "no recursion asked";
    runtime->QueueTimelineWarmUp(main, 0, 1, true, 9);
    EXPECT_TRUE(runtime->avm1->backgroundCompileQueue.empty());
}

}  // namespace
}  // namespace Avm1QueueTest
