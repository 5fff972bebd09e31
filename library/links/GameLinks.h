#pragma once
// Game links and the game library's pending open requests. A game link is any text
// that begins with the scheme "vorbelin:" in any ASCII case; what follows the colon is
// the library's to read when it opens the game.
//
// The pending requests are two process-wide strings written on the main thread (the
// application's start-up and its open-request events) and read by the library once it
// has started. A later request of one kind replaces the earlier one.

#include <string>
#include <string_view>

inline constexpr std::string_view GameLinkScheme = "vorbelin:";

// At least 9 bytes whose first 9, lower-cased in ASCII, are "vorbelin:".
bool IsGameLink(std::string_view text);

// Nothing for an empty text; a game link becomes the pending game link, any other text
// the pending game path.
void LibraryOpenRequest(const std::string& text);

namespace GameLibrary {

struct PendingOpenRequests {
    std::string gameLink;
    std::string gamePath;

    // Nothing for an empty text; a game link to `gameLink`, any other text to `gamePath`.
    void Request(const std::string& text);

    // The process's pending requests. Main thread only.
    static PendingOpenRequests& Get();
};

}  // namespace GameLibrary
