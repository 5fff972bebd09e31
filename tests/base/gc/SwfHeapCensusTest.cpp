// The heap census: what it counts (reachable objects once each, first from the roots,
// then from the pins), how it labels them (the class they were reached through), and
// the exact text and limits of its report.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "base/gc/GcRoot.h"
#include "base/gc/GcString.h"
#include "base/gc/SwfHeapCensus.h"
#include "tests/base/gc/GcTestSupport.h"

namespace CensusTest {

struct Leaf : GcObject {
    char payload[2000] = {};
};

struct Holder : GcObject {
    void Trace(GcTracer& tracer) override {
        GcObject::Trace(tracer);
        tracer.Mark(children);
    }
    std::vector<GcObject*> children;
    char payload[500] = {};  // outweighs the pinned empty string
};

// A class whose size the heap was never told: it counts 0 bytes.
struct Unsized : GcObject {};

// Distinct classes for the listing limits, larger as N grows.
struct KindBase : GcObject {
    void Trace(GcTracer& tracer) override {
        GcObject::Trace(tracer);
        tracer.Mark(children);
    }
    std::vector<GcObject*> children;
};

template<int N>
struct Kind : KindBase {
    char payload[16 * (N + 1)] = {};
};

}  // namespace CensusTest

namespace {

using CensusTest::Holder;
using CensusTest::Kind;
using CensusTest::Leaf;

class HeapCensus : public gctest::HeapTest {
protected:
    void SetUp() override {
        // The process's empty string stays pinned once made; made here, every census sees it.
        GcString::Empty();
        gctest::HeapTest::SetUp();
    }
    static constexpr const char* EmptyStringLines = "  GcString: 1 x, 0 KB\n      via (pinned): 1 (0 KB)\n";

    // The roots are the heap's as well, as the player's are, so the census's own
    // collection keeps what they reach.
    std::string Run(const std::function<void(GcTracer&)>& roots) {
        if (roots) AddCallback(roots);
        std::string out = "before\n";
        SwfHeapCensus::Log(roots, out);
        EXPECT_EQ(out.rfind("before\n", 0), 0u) << "the report is appended";
        return out.substr(7);
    }

