#pragma once
// The printing services that movies reach (PrintJob and the "print:" URLs): a printer makes
// jobs, a job takes pages of 32-bit pixels and is sent or cancelled. The platform supplies
// the printer; without one nothing prints.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DisplayObject;

class ISwfPrintJob {
public:
    virtual ~ISwfPrintJob() = default;
    // Page size in points (1/72 inch) and the printer's resolution in dots per inch.
    virtual double PageWidth() const = 0;
    virtual double PageHeight() const = 0;
    virtual int32_t Resolution() const = 0;
    // One page of 32-bit pixels, rows from the top.
    virtual void AddPage(const std::vector<uint32_t>& pixels, int32_t width, int32_t height) = 0;
    virtual void Send() = 0;
    virtual void Cancel() = 0;
};

class ISwfPrinter {
public:
    virtual ~ISwfPrinter() = default;
    // A new job for the clip, or null when the user or the system declines; may throw
    // std::exception.
    virtual std::shared_ptr<ISwfPrintJob> CreateJob(DisplayObject* owner, const std::u16string& jobName) = 0;
};

// Native open and save dialogs of FileReference; the platform supplies them.
class ISwfFileDialogs {
public:
    virtual ~ISwfFileDialogs() = default;
};
