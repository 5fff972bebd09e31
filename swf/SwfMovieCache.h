#pragma once
// Process-wide upkeep of what parsed movies leave behind in shared registries.
// The registries hold parsed blocks weakly; an entry whose block died stays
// until a purge (or until its registry grows past its own purge threshold).

class SwfMovieCache {
public:
    // Under the registry's mutex, removes every entry whose parsed block is no
    // longer referenced and releases the source buffers those entries held.
    // The application calls it every 120 frames. Safe from any thread.
    static void PurgeExpired();
};
