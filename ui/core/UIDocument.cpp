#include "ui/core/UIDocument.h"

namespace UI {

UIDocument::UIDocument() = default;

UIDocument::~UIDocument() {
    Leave();
    root.reset();
    panelSettings.reset();
}

void UIDocument::Leave() {
    Panel* panel = panelSettings ? panelSettings->GetPanel() : nullptr;
    if (!panel) return;
    panel->RemoveDocument(this);
    if (root && root->Parent() == panel->GetRoot()) root->RemoveFromHierarchy();
}

void UIDocument::Join() {
    Panel* panel = panelSettings ? panelSettings->GetPanel() : nullptr;
    if (!enabled || !root || !panel || panel->HasDocument(this)) return;
    panel->AddDocument(this);
    panel->GetRoot()->Add(root);
    panel->SortDocuments();
}

void UIDocument::SetPanelSettings(std::shared_ptr<PanelSettings> settings) {
    if (settings == panelSettings) return;
    Leave();
    panelSettings = std::move(settings);
    Join();
}

void UIDocument::SetSortingOrder(float order) {
    if (order == sortOrder) return;  // a NaN always differs
    sortOrder = order;
    if (Panel* panel = panelSettings ? panelSettings->GetPanel() : nullptr) panel->SortDocuments();
}

std::shared_ptr<TemplateContainer> UIDocument::RootVisualElement() {
    if (!root) {
        root = TemplateContainer::Create();
        root->SetName(name + "-container");
        root->AddClass("dodad-ui-document__root");
        root->pickingMode = PickingMode::Ignore;
        Join();
    }
    return root;
}

}  // namespace UI
