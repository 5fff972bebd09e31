#include "library/links/GameLinks.h"

bool IsGameLink(std::string_view text) {
    if (text.size() < GameLinkScheme.size()) return false;
    for (size_t i = 0; i < GameLinkScheme.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != GameLinkScheme[i]) return false;
    }
    return true;
}

GameLibrary::PendingOpenRequests& GameLibrary::PendingOpenRequests::Get() {
    static PendingOpenRequests requests;
    return requests;
}

void LibraryOpenRequest(const std::string& text) {
    if (text.empty()) return;
    GameLibrary::PendingOpenRequests& pending = GameLibrary::PendingOpenRequests::Get();
    if (IsGameLink(text))
        pending.gameLink = text;
    else
        pending.gamePath = text;
}
