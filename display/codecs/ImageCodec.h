#pragma once
// Pixel value shared by the image codecs and the textures they fill.

#include "gfx/Color32.h"
