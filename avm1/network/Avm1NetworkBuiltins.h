#pragma once
// The AVM1 network builtins' services that the runtime and the context use: name=value
// pair lists (loadVariables, LoadVars.decode, FlashVars) with their component decoding, and
// the process-wide registry of LocalConnection names.

#include <string>

class Avm1Context;
class Avm1Object;

class Avm1NetworkBuiltins {
public:
    // Splits `text` at every "&" and each non-empty part at its first "="; both sides are
    // decoded (UrlDecode) and the value is set on `target` as a string, in text order, so a
    // later duplicate wins. A part that starts with "=" is skipped; a part without "=" sets
    // the empty string. Nothing happens for a null target or an empty text.
    static void DecodeUrlVariables(Avm1Object* target, const std::u16string& text, Avm1Context* context);

    // "+" becomes a space, then every run of %XX escapes is read as UTF-8. Escapes that do
    // not form a valid UTF-8 sequence, and a "%" without two hexadecimal digits after it,
    // stay as they were written.
    static std::u16string UrlDecode(const std::u16string& text);

    // _global.MovieClipLoader: loadClip, unloadClip and getProgress over the movie-load
    // queue; the loader is its own first listener.
    static void InstallMovieClipLoader(Avm1Context* context);

    // LocalConnection names are unique in the process: false when another connection holds
    // the name (or it is empty). Any thread.
    static bool RegisterLocalConnection(Avm1Context* context, const std::u16string& name);
    static bool IsLocalConnectionRegistered(const std::u16string& name);
    // Removes every name the context registered (its shutdown run).
    static void CloseLocalConnectionsOf(Avm1Context* context);
};
