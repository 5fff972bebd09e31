#pragma once
// Timed work on an element. Items run during the update of the panel their
// element is attached to, in whole milliseconds of that panel's clock; never while
// the element is detached, and never again once the element is destroyed.

#include <cstdint>
#include <functional>
#include <memory>

namespace UI {

class VisualElement;
class Panel;

struct TimerState {
    int64_t previous = 0;  // time of the previous run, or the start time before the first
    int64_t now = 0;
    int64_t DeltaTime() const { return now - previous; }
};

class IVisualElementScheduledItem : public std::enable_shared_from_this<IVisualElementScheduledItem> {
public:
    IVisualElementScheduledItem(VisualElement* owner, std::function<void(TimerState)> action);

    std::shared_ptr<IVisualElementScheduledItem> SetStartDelay(int64_t ms);
    std::shared_ptr<IVisualElementScheduledItem> SetRepeatInterval(int64_t ms);
    // Repeats at that interval while the element lives.
    std::shared_ptr<IVisualElementScheduledItem> Every(int64_t ms) { return SetRepeatInterval(ms); }
    void RestartAfter(int64_t ms);
    void Pause();
    void Resume();
    void Register();

    // Steps of the panel tick.
    void Start(int64_t now);
    bool IsDue(int64_t now) const;
    void Run(int64_t now);

    VisualElement* Owner() const { return owner; }
    bool IsActive() const { return active; }
    bool NeedsStart() const { return needsStart; }
    int64_t NextRun() const { return nextRun; }

private:
    friend class VisualElement;
    VisualElement* owner;
    std::function<void(TimerState)> action;
    bool active = true;
    int64_t startDelay = 0;
    int64_t repeatInterval = 0;
    bool repeating = false;
    int64_t startTime = -1;
    int64_t lastRun = -1;
    int64_t nextRun = -1;
    bool needsStart = true;
};

using ScheduledItem = IVisualElementScheduledItem;

// Embedded in every element; reached through VisualElement::Schedule.
class IVisualElementScheduler {
public:
    explicit IVisualElementScheduler(VisualElement* element) : element(element) {}
    std::shared_ptr<IVisualElementScheduledItem> Execute(std::function<void()> action);
    std::shared_ptr<IVisualElementScheduledItem> ExecuteCore(std::function<void(TimerState)> action);

private:
    VisualElement* element;
};

}  // namespace UI
