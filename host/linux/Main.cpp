// The program: its arguments, facts and surroundings go to the entry.

#include <string>
#include <vector>

#include "host/Application.h"
#include "host/linux/Entry.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return Entry::RunEntry(args, Entry::ProcessFacts(), Entry::ProcessServices(&Platform::CreateApplication));
}
