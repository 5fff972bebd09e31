#pragma once
// Path text helpers of the game library that lower layers share.

#include <string>

// The path without trailing '/' and '\' characters; never shorter than one character,
// so "/" stays "/" (and "" stays "").
std::string TrimTrailingSeparators(std::string path);
