#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "base/gc/GcHeap.h"
#include "display/movieclip/IMovieClipHost.h"
#include "display/movieclip/IMovieClipScriptHooks.h"
#include "display/object/DisplayObject.h"
#include "swf/display/SwfPlaceCommand.h"
#include "swf/media/SwfSoundRecords.h"

namespace {

using namespace Display;

class Leaf : public DisplayObject {
public:
    const char* TypeName() const override { return "Leaf"; }
    DisplayRect GetBounds() override { return {0, 20, 0, 20}; }
};

// The owner operations every double shares: each logs its name and arguments.
class LoggingHost : public GcObject, public IMovieClipHost {
public:
    DisplayObject* InstantiateFrom(uint16_t characterId, MovieClip*, const std::shared_ptr<SwfPlaceCommand>& command) override {
        log.push_back("InstantiateFrom " + std::to_string(characterId) + " depth " +
                      std::to_string(command ? command->depth : -1));
        return GcNew<Leaf>();
    }
    DisplayObject* InstantiateExportedSymbol(const std::u16string& className, MovieClip*,
                                             const std::shared_ptr<SwfPlaceCommand>&) override {
        log.push_back("InstantiateExportedSymbol " + std::to_string(className.size()));
        return nullptr;
    }
    void QueueFrameActions(MovieClip*, const std::vector<SwfByteBlock>& blocks) override {
        log.push_back("QueueFrameActions " + std::to_string(blocks.size()));
    }
    void RaiseClipEvent(MovieClip*, uint32_t eventFlag) override {
        log.push_back("RaiseClipEvent " + std::to_string(eventFlag));
    }
    void StartTimelineSound(const std::shared_ptr<SwfStartSoundCommand>&) override { log.push_back("StartTimelineSound"); }
    void OnSoundStreamBlock(MovieClip*, const SwfByteBlock& block, int frameIndex) override {
        log.push_back("OnSoundStreamBlock " + std::to_string(block ? block->size() : 0) + " " +
                      std::to_string(frameIndex));
    }

