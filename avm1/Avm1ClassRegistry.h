#pragma once
// The classes that AVM1 scripts bind to library symbols (Object.registerClass) and the AS2
// functions that replace the built-in classes of buttons, text fields and videos. Held by
// the AVM1 context, which traces it.

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

class Avm1Function;
class GcTracer;

// The built-in classes whose constructors a timeline-placed object runs when a script
// replaced them with an AS2 class of its own.
enum class Avm1BuiltinClass : uint8_t { Button = 0, TextField = 1, Video = 2 };
inline constexpr size_t Avm1BuiltinClassCount = 3;

class Avm1ClassRegistry {
public:
    // Code of SWF version 6 and lower sees names without regard to ASCII case; version 7
    // and higher compares them exactly. The two registries never see each other's entries.
    static constexpr int32_t FirstCaseSensitiveVersion = 7;

    // Null when nothing is registered under the name for that version.
    Avm1Function* Find(int32_t swfVersion, const std::u16string& name) const;
    // A null constructor removes the entry; an empty name registers nothing (false).
    bool Register(int32_t swfVersion, const std::u16string& name, Avm1Function* constructor);
    // Whether any class is registered, under any name and for any version.
    bool HasAnyClass() const noexcept { return !caseInsensitive_.empty() || !caseSensitive_.empty(); }

    Avm1Function* GetBuiltinReplacement(Avm1BuiltinClass kind) const noexcept {
        return builtinReplacements_[static_cast<size_t>(kind)];
    }
    // Null restores the built-in class (nothing runs for placed objects of that kind).
    void SetBuiltinReplacement(Avm1BuiltinClass kind, Avm1Function* constructor) noexcept {
        builtinReplacements_[static_cast<size_t>(kind)] = constructor;
    }

    void Trace(GcTracer& tracer) const;

private:
    static std::u16string FoldCase(const std::u16string& name);

    std::unordered_map<std::u16string, Avm1Function*> caseInsensitive_;  // keys folded
    std::unordered_map<std::u16string, Avm1Function*> caseSensitive_;
    std::array<Avm1Function*, Avm1BuiltinClassCount> builtinReplacements_{};
};
