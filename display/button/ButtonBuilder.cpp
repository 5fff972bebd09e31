#include "display/button/ButtonBuilder.h"

#include <cstring>
#include <utility>
#include <vector>

#include "base/core/Exception.h"
#include "base/gc/GcHeap.h"
#include "display/button/ButtonObject.h"
#include "display/button/ButtonStateContainer.h"
#include "display/movieclip/MovieClip.h"
#include "swf/SwfCharacter.h"

namespace {

using SnapshotScope = DisplayObjectContainer::SnapshotScope;

const char* const NullReferenceMessage = "Object reference not set to an instance of an object.";

// State bit of each state slot (up, over, down, hit).
constexpr int32_t StateBits[ButtonObject::StateSlotCount] = {SwfButtonRecord::StateUp, SwfButtonRecord::StateOver,
                                                             SwfButtonRecord::StateDown, SwfButtonRecord::StateHitTest};

// AVM1 state content sits one depth above the record's, AVM2 content at it.
int32_t ContentDepth(const SwfButtonRecord& record, bool avm2) {
    return avm2 ? record.depth : record.depth + 1;
}

void ApplyLook(DisplayObject* object, const SwfButtonRecord& record) {
    object->blendMode = record.blendMode;
    DisplayFilterList list;
    list.reserve(record.filters.size());
    for (const auto& filter : record.filters) {
        auto entry = std::make_shared<DisplayFilter>();
        entry->filter = filter;
        list.push_back(std::move(entry));
    }
    object->filters = std::move(list);
}

void ApplyRecord(DisplayObject* object, const SwfButtonRecord& record) {
    object->SetMatrix(record.matrix);
    object->SetColorTransform(record.colorTransform);
    ApplyLook(object, record);
}

bool TakesAvm1Name(DisplayObject* object) {
    return object->AsMovieClip() || object->AsButton() || std::strcmp(object->TypeName(), "TextFieldObject") == 0;
}

bool ShowsCharacter(const DisplayObject* object, uint16_t characterId) {
    uint16_t shown = 0;
    return MovieClip::GetShownCharacter(object, shown) && shown == characterId;
}

// A new object for the record, with the record's look; null (reported) when it cannot be made.
DisplayObject* Instantiate(ButtonObject* button, const SwfButtonRecord& record, IButtonBuildHost* host) {
    DisplayObject* object = host->InstantiateRecord(button, record);
    if (!object) {
        host->ReportRenderingWarning(ButtonBuilder::InstantiationWarning(record));
        return nullptr;
    }
    ApplyRecord(object, record);
    return object;
}

// Unloads and detaches every child of `state`.
void EmptyState(DisplayObjectContainer* state) {
    std::vector<DisplayObject*> copy = state->Children();
    SnapshotScope snapshot(copy);
    for (size_t i = snapshot.Begin(); i < snapshot.End(); ++i) {
        DisplayObject* child = DisplayObjectContainer::SnapshotAt(i);
        if (!child || child->parent != state) continue;
        child->OnRemoved();
        state->RemoveChild(child);
    }
}

// A clip that stays while its removal runs keeps its depth; when the new state already
// uses the depth it goes below that object instead of unloading it.
void MoveIntoState(DisplayObjectContainer* from, DisplayObjectContainer* to, DisplayObject* child) {
    const int32_t atDepth = child->depth;
    from->RemoveChild(child);
    if (to->GetChildAtDepth(atDepth))
        to->PlaceChildBelowAtDepth(child, atDepth);
    else
        to->PlaceChildAtDepth(child, atDepth);
}

// Button characters whose states are being filled on this thread. A movie can make a
// button show itself (directly or through other buttons); the nested build then answers
// nothing instead of recursing until the stack runs out.
thread_local std::vector<const SwfButtonCharacter*> charactersBeingBuilt;

class BuildingScope {
public:
    explicit BuildingScope(const SwfButtonCharacter* character) { charactersBeingBuilt.push_back(character); }
    ~BuildingScope() { charactersBeingBuilt.pop_back(); }
    BuildingScope(const BuildingScope&) = delete;
    BuildingScope& operator=(const BuildingScope&) = delete;
};

bool IsBeingBuilt(const SwfButtonCharacter* character) {
    for (const SwfButtonCharacter* entry : charactersBeingBuilt)
        if (entry == character) return true;
    return false;
}

}  // namespace

std::string ButtonBuilder::DescribeStates(int32_t stateFlags) {
    if (stateFlags > 15 || stateFlags < 0) return std::to_string(stateFlags);
    if (stateFlags == 0) return "None";
    static const char* const names[4] = {"Up", "Over", "Down", "HitTest"};
    std::string text;
    for (int bit = 0; bit < 4; ++bit) {
        if ((stateFlags & (1 << bit)) == 0) continue;
        if (!text.empty()) text += ", ";
        text += names[bit];
    }
    return text;
}

