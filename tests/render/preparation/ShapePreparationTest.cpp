#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "avm1/SwfTriangleBatch.h"
#include "tests/render/preparation/PreparationSupport.h"

using namespace PreparationTest;
using Prepared = std::shared_ptr<SwfMeshBuilder::PreparedShape>;
using Threads = SwfMeshBuilder::PreparationThreads;

namespace {

constexpr float Tolerance = 1.0f;
// Worker threads allowed whatever the environment and the machine say.
constexpr Threads Workers{false, 8};
constexpr Threads Serial{true, 8};

// Records every probe call (shape, fill path); safe from worker threads. Can throw at one.
class ProbeLog {
public:
    struct Call {
        const SwfShapeData* shape;
        int32_t fillPath;
        bool operator==(const Call&) const = default;
    };

    void ThrowAt(const SwfShapeData* shape, int32_t fillPath) { fault_ = Call{shape, fillPath}; }

    void Install() {
        SwfMeshBuilder::SetPreparationProbe([this](const SwfShapeData* shape, int32_t fillPath) {
            {
                std::lock_guard<std::mutex> hold(mutex_);
                calls_.push_back(Call{shape, fillPath});
            }
            if (fault_ == Call{shape, fillPath}) throw std::runtime_error("injected preparation fault");
        });
    }