    std::vector<std::string> log;
};

// The companions the runtime implements, in its base order.
class RuntimeLikeHost : public LoggingHost,
                        public IMovieClipAudioHost,
                        public IMovieClipTimelineBindingHost,
                        public IMovieClipCharacterReplacementHost,
                        public IMovieClipImmediateInitializationHost,
                        public IMovieClipTimelineLifecycleHost,
                        public IMovieClipRemovedSubtreeHost,
                        public IMovieClipExecutionListHost,
                        public IMovieClipPlayerWarningHost,
                        public IMovieClipAvm1RemovalHost {
public:
    void StopStreamSound(MovieClip*) override { log.push_back("StopStreamSound"); }
    void BindTimelineChild(MovieClip*, DisplayObject* child) override {
        log.push_back(std::string("BindTimelineChild ") + child->TypeName());
    }
    void ReplaceCharacter(DisplayObject*, uint16_t characterId, MovieClip*,
                          const std::shared_ptr<SwfPlaceCommand>&) override {
        log.push_back("ReplaceCharacter " + std::to_string(characterId));
    }
    void InitializeImmediately(MovieClip*, MovieClip*) override { log.push_back("InitializeImmediately"); }
    void OnTimelineChildAdded(MovieClip*, DisplayObject*) override { log.push_back("OnTimelineChildAdded"); }
    void OnTimelineChildRemoved(MovieClip*, DisplayObject*) override { log.push_back("OnTimelineChildRemoved"); }
    bool CapturesRemovedSubtree(MovieClip*) override {
        log.push_back("CapturesRemovedSubtree");
        return true;
    }
    void AddToExecutionList(MovieClip*) override { log.push_back("AddToExecutionList"); }
    bool UsesExecutionList() override {
        log.push_back("UsesExecutionList");
        return true;
    }
    void ReportPlayerWarning(const std::u16string& text) override {
        log.push_back("ReportPlayerWarning " + std::string(text.begin(), text.end()));
    }
    bool RemoveAvm1Clip(MovieClip*, bool flag) override {
        log.push_back(std::string("RemoveAvm1Clip ") + (flag ? "rewind" : "timeline"));
        return flag;
    }
};

// All thirteen companions, in the movie context's base order.
class MovieContextLikeHost : public LoggingHost,
                             public IMovieClipAudioHost,
                             public IMovieClipTimelineBindingHost,
                             public IMovieClipCharacterReplacementHost,
                             public IMovieClipImmediateInitializationHost,
                             public IMovieClipTimelineLifecycleHost,
                             public IMovieClipRemovedSubtreeHost,
                             public IMovieClipExecutionListHost,
                             public IMovieClipFrameOrderHost,
                             public IMovieClipPlayerWarningHost,
                             public IMovieClipAvm1RemovalHost,
                             public IMovieClipInitActionHost,
                             public IMovieClipStackedPlacementHost,
                             public IMovieClipRewindReplayHost {
public:
    void StopStreamSound(MovieClip*) override { log.push_back("StopStreamSound"); }
    void BindTimelineChild(MovieClip*, DisplayObject*) override { log.push_back("BindTimelineChild"); }
    void ReplaceCharacter(DisplayObject*, uint16_t, MovieClip*, const std::shared_ptr<SwfPlaceCommand>&) override {
        log.push_back("ReplaceCharacter");
    }
    void InitializeImmediately(MovieClip*, MovieClip*) override { log.push_back("InitializeImmediately"); }
    void OnTimelineChildAdded(MovieClip*, DisplayObject*) override { log.push_back("OnTimelineChildAdded"); }
    void OnTimelineChildRemoved(MovieClip*, DisplayObject*) override { log.push_back("OnTimelineChildRemoved"); }
    bool CapturesRemovedSubtree(MovieClip*) override { return false; }
    void AddToExecutionList(MovieClip*) override { log.push_back("AddToExecutionList"); }
    bool UsesExecutionList() override { return false; }
    bool UsesAvm2FrameOrder() override {
        log.push_back("UsesAvm2FrameOrder");
        return true;
    }
    void ReportPlayerWarning(const std::u16string&) override { log.push_back("ReportPlayerWarning"); }
    bool RemoveAvm1Clip(MovieClip*, bool) override { return false; }
    void RunInitActions(MovieClip*, const std::shared_ptr<SwfInitActionBlock>& block) override {
        log.push_back("RunInitActions " + std::to_string(block->spriteId));
    }
    void NoteFrameEntered(int frameIndex) override {
        log.push_back("NoteFrameEntered " + std::to_string(frameIndex));
    }
    void NoteFrameTargeted(int frameIndex) override {
        log.push_back("NoteFrameTargeted " + std::to_string(frameIndex));
    }
    bool UsesStackedPlacement() override {
        log.push_back("UsesStackedPlacement");
        return true;
    }
    bool NeedsUnloadReplay(MovieClip*, const std::shared_ptr<SwfPlaceCommand>& command) override {
        log.push_back("NeedsUnloadReplay");
        return command && command->hasClipActions;
    }
    bool TakesInstanceName(MovieClip*, uint16_t characterId) override {
        log.push_back("TakesInstanceName " + std::to_string(characterId));
        return true;
    }
    void SkipInstanceNumber() override { log.push_back("SkipInstanceNumber"); }
};

// ---- slot order ----

// Under the Itanium C++ ABI (g++ and clang on x86-64) a pointer to a virtual member
// function holds 1 + the byte offset of its vtable slot. A virtual destructor fills the
// first two slots (complete and deleting destructor), so an interface's first operation
// sits in slot 2.
template<class Member>
long VirtualSlot(Member member) {
    static_assert(sizeof(Member) == 2 * sizeof(void*));
    struct Representation {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    } representation;
    std::memcpy(&representation, &member, sizeof(member));
    if ((representation.pointer & 1) == 0) return -1;  // not virtual
    return static_cast<long>((representation.pointer - 1) / sizeof(void*));
}

TEST(MovieClipHostInterfaces, OperationsFollowTheDestructorInTheirFixedSlotOrder) {
    struct Row {
        const char* operation;
        long slot;
        long expected;
    };
    const Row rows[] = {
        {"InstantiateFrom", VirtualSlot(&IMovieClipHost::InstantiateFrom), 2},
        {"InstantiateExportedSymbol", VirtualSlot(&IMovieClipHost::InstantiateExportedSymbol), 3},
        {"QueueFrameActions", VirtualSlot(&IMovieClipHost::QueueFrameActions), 4},
        {"RaiseClipEvent", VirtualSlot(&IMovieClipHost::RaiseClipEvent), 5},
        {"StartTimelineSound", VirtualSlot(&IMovieClipHost::StartTimelineSound), 6},
        {"OnSoundStreamBlock", VirtualSlot(&IMovieClipHost::OnSoundStreamBlock), 7},
        {"StopStreamSound", VirtualSlot(&IMovieClipAudioHost::StopStreamSound), 2},
        {"BindTimelineChild", VirtualSlot(&IMovieClipTimelineBindingHost::BindTimelineChild), 2},
        {"ReplaceCharacter", VirtualSlot(&IMovieClipCharacterReplacementHost::ReplaceCharacter), 2},
        {"InitializeImmediately", VirtualSlot(&IMovieClipImmediateInitializationHost::InitializeImmediately), 2},
        {"OnTimelineChildAdded", VirtualSlot(&IMovieClipTimelineLifecycleHost::OnTimelineChildAdded), 2},
        {"OnTimelineChildRemoved", VirtualSlot(&IMovieClipTimelineLifecycleHost::OnTimelineChildRemoved), 3},
        {"CapturesRemovedSubtree", VirtualSlot(&IMovieClipRemovedSubtreeHost::CapturesRemovedSubtree), 2},
        {"AddToExecutionList", VirtualSlot(&IMovieClipExecutionListHost::AddToExecutionList), 2},
        {"UsesExecutionList", VirtualSlot(&IMovieClipExecutionListHost::UsesExecutionList), 3},
        {"UsesAvm2FrameOrder", VirtualSlot(&IMovieClipFrameOrderHost::UsesAvm2FrameOrder), 2},
        {"ReportPlayerWarning", VirtualSlot(&IMovieClipPlayerWarningHost::ReportPlayerWarning), 2},
        {"RemoveAvm1Clip", VirtualSlot(&IMovieClipAvm1RemovalHost::RemoveAvm1Clip), 2},
        {"RunInitActions", VirtualSlot(&IMovieClipInitActionHost::RunInitActions), 2},
        {"NoteFrameEntered", VirtualSlot(&IMovieClipInitActionHost::NoteFrameEntered), 3},
        {"NoteFrameTargeted", VirtualSlot(&IMovieClipInitActionHost::NoteFrameTargeted), 4},
        {"UsesStackedPlacement", VirtualSlot(&IMovieClipStackedPlacementHost::UsesStackedPlacement), 2},
        {"NeedsUnloadReplay", VirtualSlot(&IMovieClipRewindReplayHost::NeedsUnloadReplay), 2},
        {"TakesInstanceName", VirtualSlot(&IMovieClipRewindReplayHost::TakesInstanceName), 3},
        {"SkipInstanceNumber", VirtualSlot(&IMovieClipRewindReplayHost::SkipInstanceNumber), 4},
        {"OnChildInstanceCreated", VirtualSlot(&ITimelineInstanceBinding::OnChildInstanceCreated), 2},
        {"CaptureRemovedPath", VirtualSlot(&IRemovedPathCapture::CaptureRemovedPath), 2},
        {"ReleaseRemovedClip", VirtualSlot(&IRemovedPathCapture::ReleaseRemovedClip), 3},
    };
    for (const Row& row : rows) EXPECT_EQ(row.slot, row.expected) << row.operation;
}

template<class... T>
constexpr bool AllAbstractWithVirtualDestructor = ((std::is_abstract_v<T> && std::has_virtual_destructor_v<T>) && ...);
static_assert(AllAbstractWithVirtualDestructor<
              IMovieClipHost, IMovieClipAudioHost, IMovieClipTimelineBindingHost, IMovieClipCharacterReplacementHost,
              IMovieClipImmediateInitializationHost, IMovieClipTimelineLifecycleHost, IMovieClipRemovedSubtreeHost,
              IMovieClipExecutionListHost, IMovieClipFrameOrderHost, IMovieClipPlayerWarningHost,
              IMovieClipAvm1RemovalHost, IMovieClipInitActionHost, IMovieClipStackedPlacementHost,
              IMovieClipRewindReplayHost, ITimelineInstanceBinding, IRemovedPathCapture, IMovieClipScriptHooks>);
static_assert(std::is_base_of_v<ITimelineInstanceBinding, IMovieClipScriptHooks> &&
              std::is_base_of_v<IRemovedPathCapture, IMovieClipScriptHooks>);

// ---- the companion table ----

TEST(MovieClipHostTable, AClipWithoutOwnerGetsTheSharedTableWithNoCompanions) {
    const MovieClipHostTable& table = IMovieClipHost::ResolveHosts(nullptr);
    EXPECT_TRUE(table.resolved);
    const void* companions[] = {table.characterReplacement, table.audio, table.timelineBinding,
                                table.immediateInitialization, table.executionList, table.playerWarning,
                                table.stackedPlacement, table.timelineLifecycle, table.removedSubtree,
                                table.frameOrder, table.avm1Removal, table.rewindReplay, table.initAction};
    for (const void* companion : companions) EXPECT_EQ(companion, nullptr);
    EXPECT_EQ(&IMovieClipHost::ResolveHosts(nullptr), &table);
}

TEST(MovieClipHostTable, AnOwnerWithoutCompanionsResolvesToAllNull) {
    LoggingHost* host = GcNew<LoggingHost>();
    EXPECT_FALSE(host->PeekHostTable().resolved) << "nothing is filled before first use";
    const MovieClipHostTable& table = IMovieClipHost::ResolveHosts(host);
    EXPECT_EQ(&table, &host->PeekHostTable()) << "the table belongs to the owner";
    EXPECT_TRUE(table.resolved);
    const void* companions[] = {table.characterReplacement, table.audio, table.timelineBinding,
                                table.immediateInitialization, table.executionList, table.playerWarning,
                                table.stackedPlacement, table.timelineLifecycle, table.removedSubtree,
                                table.frameOrder, table.avm1Removal, table.rewindReplay, table.initAction};
    for (const void* companion : companions) EXPECT_EQ(companion, nullptr);

    // Placing still goes through the owner.
    auto command = std::make_shared<SwfPlaceCommand>();
    command->depth = 4;
    IMovieClipHost* owner = host;
    DisplayObject* placed = owner->InstantiateFrom(12, nullptr, command);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->GetParent(), nullptr);
    EXPECT_EQ(host->log, std::vector<std::string>{"InstantiateFrom 12 depth 4"});
}

