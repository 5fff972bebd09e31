#pragma once
// The player's switches for the input manager of a movie live with the input manager.

#include "input/SwfInputConfiguration.h"
