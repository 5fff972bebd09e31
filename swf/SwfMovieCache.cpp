#include "swf/SwfMovieCache.h"

#include "swf/SwfBlockOrigins.h"

void SwfMovieCache::PurgeExpired() {
    // Parsed movies share their tag payloads as byte blocks; the origins
    // registry is the one process-wide table that outlives them.
    SwfBlockOrigins::PurgeExpired();
}
