#pragma once
// The AVM1 interpreter: runs the action blocks of one context (frame actions, clip events,
// frame calls) on an operand stack with four global registers, a constant pool and a scope
// chain. Every way of running code ends in Run, which walks the records of a frame and hands
// each action to its handler through Dispatch.
//
// Source files, one per concern:
//   Avm1Interpreter.cpp       construction, entry points, update boundaries, execution
//                             states, limits and halting, target resolution
//   Avm1RunLoop.cpp           Run, Dispatch, payload readers, stack/register/branch actions
//   Avm1DecodedCode.cpp       decoded actions per code buffer and the decoded step
//   Avm1VariableSites.cpp     GetVariable, CallFunction and SetVariable through their caches
//   Avm1ValueActions.cpp      arithmetic, comparison, logical, bitwise and string actions
//   Avm1PushActions.cpp       ConstantPool and Push
//   Avm1TimelineActions.cpp   timeline, movie, URL and trace actions, frame calls, quality
//   Avm1ClipActions.cpp       actions on clips by target: SetTarget, GotoFrame2, the sprite
//                             actions (duplicate, remove, drag) and the target resolvers
//   Avm1VariableActions.cpp   variables, members, display properties by index, deletion,
//                             enumeration and the conversions of values to objects
//   Avm1FunctionActions.cpp   DefineFunction and DefineFunction2; script calls: frames,
//                             activation, arguments, registers, recursion limit, pools
//   Avm1CallActions.cpp       CallFunction, CallMethod, NewObject, NewMethod, Return,
//                             Extends and the call routines they share
//
// Bad byte code is ordinary input: every read is bounded, problems are reported through
// `diagnostics` (category Avm1) and the block goes on or ends; the script time limit halts
// the machine for good with one error.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "avm1/display/Avm1TargetPaths.h"
#include "avm1/display/Avm1Variables.h"
#include "avm1/interpreter/Avm1Frame.h"
#include "avm1/values/Avm1Value.h"
#include "base/gc/GcObject.h"
#include "swf/SwfByteBlock.h"

class Avm1Array;
class Avm1Context;
class Avm1Function;
class DisplayObject;
class DisplayObjectContainer;
class MovieClip;
class SwfDiagnostics;

class Avm1Interpreter : public GcObject {
public:
    using ExecuteHook = std::function<void(const SwfByteBlock& actions, DisplayObject* target, GcObject* extra)>;

    // The operand stack and the four global registers, shared by the frames of one entry.
    class Avm1ExecutionState : public GcObject {
    public:
        static Avm1ExecutionState* Create();
        void Trace(GcTracer& tracer) override;

        Avm1Value Pop() noexcept;
        void Push(const Avm1Value& value);
        // Room for n more values (capacity doubles); throws OutOfMemoryException past 2^30.
        void Reserve(int32_t n);
        void Truncate(int32_t n);
        // Clears the entries below the high-water mark and empties the stack.
        void Reset();
        void RaiseHighWater() noexcept {
            if (top > highWater) highWater = top;
        }

        std::vector<Avm1Value> stack = std::vector<Avm1Value>(64);
        int32_t top = 0;
        int32_t highWater = 0;
        Avm1Value registers[4]{};
        uint8_t inUse = 0;
        uint8_t frameReset = 0;
    };

    // The inline cache of one GetVariable or CallFunction of decoded code: which scope entry
    // held the name, and the objects (with their member versions) and clips (with their
    // child-name versions) above it whose changes could make another entry answer first.
    class VariableSite {
    public:
        struct Record {
            Avm1Object* object = nullptr;
            int32_t memberVersion = 0;
            Avm1Shape* shape = nullptr;
            MovieClip* clip = nullptr;
            uint64_t childVersion = 0;
            uint32_t instanceVersion = 0;
        };
        void Trace(GcTracer& tracer) const;
        // Drops the fill; the next lookup is a full one.
        void Invalidate();

