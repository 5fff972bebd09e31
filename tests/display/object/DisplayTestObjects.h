#pragma once
// Small concrete display classes for the display-object tests.

#include <functional>
#include <string>
#include <vector>

#include "base/gc/GcHeap.h"
#include "display/object/DisplayListHooks.h"
#include "display/object/DisplayObject.h"
#include "display/object/DisplayObjectContainer.h"

// A leaf with fixed local bounds; records its removal.
class TestLeaf : public DisplayObject {
public:
    explicit TestLeaf(DisplayRect localBounds = {0, 200, 0, 200}) : bounds(localBounds) {}
    ~TestLeaf() override { ++destroyed; }
    const char* TypeName() const override { return "TestLeaf"; }
    DisplayRect GetBounds() override { return bounds; }
    void OnRemoved() override {
        ++removedCount;
        if (onRemoved) onRemoved(this);
    }

    DisplayRect bounds;
    int removedCount = 0;
    std::function<void(TestLeaf*)> onRemoved;
    static inline int destroyed = 0;
};

// Stands in for the drawing-API shape, which is recognised by its class name.
class TestShape : public TestLeaf {
public:
    const char* TypeName() const override { return "ShapeObject"; }
};

// A container that logs advances and removals into a shared log.
class TestClip : public DisplayObjectContainer {
public:
    explicit TestClip(std::vector<std::string>* eventLog = nullptr, std::string tag = {})
        : log(eventLog), label(std::move(tag)) {}
    const char* TypeName() const override { return "TestClip"; }
    void AdvanceFrame() override {
        if (log) log->push_back("advance " + label);
        if (onAdvance) onAdvance(this);
        DisplayObjectContainer::AdvanceFrame();
    }
    void OnRemoved() override {
        ++removedCount;
        if (log) log->push_back("removed " + label);
        if (onRemoved) onRemoved(this);
        DisplayObjectContainer::OnRemoved();
    }

    std::vector<std::string>* log;
    std::string label;
    int removedCount = 0;
    std::function<void(TestClip*)> onAdvance;
    std::function<void(TestClip*)> onRemoved;
};

class TestStage : public DisplayObjectContainer {
public:
    TestStage() { isStage = 1; }
    const char* TypeName() const override { return "Stage"; }
    DisplayObject* focus = nullptr;
    int focusClears = 0;
};

// Installs stage-focus hooks that act on TestStage, and removes them again.
class StageHooksScope {
public:
    StageHooksScope() {
        DisplayListHooks& hooks = DisplayListHooks::Instance();
        hooks.getFocus = [](DisplayObjectContainer& stage) { return static_cast<TestStage&>(stage).focus; };
        hooks.setFocus = [](DisplayObjectContainer& stage, DisplayObject* object, bool) {
            static_cast<TestStage&>(stage).focus = object;
            ++static_cast<TestStage&>(stage).focusClears;
        };
        hooks.clearFocusWithin = [](DisplayObjectContainer& stage, DisplayObject* object) {
            auto& s = static_cast<TestStage&>(stage);
            for (DisplayObject* node = s.focus; node; node = node->parent) {
                if (node == object) {
                    s.focus = nullptr;
                    ++s.focusClears;
                    return;
                }
            }
        };
    }
    ~StageHooksScope() {
        DisplayListHooks& hooks = DisplayListHooks::Instance();
        hooks.getFocus = nullptr;
        hooks.setFocus = nullptr;
        hooks.clearFocusWithin = nullptr;
    }
};

inline std::vector<DisplayObject*> ChildrenOf(const DisplayObjectContainer& container) {
    return container.Children();
}
