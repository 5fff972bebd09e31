// One collection after the last test, before the leak checker looks.
#include "tests/support/fixtures/CollectAtExit.h"
