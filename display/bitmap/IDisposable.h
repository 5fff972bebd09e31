#pragma once
// Objects that hold resources a script can give up before the object dies.

class IDisposable {
public:
    virtual ~IDisposable() = default;
    // Releases what can be released early; the object stays safe to destroy.
    virtual void Dispose() = 0;
};
