#include "avm2/Avm2NetworkRequest.h"

#include "avm2/Avm2Object.h"

Avm2NetworkRequest::Avm2NetworkRequest(Avm2Object* loader, std::u16string address, Bytes requestData,
                                       FinishedCallback finished, FailedCallback failed)
    : loader(loader), address(std::move(address)), requestData(std::move(requestData)),
      finished(std::move(finished)), failed(std::move(failed)) {}

void Avm2NetworkRequest::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    tracer.Mark(loader);
}