TEST(MovieClipHostTable, EveryCompanionIsTheOwnerCrossCastToItsInterface) {
    MovieContextLikeHost* host = GcNew<MovieContextLikeHost>();
    const MovieClipHostTable& table = IMovieClipHost::ResolveHosts(host);
    EXPECT_EQ(table.characterReplacement, static_cast<IMovieClipCharacterReplacementHost*>(host));
    EXPECT_EQ(table.audio, static_cast<IMovieClipAudioHost*>(host));
    EXPECT_EQ(table.timelineBinding, static_cast<IMovieClipTimelineBindingHost*>(host));
    EXPECT_EQ(table.immediateInitialization, static_cast<IMovieClipImmediateInitializationHost*>(host));
    EXPECT_EQ(table.executionList, static_cast<IMovieClipExecutionListHost*>(host));
    EXPECT_EQ(table.playerWarning, static_cast<IMovieClipPlayerWarningHost*>(host));
    EXPECT_EQ(table.stackedPlacement, static_cast<IMovieClipStackedPlacementHost*>(host));
    EXPECT_EQ(table.timelineLifecycle, static_cast<IMovieClipTimelineLifecycleHost*>(host));
    EXPECT_EQ(table.removedSubtree, static_cast<IMovieClipRemovedSubtreeHost*>(host));
    EXPECT_EQ(table.frameOrder, static_cast<IMovieClipFrameOrderHost*>(host));
    EXPECT_EQ(table.avm1Removal, static_cast<IMovieClipAvm1RemovalHost*>(host));
    EXPECT_EQ(table.rewindReplay, static_cast<IMovieClipRewindReplayHost*>(host));
    EXPECT_EQ(table.initAction, static_cast<IMovieClipInitActionHost*>(host));
    EXPECT_TRUE(table.resolved);
}

