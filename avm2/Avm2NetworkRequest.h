#pragma once
// One AS3 network request as the runtime's transport carries it: the nested
// movie load's arguments and its two outcome callbacks.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/gc/GcHeap.h"

class Avm2Object;

class Avm2NetworkRequest : public GcObject {
public:
    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;
    using FinishedCallback = std::function<void(Bytes bytes, const std::u16string& finalAddress, int64_t status)>;
    using FailedCallback = std::function<void(const std::u16string& errorText)>;

    Avm2NetworkRequest(Avm2Object* loader, std::u16string address, Bytes requestData, FinishedCallback finished,
                       FailedCallback failed);

    void Trace(GcTracer& tracer) override;

    Avm2Object* loader = nullptr;
    std::u16string address;
    Bytes requestData;
    FinishedCallback finished;
    FailedCallback failed;
};
