#pragma once
// Short ways to write the action text of text-field tests, and a machine whose
// createTextField hook places a plain text field the way the runtime does.
//
// Values are push literals of the action assembler: "\"text\"" for a string, 5, true,
// null, undefined, NaN ...

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "display/text/TextFieldObject.h"
#include "tests/avm1/actions/ActionMachine.h"

namespace Avm1TextFieldTest {

using Lines = std::vector<std::string>;

inline std::string Quote(const std::string& text) { return "\"" + text + "\""; }

// The value of a variable, or of "variable.member.member" down its members.
inline std::string PushPath(const std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return "Push " + Quote(path) + "\nGetVariable\n";
    return PushPath(path.substr(0, dot)) + "Push " + Quote(path.substr(dot + 1)) + "\nGetMember\n";
}

// A push literal, or the value of a variable when the text is a bare name.
inline std::string PushValue(const std::string& value) {
    static const char* const keywords[] = {"true", "false", "null", "undefined", "NaN", "Infinity"};
    bool name = !value.empty() && (std::isalpha(static_cast<unsigned char>(value[0])) || value[0] == '_');
    for (char c : value) name = name && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    for (const char* keyword : keywords) name = name && value != keyword;
    if (name && value.size() > 1 && value[0] == 'r' && std::isdigit(static_cast<unsigned char>(value[1]))) name = false;
    return name ? PushPath(value) : "Push " + value + "\n";
}

inline std::string TraceOf(const std::string& path) { return PushPath(path) + "Trace\n"; }

// object.member = value, object being a path as PushPath reads it.
inline std::string Assign(const std::string& object, const std::string& member, const std::string& value) {
    return PushPath(object) + "Push " + Quote(member) + "\n" + PushValue(value) + "SetMember\n";
}

// object.method(arguments...), its result left on the stack.
inline std::string Invoke(const std::string& object, const std::string& method, const std::vector<std::string>& arguments) {
    std::string text;
    for (auto at = arguments.rbegin(); at != arguments.rend(); ++at) text += PushValue(*at);
    text += "Push " + std::to_string(arguments.size()) + "\n" + PushPath(object);
    text += "Push " + Quote(method) + "\nCallMethod\n";
    return text;
}
inline std::string Call(const std::string& object, const std::string& method, const std::vector<std::string>& arguments) {
    return Invoke(object, method, arguments) + "Pop\n";
}
inline std::string TraceCall(const std::string& object, const std::string& method,
                             const std::vector<std::string>& arguments) {
    return Invoke(object, method, arguments) + "Trace\n";
}

// var name = new Class(arguments...)
inline std::string NewObject(const std::string& name, const std::string& className,
                             const std::vector<std::string>& arguments) {
    std::string text = "Push " + Quote(name) + "\n";
    for (auto at = arguments.rbegin(); at != arguments.rend(); ++at) text += PushValue(*at);
    return text + "Push " + std::to_string(arguments.size()) + ", " + Quote(className) + "\nNewObject\nSetVariable\n";
}

// _root.createTextField(name, depth, 0, 0, 200, 100)
inline std::string MakeField(const std::string& name, int depth = 1) {
    return Call("_root", "createTextField", {Quote(name), std::to_string(depth), "0", "0", "200", "100"});
}

// A machine whose createTextField hook names the field, gives it its size in twips and
// places it; `made` counts the fields made.
struct FieldMachine {
    explicit FieldMachine(int32_t version) : machine(version) {
        machine.context->createTextField = [this](MovieClip* parent, const std::u16string& name, int32_t depth,
                                                  float x, float y, float width, float height) -> TextFieldObject* {
            ++made;
            auto* field = GcNew<TextFieldObject>();
            field->SetName(name);
            field->SetBounds(DisplayRect{0, static_cast<int32_t>(width * 20), 0, static_cast<int32_t>(height * 20)});
            parent->PlaceChildAtDepth(field, depth);
            field->SetX(x);
            field->SetY(y);
            return field;
        };
    }
    Lines Run(const std::string& text) { return machine.Run(text); }
    TextFieldObject* Field(const std::u16string& name) {
        for (DisplayObject* child : machine.root->Children())
            if (child && child->GetName() && *child->GetName() == name) return dynamic_cast<TextFieldObject*>(child);
        return nullptr;
    }

    Avm1ActionsTest::ActionMachine machine;
    int made = 0;
};

struct ScriptCase {
    int32_t version;
    std::string text;
    Lines expected;
};

// Each row on a fresh machine with the field "tf" made first.
inline void RunFieldCases(const std::vector<ScriptCase>& rows) {
    for (const ScriptCase& row : rows) {
        SCOPED_TRACE("SWF " + std::to_string(row.version) + ":\n" + row.text);
        FieldMachine machine(row.version);
        EXPECT_EQ(machine.Run(MakeField("tf") + row.text), row.expected);
    }
}

}  // namespace Avm1TextFieldTest
