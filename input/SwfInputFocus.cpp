// Keyboard focus by tab order and arrows, and the analog sticks of the virtual controls.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "display/button/ButtonObject.h"
#include "display/object/DisplayObject.h"
#include "display/object/DisplayObjectContainer.h"
#include "display/stage/Stage.h"
#include "input/SwfInputManager.h"

namespace {

constexpr int32_t KeyLeft = 37;
constexpr int32_t KeyUp = 38;
constexpr int32_t KeyRight = 39;
constexpr int32_t KeyDown = 40;

bool IsTextField(DisplayObject* object) {
    // The editable text class sits above the display list's core; its type name is the
    // stable way to recognise it from here.
    return object && std::strcmp(object->TypeName(), "TextFieldObject") == 0;
}

void CollectCandidates(DisplayObject* object, std::vector<DisplayObject*>& out) {
    if (!object || !object->IsVisible()) return;
    const bool isButton = object->AsButton() != nullptr;
    const bool tabEnabled = object->hasTabEnabled ? object->tabEnabled != 0 : isButton;
    if (tabEnabled) out.push_back(object);
    // A button's states are its own content, never separate stops.
    if (isButton) return;
    DisplayObjectContainer* container = object->AsContainer();
    if (!container) return;
    if (object->hasTabChildren && !object->tabChildren) return;
    for (DisplayObject* child : container->Children()) CollectCandidates(child, out);
}

DisplayPoint CentreOf(DisplayObject* object) {
    const DisplayRect r = object->GetStageBounds();
    if (r.xMin > r.xMax || r.yMin > r.yMax) return DisplayPoint{0, 0};
    return DisplayPoint{(static_cast<double>(r.xMin) + r.xMax) / 2, (static_cast<double>(r.yMin) + r.yMax) / 2};
}

}  // namespace

std::vector<DisplayObject*> SwfInputManager::CollectTabOrder() const {
    std::vector<DisplayObject*> candidates;
    if (!stage) return candidates;
    for (DisplayObject* child : stage->Children()) CollectCandidates(child, candidates);
    const bool anyIndex = std::any_of(candidates.begin(), candidates.end(),
                                      [](DisplayObject* o) { return o->hasTabIndex != 0; });
    if (anyIndex) {
        // Only objects with an index take part once any has one (display order breaks ties).
        std::erase_if(candidates, [](DisplayObject* o) { return o->hasTabIndex == 0; });
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](DisplayObject* a, DisplayObject* b) { return a->tabIndex < b->tabIndex; });
    }
    return candidates;
}

bool SwfInputManager::MoveFocusByTab(bool backwards) {
    if (inputBlocked || !stage) return false;
    const std::vector<DisplayObject*> order = CollectTabOrder();
    if (order.empty()) return false;
    const auto at = std::find(order.begin(), order.end(), stage->GetFocus());
    size_t next;
    if (at == order.end()) {
        next = backwards ? order.size() - 1 : 0;
    } else {
        const size_t index = static_cast<size_t>(at - order.begin());
        next = backwards ? (index + order.size() - 1) % order.size() : (index + 1) % order.size();
    }
    return stage->SetFocus(order[next], true);
}

bool SwfInputManager::MoveFocusByArrow(int32_t keyCode) {
    if (inputBlocked || !stage || keyCode < KeyLeft || keyCode > KeyDown) return false;
    DisplayObject* focus = stage->GetFocus();
    if (!focus || focus == stage || IsTextField(focus)) return false;
    const DisplayPoint from = CentreOf(focus);
    DisplayObject* best = nullptr;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (DisplayObject* candidate : CollectTabOrder()) {
        if (candidate == focus) continue;
        const DisplayPoint to = CentreOf(candidate);
        const double dx = to.x - from.x;
        const double dy = to.y - from.y;
        bool ahead = false;
        switch (keyCode) {
            case KeyLeft: ahead = dx < 0 && std::fabs(dy) <= -dx; break;
            case KeyRight: ahead = dx > 0 && std::fabs(dy) <= dx; break;
            case KeyUp: ahead = dy < 0 && std::fabs(dx) <= -dy; break;
            case KeyDown: ahead = dy > 0 && std::fabs(dx) <= dy; break;
        }
        if (!ahead) continue;
        const double distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = candidate;
        }
    }
    return best && stage->SetFocus(best, true);
}

void SwfInputManager::SetStickPosition(int32_t source, int32_t stick, float x, float y) {
    const auto at = std::find_if(sticks.begin(), sticks.end(),
                                 [&](const StickEntry& e) { return e.source == source && e.stick == stick; });
    const bool atRest = !(std::sqrt(x * x + y * y) > StickDeadZone);
    if (atRest) {
        if (at != sticks.end()) sticks.erase(at);
        return;
    }
    if (at != sticks.end()) {
        at->x = x;
        at->y = y;
    } else {
        sticks.push_back(StickEntry{source, stick, x, y});
    }
}

bool SwfInputManager::GetStickPosition(int32_t stick, float& x, float& y) const {
    float best = 0.0f;
    bool found = false;
    x = 0.0f;
    y = 0.0f;
    for (const StickEntry& entry : sticks) {
        if (entry.stick != stick) continue;
        const float deflection = std::sqrt(entry.x * entry.x + entry.y * entry.y);
        if (deflection > best) {
            best = deflection;
            x = entry.x;
            y = entry.y;
            found = true;
        }
    }
    return found;
}