        Avm1Context* context = nullptr;
        std::u16string name;
        int32_t frameSwfVersion = 0;
        int32_t governingSwfVersion = 0;
        int32_t foundIndex = -1;
        // One per scope entry above the found one, innermost first; null for an activation.
        std::vector<Avm1Object*> recordedObjects;
        std::vector<int32_t> recordOffsets;
        std::vector<Record> records;
        uint8_t valid = 0;
        uint8_t disabled = 0;
        uint8_t pseudo = 0;
        uint8_t clipPseudo = 0;
        int32_t misses = 0;
        int64_t hits = 0;
        std::unique_ptr<Avm1Object::MemberCache> memberCache;
        Avm1Shape* emptyActivationShape = nullptr;
    };


    // The decoded form of one code buffer, made once and kept while the buffer lives: per
    // offset the 1-based number of its decoded entry (-1: not decodable, 0: not yet decoded),
    // the entries, their Push values and the caches of the member and variable actions.
    // Entries never move, so a step may keep a pointer to its entry while others decode.
    class DecodedCode {
    public:
        struct PushValue {
            // 0 literal, 1 register, 2 constant pool entry.
            uint8_t kind = 0;
            int32_t index = 0;
            Avm1Value literal{};
        };
        struct Entry {
            uint8_t code = 0;
            // Bit 0: a Push holding strings (decoded for one SWF-version class); bit 1: that
            // class was above 5.
            uint8_t flags = 0;
            int32_t valueCount = 0;
            int32_t payloadOffset = 0;
            int32_t nextOffset = 0;
            int32_t branch = 0;
            // The variable site, member cache or first Push value of the action, else null.
            void* slot = nullptr;
        };
        static constexpr uint8_t VersionDependent = 1;
        static constexpr uint8_t DecodedAboveSwf5 = 2;

        explicit DecodedCode(int32_t size);
        ~DecodedCode();
        DecodedCode(const DecodedCode&) = delete;
        DecodedCode& operator=(const DecodedCode&) = delete;

        int32_t EntryAt(int32_t offset) const noexcept;
        void SetEntryAt(int32_t offset, int32_t number);
        Entry& GetEntry(int32_t number) { return entries_[static_cast<size_t>(number) - 1]; }
        int32_t EntryCount() const noexcept { return static_cast<int32_t>(entries_.size()); }
        Entry& AppendEntry() { return entries_.emplace_back(); }
        // Room for n values of one Push, all in one block.
        PushValue* AllocateValues(int32_t n);
        Avm1Object::MemberCache* NewMemberCache();
        VariableSite* NewVariableSite();
        void Trace(GcTracer& tracer) const;
        // Uses served by the member caches and variable sites so far.
        int64_t CacheHits() const noexcept;

    private:
        static constexpr int32_t PageBits = 8;
        int32_t size_ = 0;
        std::vector<std::unique_ptr<int32_t[]>> pages_;
        std::deque<Entry> entries_;
        std::vector<std::unique_ptr<PushValue[]>> blocks_;
        int32_t lastBlockUsed_ = 0;
        int32_t lastBlockCapacity_ = 0;
        std::vector<std::unique_ptr<Avm1Object::MemberCache>> caches_;
        std::vector<std::unique_ptr<VariableSite>> sites_;
    };

    // A null context gets a new one of SWF 8 with the builtins installed (a machine on its
    // own, for tools and tests). The context's interpreter becomes this one.
    explicit Avm1Interpreter(Avm1Context* context = nullptr);
    // The machine of one movie: script problems go to `diagnostics` (a new record when empty).
    Avm1Interpreter(Avm1Context* context, std::shared_ptr<SwfDiagnostics> diagnostics);

    void Trace(GcTracer& tracer) override;

    Avm1Context* GetContext() const noexcept { return context_; }

    // Off: actions decoded from now on get no member caches or variable sites, so every
    // read takes the full lookup (VORBELIN_AVM1_IC "0" turns it off for every machine).
    bool inlineCaches = Avm1Object::MemberCache::Enabled();

