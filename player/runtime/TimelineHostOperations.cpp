// The host operations that decide a timeline's side effects: which machine a clip belongs
// to, immediate construction, AS3 timeline child names and order, the AVM1 execution
// list, deferred removal of AVM1 clips that still have unload handlers to run, the check
// made when a timeline rewinds, frame jumps of clips used as buttons, and DoInitAction
// blocks.
//
// Section markers: "---- machine and construction", "---- execution list and removal",
// "---- rewind and button frames", "---- init actions".

#include <typeinfo>

#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/objects/Avm1Object.h"
#include "avm2/Avm2Runtime.h"
#include "display/button/ButtonObject.h"
#include "display/movieclip/MovieClip.h"
#include "player/runtime/SwfClipEventFlags.h"
#include "player/runtime/SwfRuntime.h"
#include "player/services/SwfMovieContext.h"
#include "swf/SwfMovie.h"
#include "swf/SwfTimeline.h"
#include "swf/display/SwfPlaceCommand.h"
#include "swf/sprite/SwfSpriteCharacter.h"

namespace Core {

namespace {

using Flags = ::SwfClipEventFlags;

// Sets the subtree mark of `clip` and of every clip below it, through clips only.
void MarkUnloadSubtree(SwfRuntime& runtime, MovieClip* clip) {
    const SwfRuntime::Avm1ClipMarks* found = runtime.FindClipMarks(clip);
    const bool pending = found && found->pendingUnloadCount > 0;
    if (pending || found) runtime.ClipMarks(clip).keptForUnload = pending;
    for (DisplayObject* child : clip->Children())
        if (MovieClip* childClip = child ? child->AsMovieClip() : nullptr) MarkUnloadSubtree(runtime, childClip);
}

// Opens an AVM1 update boundary for a scope (none without interpreter); closes it on
// every way out.
class UpdateBoundary {
public:
    explicit UpdateBoundary(Avm1Interpreter* interpreter) : interpreter_(interpreter) {
        if (interpreter_) interpreter_->BeginUpdate();
    }
    ~UpdateBoundary() {
        try {
            if (interpreter_) interpreter_->EndUpdate();
        } catch (...) {
            // Only an unmatched end throws, and this scope opened the boundary it ends.
        }
    }
    UpdateBoundary(const UpdateBoundary&) = delete;
    UpdateBoundary& operator=(const UpdateBoundary&) = delete;

private:
    Avm1Interpreter* interpreter_;
};

}  // namespace

// ---------------------------------------------------------------- machine and construction

bool SwfRuntime::IsAvm2Timeline(const MovieClip* clip) const {
    if (!avm2 || !clip) return false;
    const SwfMovieContext* context = FindMovieContext(clip->movieId);
    if (!context && !movies.empty()) context = movies.front();
    if (context && context->movie) return context->movie->isActionScript3;
    return !rootMovie || rootMovie->isActionScript3;
}

bool SwfRuntime::CapturesRemovedSubtree(MovieClip* clip) { return IsAvm2Timeline(clip); }

void SwfRuntime::InitializeImmediately(MovieClip* parent, MovieClip* child) {
    if (!child || !(avm1 || IsAvm2Timeline(parent))) return;
    child->ConstructFrame();
}

void SwfRuntime::OnTimelineChildAdded(MovieClip* clip, DisplayObject* child) {
    if (!IsAvm2Timeline(clip) || !child || child->GetParent() != clip) return;
    if (avm2PendingConstruction.ContainsKey(child)) return;
    if (!child->HasNonEmptyName() && !child->nameFromTimeline) child->SetName(avm2->NextInstanceName());
    avm2PendingConstruction.Add(child, ++placementSequence);
}

// ---------------------------------------------------------------- execution list and removal

void SwfRuntime::AddToExecutionList(MovieClip* clip) {
    if (!avm1 || avm2 || !clip || clip->onExecutionList) return;
    clip->onExecutionList = 1;
    clip->nextInExecutionList = avm1ExecutionListHead;
    avm1ExecutionListHead = clip;
}

bool SwfRuntime::RemoveAvm1Clip(MovieClip* clip, bool keepDepth) {
    if (!avm1 || !clip || clip->removed || !clip->GetParent()) return false;
    // Asked again (a rewind after a timeline removal): the clip already waits at its
    // parked depth; parking it a second time would flip the depth back into use.
    if (const Avm1ClipMarks* marks = FindClipMarks(clip); marks && marks->unloadDeferred) return true;
    if (avm2) {
        bool avm1Content = false;
        for (DisplayObject* walk = clip; walk && !avm1Content; walk = walk->GetParent()) {
            const Avm1ClipMarks* marks = walk->AsMovieClip() ? FindClipMarks(walk) : nullptr;
            avm1Content = marks && marks->avm1ContentInAvm2Loader;
        }
        if (!avm1Content) return false;
    }

    DisplayObjectContainer* parent = clip->GetParent();
    MovieClip::RaiseUnloadTree(clip);
    if (!HasPendingUnload(clip) || clip->GetParent() != parent) return false;

    // Out of the depth range that timelines and scripts use.
    if (!keepDepth) parent->MoveChildToDepth(clip, ~clip->depth);
    ClipMarks(clip).unloadDeferred = true;
    pendingRemovals.push_back(clip);
    MarkUnloadSubtree(*this, clip);
    return true;
}

// ---------------------------------------------------------------- rewind and button frames

bool SwfRuntime::NeedsRewindRecreation(SwfMovieContext* context, MovieClip* clip,
                                       const std::shared_ptr<SwfPlaceCommand>& command) {
    if (!avm1 || !command) return false;
    if (!context) context = movies.empty() ? nullptr : movies.front();
    if (!context) return false;

    const SwfResolvedCharacter resolved = SwfMovieContext::Resolve(context, command->characterId);
    if (!resolved.found || !resolved.owner) return false;
    const std::shared_ptr<SwfCharacter>& character = resolved.character;
    SwfMovieContext* holder = resolved.owner;
    const uint16_t id = resolved.id;
    if (!character || typeid(*character) != typeid(SwfSpriteCharacter)) return false;

    if (command->extension)
        for (const auto& action : command->extension->clipActions)
            if (action && (action->eventFlags & Flags::Unload) != 0 && action->actions && !action->actions->empty())
                return true;

    if (SwfVersionOf(clip) <= 5) return false;
    Avm1Context* script = avm1->GetContext();
    Avm1Object* prototype = script->GetMovieClipPrototype();
    if (prototype && prototype->HasMember(u"onUnload", script)) return true;
    if (!script->HasRegisteredClasses()) return false;

    auto registeredFor = [&](SwfMovieContext* owner, uint16_t characterId) {
        if (!owner || !owner->movie) return false;
        const std::u16string* name = owner->movie->exportNames.FindValue(characterId);
        const int32_t version = owner->movie->header ? owner->movie->header->version : script->defaultSwfVersion;
        return name && !name->empty() && script->TryGetRegisteredClass(version, *name) != nullptr;
    };
    if (registeredFor(context, command->characterId) || registeredFor(holder, id)) return true;
    if (character->className && !character->className->empty()) {
        const int32_t version = holder->movie->header ? holder->movie->header->version : script->defaultSwfVersion;
        return script->TryGetRegisteredClass(version, *character->className) != nullptr;
    }
    return false;
}

void SwfRuntime::GotoButtonStateFrame(MovieClip* clip, int32_t event) {
    const char16_t* label = nullptr;
    switch (static_cast<uint32_t>(event)) {
        case Flags::Press:
        case Flags::DragOver: label = u"_down"; break;
        case Flags::Release:
        case Flags::RollOver:
        case Flags::DragOut: label = u"_over"; break;
        case Flags::ReleaseOutside:
        case Flags::RollOut: label = u"_up"; break;
        default: return;
    }
    if (!clip || !clip->GetTimeline()) return;
    const int32_t frame = clip->GetTimeline()->FindLabelFrame(label);
    if (frame >= 0) clip->GotoFrame(frame, true);
}

// ---------------------------------------------------------------- init actions

bool SwfRuntime::ClaimInitAction(SwfMovieContext* context, const SwfInitActionBlock& block) {
    const bool newBlock = context->initActionBlocksRun.Add(&block);
    const bool newSprite = context->initActionSpritesRun.Add(block.spriteId);
    return newBlock && newSprite;
}

void SwfRuntime::RunInitActions(SwfMovieContext* context, const std::shared_ptr<SwfInitActionBlock>& block) {
    if (!avm1 || !context || !context->movie || !block || !block->actions || block->actions->empty()) return;
    if (!context->IsCharacterLoaded(*block)) return;
    if (!ClaimInitAction(context, *block)) return;
    MovieClip* target = context->contentClip ? context->contentClip : rootClip;
    if (!target) return;
    SwfQueuedAction record;
    record.kind = SwfQueuedActionKind::RunActions;
    record.clip = target;
    record.target = target;
    record.actions = block->actions;
    record.type = static_cast<int32_t>(Flags::Initialize);
    record.sequence = SwfQueuedAction::NextSequence();
    initActionQueue.push_back(std::move(record));
}

void SwfRuntime::RunListedInitAction(SwfMovieContext* context, const std::shared_ptr<SwfInitActionBlock>& block,
                                     MovieClip* clip) {
    if (!avm1 || !block || !block->actions || block->actions->empty() || !block->spriteKnown) return;
    if (!ClaimInitAction(context, *block)) return;
    avm1->ExecuteOnLargeStack(block->actions, clip, nullptr);
}

void SwfRuntime::RunInitActionsOnFirstUse(SwfMovieContext* context, uint16_t spriteId, MovieClip* clip) {
    if (!avm1 || !context || !context->movie || !clip || initActionPassDepth > 0) return;
    const std::shared_ptr<SwfMovie> movie = context->movie;
    if (!movie->initActionsBySprite.ContainsKey(spriteId)) return;
    // Blocks of the first frame wait for that frame unless imports make the movie-wide
    // pass run them.
    const bool leaveFirstFrameBlocks = context->contentClip && movie->imports.empty();
    UpdateBoundary boundary(avm1);
    for (const std::shared_ptr<SwfInitActionBlock>& block : movie->initActions) {
        if (!block || block->spriteId != spriteId) continue;
        if (block->hoisted && leaveFirstFrameBlocks) continue;
        RunListedInitAction(context, block, clip);
    }
}

void SwfRuntime::RunMovieInitActions(SwfMovieContext* context, MovieClip* root, HashSet<int32_t>& visited,
                                     bool runOnlyWithImports) {
    if (!context || !context->movie || !root || !visited.Add(context->movieId)) return;
    const std::shared_ptr<SwfMovie> movie = context->movie;
    const std::vector<std::shared_ptr<SwfInitActionBlock>>& listed = movie->initActions;

    struct DepthScope {
        int32_t& depth;
        explicit DepthScope(int32_t& d) : depth(d) { ++depth; }
        ~DepthScope() { --depth; }
    } depthScope(initActionPassDepth);
    UpdateBoundary boundary(avm1);

    auto runRange = [&](size_t first, size_t last, bool skipFirstFrameBlocks) {
        for (size_t index = first; index < last && index < listed.size(); ++index) {
            if (skipFirstFrameBlocks && listed[index] && listed[index]->hoisted) continue;
            RunListedInitAction(context, listed[index], root);
        }
    };

    size_t from = 0;
    for (const std::shared_ptr<SwfImportBlock>& import : movie->imports) {
        if (!import) continue;
        const size_t position = import->initActionCount > 0 ? static_cast<size_t>(import->initActionCount) : 0;
        if (position > from) {
            runRange(from, position, false);
            from = position;
        }
        for (const std::shared_ptr<SwfImportedAsset>& asset : import->assets) {
            SwfMovieContext* source = nullptr;
            uint16_t sourceId = 0;
            if (!asset || !context->FindCharacter(asset->assetId, source, sourceId) || !source) continue;
            RunMovieInitActions(source, root, visited, false);
            break;
        }
    }
    visited.Remove(context->movieId);
    runRange(from, listed.size(), runOnlyWithImports && movie->imports.empty());
}

}  // namespace Core
