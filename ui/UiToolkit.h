#pragma once
// The interface toolkit's process-wide entry, driven by the application: start-up,
// one call per host event, the frame's layout (update) pass and its drawing pass,
// and shut-down. Main thread only.
//
// What exists in this build: element trees, panels and documents, event dispatch
// with pointer routing, hover, capture, focus and keyboard navigation, the element
// scheduler, inline styles, and a fixed-rectangle layout (left/top/width/height of
// the inline style, an unset size fills the parent). Not yet: style sheets and
// themes, flexible-box layout, transitions, painting (Render orders the panels and
// draws nothing).

#include <vector>

#include "host/Event.h"
#include "ui/assets/UIResources.h"
#include "ui/controls/Image.h"
#include "ui/core/Panel.h"
#include "ui/core/UIDocument.h"
#include "ui/core/VisualElement.h"

namespace Platform {
class Host;
}

namespace UI {

class UiToolkit {
public:
    // Records the host and its start time (the interface clock's zero).
    static void Initialize(Platform::Host& host);
    static void Initialize(Platform::Host* host);
    // Destroys the interface runtime's own state and forgets the host.
    static void Shutdown();
    // The interface assets read resources through this host (null forgets it).
    static void SetResourceHost(Platform::Host& host) { UIResources::SetHost(&host); }
    static void SetResourceHost(Platform::Host* host) { UIResources::SetHost(host); }

    // Hands one host event to the panels: pointer, wheel, key, text, back. Answers
    // whether the interface consumed it; other kinds are ignored (false).
    static bool DispatchEvent(const Platform::Event& event);
    // The frame's update: every live panel's scheduled items, styles and layout,
    // then the gamepad navigation step.
    static void Layout();
    // The frame's drawing pass over the active panels in paint order.
    static void Render();

    static Platform::Host* Host();
    // Seconds since Initialize (0 without a host).
    static double Time();
    // Text fields ask for the host's text input while they edit.
    static void SetTextInputActive(bool active);
    static void RequestTextInput(float x, float y);
    static bool TextInputActive();
    // A point in window pixels in the panel's units.
    static Vector2 ScreenToPanel(IPanel* panel, Vector2 point);

    // --- used by the toolkit itself and by tests
    // Every constructed panel, in creation order.
    static const std::vector<Panel*>& LivePanels();
    // The active panels sorted stably by sort order, ascending: paint order; input
    // looks for its target from the last to the first.
    static std::vector<Panel*> ActivePanelsInOrder();
    static Panel* PanelAt(float x, float y);
    static Panel* KeyboardPanel();
    // The panels the last Render visited, in order.
    static const std::vector<Panel*>& LastRenderedPanels();

    static void RegisterPanel(Panel* panel);
    static void UnregisterPanel(Panel* panel);
};

// The name the toolkit's own Parts use for the same entry.
using UIElementsRuntime = UiToolkit;

// Host virtual-key code (with the host's key location) -> the toolkit's key code;
// 0 for keys without one.
int32_t MapHostKeyCode(uint32_t hostKeyCode, uint8_t keyLocation);
// Host modifier flags -> the toolkit's modifier bits.
int32_t MapHostModifiers(uint32_t hostModifiers);

}  // namespace UI