    // ---- entry points and update boundaries ----
    // Nestable; the outermost BeginUpdate takes the clock readings of the script time limit.
    // EndUpdate without a matching BeginUpdate throws InvalidOperationException.
    void BeginUpdate();
    void EndUpdate();
    int32_t UpdateDepth() const noexcept { return updateDepth_; }
    // Steady-clock nanoseconds taken by the outermost BeginUpdate.
    int64_t UpdateStartNanoseconds() const noexcept { return updateStart_; }
    // Runs `actions` for the clip `target`; `extra` is the event object (a button) whose
    // script object becomes `this`, or null. Failures are reported, never thrown.
    void ExecuteOnLargeStack(const SwfByteBlock& actions, DisplayObject* target, GcObject* extra);
    // Per movie frame: clears the getTimer drift and, when no code runs, the operand stack.
    void StartMovieFrame();
    // Takes the execution state for an entry: a fresh one when the current one is in use
    // (returned is the previous state to give back), else null.
    Avm1ExecutionState* AcquireExecutionState();
    void ReleaseExecutionState(Avm1ExecutionState* previous);
    void ReportUncaughtException(const Avm1Value& value);
    static std::vector<Avm1Object*> BuildClipScopeChain(Avm1Context* context, DisplayObject* clip, Avm1Object* extra);
    bool IsTargetRemoved(DisplayObject* clip) const;
    int32_t GetRecursionLimit() const;

    // ---- the run loop ----
    void Run(Avm1Frame* frame);
    void Dispatch(Avm1Frame* frame, uint8_t code, int32_t payloadOffset, int32_t payloadLength);
    // Dispatch with the action's time and allocations added to the timing accounts.
    void TimedDispatch(Avm1Frame* frame, uint8_t code, int32_t payloadOffset, int32_t payloadLength);
    void SetCurrentFrame(Avm1Frame* frame);
    Avm1Frame* CurrentFrame() const noexcept { return currentFrame_; }
    Avm1ExecutionState* ExecutionState() const noexcept { return state_; }
    Avm1ConstantPool* CurrentConstantPool() const noexcept { return constantPool_; }

    // ---- limits and halting ----
    double ElapsedScriptMilliseconds() const;
    void HaltOnTimeout(Avm1Frame* frame);
    void HaltNeverEnding(Avm1Frame* frame, const std::string& reason);
    void HaltWithMessage(const std::string& message);
    // A member lookup went round a "__proto__" cycle.
    void HaltOnPrototypeLoop();
    // XML serialisation met a node that contains itself.
    void HaltOnXmlCycle();
    bool IsHalted() const noexcept { return halted_ != 0; }
    // Nanoseconds of host work that blocked the main thread; not script time.
    static std::atomic<int64_t> excludedTimeNanoseconds;

    // ---- the frame being run ----
    bool HasCurrentFrame() const noexcept { return frameDepth_ > 0 || currentFrame_ != nullptr; }
    int32_t GetCurrentFrameSwfVersion() const noexcept;
    // The version of the code being run, else the context's default.
    int32_t GetCurrentSwfVersion() const;
    // Enters and leaves a frame of the given SWF version without code (natives run for a
    // version outside any block).
    void EnterFrame(int32_t swfVersion);
    void LeaveFrame();

    // ---- clips by target (Avm1ClipActions.cpp) ----
    // The display object a target value names from `base` (null: the effective target of
    // the innermost running frame, or the root when no code runs). An empty path names the
    // base when `emptyPathIsBase` is set.
    DisplayObject* ResolveTarget(const Avm1Value& target, DisplayObject* base, bool emptyPathIsBase);
    DisplayObject* ResolveTargetOrSelf(const Avm1Value& target);
    DisplayObject* ResolveTargetStrict(const Avm1Value& target);
    // Base (else the frame's effective target), then ResolveTargetFrom; only a movie clip.
    MovieClip* ResolveClipFrom(Avm1Frame* frame, const Avm1Value& target, DisplayObject* base, bool emptyMeansSelf);
    // The scope walk from each scope entry, innermost first; the first object found wins.
    Avm1Object* ResolveInScopeChain(Avm1Frame* frame, const std::u16string& path);
    // The target clip, else the root found from the source clip (or the root movie).
    DisplayObject* GetEffectiveTarget(Avm1Frame* frame) const;
    // Puts the effective target's script object at scope entry 1; returns it (or null).
    Avm1Object* RefreshTargetScope(Avm1Frame* frame);
    // An empty name targets the source clip again; a name that gives no movie clip warns
    // and leaves no target clip.
    void SetTargetByName(Avm1Frame* frame, const std::u16string& name);
    void ReportSetTargetFailure(Avm1Frame* frame, const std::u16string& name);
    void GotoFrame2(Avm1Frame* frame, int32_t payloadOffset, int32_t payloadLength);
    // CloneSprite, RemoveSprite, StartDrag and EndDrag.
    void SpriteAction(Avm1Frame* frame, uint8_t code);