    // The report's first line with its two measured numbers (heap size, time) replaced by H and T.
    static std::string Header(const std::string& report) {
        const std::string line = report.substr(0, report.find('\n') + 1);
        static const std::regex numbers(
            "^(HEAP-CENSUS: heap )\\d+( MB after full collection; reachable from the player \\d+ objects, "
            "~\\d+ MB \\(estimate\\), walked in )\\d+( ms\n)$");
        return std::regex_replace(line, numbers, "$1H$2T$3");
    }
    static std::string Body(const std::string& report) { return report.substr(report.find('\n') + 1); }
    static std::string Kb(size_t bytes) { return std::to_string(bytes >> 10); }
};

TEST_F(HeapCensus, WithoutRootsOrOtherPinsTheReportCountsOnlyTheEmptyString) {
    for (int i = 0; i < 5; ++i) GcNew<Leaf>();  // garbage: the census collects first
    const std::string report = Run(nullptr);
    EXPECT_EQ(Header(report),
              "HEAP-CENSUS: heap H MB after full collection; reachable from the player 1 objects, ~0 MB (estimate), "
              "walked in T ms\n");
    EXPECT_EQ(Body(report), EmptyStringLines);
}

TEST_F(HeapCensus, CountsEachObjectOnceUnderTheClassItWasFirstReachedThrough) {
    // Root: holder -> 3 leaves and an inner holder -> 2 leaves.
    // Pins: a lone leaf, and a holder that reaches one of the root's leaves again.
    Holder* root = GcNew<Holder>();
    Holder* inner = GcNew<Holder>();
    std::vector<Leaf*> leaves;
    for (int i = 0; i < 5; ++i) leaves.push_back(GcNew<Leaf>());
    // Made by hand so that its size is never registered.
    auto* unsized = ::new (GcHeap::Allocate(sizeof(CensusTest::Unsized))) CensusTest::Unsized;
    heap.Register(unsized);
    root->children = {leaves[0], leaves[1], leaves[2], inner, unsized};
    inner->children = {leaves[3], leaves[4]};
    GcRoot<Leaf> loneLeaf(GcNew<Leaf>());
    GcRoot<Holder> pinnedHolder(GcNew<Holder>());
    pinnedHolder->children = {leaves[0], root};  // both already reached from the root

    const std::string report = Run([root](GcTracer& tracer) { tracer.Mark(root); });

    const size_t leafBytes = sizeof(Leaf);
    const size_t holderBytes = sizeof(Holder);
    EXPECT_EQ(Header(report), "HEAP-CENSUS: heap H MB after full collection; reachable from the player 11 objects, "
                              "~0 MB (estimate), walked in T ms\n");
    EXPECT_EQ(Body(report), "  CensusTest::Leaf: 6 x, " + Kb(6 * leafBytes) + " KB\n" +
                                "      via CensusTest::Holder: 5 (" + Kb(5 * leafBytes) + " KB)\n" +
                                "      via (pinned): 1 (" + Kb(leafBytes) + " KB)\n" +
                                "  CensusTest::Holder: 3 x, " + Kb(3 * holderBytes) + " KB\n" +
                                "      via (root): 1 (" + Kb(holderBytes) + " KB)\n" +
                                "      via CensusTest::Holder: 1 (" + Kb(holderBytes) + " KB)\n" +
                                "      via (pinned): 1 (" + Kb(holderBytes) + " KB)\n" + EmptyStringLines +
                                "  CensusTest::Unsized: 1 x, 0 KB\n" +
                                "      via CensusTest::Holder: 1\n");
}

TEST_F(HeapCensus, TheWalkLeavesTheHeapAsItWas) {
    Holder* root = GcNew<Holder>();
    root->children = {GcNew<Leaf>()};
    Run([root](GcTracer& tracer) { tracer.Mark(root); });
    const uint64_t live = heap.LiveObjects();
    EXPECT_EQ(heap.Collect(false), 0u) << "a visit changed marks or lost objects";
    EXPECT_EQ(heap.LiveObjects(), live);
    for (int32_t id : callbackIds) heap.RemoveRootCallback(id);
    callbackIds.clear();
    EXPECT_EQ(heap.Collect(false), 2u);
}

template<int... N>
std::vector<CensusTest::KindBase*> OneOfEachKind(std::integer_sequence<int, N...>) {
    return {GcNew<Kind<N>>()...};
}

TEST_F(HeapCensus, TheReportListsAtMostFortyClassesSixLabelsEachAndLabelsOnlyForTheFirstTwelve) {
    // 48 classes: the root holder, 45 kinds under it, leaves (the largest class), one
    // under each of the first 8 kinds, and the pinned empty string.
    Holder* root = GcNew<Holder>();
    const std::vector<CensusTest::KindBase*> kinds = OneOfEachKind(std::make_integer_sequence<int, 45>{});
    root->children.assign(kinds.begin(), kinds.end());
    for (size_t i = 0; i < 8; ++i) kinds[i]->children.push_back(GcNew<Leaf>());

    const std::string report = Run([root](GcTracer& tracer) { tracer.Mark(root); });
    std::vector<std::string> lines;
    const std::string body = Body(report);
    for (size_t at = 0; at < body.size();) {
        const size_t end = body.find('\n', at);
        lines.push_back(body.substr(at, end - at));
        at = end + 1;
    }
    int classLines = 0;
    int classesWithLabels = 0;
    int labelsOfThisClass = 0;
    for (const std::string& line : lines) {
        if (line.rfind("      via ", 0) == 0) {
            if (labelsOfThisClass++ == 0) ++classesWithLabels;
            EXPECT_LE(labelsOfThisClass, 6);
        } else {
            ++classLines;
            labelsOfThisClass = 0;
        }
    }
    EXPECT_EQ(classLines, 40);
    EXPECT_EQ(classesWithLabels, 12);
    EXPECT_EQ(Header(report), "HEAP-CENSUS: heap H MB after full collection; reachable from the player 55 objects, "
                              "~0 MB (estimate), walked in T ms\n");

    // Labels of equal weight keep the order in which they were met: the kinds in order.
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[0], "  CensusTest::Leaf: 8 x, " + Kb(8 * sizeof(Leaf)) + " KB");
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(lines[1 + i], "      via CensusTest::Kind<" + std::to_string(i) + ">: 1 (" + Kb(sizeof(Leaf)) + " KB)");
    EXPECT_EQ(lines[7], "  CensusTest::Kind<44>: 1 x, " + Kb(sizeof(Kind<44>)) + " KB");
    EXPECT_EQ(lines[8], "      via CensusTest::Holder: 1 (" + Kb(sizeof(Kind<44>)) + " KB)");
}

}  // namespace
