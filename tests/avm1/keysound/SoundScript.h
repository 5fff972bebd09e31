#pragma once
// Action text for the Sound tests: calls on script variables, with literal arguments in
// the assembler's Push syntax or "$name" for the value of a variable; and a movie whose
// library exports short PCM sounds.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/swfwriter/MediaWriter.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace Avm1KeySoundTest {

inline std::string PushArgument(const std::string& argument) {
    if (!argument.empty() && argument[0] == '$') return "Push \"" + argument.substr(1) + "\"\nGetVariable\n";
    return "Push " + argument + "\n";
}

// `object.method(arguments)`, the result left on the stack.
inline std::string Call(const std::string& object, const std::string& method, const std::vector<std::string>& arguments = {}) {
    std::string text;
    for (size_t i = arguments.size(); i-- > 0;) text += PushArgument(arguments[i]);
    return text + "Push " + std::to_string(arguments.size()) + ", \"" + object + "\"\nGetVariable\nPush \"" + method +
           "\"\nCallMethod\n";
}

inline std::string Do(const std::string& object, const std::string& method, const std::vector<std::string>& arguments = {}) {
    return Call(object, method, arguments) + "Pop\n";
}

inline std::string TraceOf(const std::string& object, const std::string& method, const std::vector<std::string>& arguments = {}) {
    return Call(object, method, arguments) + "Trace\n";
}

// variable = new Sound(arguments).
inline std::string NewSound(const std::string& variable, const std::vector<std::string>& arguments = {}) {
    std::string text = "Push \"" + variable + "\"\n";
    for (size_t i = arguments.size(); i-- > 0;) text += PushArgument(arguments[i]);
    return text + "Push " + std::to_string(arguments.size()) + ", \"Sound\"\nNewObject\nSetVariable\n";
}

inline std::string TraceMember(const std::string& object, const std::string& member) {
    return "Push \"" + object + "\"\nGetVariable\nPush \"" + member + "\"\nGetMember\nTrace\n";
}

// 16-bit mono 44.1 kHz PCM of `frames` samples at a constant level.
inline TestSwf::Sound PcmSound(uint16_t id, int32_t frames) {
    TestSwf::Sound sound;
    sound.id = id;
    sound.format = 3;
    sound.rateBits = 3;
    sound.is16Bit = true;
    sound.sampleCount = static_cast<uint32_t>(frames);
    for (int32_t i = 0; i < frames; ++i) {
        sound.data.push_back(0x00);
        sound.data.push_back(0x20);
    }
    return sound;
}

// SWF `version` exporting sound 1 (one second) as "beep" and sound 2 (10 ms) as "tick".
inline std::vector<uint8_t> SoundLibraryMovie(int32_t version = 8) {
    TestSwf::SwfBuilder builder;
    builder.Version(version).FrameSizePixels(100, 100).FrameRate(10);
    TestSwf::TagStream& tags = builder.Tags();
    tags.Add(TestSwf::TagCode::DefineSound, TestSwf::DefineSoundBody(PcmSound(1, 44100)));
    tags.Add(TestSwf::TagCode::DefineSound, TestSwf::DefineSoundBody(PcmSound(2, 441)));
    tags.ExportAssets({{1, "beep"}, {2, "tick"}});
    tags.ShowFrame();
    tags.End();
    return builder.Build();
}

}  // namespace Avm1KeySoundTest
