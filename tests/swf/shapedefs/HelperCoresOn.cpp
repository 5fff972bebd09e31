// Linked only into the parallel program: turns helper cores on before anything reads the
// switch (it is read once per process, on first use).

#include <cstdlib>

namespace {

[[maybe_unused]] const bool HelperCoresSwitchedOn = [] {
    setenv("VORBELIN_ALL_CORES", "1", 1);
    return true;
}();

}  // namespace
