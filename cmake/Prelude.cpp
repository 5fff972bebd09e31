// Only so the standard prelude has a target to be precompiled in.