    // ---- script function calls (Avm1FunctionActions.cpp) ----
    // Runs a script function's body in a frame of its own and answers its return value.
    // `scriptCallHook`, when installed, answers instead (tests that only record calls).
    Avm1Value CallScriptFunction(Avm1Function* function, const Avm1Value& thisValue,
                                 const std::vector<Avm1Value>& arguments, int32_t superDepth);
    using ScriptCallHook =
        std::function<Avm1Value(Avm1Function* function, const Avm1Value& thisValue, const std::vector<Avm1Value>& arguments)>;
    ScriptCallHook scriptCallHook;
    // The recursion limit and the native stack are checked here; both halt the movie.
    Avm1Value CallFunction(Avm1Function* function, const Avm1Value& thisValue, const std::vector<Avm1Value>& arguments,
                           int32_t superDepth);
    Avm1Value InvokeFunctionOnLargeStack(Avm1Function* function, const Avm1Value& thisValue,
                                         const std::vector<Avm1Value>& arguments, int32_t superDepth,
                                         uint8_t constructs, uint8_t caller);
    // The fast path of the call actions: a script function called from running SWF 6+ code
    // well inside the limits.
    bool CanCallInline(Avm1Frame* caller, Avm1Function* function) const;
    Avm1Value CallInline(Avm1Function* function, const Avm1Value& thisValue, const std::vector<Avm1Value>& arguments,
                         int32_t superDepth);
    void InitFrame(Avm1Frame* frame, Avm1ActivationObject* activation, Avm1Function* function,
                   const Avm1Value& thisValue, int32_t superDepth, uint8_t constructing, uint8_t caller);
    void BindArguments(Avm1Frame* frame, Avm1Function* function, const Avm1Value& thisValue,
                       const std::vector<Avm1Value>& arguments);
    Avm1Array* CreateArgumentsObject(const std::vector<Avm1Value>& arguments, Avm1Function* callee);
    Avm1ActivationObject* AcquireActivation();
    void ReleaseFrame(Avm1Frame* frame, Avm1ActivationObject* activation, bool restore, Avm1ExecutionState* previous);
    // The prototype level (0 = the object) of the first object owning the name; 0 for none.
    static int32_t FindMemberHolderDepth(Avm1Object* object, const std::u16string& name, Avm1Context* context);
    // Calls a getter or setter unless the accessor `id` is already running too deeply
    // (once before SWF 7, 65 times from SWF 7); false when it was not called.
    bool InvokeAccessor(Avm1Function* function, int32_t id, const Avm1Value& thisValue,
                        const std::vector<Avm1Value>& arguments, Avm1Value& result);
    // Calls the object's method of that name with no arguments; a script throw is reported.
    void CallMethodByName(Avm1Object* object, const std::u16string& name);
    // Runs a native that counts as the caller of the script functions it calls.
    void CallNativeAsCaller(Avm1Value& result, Avm1Function* function, const std::function<Avm1Value(
                            Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&)>& native,
                            const Avm1Value& thisValue, const std::vector<Avm1Value>& arguments);
    std::vector<Avm1Value> TakeArgumentVector(int32_t count);
    void ReturnArgumentVector(std::vector<Avm1Value>& arguments, bool reusable);
    std::vector<Avm1Value> CopyArguments(const Avm1Value* values, int32_t count);
    int32_t CallDepth() const noexcept { return callDepth_; }

    // ---- function definitions (Avm1FunctionActions.cpp) ----
    // `function2` is 0 for DefineFunction, 1 for DefineFunction2.
    void DefineFunctionAction(Avm1Frame* frame, const SwfByteBlock& code, int32_t payloadOffset, int32_t payloadLength,
                              int32_t function2);
    void ReportMalformedFunction(const std::string& detail);

