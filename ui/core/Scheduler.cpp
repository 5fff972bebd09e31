#include "ui/core/Scheduler.h"

#include <algorithm>

#include "ui/core/Panel.h"
#include "ui/core/VisualElement.h"

namespace UI {

IVisualElementScheduledItem::IVisualElementScheduledItem(VisualElement* owner, std::function<void(TimerState)> action)
    : owner(owner), action(std::move(action)) {}

std::shared_ptr<IVisualElementScheduledItem> IVisualElementScheduledItem::SetStartDelay(int64_t ms) {
    startDelay = ms;
    needsStart = true;
    return shared_from_this();
}

std::shared_ptr<IVisualElementScheduledItem> IVisualElementScheduledItem::SetRepeatInterval(int64_t ms) {
    repeatInterval = ms;
    repeating = true;
    return shared_from_this();
}

void IVisualElementScheduledItem::RestartAfter(int64_t ms) {
    startDelay = ms;
    active = true;
    needsStart = true;
    startTime = -1;
    Register();
}

void IVisualElementScheduledItem::Pause() { active = false; }

void IVisualElementScheduledItem::Resume() {
    active = true;
    needsStart = true;
    Register();
}

void IVisualElementScheduledItem::Register() {
    if (!owner) return;
    auto self = shared_from_this();
    auto& items = owner->scheduledItems;
    if (std::find(items.begin(), items.end(), self) == items.end()) items.push_back(self);
    if (owner->panel) owner->panel->RegisterScheduledItem(self);
}

void IVisualElementScheduledItem::Start(int64_t now) {
    startTime = now;
    nextRun = now + startDelay;
    lastRun = -1;
    needsStart = false;
}

bool IVisualElementScheduledItem::IsDue(int64_t now) const { return active && !needsStart && now >= nextRun; }

void IVisualElementScheduledItem::Run(int64_t now) {
    int64_t previous = lastRun >= 0 ? lastRun : startTime;
    lastRun = now;
    auto keepAlive = weak_from_this().lock();
    if (action) action(TimerState{previous, now});
    if (repeating)
        nextRun = now + std::max<int64_t>(repeatInterval, 0);
    else
        active = false;
}

std::shared_ptr<IVisualElementScheduledItem> IVisualElementScheduler::Execute(std::function<void()> action) {
    return ExecuteCore([a = std::move(action)](TimerState) {
        if (a) a();
    });
}

std::shared_ptr<IVisualElementScheduledItem> IVisualElementScheduler::ExecuteCore(std::function<void(TimerState)> action) {
    auto item = std::make_shared<IVisualElementScheduledItem>(element, std::move(action));
    element->scheduledItems.push_back(item);
    if (element->panel) element->panel->RegisterScheduledItem(item);
    return item;
}

}  // namespace UI
