#pragma once
// Records the save package exchanges with the game.
#include <cstdint>

namespace Ostmc {

// Operation numbers of the package (Update returns the running one).
enum Operation : int {
    kOpNone = 0,
    kOpSpaceInfo = 1,
    kOpDeviceCheck = 2,
    kOpSave = 8,
    kOpLoad = 16,
    kOpDelete = 32,
    kOpFind = 64,
    kOpAutosave = 128,
};

// Outcome of an operation.
enum Outcome : int { kOutcomeDone = 0, kOutcomeFailed = 1, kOutcomeDeclined = 2, kOutcomeRunning = 4 };

// Error codes.
enum ErrorCode : int {
    kErrNone = 0,
    kErrDisk = 7,     // reading or writing the disk failed
    kErrDamaged = 8,  // header or checksums wrong, or the game refused the data
    kErrNotFound = 9, // file or folder missing, nothing matched
    kErrRefused = 5,  // the request never started: a name that cannot be a save's, or the storage
                      // still busy with the last steps of another request's chain
    kErrRunning = -1,
};

// Entry status.
constexpr int32_t kEntryValid = 0;
constexpr int32_t kEntryNoData = 8;

// One save found by a find.
struct EntryInfo {
    const char* name = nullptr; // folder name, or "folder/file" in path mode
    int32_t status = kEntryValid;
    uint32_t fileSize = 0;
    uint32_t dataSize = 0;    // file size - 28, not below 0
    uint32_t created = 0;     // seconds since 1 January 2000, local time
    uint32_t lastWrite = 0;
    uint32_t lastAccess = 0;
};

// Free-space record (24 bytes, as the game receives it).
struct SpaceInfo {
    int32_t marker = -1;
    int32_t status = 0; // 0, or 7 when the query failed
    uint64_t availableClusters = 0;
    uint64_t totalClusters = 0;
};
static_assert(sizeof(SpaceInfo) == 24);

// Block sizes of a save or of the buffers a load brings.
struct BlockSizes {
    uint32_t size1 = 0;
    uint32_t size2 = 0;
};

struct LoadOptions {
    bool pathMode = false; // the name holds a folder and a file name
    bool raw = false;      // read the whole file, without the header checks
};

// Longest save, folder or file name, and longest root.
constexpr int kMaxNameLength = 31;
constexpr int kMaxRootLength = 260;

} // namespace Ostmc