    // ---- call routines and call actions (Avm1CallActions.cpp) ----
    Avm1Value CallValue(Avm1Frame* frame, const Avm1Value& function, const Avm1Value& thisValue,
                        const std::vector<Avm1Value>& arguments, int32_t superDepth);
    // A script class's super() of a builtin class; false when the builtin does not take it.
    bool CallBuiltinSuperConstructor(Avm1Object* object, Avm1Function* constructor,
                                     const std::vector<Avm1Value>& arguments, Avm1Value& result);
    void HaltIfTargetRemoved(Avm1Frame* frame);
    static bool CanReuseArguments(const Avm1Value& callee);
    // Pops a count and that many values (at most the stack's height), first popped first.
    std::vector<Avm1Value> PopArguments();
    void CallFunctionAction(Avm1Frame* frame, const Avm1Value& name);
    void CallMethodAction(Avm1Frame* frame, const Avm1Value& object, const Avm1Value& name);
    void NewObjectAction(Avm1Frame* frame, const Avm1Value& name);
    void NewMethodAction(Avm1Frame* frame, const Avm1Value& object, const Avm1Value& name);

    // Raised by Avm1Function::Construct: the next script frame runs as a constructor.
    uint8_t nextCallConstructs = 0;
    // Raised when SWF 5 code calls a script function: its frame then targets as SWF 5 did.
    uint8_t oldCaller = 0;
    // The version of code run outside any frame (event broadcasts of a level-0 load).
    int32_t callbackSwfVersion = 0;

    // Advances the setInterval and setTimeout timers by one frame's milliseconds;
    // afterPass runs after each pass of timer calls.
    void AdvanceIntervals(double milliseconds, std::function<void()> afterPass = {});
    // Per movie frame: the context's blocked time of the frame, then StartMovieFrame.
    void ResetFrameState();

    // ---- decoded actions (Avm1DecodedCode.cpp) ----
    // The decoded form of a buffer, made on first request; null for a null buffer.
    DecodedCode* GetDecodedCode(const SwfByteBlock& code);
    // Decodes the record at the offset: its 1-based entry number, or -1 when the raw step
    // must run it.
    int32_t DecodeAction(DecodedCode* decoded, const std::vector<uint8_t>& code, int32_t offset);
    // One action from its decoded form: > 0 go on, 0 run this action through the raw step,
    // < 0 stop the block.
    int32_t StepDecoded(Avm1Frame* frame, DecodedCode* decoded, const std::vector<uint8_t>& code, int32_t hint);
    // The member and call actions with their inline caches (the same results as the
    // handlers; the cache only saves lookups).
    Avm1Value GetMemberCached(Avm1Frame* frame, const Avm1Value& object, const Avm1Value& name, int32_t payloadOffset,
                              Avm1Object::MemberCache* cache);
    void SetMemberCached(const Avm1Value& object, const Avm1Value& name, const Avm1Value& value,
                         Avm1Object::MemberCache* cache);
    void CallMethodCached(Avm1Frame* frame, const Avm1Value& object, const Avm1Value& name,
                          Avm1Object::MemberCache* cache);
    // Variable reads and calls by name through their variable sites (Avm1VariableSites.cpp).
    Avm1Variables::LookupResult LookupVariableCached(Avm1Frame* frame, const std::u16string& name, VariableSite* site);
    Avm1Value GetVariableCached(Avm1Frame* frame, const std::u16string& name, VariableSite* site);
    bool LookupThroughSite(Avm1Frame* frame, const std::u16string& name, VariableSite* site, Avm1Value& value,
                           Avm1Object*& owner);
    void FillVariableSite(Avm1Frame* frame, const std::u16string& name, const Avm1Variables::LookupResult& result,
                          VariableSite* site);
    void CallFunctionCached(Avm1Frame* frame, const Avm1Value& name, VariableSite* site);
    // SetVariable with its member cache: the write lands on the scope entry that took it
    // last time while only the frame's activation (without the name) stands above it.
    void SetVariableCached(Avm1Frame* frame, const std::u16string& name, const Avm1Value& value,
                           Avm1Object::MemberCache* cache);

    // ---- payload readers (every handler reads its record through them) ----
    static int32_t ReadPayloadU16(const std::vector<uint8_t>& code, int32_t offset) noexcept;
    static int32_t ReadPayloadI32(const std::vector<uint8_t>& code, int32_t offset) noexcept;
    static int32_t FindPayloadEnd(const std::vector<uint8_t>& code, int32_t offset, int32_t limit) noexcept;
    std::u16string DecodePayloadString(const std::vector<uint8_t>& code, int32_t offset, int32_t length);
    std::u16string ReadPayloadString(const std::vector<uint8_t>& code, int32_t offset, int32_t limit);
    bool CheckPayloadLength(uint8_t code, int32_t length, int32_t required);

