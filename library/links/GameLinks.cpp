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

void GameLibrary::PendingOpenRequests::Request(const std::string& text) {
    if (text.empty()) return;
    if (IsGameLink(text))
        gameLink = text;
    else
        gamePath = text;
}

void LibraryOpenRequest(const std::string& text) { GameLibrary::PendingOpenRequests::Get().Request(text); }
