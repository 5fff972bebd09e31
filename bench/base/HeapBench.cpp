// Managed heap throughput: creating small objects through the heap against plain
// operator new/delete of the same objects, and the cost of a full collection.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "base/gc/GcHeap.h"

namespace {


// 48 bytes: vtable, header word, a pointer and three words.
class SmallObject : public GcObject {
public:
    void Trace(GcTracer& tracer) override {
        GcObject::Trace(tracer);
        tracer.Mark(next);
    }
    SmallObject* next = nullptr;
    uint64_t a = 0, b = 0, c = 0;
};
static_assert(sizeof(SmallObject) == 48);

// The same object without the heap.
class PlainObject {
public:
    virtual ~PlainObject() = default;
    uint64_t header = 0;
    PlainObject* next = nullptr;
    uint64_t a = 0, b = 0, c = 0;
};
static_assert(sizeof(PlainObject) == 48);

// Create a batch, then reclaim it: a collection for the heap, deletes for operator new.
// 20,000 objects fit in the 32 empty pages the arena keeps committed; 100,000 do
// not: the pages beyond those are listed as decommitted by each collection but
// stay backed until the next one, so the round in between reuses them.
void BM_HeapCreateAndCollect(benchmark::State& state) {
    const size_t Batch = static_cast<size_t>(state.range(0));
    GcHeap& heap = GcHeap::Instance();
    heap.Collect(false);
    for (auto _ : state) {
        for (size_t i = 0; i < Batch; ++i) benchmark::DoNotOptimize(GcNew<SmallObject>());
        heap.Collect(false);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Batch));
    state.counters["ns/object"] =
        benchmark::Counter(static_cast<double>(state.iterations() * Batch), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HeapCreateAndCollect)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_OperatorNewAndDelete(benchmark::State& state) {
    const size_t Batch = static_cast<size_t>(state.range(0));
    std::vector<PlainObject*> objects(Batch);
    for (auto _ : state) {
        for (size_t i = 0; i < Batch; ++i) {
            objects[i] = new PlainObject();
            benchmark::DoNotOptimize(objects[i]);
        }
        for (PlainObject* obj : objects) delete obj;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Batch));
    state.counters["ns/object"] =
        benchmark::Counter(static_cast<double>(state.iterations() * Batch), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OperatorNewAndDelete)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Creation alone: allocation, construction and registration.
void BM_HeapCreateOnly(benchmark::State& state) {
    const size_t Batch = static_cast<size_t>(state.range(0));
    GcHeap& heap = GcHeap::Instance();
    heap.Collect(false);
    for (auto _ : state) {
        for (size_t i = 0; i < Batch; ++i) benchmark::DoNotOptimize(GcNew<SmallObject>());
        state.PauseTiming();
        heap.Collect(false);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Batch));
    state.counters["ns/object"] =
        benchmark::Counter(static_cast<double>(state.iterations() * Batch), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HeapCreateOnly)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_OperatorNewOnly(benchmark::State& state) {
    const size_t Batch = static_cast<size_t>(state.range(0));
    std::vector<PlainObject*> objects(Batch);
    for (auto _ : state) {
        for (size_t i = 0; i < Batch; ++i) {
            objects[i] = new PlainObject();
            benchmark::DoNotOptimize(objects[i]);
        }
        state.PauseTiming();
        for (PlainObject* obj : objects) delete obj;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Batch));
    state.counters["ns/object"] =
        benchmark::Counter(static_cast<double>(state.iterations() * Batch), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OperatorNewOnly)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A full collection of 1,000,000 objects of which 10% are live (linked in chains
// of 10 from 10,000 roots reported by a root callback), sweep and destruction included.
void BM_FullCollection(benchmark::State& state) {
    constexpr size_t Total = 1000000;
    constexpr size_t Live = Total / 10;
    GcHeap& heap = GcHeap::Instance();
    heap.Collect(false);
    std::vector<SmallObject*> roots;
    for (size_t i = 0; i < Live / 10; ++i) {
        SmallObject* head = GcNew<SmallObject>();
        roots.push_back(head);
        for (int j = 1; j < 10; ++j) {
            SmallObject* next = GcNew<SmallObject>();
            next->next = head;
            head = next;
        }
        roots.back() = head;
    }
    int32_t callback = heap.AddRootCallback([&roots](GcTracer& tracer) { tracer.Mark(roots); });
    heap.Collect(false);
    int64_t mark = 0, sweep = 0, free = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Garbage interleaved with nothing else: the survivors stay at the front of the list.
        for (size_t i = 0; i < Total - Live; ++i) GcNew<SmallObject>();
        state.ResumeTiming();
        uint64_t freed = heap.Collect(false);
        if (freed != Total - Live) state.SkipWithError("unexpected freed count");
        mark += heap.MarkMicroseconds();
        sweep += heap.SweepMicroseconds();
        free += heap.FreeMicroseconds();
    }
    heap.RemoveRootCallback(callback);
    heap.Collect(false);
    double iterations = static_cast<double>(state.iterations());
    state.counters["ns/object"] =
        benchmark::Counter(static_cast<double>(state.iterations() * Total), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["mark_ms"] = static_cast<double>(mark) / 1000.0 / iterations;
    state.counters["sweep_ms"] = static_cast<double>(sweep) / 1000.0 / iterations;
    state.counters["free_ms"] = static_cast<double>(free) / 1000.0 / iterations;
}
BENCHMARK(BM_FullCollection)->Unit(benchmark::kMillisecond);

}  // namespace
