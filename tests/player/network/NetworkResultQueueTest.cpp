#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/network/NetworkResultQueue.h"

namespace {

struct Taken {
    int64_t key;
    int64_t sequence;
    std::string name;
};

std::vector<Taken> DrainAll(NetworkResultQueue& queue, std::vector<std::string>& log) {
    std::vector<Taken> out;
    int64_t key = 0, sequence = 0;
    NetworkResultQueue::Completion completion;
    while (queue.TakeFirst(key, sequence, completion)) {
        const size_t before = log.size();
        completion();
        out.push_back({key, sequence, log.size() > before ? log.back() : std::string()});
    }
    return out;
}

TEST(NetworkResultQueue, DeliversByKeyThenArrivalWithUnkeyedLast) {
    NetworkResultQueue queue;
    std::vector<std::string> log;
    auto named = [&log](std::string name) { return [&log, name] { log.push_back(name); }; };

    EXPECT_FALSE(queue.Post(named("u")));  // no current key: unkeyed
    {
        NetworkResultQueue::KeyScope scope(7);
        EXPECT_FALSE(queue.Post(named("b1")));
    }
    {
        NetworkResultQueue::KeyScope scope(3);
        EXPECT_FALSE(queue.Post(named("a1")));
        EXPECT_FALSE(queue.Post(named("a2")));
    }
    EXPECT_FALSE(queue.PostKeyed(7, named("b2"), true));
    EXPECT_EQ(NetworkResultQueue::CurrentNetworkKey(), 0);

    const std::vector<Taken> taken = DrainAll(queue, log);
    ASSERT_EQ(taken.size(), 5u);
    const std::vector<std::string> order = {"a1", "a2", "b1", "b2", "u"};
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(taken[i].name, order[i]) << i;
    EXPECT_EQ(taken[0].key, 3);
    EXPECT_EQ(taken[0].sequence, 1);
    EXPECT_EQ(taken[1].sequence, 2);
    EXPECT_EQ(taken[3].sequence, 2);  // b's second post
    EXPECT_EQ(taken[4].key, NetworkResultQueue::UnkeyedKey);
    EXPECT_EQ(taken[4].sequence, 1);
    EXPECT_TRUE(queue.HasKeyCounter(3));
    EXPECT_FALSE(queue.HasKeyCounter(7));  // its last post forgot the counter
}

TEST(NetworkResultQueue, KeyScopesNestAndRestore) {
    NetworkResultQueue::KeyScope outer(5);
    {
        NetworkResultQueue::KeyScope inner(9);
        EXPECT_EQ(NetworkResultQueue::CurrentNetworkKey(), 9);
    }
    EXPECT_EQ(NetworkResultQueue::CurrentNetworkKey(), 5);
}

TEST(NetworkResultQueue, TakeMatchingFindsOnlyTheNamedSequenceOfTheKey) {
    NetworkResultQueue queue;
    int ran = 0;
    EXPECT_FALSE(queue.PostKeyed(4, [&] { ran = 1; }, false));
    EXPECT_FALSE(queue.PostKeyed(4, [&] { ran = 2; }, false));
    EXPECT_FALSE(queue.PostKeyed(5, [&] { ran = 3; }, false));
    NetworkResultQueue::Completion completion;
    EXPECT_FALSE(queue.TakeMatching(4, 3, completion));
    EXPECT_FALSE(queue.TakeMatching(6, 1, completion));
    ASSERT_TRUE(queue.TakeMatching(4, 2, completion));
    completion();
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(queue.Count(), 2u);
}

TEST(NetworkResultQueue, ClearForgetsEntriesAndCountersButNeverReusesKeysOrSequences) {
    NetworkResultQueue queue;
    EXPECT_EQ(queue.DrawKey(), 1);
    EXPECT_EQ(queue.DrawKey(), 2);
    EXPECT_FALSE(queue.PostKeyed(2, [] {}, false));
    EXPECT_FALSE(queue.Post([] {}));
    queue.Clear();
    EXPECT_TRUE(queue.Empty());
    EXPECT_FALSE(queue.HasKeyCounter(2));
    EXPECT_EQ(queue.DrawKey(), 3);
    // A request registered before the clear is disowned; one after it is not.
    EXPECT_TRUE(queue.PostKeyed(2, [] {}, false));
    {
        NetworkResultQueue::KeyScope scope(1);
        EXPECT_TRUE(queue.Post([] {}));
    }
    EXPECT_FALSE(queue.PostKeyed(3, [] {}, true));
    EXPECT_FALSE(queue.Post([] {}));
    EXPECT_EQ(queue.Count(), 2u);
    int64_t key = 0, sequence = 0;
    NetworkResultQueue::Completion completion;
    ASSERT_TRUE(queue.TakeFirst(key, sequence, completion));
    EXPECT_EQ(key, 3);
    ASSERT_TRUE(queue.TakeFirst(key, sequence, completion));
    EXPECT_EQ(sequence, 2);  // the unkeyed sequence went on counting
}

}  // namespace
