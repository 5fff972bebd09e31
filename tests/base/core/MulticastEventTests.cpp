#include "base/core/MulticastEvent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(MulticastEvent, IdsStartAtOneAndAreNotReusedAfterRemoval) {
    MulticastEvent<> event;
    EXPECT_EQ(event.Add([] {}), 1u);
    EXPECT_EQ(event.Add([] {}), 2u);
    EXPECT_TRUE(event.Remove(2));
    EXPECT_EQ(event.Add([] {}), 3u);
    EXPECT_EQ(event.SubscriberCount(), 2u);
}

TEST(MulticastEvent, EmptyHandlerIsRefusedWithIdZeroAndChangesNothing) {
    MulticastEvent<int> event;
    EXPECT_EQ(event.Add(nullptr), 0u);
    EXPECT_FALSE(event.HasSubscribers());
    EXPECT_EQ(event.Add([](int) {}), 1u);  // the refused handler used no id
    EXPECT_EQ(event.Add(std::function<void(int)>()), 0u);
    EXPECT_EQ(event.SubscriberCount(), 1u);
}

TEST(MulticastEvent, RemoveFindsOnlyExistingNonZeroIdsAndDropsTheListWithTheLastOne) {
    MulticastEvent<> event;
    EXPECT_FALSE(event.Remove(1));
    const uint32_t id = event.Add([] {});
    EXPECT_FALSE(event.Remove(0));
    EXPECT_FALSE(event.Remove(id + 1));
    EXPECT_TRUE(event.Remove(id));
    EXPECT_FALSE(event.HasSubscribers());
    EXPECT_FALSE(event.Remove(id));
    EXPECT_EQ(event.Add([] {}), id + 1);  // a new list, the id sequence goes on
    EXPECT_TRUE(event.HasSubscribers());
}

TEST(MulticastEvent, InvokeCallsHandlersInSubscriptionOrderWithTheArguments) {
    MulticastEvent<int, const std::u16string&> event;
    std::vector<std::string> calls;
    const uint32_t first = event.Add([&](int n, const std::u16string& s) { calls.push_back("a" + std::to_string(n + int(s.size()))); });
    event.Add([&](int n, const std::u16string&) { calls.push_back("b" + std::to_string(n)); });
    event.Add([&](int n, const std::u16string&) { calls.push_back("c" + std::to_string(n)); });
    event.Invoke(5, u"xy");
    EXPECT_EQ(calls, (std::vector<std::string>{"a7", "b5", "c5"}));
    event.Remove(first);
    calls.clear();
    event.Invoke(1, u"");
    EXPECT_EQ(calls, (std::vector<std::string>{"b1", "c1"}));
}

TEST(MulticastEvent, HandlerThatRemovesItselfRunsOnceAndNotInTheNextInvocation) {
    MulticastEvent<> event;
    int selfCalls = 0;
    int otherCalls = 0;
    uint32_t self = 0;
    self = event.Add([&] {
        ++selfCalls;
        EXPECT_TRUE(event.Remove(self));
    });
    event.Add([&] { ++otherCalls; });
    event.Invoke();
    event.Invoke();
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(otherCalls, 2);
}

TEST(MulticastEvent, ChangesDuringInvokeApplyFromTheNextInvocation) {
    MulticastEvent<> event;
    std::vector<std::string> calls;
    uint32_t later = 0;
    bool changed = false;
    event.Add([&] {
        calls.push_back("first");
        if (!changed) {
            changed = true;
            event.Add([&] { calls.push_back("added"); });
            EXPECT_TRUE(event.Remove(later));  // still called in this invocation
        }
    });
    later = event.Add([&] { calls.push_back("later"); });
    event.Invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "later"}));
    calls.clear();
    event.Invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));
}

TEST(MulticastEvent, RemovingTheOnlySubscriberDuringInvokeKeepsTheRunningListAlive) {
    MulticastEvent<> event;
    std::string captured(64, 'x');  // heap-held capture: a freed handler would be caught
    uint32_t id = 0;
    std::string seen;
    id = event.Add([&, captured] {
        event.Remove(id);
        seen = captured;
    });
    event.Invoke();
    EXPECT_EQ(seen, captured);
    EXPECT_FALSE(event.HasSubscribers());
}

}  // namespace