TEST(MovieClipHostTable, TheRuntimesNineCompanionsResolveAndTheMovieContextOnlyOnesStayNull) {
    RuntimeLikeHost* host = GcNew<RuntimeLikeHost>();
    const MovieClipHostTable& table = IMovieClipHost::ResolveHosts(host);
    EXPECT_NE(table.characterReplacement, nullptr);
    EXPECT_NE(table.audio, nullptr);
    EXPECT_NE(table.timelineBinding, nullptr);
    EXPECT_NE(table.immediateInitialization, nullptr);
    EXPECT_NE(table.executionList, nullptr);
    EXPECT_NE(table.playerWarning, nullptr);
    EXPECT_NE(table.timelineLifecycle, nullptr);
    EXPECT_NE(table.removedSubtree, nullptr);
    EXPECT_NE(table.avm1Removal, nullptr);
    EXPECT_EQ(table.frameOrder, nullptr);
    EXPECT_EQ(table.stackedPlacement, nullptr);
    EXPECT_EQ(table.rewindReplay, nullptr);
    EXPECT_EQ(table.initAction, nullptr);
}

TEST(MovieClipHostTable, ClipsSharingAnOwnerShareOneTable) {
    RuntimeLikeHost* host = GcNew<RuntimeLikeHost>();
    const MovieClipHostTable* first = &IMovieClipHost::ResolveHosts(host);
    const MovieClipHostTable* second = &IMovieClipHost::ResolveHosts(host);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->audio, second->audio);
    EXPECT_NE(first, &IMovieClipHost::ResolveHosts(GcNew<RuntimeLikeHost>())) << "another owner has its own";
}

