#include "ui/controls/Image.h"

namespace UI {

void Image::SetScaleMode(int32_t mode) {
    if (scaleMode == mode) return;
    scaleMode = mode;
    MarkDirtyRepaint();
}

}  // namespace UI
