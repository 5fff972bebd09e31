// Any bytes loaded as a movie into a runtime and played for a few frames: loading either
// throws one of the program's exceptions or builds a movie, and playing it places,
// nests and removes whatever the file asks for without crashing or growing without bound.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "avm2/Avm2ExecutionOptions.h"
#include "base/core/Exception.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcRoot.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/runtime/SwfRuntime.h"

namespace {

constexpr int32_t FramesToPlay = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    auto diagnostics = std::make_shared<SwfDiagnostics>();
    diagnostics->verbosity = 0;
    diagnostics->traceSink = [](const std::u16string&) {};
    {
        GcRoot<Core::SwfRuntime> runtime(
            GcNew<Core::SwfRuntime>(diagnostics, std::make_shared<Avm2ExecutionOptions>()));
        try {
            runtime->Load(bytes, Core::SwfQuality::High, false, false);
            runtime->fixedStep = true;
            for (int32_t update = 0; update < FramesToPlay; ++update) runtime->Update(1.0f / 24.0f);
        } catch (const Exception&) {
            // Bad input is reported by exception; the runtime stays a valid object.
        }
        runtime->Shutdown();
    }
    GcHeap::Instance().Collect(false);
    return 0;
}