TEST(MovieClipHostTable, CallsThroughTheTableReachTheOwnerWithTheirArguments) {
    RuntimeLikeHost* host = GcNew<RuntimeLikeHost>();
    IMovieClipHost* owner = host;
    const MovieClipHostTable& hosts = IMovieClipHost::ResolveHosts(owner);
    Leaf* child = GcNew<Leaf>();
    auto command = std::make_shared<SwfPlaceCommand>();

    owner->QueueFrameActions(nullptr, {SwfByteBlock{}, SwfByteBlock{}});
    owner->RaiseClipEvent(nullptr, MovieClipEvent::Construct);
    owner->StartTimelineSound(std::make_shared<SwfStartSoundCommand>());
    owner->OnSoundStreamBlock(nullptr, std::make_shared<const std::vector<uint8_t>>(3, 0), 9);
    EXPECT_EQ(owner->InstantiateExportedSymbol(u"Ball", nullptr, command), nullptr);
    hosts.audio->StopStreamSound(nullptr);
    hosts.timelineBinding->BindTimelineChild(nullptr, child);
    hosts.characterReplacement->ReplaceCharacter(child, 21, nullptr, command);
    hosts.immediateInitialization->InitializeImmediately(nullptr, nullptr);
    hosts.timelineLifecycle->OnTimelineChildAdded(nullptr, child);
    hosts.timelineLifecycle->OnTimelineChildRemoved(nullptr, child);
    EXPECT_TRUE(hosts.removedSubtree->CapturesRemovedSubtree(nullptr));
    hosts.executionList->AddToExecutionList(nullptr);
    EXPECT_TRUE(hosts.executionList->UsesExecutionList());
    hosts.playerWarning->ReportPlayerWarning(u"oops");
    EXPECT_FALSE(hosts.avm1Removal->RemoveAvm1Clip(nullptr, false));
    EXPECT_TRUE(hosts.avm1Removal->RemoveAvm1Clip(nullptr, true));

    const std::vector<std::string> expected = {
        "QueueFrameActions 2", "RaiseClipEvent 262144", "StartTimelineSound", "OnSoundStreamBlock 3 9",
        "InstantiateExportedSymbol 4", "StopStreamSound", "BindTimelineChild Leaf", "ReplaceCharacter 21",
        "InitializeImmediately", "OnTimelineChildAdded", "OnTimelineChildRemoved", "CapturesRemovedSubtree",
        "AddToExecutionList", "UsesExecutionList", "ReportPlayerWarning oops", "RemoveAvm1Clip timeline",
        "RemoveAvm1Clip rewind",
    };
    EXPECT_EQ(host->log, expected);
}

