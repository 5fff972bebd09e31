#pragma once
// Building a button from its SWF character: the four state containers filled from the
// button records. The runtime's CreateButton calls it with itself as host.
//
// AVM2 movies fill all four states at once, each record at its own depth, name unnamed
// pieces automatically and show every state's clips running. AVM1 movies fill up and hit
// at creation, each record at its depth plus 1, and install a state-change callback that
// fills a state when the button switches to it and empties the state it left.

#include <cstdint>
#include <memory>
#include <string>

class ButtonObject;
class DisplayObject;
class DisplayObjectContainer;
class SwfButtonCharacter;
struct SwfButtonRecord;

// What building states needs from the runtime. The host must outlive the buttons it
// builds (the AVM1 callback keeps a plain pointer to it).
class IButtonBuildHost {
public:
    virtual ~IButtonBuildHost() = default;
    // A new, unparented object of the record's character, or null when it cannot be made.
    virtual DisplayObject* InstantiateRecord(ButtonObject* button, const SwfButtonRecord& record) = 0;
    // AVM2: the AVM2 runtime's next automatic instance name. AVM1: "instance" followed
    // by the runtime's naming counter after adding one to it.
    virtual std::u16string NextInstanceName() = 0;
    // Category Rendering.
    virtual void ReportRenderingWarning(const std::string& message) = 0;
    // AVM1, after a switch filled `state`: its text fields bind their variables.
    virtual void BindStateTextFields(ButtonObject* button, DisplayObjectContainer* state) = 0;
};

class ButtonBuilder {
public:
    // `needsGeneratedName` (AVM2 only): the place command gave the button no name.
    // Null when the character's states are already being filled on this thread (a
    // button that shows itself); the record that asked is then reported as not
    // instantiable.
    static ButtonObject* Create(std::shared_ptr<SwfButtonCharacter> character, IButtonBuildHost* host, bool avm2,
                                bool needsGeneratedName);
    // The AVM1 state-change step: fills the new state and empties the previous one.
    // Throws NullReferenceException when a persisting clip must move into a state that
    // has no container.
    static void FillAvm1State(ButtonObject* button, IButtonBuildHost* host);

    // "None", the names "Up", "Over", "Down", "HitTest" of the set bits joined by ", ",
    // or the decimal value above 15.
    static std::string DescribeStates(int32_t stateFlags);
    static std::string InstantiationWarning(const SwfButtonRecord& record);
};
