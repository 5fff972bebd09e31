#pragma once
// Privacy scrubbing of every text that may reach a crash report. Reports leave the
// machine, so URL queries, e-mail addresses, user names in paths, IP addresses and the
// user's, computer's and domain's names are replaced by fixed placeholders before a
// text is kept for one.
//
// The rules are byte scans over plain ASCII classes (bytes from 0x80 up are never
// letters, digits or white space), tuned to leave ordinary log text alone: times of
// day, version numbers and scoped names with "::" survive. Every function accepts any
// byte sequence, is pure apart from reading the fixed private-names list, and may run
// on any thread. They allocate, so the crash path itself never calls them.

#include <string>
#include <string_view>
#include <vector>

namespace CrashReporter {

// All six steps, in this order, each on the previous one's result.
std::string Scrub(std::string_view text);

// "scheme://host/path?query#fragment" -> "scheme://host/path?<query>" for http and https.
std::string ScrubUrlQueries(std::string_view text);
// local@domain.tld -> "<email>" when the top-level part is 2 or more letters.
std::string ScrubEmails(std::string_view text);
// The folder after "\users\", "/users/", "/home/" or "\home\" (any case) -> "<user>".
std::string ScrubUserPaths(std::string_view text);
// A free-standing dotted quad of 1-3 digit groups -> "<ip>".
std::string ScrubIPv4(std::string_view text);
// A free-standing hexadecimal-and-colon token that looks like an address -> "<ip>".
std::string ScrubIPv6(std::string_view text);
// Every private name as a whole word, in any ASCII case -> "<name>".
std::string ScrubNames(std::string_view text);

// Rebuilds the private-names list from the environment. The installer calls it once;
// a text scrubbed before that keeps every name.
void CollectPrivateNames();
// Replaces where the machine's own name comes from (null restores the system's).
void SetMachineNameSourceForTesting(std::string (*source)());

// The current private names: lower case, at least 3 bytes each, no duplicates, in the
// order found. The reference stays valid for the life of the process.
const std::vector<std::string>& PrivateNames();

// The text without blanks, tabs, carriage returns and line feeds at either end.
std::string Trim(std::string_view text);

}  // namespace CrashReporter