    std::vector<Call> Calls() {
        std::lock_guard<std::mutex> hold(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    std::vector<Call> calls_;
    Call fault_{nullptr, -2};
};

class ShapePreparation : public ::testing::Test {
protected:
    void TearDown() override { SwfMeshBuilder::SetPreparationProbe({}); }

    static std::shared_ptr<Render::ShapeMesh> Plain(const SwfShapeData& shape) {
        return SwfMeshBuilder::Build(&shape, Tolerance, {}, {}, nullptr);
    }
    static std::shared_ptr<Render::ShapeMesh> FromPrepared(const SwfShapeData& shape, Prepared prepared) {
        return SwfMeshBuilder::Build(&shape, Tolerance, {}, {}, std::move(prepared));
    }

    ProbeLog probe;
};

std::vector<std::shared_ptr<SwfShapeData>> ShapesOf(const std::vector<ShapeCase>& cases) {
    std::vector<std::shared_ptr<SwfShapeData>> shapes;
    for (const auto& c : cases) shapes.push_back(c.shape);
    return shapes;
}

Prepared PrepareStepped(const std::shared_ptr<SwfShapeData>& shape, int maxSteps) {
    SwfMeshBuilder::SteppedPreparation job(shape, Tolerance);
    for (int i = 0; i < maxSteps && !job.done; ++i) job.Step();
    EXPECT_TRUE(job.done);
    return job.result;
}

}  // namespace

TEST_F(ShapePreparation, PreparedShapesBuildTheSameTrianglesAsAPlainBuild) {
    const auto cases = ComparisonShapes();
    const auto shapes = ShapesOf(cases);
    const std::vector<float> tolerances(shapes.size(), Tolerance);
    const auto serial = SwfMeshBuilder::PrepareMany(shapes, tolerances, false, Serial);
    const auto parallel = SwfMeshBuilder::PrepareMany(shapes, tolerances, true, Workers);
    ASSERT_TRUE(serial.has_value());
    ASSERT_TRUE(parallel.has_value());
    ASSERT_EQ(serial->size(), cases.size());
    ASSERT_EQ(parallel->size(), cases.size());

    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const SwfShapeData& shape = *cases[i].shape;
        const auto expected = Plain(shape);
        ASSERT_TRUE(expected) << "the fixture must draw something";
        ASSERT_TRUE((*serial)[i]);
        ASSERT_TRUE((*parallel)[i]);
        for (const auto& slot : (*serial)[i]->fillTessellations) {
            ASSERT_TRUE(slot && slot->ok) << "every fill of the fixture has a valid style and tessellates";
        }

        const Prepared fromSerial = (*serial)[i];
        ExpectSameMesh(expected, FromPrepared(shape, fromSerial), "PrepareMany on this thread");
        // The build consumes what it was handed.
        for (const auto& slot : fromSerial->fillTessellations) EXPECT_EQ(slot, nullptr);

        ExpectSameMesh(expected, FromPrepared(shape, (*parallel)[i]), "PrepareMany on workers");
        const int steps = int(shape.fillStyles.size()) + 1;
        ExpectSameMesh(expected, FromPrepared(shape, PrepareStepped(cases[i].shape, steps)), "stepped");
    }
}

TEST_F(ShapePreparation, PrepareManyOnWorkersMatchesThePreparationOnThisThread) {
    // Several copies of every fixture, so that workers run tasks of one shape at once.
    std::vector<std::shared_ptr<SwfShapeData>> shapes;
    std::vector<float> tolerances;
    for (int copy = 0; copy < 4; ++copy) {
        for (const auto& c : ComparisonShapes()) {
            shapes.push_back(c.shape);
            tolerances.push_back(copy % 2 == 0 ? Tolerance : 8.0f);
        }
    }
    shapes.insert(shapes.begin() + 3, nullptr);
    tolerances.insert(tolerances.begin() + 3, Tolerance);

    const auto serial = SwfMeshBuilder::PrepareMany(shapes, tolerances, false, Serial);
    ASSERT_TRUE(serial.has_value());
    for (int round = 0; round < 3; ++round) {
        const auto parallel = SwfMeshBuilder::PrepareMany(shapes, tolerances, true, Workers);
        ASSERT_TRUE(parallel.has_value());
        ASSERT_EQ(parallel->size(), shapes.size());
        for (size_t i = 0; i < shapes.size(); ++i) {
            ExpectSamePrepared((*serial)[i], (*parallel)[i], "shape " + std::to_string(i));
            if ((*parallel)[i]) {
                EXPECT_EQ((*parallel)[i]->tolerance, tolerances[i]);
            }
        }
    }
    EXPECT_EQ((*serial)[3], nullptr);
}

TEST_F(ShapePreparation, PrepareManyInParallelWithoutWorkersDoesNothing) {
    const auto shape = ComparisonShapes()[0].shape;
    probe.Install();
    for (const Threads threads : {Threads{true, 8}, Threads{false, 1}, Threads{false, 0}}) {
        SCOPED_TRACE(testing::Message() << "limited " << threads.limitHelperCores << ", hardware "
                                        << threads.hardwareThreads);
        EXPECT_FALSE(SwfMeshBuilder::ParallelPreparationAvailable(threads));
        EXPECT_FALSE(SwfMeshBuilder::PrepareMany({shape, shape}, {Tolerance, Tolerance}, true, threads).has_value());
        // Without the parallel request the same facts still prepare on this thread.
        const auto serial = SwfMeshBuilder::PrepareMany({shape}, {Tolerance}, false, threads);
        ASSERT_TRUE(serial.has_value());
        EXPECT_TRUE((*serial)[0]);
    }
    EXPECT_TRUE(SwfMeshBuilder::ParallelPreparationAvailable(Threads{false, 2}));

    // The process's own facts: workers only with VORBELIN_ALL_CORES exactly "1" and two or
    // more hardware threads.
    const char* allCores = std::getenv("VORBELIN_ALL_CORES");
    const bool available =
        allCores != nullptr && std::strcmp(allCores, "1") == 0 && std::thread::hardware_concurrency() >= 2;
    EXPECT_EQ(SwfMeshBuilder::ParallelPreparationAvailable(), available);
    const size_t callsBefore = probe.Calls().size();
    EXPECT_EQ(SwfMeshBuilder::PrepareMany({shape, shape}, {Tolerance, Tolerance}, true).has_value(), available);
    if (!available) {
        EXPECT_EQ(probe.Calls().size(), callsBefore) << "no shape may be touched";
    }
}

TEST_F(ShapePreparation, PrepareManyGivesASlotPerShapeAndNullForShapesItCannotPrepare) {
    const auto good = ComparisonShapes()[1].shape;
    auto batched = ComparisonShapes()[0].shape;
    batched->triangleBatches.push_back(std::make_shared<SwfTriangleBatch>());
    const auto empty = ShapeWithSolids(1);  // styles but no records
    auto strokesOnly = ShapeWithSolids(0, 1);
    AddOutline(*strokesOnly, Rect(0, 0, 500, 500), -1, 0);
    // More shapes than tolerances: the last one has none.
    const std::vector<std::shared_ptr<SwfShapeData>> shapes{nullptr, batched, good, empty, strokesOnly, good};
    const std::vector<float> tolerances(5, Tolerance);

    for (const bool parallel : {false, true}) {
        SCOPED_TRACE(parallel ? "workers" : "this thread");
        const auto result = SwfMeshBuilder::PrepareMany(shapes, tolerances, parallel, parallel ? Workers : Serial);
        ASSERT_TRUE(result.has_value());
        ASSERT_EQ(result->size(), shapes.size());
        EXPECT_EQ((*result)[0], nullptr);
        EXPECT_EQ((*result)[1], nullptr);
        ASSERT_TRUE((*result)[2]);
        EXPECT_EQ((*result)[2]->fillTessellations.size(), 2u);
        EXPECT_EQ((*result)[3], nullptr);
        // A shape without valid fills is still prepared: geometry, no tessellation slot.
        ASSERT_TRUE((*result)[4]);
        EXPECT_TRUE((*result)[4]->fillTessellations.empty());
        ASSERT_TRUE((*result)[4]->geometry);
        EXPECT_EQ((*result)[4]->geometry->strokes.size(), 1u);
        EXPECT_EQ((*result)[5], nullptr);
    }
    EXPECT_TRUE(SwfMeshBuilder::PrepareMany({}, {}, false, Serial).value().empty());
}

TEST_F(ShapePreparation, PrepareManyTessellatesHeaviestFillsFirstAcrossShapes) {
    auto a = ShapeWithSolids(2);
    AddOutline(*a, Polygon(1000, 1000, 900, 12), 0);
    AddOutline(*a, Polygon(4000, 1000, 900, 40), 1, -1, 1);
    auto b = ShapeWithSolids(2);
    AddOutline(*b, Polygon(1000, 1000, 900, 25), 0);
    AddOutline(*b, Polygon(4000, 1000, 900, 6), 1, -1, 1);
    probe.Install();
    const auto result = SwfMeshBuilder::PrepareMany({a, b}, {Tolerance, Tolerance}, false, Serial);
    ASSERT_TRUE(result.has_value());
    const std::vector<ProbeLog::Call> expected{
        {a.get(), -1}, {b.get(), -1}, {a.get(), 1}, {b.get(), 0}, {a.get(), 0}, {b.get(), 1}};
    EXPECT_EQ(probe.Calls(), expected);
}

TEST_F(ShapePreparation, AFailureDropsOnlyTheShapeItHappenedIn) {
    const auto cases = ComparisonShapes();
    const auto shapes = ShapesOf(cases);
    const std::vector<float> tolerances(shapes.size(), Tolerance);
    struct Fault {
        size_t shape;
        int32_t fillPath;
    };
    // Geometry of shape 1; the second fill of shape 5; the only fill of shape 2.
    for (const Fault fault : {Fault{1, -1}, Fault{5, 1}, Fault{2, 0}}) {
        for (const bool parallel : {false, true}) {
            SCOPED_TRACE(testing::Message() << "shape " << fault.shape << " path " << fault.fillPath
                                            << (parallel ? " on workers" : " on this thread"));
            ProbeLog log;
            log.ThrowAt(shapes[fault.shape].get(), fault.fillPath);
            log.Install();
            const auto result = SwfMeshBuilder::PrepareMany(shapes, tolerances, parallel, parallel ? Workers : Serial);
            SwfMeshBuilder::SetPreparationProbe({});
            ASSERT_TRUE(result.has_value());
            for (size_t i = 0; i < shapes.size(); ++i) {
                EXPECT_EQ((*result)[i] == nullptr, i == fault.shape) << "shape " << i;
            }
        }
    }
}

TEST_F(ShapePreparation, ExceptionsOfOtherTypesReachTheCaller) {
    const auto shape = ComparisonShapes()[0].shape;
    SwfMeshBuilder::SetPreparationProbe([](const SwfShapeData*, int32_t fillPath) {
        if (fillPath == 0) throw 7;
    });
    EXPECT_THROW(SwfMeshBuilder::PrepareMany({shape}, {Tolerance}, false, Serial), int);
    EXPECT_THROW(SwfMeshBuilder::PrepareMany({shape, shape}, {Tolerance, Tolerance}, true, Workers), int);
}

TEST_F(ShapePreparation, SteppedPreparationTakesOneFillPerStepHeaviestFirstWithEqualWeightsInPathOrder) {
    // Fill weights (points) by path: 8, 30, 8, 50.
    auto shape = ShapeWithSolids(4);
    AddOutline(*shape, Polygon(1000, 1000, 900, 8), 0);
    AddOutline(*shape, Polygon(4000, 1000, 900, 30), 1, -1, 1);
    AddOutline(*shape, Polygon(7000, 1000, 900, 8), 2, -1, 2);
    AddOutline(*shape, Polygon(10000, 1000, 900, 50), 3, -1, 3);
    probe.Install();

    SwfMeshBuilder::SteppedPreparation job(shape, Tolerance);
    EXPECT_FALSE(job.done);
    EXPECT_DOUBLE_EQ(job.NextStepCost(), 0.2);
    const std::vector<double> costs{0.8 * 50 / 96, 0.8 * 30 / 96, 0.8 * 8 / 96, 0.8 * 8 / 96};
    for (size_t step = 0; step < costs.size(); ++step) {
        job.Step();
        ASSERT_FALSE(job.done) << "after step " << step + 1;
        EXPECT_EQ(job.result, nullptr);
        EXPECT_DOUBLE_EQ(job.NextStepCost(), costs[step]) << "after step " << step + 1;
    }
    EXPECT_EQ(job.total, 96);
    job.Step();
    ASSERT_TRUE(job.done);
    EXPECT_DOUBLE_EQ(job.NextStepCost(), 0.0);
    ASSERT_TRUE(job.result);
    EXPECT_EQ(job.result->tolerance, Tolerance);
    ASSERT_EQ(job.result->fillTessellations.size(), 4u);
    for (const auto& slot : job.result->fillTessellations) EXPECT_TRUE(slot && slot->ok);

    const auto* s = shape.get();
    const std::vector<ProbeLog::Call> expected{{s, -1}, {s, 3}, {s, 1}, {s, 0}, {s, 2}};
    EXPECT_EQ(probe.Calls(), expected);
    job.Step();  // done: nothing more happens
    EXPECT_EQ(probe.Calls().size(), expected.size());
    EXPECT_TRUE(job.result);
}

TEST_F(ShapePreparation, SteppedPreparationOfShapesItCannotPrepareIsDoneAtOnce) {
    auto batched = ComparisonShapes()[0].shape;
    batched->triangleBatches.push_back(std::make_shared<SwfTriangleBatch>());
    probe.Install();
    for (const auto& shape : {std::shared_ptr<SwfShapeData>(), ShapeWithSolids(1), batched}) {
        SwfMeshBuilder::SteppedPreparation job(shape, Tolerance);
        EXPECT_TRUE(job.done);
        EXPECT_DOUBLE_EQ(job.NextStepCost(), 0.0);
        job.Step();
        EXPECT_FALSE(job.started);
        EXPECT_EQ(job.result, nullptr);
    }
    EXPECT_TRUE(probe.Calls().empty());
}

TEST_F(ShapePreparation, SteppedPreparationWithoutValidFillsFinishesInItsFirstStep) {
    auto shape = ShapeWithSolids(0, 1);
    AddOutline(*shape, Rect(0, 0, 500, 500), 0, 0);  // fill style 0 does not exist
    SwfMeshBuilder::SteppedPreparation job(shape, Tolerance);
    job.Step();
    ASSERT_TRUE(job.done);
    ASSERT_TRUE(job.result);
    EXPECT_TRUE(job.result->fillTessellations.empty());
    ASSERT_TRUE(job.result->geometry);
    EXPECT_EQ(job.result->geometry->strokes.size(), 1u);
    ExpectSameMesh(Plain(*shape), FromPrepared(*shape, job.result), "strokes only");
}

TEST_F(ShapePreparation, SteppedPreparationThatFailsIsDoneWithoutResult) {
    const auto shape = ComparisonShapes()[5].shape;  // three fills
    for (const int32_t faultAt : {-1, 0, 2}) {
        SCOPED_TRACE(faultAt);
        ProbeLog log;
        log.ThrowAt(shape.get(), faultAt);
        log.Install();
        SwfMeshBuilder::SteppedPreparation job(shape, Tolerance);
        for (int i = 0; i < 4 && !job.done; ++i) job.Step();
        SwfMeshBuilder::SetPreparationProbe({});
        EXPECT_TRUE(job.done);
        EXPECT_EQ(job.result, nullptr);
        EXPECT_EQ(job.geometry, nullptr);
        EXPECT_DOUBLE_EQ(job.NextStepCost(), 0.0);
        EXPECT_EQ(log.Calls().back().fillPath, faultAt) << "nothing runs after the failure";
    }
}

TEST_F(ShapePreparation, CreateEstimatesTheMemoryOfPathsAndTessellations) {
    using Render::FillContour;
    using Render::FillPath;
    using Render::StrokePath;
    auto contour = [](size_t points) {
        auto c = std::make_shared<FillContour>();
        c->points.resize(points);
        return std::shared_ptr<const FillContour>(c);
    };
    auto geometry = std::make_shared<Render::ShapeGeometry>();
    auto first = std::make_shared<FillPath>();
    first->contours = {contour(3), contour(5)};  // weight 8
    auto second = std::make_shared<FillPath>();
    second->contours = {contour(4)};  // weight 4
    geometry->fills = {first, second};
    auto stroke = std::make_shared<StrokePath>();
    stroke->points.resize(6);
    geometry->strokes = {stroke};
    auto tessellation = std::make_shared<SwfMeshBuilder::FillTessellation>();
    tessellation->positions.resize(5);
    tessellation->indices.resize(9);

    const auto prepared = SwfMeshBuilder::PreparedShape::Create(geometry, {tessellation, nullptr}, 2.5f);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->memoryBytes, 256 + 8 * 8 + 8 * 4 + 8 * 5 + 4 * 9 + 8 * 6);
    EXPECT_EQ(prepared->tolerance, 2.5f);
    EXPECT_EQ(prepared->geometry, geometry);
    ASSERT_EQ(prepared->fillTessellations.size(), 2u);
    EXPECT_EQ(prepared->fillTessellations[0], tessellation);

    // A weight past the 32-bit range is counted at the limit.
    auto huge = std::make_shared<FillPath>();
    auto big = std::make_shared<FillContour>();
    big->points.resize(size_t(1) << 20);
    huge->contours.assign(2049, big);  // 2049 * 2^20 points
    auto hugeGeometry = std::make_shared<Render::ShapeGeometry>();
    hugeGeometry->fills = {huge};
    EXPECT_EQ(SwfMeshBuilder::PreparedShape::Create(hugeGeometry, {nullptr}, 1.0f)->memoryBytes,
              256 + 8 * int64_t(2147483647));
    EXPECT_EQ(SwfMeshBuilder::PreparedShape::Create(nullptr, {}, 1.0f)->memoryBytes, 256);
}
