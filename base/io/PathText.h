#pragma once
// Path text helpers. Paths may use '/' or '\' (game folders and links come from
// either kind of system), so both count as separators.

#include <string>

// The path without trailing '/' and '\' characters; never shorter than one character,
// so "/" stays "/" (and "" stays "").
std::string TrimTrailingSeparators(std::string path);
