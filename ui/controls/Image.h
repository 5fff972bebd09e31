#pragma once
// The Image element: draws one picture. Only the scale mode exists in this build;
// textures arrive with the painter.

#include <cstdint>
#include <memory>

#include "ui/core/VisualElement.h"

namespace UI {

namespace ScaleMode {
enum : int32_t { StretchToFill = 0, ScaleAndCrop = 1, ScaleToFit = 2 };
}

class Image : public VisualElement {
public:
    std::string_view TypeName() const override { return "Image"; }
    void SetScaleMode(int32_t mode);
    int32_t GetScaleMode() const { return scaleMode; }

private:
    int32_t scaleMode = ScaleMode::ScaleToFit;
};

}  // namespace UI
