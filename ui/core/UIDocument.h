#pragma once
// A document shows one element tree (its root container) on the panel of its
// panel settings, ordered among the panel's other documents by its sorting order.

#include <memory>
#include <string>

#include "ui/core/Panel.h"

namespace UI {

class UIDocument {
public:
    UIDocument();
    ~UIDocument();
    UIDocument(const UIDocument&) = delete;
    UIDocument& operator=(const UIDocument&) = delete;

    // Leaves the old panel and joins the new settings' panel; empty detaches.
    void SetPanelSettings(std::shared_ptr<PanelSettings> settings);
    const std::shared_ptr<PanelSettings>& GetPanelSettings() const { return panelSettings; }
    void SetSortingOrder(float order);
    float SortingOrder() const { return sortOrder; }
    // The root container, created on first use; never null.
    std::shared_ptr<TemplateContainer> RootVisualElement();

    std::string name = "UIDocument";
    bool enabled = true;

private:
    void Join();
    void Leave();

    std::shared_ptr<PanelSettings> panelSettings;
    std::shared_ptr<TemplateContainer> root;
    float sortOrder = 0;
};

}  // namespace UI