    // ---- executors and operator routines (shared by the handlers) ----
    void PushValue(const Avm1Value& value) { state_->Push(value); }
    Avm1Value PopValue() noexcept { return state_->Pop(); }
    Avm1Value ExecuteBinaryAction(Avm1Frame* frame, uint8_t code, const Avm1Value& a, const Avm1Value& b);
    Avm1Value ExecuteUnaryAction(Avm1Frame* frame, uint8_t code, const Avm1Value& value);
    Avm1Value ExecuteTernaryAction(uint8_t code, const Avm1Value& string, const Avm1Value& index,
                                   const Avm1Value& count);
    void ExecuteTimelineAction(Avm1Frame* frame, uint8_t code);
    Avm1Value AddValues(const Avm1Value& left, const Avm1Value& right);
    Avm1Value LessThan(const Avm1Value& left, const Avm1Value& right);
    std::u16string CharFromCode(int32_t code);
    static std::u16string Substring(const std::u16string& text, int32_t index, int32_t count);
    double ToNumberOf(const Avm1Value& value);
    double GetTimeValue();
    double RandomBelow(double maximum);
    Avm1Value GetConstant(Avm1Frame* frame, int32_t index);
    Avm1Value GetRegister(Avm1Frame* frame, int32_t index) const;
    void SetRegister(Avm1Frame* frame, int32_t index, const Avm1Value& value);
    void ToggleQuality();
    void CallFrame(Avm1Frame* frame, const Avm1Value& operand);
    // A frame operand as a clip and a 1-based frame number; false when it names none.
    bool ResolveFrameOperand(Avm1Frame* frame, const Avm1Value& operand, MovieClip*& clip, int32_t& frameNumber);

    // ---- variables, members and display properties (Avm1VariableActions.cpp) ----
    // The view of a frame that the variable and path functions take; what they may change
    // (`this`, the target) is written back by StoreScriptFrame.
    Avm1ScriptFrame ScriptFrameOf(Avm1Frame* frame) const;
    static void StoreScriptFrame(Avm1Frame* frame, const Avm1ScriptFrame& view);
    Avm1Value GetVariable(Avm1Frame* frame, const std::u16string& name);
    void SetVariable(Avm1Frame* frame, const std::u16string& name, const Avm1Value& value);
    void DefineLocal(Avm1Frame* frame, const std::u16string& name, const Avm1Value& value);
    void DeclareLocal(Avm1Frame* frame, const std::u16string& name);
    bool DeleteVariable(Avm1Frame* frame, const std::u16string& name);
    // SWF 4 variables never yield clips; a null value is remembered for the has-no-property
    // warning of a GetMember that follows.
    Avm1Value FinishGetVariable(Avm1Frame* frame, const std::u16string& name, const Avm1Value& value,
                                const SwfByteBlock& code, int32_t payloadOffset);
    void DefineLocalValue(Avm1Frame* frame, const Avm1Value& name, const Avm1Value& value);
    void EnumerateValue(const Avm1Value& value) { PushEnumeration(value); }
    // Delete: `name` of `object`, or of the variables when `object` is undefined (SWF 6 and before).
    bool DeleteMemberOf(Avm1Frame* frame, const Avm1Value& object, const Avm1Value& name);
    Avm1Value GetMemberOf(Avm1Frame* frame, const Avm1Value& object, const Avm1Value& name, int32_t payloadOffset);
    void SetMemberOf(const Avm1Value& object, const Avm1Value& name, const Avm1Value& value);
    Avm1Value GetPropertyAction(Avm1Frame* frame, const Avm1Value& target, double index);
    Avm1Value GetPropertyValue(Avm1Frame* frame, const Avm1Value& target, const Avm1Value& index);
    void SetPropertyAction(Avm1Frame* frame, const Avm1Value& target, double index, const Avm1Value& value);
    void SetPropertyValue(Avm1Frame* frame, const Avm1Value& target, const Avm1Value& index, const Avm1Value& value);
    // The index is -1 for a number that names no property.
    Avm1Value GetPropertyByIndex(Avm1Frame* frame, const Avm1Value& target, int32_t index);
    void SetPropertyByIndex(Avm1Frame* frame, const Avm1Value& target, int32_t index, const Avm1Value& value);
    // -1 for NaN, infinities, numbers <= -1 or above 2147483647; else truncated.
    static int32_t ToPropertyIndex(double number) noexcept;

