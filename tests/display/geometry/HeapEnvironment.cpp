// Test objects live unpinned on the managed heap; the final collection frees
// them before the leak checker looks.

#include <gtest/gtest.h>

#include "base/gc/GcHeap.h"

namespace {

class CollectAtExit : public ::testing::Environment {
public:
    void TearDown() override { GcHeap::Instance().Collect(false); }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new CollectAtExit);

}  // namespace
