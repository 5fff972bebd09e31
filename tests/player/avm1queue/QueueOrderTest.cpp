// Frame actions as records, the three queues and their drain order, the shared sequence
// counter and taking records newer than a mark.

#include "tests/player/avm1queue/QueueFixture.h"

namespace Avm1QueueTest {
namespace {

class QueueOrder : public QueueFixture {
protected:
    void SetUp() override {
        QueueFixture::SetUp();
        UseInterpreter();
    }
};

TEST_F(QueueOrder, FrameActionsQueueOneRecordPerNonEmptyBlockOnTheActionQueue) {
    MovieClip* a = Clip("a");
    const SwfByteBlock empty = std::make_shared<const std::vector<uint8_t>>();
    const int64_t before = SwfQueuedAction::CurrentSequence();
    runtime->QueueFrameActions(a, {Block('x'), empty, nullptr, Block('y')});
    runtime->QueueFrameActions(nullptr, {Block('z')});

    ASSERT_EQ(Describe(runtime->actionQueue), (std::vector<std::string>{"0/0@a>a", "0/0@a>a"}));
    EXPECT_TRUE(runtime->initActionQueue.empty());
    EXPECT_TRUE(runtime->constructActionQueue.empty());
    EXPECT_EQ(runtime->actionQueue[0].actions->front(), 'x');
    EXPECT_EQ(runtime->actionQueue[1].actions->front(), 'y');
    EXPECT_EQ(runtime->actionQueue[0].sequence, before + 1);
    EXPECT_EQ(runtime->actionQueue[1].sequence, before + 2);
    EXPECT_EQ(runtime->actionQueue[0].extra, nullptr);
}

TEST_F(QueueOrder, TimelinesInsideAButtonsHitStateQueueNoFrameActionsInAnAvm1Movie) {
    auto* button = GcNew<ButtonObject>();
    runtime->stage->PlaceChildAtDepth(button, 1);
    auto* up = GcNew<ButtonStateContainer>();
    auto* hit = GcNew<ButtonStateContainer>();
    button->SetStateContainer(ButtonObject::StateUp, up);
    button->SetStateContainer(ButtonObject::StateHit, hit);
    MovieClip* inHit = Clip("inHit", hit);
    MovieClip* deeper = Clip("deeper", inHit);
    MovieClip* inUp = Clip("inUp", up);

    for (MovieClip* clip : {inHit, deeper, inUp}) runtime->QueueFrameActions(clip, {Block('f')});
    EXPECT_EQ(Describe(runtime->actionQueue), (std::vector<std::string>{"0/0@inUp>inUp"}));

    // Without the AVM1 machine the rule does not apply.
    runtime->actionQueue.clear();
    runtime->avm1 = nullptr;
    runtime->QueueFrameActions(deeper, {Block('f')});
    EXPECT_EQ(runtime->actionQueue.size(), 1u);
}

TEST_F(QueueOrder, TheDrainRunsInitActionsThenConstructThenTheRestWhateverTheirSequence) {
    MovieClip* a = Clip("a");
    runtime->QueueFrameActions(a, {Block('f')});
    runtime->QueueAction(Record(a, a, K::RunActions, Flags::Construct, 'c'));
    runtime->QueueAction(Record(a, a, K::RunActions, Flags::Initialize, 'i'));
    runtime->QueueAction(Record(a, a, K::RunActions, Flags::Load, 'l'));
    ASSERT_EQ(runtime->initActionQueue.size(), 1u);
    ASSERT_EQ(runtime->constructActionQueue.size(), 1u);
    ASSERT_EQ(runtime->actionQueue.size(), 2u);
    // A higher number always means a later record, across the queues.
    EXPECT_LT(runtime->actionQueue[0].sequence, runtime->constructActionQueue[0].sequence);
    EXPECT_LT(runtime->constructActionQueue[0].sequence, runtime->initActionQueue[0].sequence);
    EXPECT_LT(runtime->initActionQueue[0].sequence, runtime->actionQueue[1].sequence);

    runtime->RunQueuedActionsIfAny();
    EXPECT_EQ(log, (std::vector<std::string>{"a:i", "a:c", "a:f", "a:l"}));
}

TEST_F(QueueOrder, SequenceNumbersAreSharedByAllRuntimes) {
    auto* other = GcNew<Core::SwfRuntime>(diagnostics, std::make_shared<Avm2ExecutionOptions>());
    GcHeap::Instance().AddRoot(other);
    MovieClip* a = Clip("a");
    runtime->QueueFrameActions(a, {Block('1')});
    other->QueueFrameActions(a, {Block('2')});
    runtime->QueueFrameActions(a, {Block('3')});
    ASSERT_EQ(other->actionQueue.size(), 1u);
    EXPECT_EQ(other->actionQueue[0].sequence, runtime->actionQueue[0].sequence + 1);
    EXPECT_EQ(runtime->actionQueue[1].sequence, other->actionQueue[0].sequence + 1);
    other->actionQueue.clear();
    GcHeap::Instance().RemoveRoot(other);
}

TEST_F(QueueOrder, TakeNewerActionTakesTheFirstRecordAboveTheMarkAndKeepsTheOthersInOrder) {
    struct Case {
        std::vector<int64_t> sequences;
        int64_t mark;
        int64_t taken;  // 0: none
        std::vector<int64_t> left;
    };
    const Case cases[] = {
        {{3, 7, 5, 9}, 5, 7, {3, 5, 9}},
        {{3, 7, 5, 9}, 0, 3, {7, 5, 9}},
        {{3, 7, 5, 9}, 8, 9, {3, 7, 5}},
        {{3, 7, 5, 9}, 9, 0, {3, 7, 5, 9}},
        {{}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        std::deque<SwfQueuedAction> queue;
        for (int64_t sequence : c.sequences) {
            SwfQueuedAction record;
            record.sequence = sequence;
            queue.push_back(record);
        }
        SwfQueuedAction out;
        out.sequence = 42;
        out.type = 5;
        const bool taken = Core::SwfRuntime::TakeNewerAction(queue, c.mark, out);
        EXPECT_EQ(taken, c.taken != 0) << "mark " << c.mark;
        EXPECT_EQ(out.sequence, c.taken) << "a miss clears the record";
        if (!taken) {
            EXPECT_EQ(out.type, 0);
        }
        std::vector<int64_t> left;
        for (const SwfQueuedAction& record : queue) left.push_back(record.sequence);
        EXPECT_EQ(left, c.left) << "mark " << c.mark;
    }
}

TEST_F(QueueOrder, TheEarlyRunTakesInitAndConstructRecordsNewerThanTheMark) {
    MovieClip* a = Clip("a");
    runtime->QueueAction(Record(a, a, K::RunActions, Flags::Initialize, 'o'));
    const int64_t mark = SwfQueuedAction::CurrentSequence();
    runtime->QueueAction(Record(a, a, K::RunActions, Flags::Construct, 'c'));
    runtime->QueueAction(Record(a, a, K::RunActions, Flags::Initialize, 'i'));
    runtime->QueueFrameActions(a, {Block('f')});
    runtime->RunInitAndConstructActionsSince(mark);
    EXPECT_EQ(log, (std::vector<std::string>{"a:i", "a:c"}));
    EXPECT_EQ(runtime->initActionQueue.size(), 1u);
    EXPECT_EQ(runtime->actionQueue.size(), 1u);
}

}  // namespace
}  // namespace Avm1QueueTest
