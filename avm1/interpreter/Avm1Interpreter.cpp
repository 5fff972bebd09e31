#include "avm1/interpreter/Avm1Interpreter.h"

#include <algorithm>
#include <chrono>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "base/core/Exception.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcTracer.h"
#include "base/text/SwfCaseMapping.h"
#include "base/text/Utf.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObjectContainer.h"
#include "swf/SwfLegacyText.h"

namespace {

Avm1Context* NewStandaloneContext() {
    Avm1Context* context = GcNew<Avm1Context>(8, nullptr, nullptr);
    Avm1Builtins::InstallAll(context);
    return context;
}

bool NamesMatch(const std::u16string& a, const std::u16string& b, bool ignoreCase) {
    if (a.size() != b.size()) return false;
    return ignoreCase ? SwfCaseMapping::IgnoreCaseEqual::Equal(a, b) : a == b;
}

}  // namespace

Avm1Interpreter::Avm1Interpreter(Avm1Context* context) : context_(context ? context : NewStandaloneContext()) {
    context_->interpreter = this;
}

Avm1Interpreter::Avm1Interpreter(Avm1Context* context, std::shared_ptr<SwfDiagnostics> diagnosticsArgument)
    : Avm1Interpreter(context) {
    diagnostics = std::move(diagnosticsArgument);
}

void Avm1Interpreter::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    tracer.Mark(context_);
}

void Avm1Interpreter::BeginUpdate() {
    if (updateDepth_ == 0) {
        updateStart_ = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
        context_->ResetGetTimerCalls();
    }
    ++updateDepth_;
}

void Avm1Interpreter::EndUpdate() {
    if (updateDepth_ <= 0) throw InvalidOperationException("EndUpdate without a matching BeginUpdate.");
    --updateDepth_;
    if (updateDepth_ == 0) context_->ResetGetTimerCalls();
}

void Avm1Interpreter::ExecuteOnLargeStack(const SwfByteBlock& actions, DisplayObject* target, GcObject* extra) {
    if (executeHook) {
        executeHook(actions, target, extra);
        return;
    }
    if (!actions) return;
    MovieClip* clip = nullptr;
    for (DisplayObject* at = target; at && !clip; at = at->GetParent()) clip = at->AsMovieClip();
    EnterFrame(context_->GetSwfVersionOf(clip));
    try {
        RunUrlActions(*actions, target);
    } catch (...) {
        LeaveFrame();
        throw;
    }
    LeaveFrame();
}

// The least form of the run loop: action records are walked with their lengths checked,
// GetURL runs, End stops the block, and every other action is passed over.
void Avm1Interpreter::RunUrlActions(const std::vector<uint8_t>& bytes, DisplayObject* target) {
    size_t at = 0;
    while (at < bytes.size()) {
        const uint8_t code = bytes[at++];
        if (code == 0x00) return;
        if (code < 0x80) continue;
        if (bytes.size() - at < 2) return;
        const size_t length = bytes[at] | (bytes[at + 1] << 8);
        at += 2;
        if (bytes.size() - at < length) return;
        const size_t payload = at;
        at += length;
        if (code != 0x83) continue;
        // Two zero-ended strings: the address and the window.
        const size_t urlEnd = std::find(bytes.begin() + payload, bytes.begin() + at, uint8_t(0)) - bytes.begin();
        if (urlEnd >= at) continue;
        const size_t windowEnd = std::find(bytes.begin() + urlEnd + 1, bytes.begin() + at, uint8_t(0)) - bytes.begin();
        if (windowEnd >= at) continue;
        const bool legacy = GetCurrentSwfVersion() <= 5;
        auto text = [&bytes, legacy](size_t start, size_t end) {
            return legacy ? SwfLegacyText::Decode(bytes.data(), start, end - start)
                          : Utf8ToUtf16(bytes.data() + start, end - start);
        };
        bool isFsCommand = false;
        context_->GetUrl(text(payload, urlEnd), text(urlEnd + 1, windowEnd), 0, false, false, false, target,
                         isFsCommand, nullptr, u"", nullptr);
    }
}

void Avm1Interpreter::AdvanceIntervals(double) {}

void Avm1Interpreter::ResetFrameState() { context_->blockedMilliseconds = 0; }

int32_t Avm1Interpreter::GetCurrentSwfVersion() const {
    if (frameDepth_ > 0 && frameSwfVersion_ > 0) return frameSwfVersion_;
    return context_->defaultSwfVersion;
}

void Avm1Interpreter::EnterFrame(int32_t swfVersion) {
    outerFrameVersions_.push_back(frameSwfVersion_);
    frameSwfVersion_ = swfVersion;
    ++frameDepth_;
}

void Avm1Interpreter::LeaveFrame() {
    if (frameDepth_ <= 0) return;
    --frameDepth_;
    frameSwfVersion_ = outerFrameVersions_.back();
    outerFrameVersions_.pop_back();
}

Avm1Value Avm1Interpreter::CallScriptFunction(Avm1Function* function, const Avm1Value& thisValue,
                                              const std::vector<Avm1Value>& arguments, int32_t) {
    if (scriptCallHook) return scriptCallHook(function, thisValue, arguments);
    return Avm1Value::Undefined();
}

DisplayObject* Avm1Interpreter::ResolveTarget(const Avm1Value& target, DisplayObject* base, bool emptyPathIsBase) {
    if (target.IsObject()) return Avm1DisplayObjectWrapper::DisplayObjectOf(target.AsObject());
    const std::u16string path = Avm1Value::ToString(target, context_);
    if (path.empty()) return emptyPathIsBase ? base : nullptr;
    const bool ignoreCase = context_->GetSwfVersion() < 7;
    DisplayObject* at = base;
    size_t position = 0;
    if (path[0] == u'/') {
        at = context_->FindRoot(base);
        position = 1;
    }
    while (position < path.size()) {
        size_t next = path.find_first_of(u"./:", position);
        if (next == std::u16string::npos) next = path.size();
        const std::u16string segment = path.substr(position, next - position);
        position = next + 1;
        if (segment.empty()) continue;
        if (NamesMatch(segment, u"_root", true)) {
            at = context_->FindRoot(at);
        } else if (NamesMatch(segment, u"_parent", true)) {
            at = at ? at->GetParent() : nullptr;
        } else if (segment.size() > 6 && NamesMatch(segment.substr(0, 6), u"_level", true)) {
            int32_t level = 0;
            if (!Avm1Context::TryParseInt32(segment.substr(6), level)) return nullptr;
            at = context_->GetLevel(level);
        } else {
            DisplayObjectContainer* container = at ? at->AsContainer() : nullptr;
            DisplayObject* found = nullptr;
            if (container)
                for (DisplayObject* child : container->Children())
                    if (child && child->GetName() && NamesMatch(*child->GetName(), segment, ignoreCase)) {
                        found = child;
                        break;
                    }
            at = found;
        }
        if (!at) return nullptr;
    }
    return at;
}
