#pragma once
// A diagnostic report of the managed heap: after a full collection, walks the object
// graph from the player's roots and then from the pinned objects, counts the reachable
// objects and their estimated sizes per class, and notes through which class each
// object was first reached ("via"), so a leak shows up as a class with many objects
// and the classes that hold them.
//
// Runs on the thread that owns the heap; it collects, so nothing may run scripts
// meanwhile. The walk only visits (no mark changes), so the next collection is as it
// would have been.

#include <cstdint>
#include <functional>
#include <string>

class GcTracer;

class SwfHeapCensus {
public:
    // The walk stops silently after this many objects.
    static constexpr int64_t MaxWalkedObjects = 50000000;
    static constexpr int ListedClasses = 40;
    static constexpr int ClassesWithLabels = 12;
    static constexpr int LabelsPerClass = 6;

    // Appends the report to `out`. rootTracer reports the player's roots, as the
    // heap's root callback does.
    static void Log(const std::function<void(GcTracer&)>& rootTracer, std::string& out);
};
