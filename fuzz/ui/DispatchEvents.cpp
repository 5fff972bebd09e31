// Arbitrary host events and frames against two panels whose handlers change the
// tree, the focus and the pointer capture while events run. Each 12-byte record is
// one host event; a record whose first byte has the top bit set runs a frame first.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/Host.h"
#include "tests/support/ui/Place.h"
#include "ui/UiToolkit.h"

namespace {

using UiTestSupport::Place;

class FuzzHost : public Platform::Host {
public:
    double time = 0;
    int GetStoreKind() override { return 0; }
    double GetTime() override { return time; }
    int GetWindowWidth() override { return 640; }
    int GetWindowHeight() override { return 480; }
    void RequestQuit() override {}
    std::string GetStorageFolder() override { return {}; }
};

using namespace UI;

struct Scene {
    explicit Scene(float order) {
        settings = PanelSettings::Create();
        settings->sortOrder = order;
        document.SetPanelSettings(settings);
        auto root = document.RootVisualElement();
        for (int i = 0; i < 6; ++i) {
            auto e = MakeVisualElement();
            e->focusable = i % 2 == 0;
            e->tabIndex = i % 3;
            Place(*e, float(i * 40), float(i * 30), 120, 90);
            (i < 3 ? root : elements[static_cast<size_t>(i - 3)])->Add(e);
            elements.push_back(e);
        }
        VisualElement* first = elements[0].get();
        elements[1]->RegisterCallback<ClickEvent>([this](ClickEvent&) {
            auto moved = elements[4];
            if (moved->Parent())
                moved->RemoveFromHierarchy();
            else
                elements[0]->Add(moved);
        });
        elements[2]->RegisterCallback<PointerDownEvent>([first](PointerDownEvent& e) {
            if (e.currentTarget) e.currentTarget->CapturePointer(e.pointerId);
            first->Focus();
        });
        elements[3]->RegisterCallback<PointerUpEvent>([](PointerUpEvent& e) {
            if (e.currentTarget) e.currentTarget->ReleasePointer(e.pointerId);
        });
        elements[5]->RegisterCallback<NavigationMoveEvent>([this](NavigationMoveEvent& e) {
            e.StopImmediatePropagation();
            elements[5]->InlineStyle().SetDisplay(elements[5]->Resolved().display ^ 1);
        });
        elements[0]->RegisterCallback<KeyDownEvent>([this](KeyDownEvent&) { elements[2]->SetEnabled(!elements[2]->EnabledSelf()); });
        elements[1]->Schedule().Execute([this] { elements[3]->BringToFront(); })->Every(5);
    }
    std::shared_ptr<PanelSettings> settings;
    UIDocument document;
    std::vector<std::shared_ptr<VisualElement>> elements;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzHost host;
    UiToolkit::Initialize(host);
    {
        Scene below(0), above(1);
        above.settings->scaleMode = 2;
        constexpr size_t kRecord = 12;
        for (size_t at = 0; at + kRecord <= size; at += kRecord) {
            const uint8_t* r = data + at;
            if (r[0] & 0x80) {
                host.time += r[1] / 256.0;
                UiToolkit::Layout();
            }
            Platform::Event event;
            event.kind = r[0] & 0x1F;
            event.pointerType = r[2] % 4;
            event.pointerId = static_cast<int8_t>(r[3]);
            event.button = static_cast<int8_t>(r[4]) % 5;
            event.x = float(r[5] | (r[6] << 8)) / 64.0f - 100;
            event.y = float(r[7]) * 2.5f - 50;
            event.keyCode = r[8];
            event.keyLocation = r[9] % 4;
            event.modifiers = r[10];
            event.codePoint = uint32_t(r[9]) << 16 | uint32_t(r[10]) << 8 | r[11];
            event.wheelY = static_cast<int8_t>(r[11]) / 16.0f;
            UiToolkit::DispatchEvent(event);
            if (r[1] == 0xFF) UiToolkit::Render();
        }
    }
    UiToolkit::Shutdown();
    return 0;
}
