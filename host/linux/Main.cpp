// The program: its arguments, facts and surroundings go to the entry.

#include <string>
#include <vector>

#include "base/gc/GcHeap.h"
#include "host/Application.h"
#include "host/linux/Entry.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const int code = Entry::RunEntry(args, Entry::ProcessFacts(), Entry::ProcessServices(&Platform::CreateApplication));
    // The application and its player are gone, so nothing managed is reachable any more:
    // one last collection frees it and what it holds outside the heap (textures, files)
    // before the process ends.
    GcHeap::Instance().Collect(false);
    return code;
}