    // Target paths against the running frame (the resolvers of Avm1TargetPaths).
    DisplayObject* ResolvePath(DisplayObject* base, const std::u16string& path, bool emptyMeansSelf);
    DisplayObject* ResolveTargetFrom(DisplayObject* base, const Avm1Value& target, bool emptyMeansSelf);
    DisplayObject* GetPropertyBaseClip(Avm1Frame* frame);
    Avm1Object* RedirectStaleClipObject(Avm1Object* object);

    // Enumerate and Enumerate2: undefined as the end marker, then the for-in names of an
    // object and its prototypes, pushed so that the first pop gives the first name.
    void PushEnumeration(const Avm1Value& value);
    std::vector<std::u16string> CollectEnumerableNames(Avm1Object* object);
    // Primitives through their wrapper classes; undefined and null give null.
    Avm1Object* ToObject(const Avm1Value& value);
    Avm1Object* ToObjectOrBlank(const Avm1Value& value);
    // The member read on any value.
    Avm1Value GetValueMember(const Avm1Value& value, const std::u16string& name);

    // ---- object literals and type actions (Avm1TypeActions.cpp) ----
    // The literal actions past their count: the count is checked, the members popped and
    // the literal (or undefined for a rejected count) pushed.
    void InitArrayAction(Avm1Frame* frame, const Avm1Value& count);
    void InitObjectAction(Avm1Frame* frame, const Avm1Value& count);
    // The typeof name, one shared string per name.
    Avm1Value TypeOfValue(const Avm1Value& value);
    // The target path of a clip or another display object's script object, else undefined.
    Avm1Value TargetPathOf(const Avm1Value& value);
    // `value instanceof constructor`: the constructor's "prototype" along the value's
    // prototypes and the interfaces they implement.
    bool InstanceOf(const Avm1Value& value, const Avm1Value& constructor);
    // Halts the script (false) on a chain that never ends.
    bool IsInPrototypeChain(Avm1Object* object, Avm1Object* target);
    static bool IsRemovedClipObject(Avm1Object* object);
    // CastOp: the object when it is an instance of the constructor, else null.
    Avm1Value CastValue(const Avm1Value& constructor, const Avm1Value& object);
    // Extends: a new prototype for the subclass, inheriting the superclass's.
    void ExtendClass(Avm1Object* subclass, Avm1Object* superclass);

    // ---- exceptions and scopes (Avm1ExceptionActions.cpp) ----
    // Runs [start, end) of the frame's code as a nested run with that window (restored on
    // every way out); the pc where the run stopped, or -1 when the frame returned or the
    // interpreter halted.
    int32_t RunBlock(Avm1Frame* frame, int32_t start, int32_t end);
    // Try: the try block, then on an Avm1ThrownException the catch block, then the finally
    // block (also after a return or an exception that goes on outward).
    void TryAction(Avm1Frame* frame, const SwfByteBlock& code, int32_t payloadOffset, int32_t payloadLength);
    // With: the block with the popped value's object as the innermost scope.
    void WithAction(Avm1Frame* frame, int32_t payloadOffset, int32_t payloadLength);

    ExecuteHook executeHook;
    std::shared_ptr<SwfDiagnostics> diagnostics;

