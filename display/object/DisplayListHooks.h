#pragma once
// What the base display list asks of classes built above it (the stage, movie
// clips, the bitmap cache). Each owner installs its entries once at start-up;
// an empty entry means the owner does not exist in this program, and the base
// then behaves as if the question had the neutral answer (no focus, no flag).

#include <functional>
#include <string>

class DisplayObject;
class DisplayObjectContainer;

struct DisplayListHooks {
    // Stage focus: drop the focus when it is `object` or lies inside it.
    std::function<void(DisplayObjectContainer& stage, DisplayObject* object)> clearFocusWithin;
    std::function<DisplayObject*(DisplayObjectContainer& stage)> getFocus;
    std::function<void(DisplayObjectContainer& stage, DisplayObject* object, bool force)> setFocus;

    // Movie clips: the loaded-AVM1-root flag, and the level name a clip carries
    // (true and the name when it has one).
    std::function<bool(const DisplayObject& clip)> isLoadedAvm1Root;
    std::function<bool(const DisplayObject& clip, std::u16string& levelName)> levelName;

    // Per-frame upkeep of the bitmap draw and copy cache, run when a movie frame ends.
    std::function<void()> frameUpkeep;

    static DisplayListHooks& Instance();
};
