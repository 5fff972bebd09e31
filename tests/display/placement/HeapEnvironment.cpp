// Tests create display objects on the managed heap without pinning them; the
// final collection frees them (and what they own outside the heap) before the
// leak checker looks.

#include <gtest/gtest.h>

#include "base/gc/GcHeap.h"

namespace {

class CollectAtExit : public ::testing::Environment {
public:
    void TearDown() override { GcHeap::Instance().Collect(false); }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new CollectAtExit);

}  // namespace
