#pragma once
// DLCommandObject: a data-layer command. It carries its parameters in fields, does one job in
// Execute and leaves its results in fields for the caller to read. Commands report no errors: when
// the data they need is missing, Execute returns and the results keep their constructor defaults.
// A command may be executed again; list commands empty their results when Execute starts.
#include <cstdint>

// Progress of a command (DLCommandObject::status).
enum DLCommandStatus : int32_t {
    kDLCommandCreated = 0,   // every constructor
    kDLCommandStarted = 1,   // an asynchronous job is under way (the task queue does not rerun it)
    kDLCommandWaiting = 2,   // request sent, waiting for the answer
    kDLCommandCancelled = 3,
    kDLCommandFailed = 4,
};

class DLCommandObject {
public:
    DLCommandObject() = default;
    DLCommandObject(const DLCommandObject&) = delete;
    DLCommandObject& operator=(const DLCommandObject&) = delete;
    virtual ~DLCommandObject() = default; // slot 0
    // Slot 1: stops an asynchronous command; nothing for the others.
    virtual void Cancel() {}
    // Slot 2: the command's job.
    virtual void Execute() = 0;

    int32_t status = kDLCommandCreated;
};
