#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/ui/core/FakeHost.h"
#include "ui/UiToolkit.h"

using namespace UI;

namespace {

// The host clock drives the interface clock; each Tick is one frame's update.
class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.time = 100.0;  // the interface clock starts at 0 here
        UiToolkit::Initialize(host);
        settings = PanelSettings::Create();
        element = MakeVisualElement();
    }
    void TearDown() override {
        element.reset();
        settings.reset();
        UiToolkit::Shutdown();
    }
    void Attach() { settings->GetPanel()->GetRoot()->Add(element); }
    void TickAt(double seconds) {
        host.time = 100.0 + seconds;
        UiToolkit::Layout();
    }

    UiTest::FakeHost host;
    std::shared_ptr<PanelSettings> settings;
    std::shared_ptr<VisualElement> element;
};

}  // namespace

TEST_F(SchedulerTest, ExecuteRunsOnceInTheFirstTickWithStartAndNowEqual) {
    Attach();
    std::vector<TimerState> runs;
    element->Schedule().ExecuteCore([&](TimerState t) { runs.push_back(t); });
    TickAt(0.25);
    TickAt(0.5);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].previous, 250);
    EXPECT_EQ(runs[0].now, 250);
    EXPECT_TRUE(element->ScheduledItems().empty());
}

TEST_F(SchedulerTest, EveryRunsAtTheFirstTickAtLeastTheIntervalAfterEachRun) {
    Attach();
    std::vector<int64_t> runs;
    element->Schedule().ExecuteCore([&](TimerState t) { runs.push_back(t.now); })->Every(100);
    // Frames every 1/64 s (15.625 ms, exact in binary): 0, 15, 31, ..., 109, 125, ...
    for (int frame = 0; frame <= 21; ++frame) TickAt(frame / 64.0);
    // Each next run counts from the run that really happened, so late ticks are not made up.
    EXPECT_EQ(runs, (std::vector<int64_t>{0, 109, 218, 328}));
}

TEST_F(SchedulerTest, StartDelayCountsFromTheTickThatStartsTheItem) {
    TickAt(10.0);
    Attach();
    std::vector<int64_t> runs;
    element->Schedule().Execute([&] { runs.push_back(1); })->SetStartDelay(500);
    TickAt(10.015625);  // starts the item at 10015 ms: due at 10515
    TickAt(10.5);
    EXPECT_TRUE(runs.empty());
    TickAt(10.515625);
    EXPECT_EQ(runs.size(), 1u);
}

TEST_F(SchedulerTest, ANegativeIntervalRunsInEveryTick) {
    Attach();
    int runs = 0;
    element->Schedule().Execute([&] { ++runs; })->SetRepeatInterval(-5);
    for (int frame = 0; frame < 4; ++frame) TickAt(frame / 1024.0);
    EXPECT_EQ(runs, 4);
}

TEST_F(SchedulerTest, ItemsOfADetachedOrNeverAttachedElementDoNotRun) {
    int runs = 0;
    auto item = element->Schedule().Execute([&] { ++runs; })->Every(10);
    TickAt(1);
    EXPECT_EQ(runs, 0);  // never attached
    Attach();
    TickAt(2);
    EXPECT_EQ(runs, 1);
    element->RemoveFromHierarchy();
    TickAt(3);
    EXPECT_EQ(runs, 1);
    Attach();  // attaching registers the items again
    TickAt(4);
    EXPECT_EQ(runs, 2);
}

TEST_F(SchedulerTest, PauseStopsAndResumeRestartsTheDelay) {
    Attach();
    int runs = 0;
    auto item = element->Schedule().Execute([&] { ++runs; })->SetStartDelay(100)->Every(100);
    TickAt(0);
    TickAt(0.125);
    EXPECT_EQ(runs, 1);
    item->Pause();
    TickAt(0.5);
    EXPECT_EQ(runs, 1);
    item->Resume();
    TickAt(0.625);  // restarts: due at 725 ms
    EXPECT_EQ(runs, 1);
    TickAt(0.75);
    EXPECT_EQ(runs, 2);
}

TEST_F(SchedulerTest, DestroyingTheElementStopsItsItemsEvenWhenTheyAreHeld) {
    Attach();
    int runs = 0;
    auto item = element->Schedule().Execute([&] { ++runs; })->Every(10);
    TickAt(0);
    EXPECT_EQ(runs, 1);
    element->RemoveFromHierarchy();
    element.reset();
    EXPECT_EQ(item->Owner(), nullptr);
    TickAt(1);
    EXPECT_EQ(runs, 1);
}