    // Ahead-of-time compilation (the JIT front end, Avm1BackgroundCompile.cpp): queues the
    // block under its label ("[timeline]" for timeline warm-up); empty blocks are ignored.
    // No compiler exists yet, so queued blocks only wait here, in order.
    struct BackgroundCompileRequest {
        SwfByteBlock actions;
        std::string label;
    };
    void QueueBackgroundCompile(const SwfByteBlock& actions, std::string_view label);
    std::vector<BackgroundCompileRequest> backgroundCompileQueue;

private:
    void ExecuteBlock(const SwfByteBlock& actions, DisplayObject* target, GcObject* extra);
    // One record's handlers, by family.
    void ValueAction(Avm1Frame* frame, uint8_t code);
    void StackAction(Avm1Frame* frame, uint8_t code, int32_t payloadOffset, int32_t payloadLength);
    void TimelineAction(Avm1Frame* frame, uint8_t code, int32_t payloadOffset, int32_t payloadLength);
    void VariableAction(Avm1Frame* frame, uint8_t code, int32_t payloadOffset);
    void ConstantPoolAction(Avm1Frame* frame, int32_t payloadOffset, int32_t payloadLength);
    void PushAction(Avm1Frame* frame, int32_t payloadOffset, int32_t payloadLength);
    void UndefinedAction(uint8_t code, int32_t payloadOffset);
    void TypeAction(Avm1Frame* frame, uint8_t code);
    void ExceptionAction(Avm1Frame* frame, uint8_t code, int32_t payloadOffset, int32_t payloadLength);
    void ImplementsAction();
    void CallAction(Avm1Frame* frame, uint8_t code);
    // The one place for codes whose actions come with the variable, object, function and
    // clip parts of the machine.
    void GetUrlAction(Avm1Frame* frame, int32_t payloadOffset, int32_t payloadLength);
    void GetUrl2Action(Avm1Frame* frame, int32_t payloadOffset, int32_t payloadLength);
    void TraceValue(Avm1Frame* frame, const Avm1Value& value);
    // The player's own warnings for old content; SWF 7 and later movies hear none.
    void ReportPlayerWarning(const std::u16string& text);
    // The target clip of a timeline action, null when the action must do nothing.
    MovieClip* TimelineTarget(Avm1Frame* frame) const;
    bool TruthOf(Avm1Frame* frame, const Avm1Value& value);
    int32_t FrameVersion(Avm1Frame* frame) const;
    int32_t RunningVersion() const;
    std::string ScriptName(Avm1Frame* frame) const;
    void Warn(const std::string& message);
    void Error(const std::string& message);

    Avm1Context* context_ = nullptr;
    Avm1ExecutionState* state_ = nullptr;
    Avm1ConstantPool* constantPool_ = nullptr;
    std::u16string rememberedQuality_ = u"HIGH";
    std::vector<Avm1Frame*> frameStack_;
    Avm1Frame* currentFrame_ = nullptr;
    int32_t actionCounter_ = 0;
    int32_t frameDepth_ = 0;
    int32_t frameSwfVersion_ = 0;
    std::vector<int32_t> outerFrameVersions_;
    int32_t updateDepth_ = 0;
    int64_t updateStart_ = 0;
    double updateStartMilliseconds_ = 0;
    int64_t excludedMark_ = 0;
    uint8_t halted_ = 0;
    int32_t nestingDepth_ = 0;
    int32_t frameCallDepth_ = 0;
    int32_t callDepth_ = 0;
    std::vector<Avm1Frame*> freeFrames_;
    std::vector<Avm1ActivationObject*> freeActivations_;
    // Pool k keeps argument vectors of exactly k values.
    std::vector<std::vector<Avm1Value>> argumentPools_[9];
    std::unordered_map<int32_t, int32_t> accessorReentry_;
    Avm1Function* runningNative_ = nullptr;
    int32_t runningNativeDepth_ = 0;
    // The last GetVariable that read null: its name, code and payload offset.
    std::u16string lastNullName_;
    SwfByteBlock lastNullCode_;
    int32_t lastNullOffset_ = -1;
    // Decoded forms by buffer address; the weak reference tells a dead buffer from a new
    // one at the same address. The memo keeps the last buffer asked for.
    struct DecodedSlot {
        std::weak_ptr<const std::vector<uint8_t>> buffer;
        std::unique_ptr<DecodedCode> decoded;
    };
    std::unordered_map<const std::vector<uint8_t>*, DecodedSlot> decodedCodes_;
    SwfByteBlock decodedMemoBuffer_;
    DecodedCode* decodedMemo_ = nullptr;
    size_t decodedPruneThreshold_ = 64;
    // Enumerated names, interned so that repeated for-in loops push the same strings.
    std::unordered_map<std::u16string, Avm1Value> enumerationNames_;
    // The eight typeof names, made on first use.
    static constexpr int32_t TypeNameCount = 8;
    Avm1Value typeNames_[TypeNameCount]{};
};