TEST(MovieClipHostTable, MovieContextOnlyCompanionsAreReachedThroughTheTable) {
    MovieContextLikeHost* host = GcNew<MovieContextLikeHost>();
    const MovieClipHostTable& hosts = IMovieClipHost::ResolveHosts(host);
    auto block = std::make_shared<SwfInitActionBlock>();
    block->spriteId = 33;
    auto command = std::make_shared<SwfPlaceCommand>();
    command->hasClipActions = true;

    EXPECT_TRUE(hosts.frameOrder->UsesAvm2FrameOrder());
    hosts.initAction->RunInitActions(nullptr, block);
    hosts.initAction->NoteFrameTargeted(5);
    hosts.initAction->NoteFrameEntered(5);
    hosts.initAction->NoteFrameTargeted(2);
    EXPECT_TRUE(hosts.stackedPlacement->UsesStackedPlacement());
    EXPECT_TRUE(hosts.rewindReplay->NeedsUnloadReplay(nullptr, command));
    EXPECT_FALSE(hosts.rewindReplay->NeedsUnloadReplay(nullptr, nullptr));
    EXPECT_TRUE(hosts.rewindReplay->TakesInstanceName(nullptr, 8));
    hosts.rewindReplay->SkipInstanceNumber();

    const std::vector<std::string> expected = {
        "UsesAvm2FrameOrder", "RunInitActions 33", "NoteFrameTargeted 5", "NoteFrameEntered 5",
        "NoteFrameTargeted 2", "UsesStackedPlacement", "NeedsUnloadReplay", "NeedsUnloadReplay",
        "TakesInstanceName 8", "SkipInstanceNumber",
    };
    EXPECT_EQ(host->log, expected);
}

// ---- script hooks ----

class RecordingHooks : public IMovieClipScriptHooks {
public:
    void OnChildInstanceCreated(DisplayObject* child) override { log.push_back(child->TypeName()); }
    void CaptureRemovedPath() override { log.push_back("capture"); }
    void ReleaseRemovedClip() override { log.push_back("release"); }
    std::vector<std::string> log;
};

TEST(MovieClipScriptHooks, BothHookFamiliesReachTheOneHookObject) {
    RecordingHooks hooks;
    IMovieClipScriptHooks* held = &hooks;
    ITimelineInstanceBinding* binding = held;
    IRemovedPathCapture* capture = held;
    binding->OnChildInstanceCreated(GcNew<Leaf>());
    capture->CaptureRemovedPath();
    capture->ReleaseRemovedClip();
    EXPECT_EQ(dynamic_cast<IMovieClipScriptHooks*>(capture), held);
    EXPECT_EQ(hooks.log, (std::vector<std::string>{"Leaf", "capture", "release"}));
}

}  // namespace
