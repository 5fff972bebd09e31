#include "base/gc/SwfHeapCensus.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/gc/GcHeap.h"
#include "base/text/Utf.h"

namespace {

// Objects reached straight from the roots or the pins carry these labels; every other
// object the index of the class it was reached through.
constexpr int32_t RootLabel = -1;
constexpr int32_t PinnedLabel = -2;

struct LabelCount {
    int32_t label = 0;
    int64_t objects = 0;
    int64_t bytes = 0;
};

struct ClassCount {
    std::string name;
    int64_t size = 0;
    int64_t objects = 0;
    int64_t bytes = 0;
    // In the order the labels were first seen, which breaks ties in the listing.
    std::vector<LabelCount> labels;
};

class Census {
public:
    // The class of an object, counted from its first sighting on.
    int32_t ClassOf(const GcObject* object) {
        const std::type_info& type = typeid(*object);
        const auto [it, added] = classIndex_.try_emplace(std::type_index(type), static_cast<int32_t>(classes_.size()));
        if (added) {
            ClassCount entry;
            entry.name = CleanTypeName(type);  // once per class: names are costly to make
            entry.size = static_cast<int64_t>(GcHeap::TypeSize(type));
            classes_.push_back(std::move(entry));
        }
        return it->second;
    }

    void Visit(GcObject* object) {
        if (object == nullptr || !seen_.insert(object).second) return;
        queue_.push_back(object);
        const int32_t index = ClassOf(object);
        ClassCount& entry = classes_[static_cast<size_t>(index)];
        const uint64_t key = static_cast<uint64_t>(static_cast<uint32_t>(index)) << 32 |
                             static_cast<uint32_t>(currentLabel_);
        const auto [at, added] = labelIndex_.try_emplace(key, entry.labels.size());
        if (added) entry.labels.push_back(LabelCount{currentLabel_, 0, 0});
        LabelCount& label = entry.labels[at->second];
        label.objects += 1;
        label.bytes += entry.size;
    }

    void Walk(GcTracer& tracer) {
        while (!queue_.empty() && walked_ < SwfHeapCensus::MaxWalkedObjects) {
            GcObject* object = queue_.front();
            queue_.pop_front();
            ++walked_;
            const int32_t index = ClassOf(object);
            ClassCount& entry = classes_[static_cast<size_t>(index)];
            entry.objects += 1;
            entry.bytes += entry.size;
            currentLabel_ = index;
            object->Trace(tracer);
        }
    }

    void SetLabel(int32_t label) { currentLabel_ = label; }

    void Report(int64_t heapBytes, int64_t elapsedMilliseconds, std::string& out) const {
        std::vector<const ClassCount*> order;
        order.reserve(classes_.size());
        int64_t estimate = 0;
        for (const ClassCount& entry : classes_) {
            order.push_back(&entry);
            estimate += entry.bytes;
        }
        std::stable_sort(order.begin(), order.end(),
                         [](const ClassCount* a, const ClassCount* b) { return a->bytes > b->bytes; });

        out += "HEAP-CENSUS: heap " + std::to_string(heapBytes >> 20) +
               " MB after full collection; reachable from the player " + std::to_string(walked_) + " objects, ~" +
               std::to_string(estimate >> 20) + " MB (estimate), walked in " + std::to_string(elapsedMilliseconds) +
               " ms\n";
        const size_t listed = std::min(order.size(), static_cast<size_t>(SwfHeapCensus::ListedClasses));
        for (size_t i = 0; i < listed; ++i) {
            const ClassCount& entry = *order[i];
            out += "  " + entry.name + ": " + std::to_string(entry.objects) + " x, " + std::to_string(entry.bytes >> 10) +
                   " KB\n";
            if (i >= static_cast<size_t>(SwfHeapCensus::ClassesWithLabels)) continue;
            std::vector<LabelCount> labels = entry.labels;
            std::stable_sort(labels.begin(), labels.end(), [](const LabelCount& a, const LabelCount& b) {
                if (a.bytes != b.bytes) return a.bytes > b.bytes;
                return a.objects > b.objects;
            });
            const size_t shown = std::min(labels.size(), static_cast<size_t>(SwfHeapCensus::LabelsPerClass));
            for (size_t j = 0; j < shown; ++j) {
                const LabelCount& label = labels[j];
                out += "      via " + LabelName(label.label) + ": " + std::to_string(label.objects);
                if (label.bytes > 0) out += " (" + std::to_string(label.bytes >> 10) + " KB)";
                out += '\n';
            }
        }
    }

private:
    std::string LabelName(int32_t label) const {
        if (label == RootLabel) return "(root)";
        if (label == PinnedLabel) return "(pinned)";
        return classes_[static_cast<size_t>(label)].name;
    }

    std::unordered_map<std::type_index, int32_t> classIndex_;
    std::vector<ClassCount> classes_;
    // (class index, label) to the label's place in that class's list.
    std::unordered_map<uint64_t, size_t> labelIndex_;
    std::unordered_set<GcObject*> seen_;
    std::deque<GcObject*> queue_;
    int32_t currentLabel_ = RootLabel;
    int64_t walked_ = 0;
};

}  // namespace

void SwfHeapCensus::Log(const std::function<void(GcTracer&)>& rootTracer, std::string& out) {
    GcHeap& heap = GcHeap::Instance();
    heap.Collect(false);

    int64_t heapBytes = 0;
    heap.ForEachObject([&heapBytes](const GcObject* object, bool) {
        heapBytes += static_cast<int64_t>(GcHeap::TypeSize(typeid(*object)));
    });
    const auto started = std::chrono::steady_clock::now();

    Census census;
    GcTracer tracer([&census](GcObject* object) { census.Visit(object); });
    census.SetLabel(RootLabel);
    if (rootTracer) rootTracer(tracer);
    census.Walk(tracer);

    census.SetLabel(PinnedLabel);
    // The walk visits the object graph and changes nothing in it; the heap lends its
    // objects as const only because ordinary visitors must not.
    heap.ForEachObject([&census](const GcObject* object, bool pinned) {
        if (pinned) census.Visit(const_cast<GcObject*>(object));
    });
    census.Walk(tracer);

    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    census.Report(heapBytes, static_cast<int64_t>(elapsed.count()), out);
}
