#pragma once
// Where the program's files belong on Linux, after the XDG base-directory conventions.
// Every answer is an absolute path with forward slashes and no trailing slash, or
// empty when the system gives no usable answer (callers then keep nothing on disk);
// relative values in the environment are ignored, as the conventions require.

#include <optional>
#include <string>
#include <string_view>

namespace Platform::Folders {

// $HOME, else the account's home from the password database; empty when neither is
// an absolute path.
std::string HomeFolder();

// The program's own data: $XDG_DATA_HOME/vorbelin, else ~/.local/share/vorbelin.
std::string DataFolder();

// The user's documents folder: XDG_DOCUMENTS_DIR from user-dirs.dirs in
// $XDG_CONFIG_HOME (else ~/.config), else the XDG_DOCUMENTS_DIR variable, else
// ~/Documents. A value that is the home folder itself means "disabled" in that file
// and falls back to ~/Documents, so nothing is kept loose in the home folder.
std::string DocumentsFolder();

// $TMPDIR (else /tmp) joined with "Vorbelin-" and the user id: the shared temporary
// folder is writable by every user, so the program's folder there is per user. Not
// created here.
std::string TempFolder();

// The value of `key` (such as "XDG_DOCUMENTS_DIR") in the text of a user-dirs.dirs
// file: lines KEY="$HOME/relative" or KEY="/absolute", with backslash escapes inside
// the quotes; "#" starts a comment line. The last valid line wins; malformed lines are
// skipped. Nothing when no line gives an absolute path.
std::optional<std::string> ParseUserDirs(std::string_view text, std::string_view key, std::string_view home);

}  // namespace Platform::Folders
