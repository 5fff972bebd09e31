#pragma once
// The hook object a clip's AVM1 script object gives the clip, so the AVM1 machine can
// follow the life of the clip and of its timeline children. The clip holds a plain
// pointer that the script object sets and clears; null means no hooks.

class DisplayObject;

namespace Display {

class ITimelineInstanceBinding {
public:
    virtual ~ITimelineInstanceBinding() = default;
    // The first step after the clip's timeline places a child, before the host binds it.
    virtual void OnChildInstanceCreated(DisplayObject* child) = 0;
};

class IRemovedPathCapture {
public:
    virtual ~IRemovedPathCapture() = default;
    // At the very start of the clip's OnRemoved, while it is still attached: remember the
    // target path (once).
    virtual void CaptureRemovedPath() = 0;
    // At the end of OnRemoved, only when the clip's AVM1 hold count is 0 or less.
    virtual void ReleaseRemovedClip() = 0;
};

class IMovieClipScriptHooks : public ITimelineInstanceBinding, public IRemovedPathCapture {
public:
    ~IMovieClipScriptHooks() override = default;
};

}  // namespace Display
