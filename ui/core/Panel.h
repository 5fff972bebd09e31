#pragma once
// A panel is the top of one element tree: it owns the root element, the focus
// controller, the per-pointer state and the dirty flags of the per-frame passes.
// Each panel belongs to exactly one PanelSettings, created and destroyed with it.
// Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/core/VisualElement.h"

namespace UI {

class Panel;
class PanelSettings;
class UIDocument;

// Raised each time a styles pass or a layout pass really runs; the player's
// diagnostics read them as passes per frame. Main thread only.
inline uint64_t UiStylePassCount = 0;
inline uint64_t UiLayoutPassCount = 0;

class IPanel {
public:
    virtual ~IPanel() = default;
    virtual VisualElement* GetRoot() = 0;
    virtual FocusController* GetFocusController() = 0;
    virtual void* GetAccessor() { return nullptr; }  // never implemented in this system
    virtual VisualElement* Pick(Vector2 point) = 0;
    virtual std::vector<VisualElement*> PickAll(Vector2 point) = 0;
    virtual float GetScale() const = 0;
};

class FocusController {
public:
    explicit FocusController(Panel* panel) : panel(panel) {}
    // The focused element while it is alive, on this panel and can take focus.
    VisualElement* FocusedElement() const;
    void SetFocus(VisualElement* element, bool byNavigation = false);
    std::vector<VisualElement*> FocusRing() const;
    VisualElement* Next(VisualElement* current, int32_t direction) const;
    void FocusFromPointer(VisualElement* pressed);
    bool LastChangeByNavigation() const { return lastByNavigation; }

private:
    friend class Panel;
    Panel* panel;
    std::weak_ptr<VisualElement> focused;
    bool lastByNavigation = false;
};

struct PointerState {
    std::weak_ptr<VisualElement> capture;
    std::weak_ptr<VisualElement> over;
    std::vector<std::weak_ptr<VisualElement>> hoverChain;
    std::weak_ptr<VisualElement> pressTarget;
    Vector2 lastPosition;
    bool hasLastPosition = false;
    bool pressed = false;
    int32_t pressedButtons = 0;
    int32_t clickCount = 0;
    double lastDownTime = -10;
    Vector2 downPosition;
    Vector2 pressPosition;
    bool dragged = false;
};

// Kinds of Panel::HandlePointer.
namespace PointerKind {
enum : int32_t { Down = 0, Move = 1, Up = 2, Cancel = 3 };
}

class Panel final : public IPanel {
public:
    explicit Panel(PanelSettings* settings);
    ~Panel() override;
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    VisualElement* GetRoot() override { return root.get(); }
    FocusController* GetFocusController() override { return &focusController; }
    VisualElement* Pick(Vector2 point) override;
    std::vector<VisualElement*> PickAll(Vector2 point) override;
    float GetScale() const override { return scale; }
    PanelSettings* Settings() const { return settings; }
    const std::vector<UIDocument*>& Documents() const { return documents; }
    // Shows something: a document or a child of the root.
    bool IsActive() const;
    float SortOrder() const;

    // --- per-frame passes
    void Update(double time, int width, int height, float dpi);
    void RunScheduledItems();
    void UpdateStyles();
    void UpdateLayout();
    void RegisterScheduledItem(const std::shared_ptr<IVisualElementScheduledItem>& item);
    double Time() const { return time; }

    // --- elements joining and leaving
    void OnElementAttached(VisualElement* element);
    void OnElementDetached(VisualElement* element);

    // --- documents
    void AddDocument(UIDocument* document);
    void RemoveDocument(UIDocument* document);
    bool HasDocument(const UIDocument* document) const;
    void SortDocuments();

    // --- dispatch
    void DispatchEvent(EventBase& event, VisualElement* target);

    // --- pointers
    bool HandlePointer(int32_t kind, const PointerData& data);
    void PointerLeave(int32_t pointerId);
    void UpdateHover(int32_t pointerId, VisualElement* element, const PointerData& data);
    void CapturePointer(int32_t pointerId, VisualElement* element);
    void ReleasePointer(int32_t pointerId, VisualElement* element);
    VisualElement* GetCapturingElement(int32_t pointerId) const;
    VisualElement* PickElement(VisualElement* element, Vector2 point, const Affine2D& parentTransform,
                               std::vector<VisualElement*>* all);
    PointerState& GetPointerState(int32_t pointerId) { return pointerStates[static_cast<size_t>(pointerId)]; }

    // --- keys and navigation
    bool SendKey(bool down, int32_t keyCode, char16_t character, int32_t modifiers);
    void SendCharacter(char16_t character);
    void SendNavigationMove(int32_t direction, Vector2 move, int32_t deviceType, int32_t modifiers);
    void SendNavigationSubmit(int32_t deviceType, int32_t modifiers);
    void SendNavigationCancel(int32_t deviceType, int32_t modifiers);

    float logicalWidth = 0, logicalHeight = 0;
    int32_t pixelWidth = 0, pixelHeight = 0;
    bool stylesDirty = true;
    bool layoutDirty = true;
    bool repaintDirty = true;
    bool transitionsActive = true;

private:
    VisualElement* Target(VisualElement* explicitTarget);
    void LayoutChildren(VisualElement* element);

    PanelSettings* settings;
    std::shared_ptr<VisualElement> root;
    FocusController focusController{this};
    std::vector<UIDocument*> documents;
    float scale = 1;
    double time = 0;
    std::vector<std::weak_ptr<IVisualElementScheduledItem>> scheduledItems;
    std::array<PointerState, kPointerCount> pointerStates;
};

// How a panel is scaled and where it stands among the other panels. Always made
// through Create and held by shared pointers; owns its one panel.
class PanelSettings : public std::enable_shared_from_this<PanelSettings> {
public:
    static std::shared_ptr<PanelSettings> Create();
    ~PanelSettings();
    PanelSettings(const PanelSettings&) = delete;
    PanelSettings& operator=(const PanelSettings&) = delete;

    std::string name;
    std::shared_ptr<void> themeStyleSheet;  // the theme sheet; style sheets are not read in this build
    std::shared_ptr<void> targetTexture;  // when set, the panel takes no screen input
    int32_t scaleMode = 1;  // 0 constant pixel size, 1 DPI based, 2 scale with screen size
    float scale = 1.0f;
    float referenceDpi = 96;
    float fallbackDpi = 96;
    int32_t referenceWidth = 1200, referenceHeight = 800;
    int32_t screenMatchMode = 0;
    float widthHeightBlend = 0;
    float sortOrder = 0;
    bool clearBeforeDraw = false;
    float clearColor[4] = {0, 0, 0, 0};

    Panel* GetPanel() const { return panel.get(); }

private:
    PanelSettings();
    std::unique_ptr<Panel> panel;
};

}  // namespace UI