std::string ButtonBuilder::InstantiationWarning(const SwfButtonRecord& record) {
    return "Button layer character " + std::to_string(record.characterId) + " (" + DescribeStates(record.stateFlags) +
           ") could not be instantiated; that button state renders empty.";
}

ButtonObject* ButtonBuilder::Create(std::shared_ptr<SwfButtonCharacter> character, IButtonBuildHost* host, bool avm2,
                                    bool needsGeneratedName) {
    if (!host) throw ArgumentNullException("host");
    if (character && IsBeingBuilt(character.get())) return nullptr;
    ButtonObject* button = GcNew<ButtonObject>(character);
    if (avm2 && needsGeneratedName) button->SetName(host->NextInstanceName());
    for (int32_t index = 0; index < ButtonObject::StateSlotCount; ++index)
        button->SetStateContainer(index, GcNew<ButtonStateContainer>());
    if (!character) return button;

    BuildingScope building(character.get());
    // AVM1 fills the other states when the button switches to them.
    const int32_t filled[2] = {ButtonObject::StateUp, ButtonObject::StateHit};
    const size_t stateCount = avm2 ? ButtonObject::StateSlotCount : 2;
    for (size_t n = 0; n < stateCount; ++n) {
        const int32_t index = avm2 ? static_cast<int32_t>(n) : filled[n];
        DisplayObjectContainer* state = button->states[index];
        for (const auto& record : character->records) {
            if (!record || (record->stateFlags & StateBits[index]) == 0) continue;
            DisplayObject* object = Instantiate(button, *record, host);
            if (!object) continue;
            if (avm2 && !object->GetName()) object->SetName(host->NextInstanceName());
            state->PlaceChildAtDepth(object, ContentDepth(*record, avm2));
        }
        if (avm2 && !state->GetName() && state->Children().size() != 1) state->SetName(host->NextInstanceName());
    }

    if (avm2) {
        button->hidesInactiveStates = 0;
    } else {
        button->StateChangeCallback = [host](ButtonObject* changed) { FillAvm1State(changed, host); };
    }
    return button;
}

void ButtonBuilder::FillAvm1State(ButtonObject* button, IButtonBuildHost* host) {
    if (!button || !host) return;
    DisplayObjectContainer* next = button->GetStateContainer(button->currentState);
    DisplayObjectContainer* previous = button->GetStateContainer(button->previousState);
    // One container serving both states already shows what the new state needs.
    if (next && next == previous) return;

    if (next) {
        EmptyState(next);
        std::vector<DisplayObject*> created;
        const int32_t bit = StateBits[button->currentState];
        if (button->buttonCharacter) {
            BuildingScope building(button->buttonCharacter.get());
            for (const auto& record : button->buttonCharacter->records) {
                if (!record || (record->stateFlags & bit) == 0) continue;
                const int32_t atDepth = ContentDepth(*record, false);
                DisplayObject* kept = previous ? previous->GetChildAtDepth(atDepth) : nullptr;
                if (kept && ShowsCharacter(kept, record->characterId)) {
                    previous->RemoveChild(kept);
                    next->PlaceChildAtDepth(kept, atDepth);
                    if (!kept->scriptMoved) {
                        kept->SetMatrix(record->matrix);
                        kept->SetColorTransform(record->colorTransform);
                    }
                    ApplyLook(kept, *record);
                    continue;
                }
                DisplayObject* object = Instantiate(button, *record, host);
                if (!object) continue;
                next->PlaceChildAtDepth(object, atDepth);
                created.push_back(object);
            }
        }
        for (DisplayObject* object : created)
            if (!object->GetName() && TakesAvm1Name(object)) object->SetName(host->NextInstanceName());
        ButtonObject::ConstructChildrenOf(next);
    }

    if (previous) {
        std::vector<DisplayObject*> copy = previous->Children();
        SnapshotScope snapshot(copy);
        for (size_t i = snapshot.Begin(); i < snapshot.End(); ++i) {
            DisplayObject* child = DisplayObjectContainer::SnapshotAt(i);
            if (!child || child->parent != previous) continue;
            MovieClip* clip = child->AsMovieClip();
            if (clip && (clip->removed || clip->TryDeferRemoval(false))) {
                if (!next) throw NullReferenceException(NullReferenceMessage);
                MoveIntoState(previous, next, child);
                continue;
            }
            child->OnRemoved();
            previous->RemoveChild(child);
        }
    }

    if (next) host->BindStateTextFields(button, next);
}
