#pragma once
// Take data and where it lives: a take block as stored (read in place from the loaded take chunk),
// the groups of takes authored for one scene or camera name, and the program-wide list of the
// thirteen contexts. The block's stored list links are not used: each block gets a native record
// that links it into its group's plain or master list.
#include "game/camera/cinematic/ICEElementTable.h"

#include <cstddef>
#include <cstdint>

struct ICEGroup;

struct ICETakeData {
    ICETakeData* next = nullptr;
    ICETakeData* prev = nullptr;
    ICEGroup* group = nullptr;
    uint8_t* bytes = nullptr; // the block: in the chunk, or allocated on its own when owned
    uint32_t size = 0;
    bool owned = false;

    float GetLength() const;
    uint16_t SegmentCount(int channel) const;
    uint16_t KeyCount(int channel) const;
    bool IsMaster() const { return SegmentCount(ICE::kChAssembly) != 0; }

    // The block size its 19 count pairs give (the block must hold at least the 96-byte header).
    static uint32_t GetSize(const uint8_t* block);
    // The block's size when it is well formed within `available` bytes: every count within 199
    // segments and 200 keys, a channel with segments and value elements holding at least two
    // keys and key indices that name existing keys. 0 refuses the block.
    static uint32_t Validate(const uint8_t* block, size_t available);
};

struct ICEGroup {
    ICEGroup* next = nullptr;
    ICEGroup* prev = nullptr;
    uint32_t key = 0;
    int context = 0;
    int plainCount = 0;
    ICETakeData* plainHead = nullptr;
    ICETakeData* plainTail = nullptr;
    int masterCount = 0;
    ICETakeData* masterHead = nullptr;
    ICETakeData* masterTail = nullptr;

    void Append(ICETakeData* take);
    // Take n of the group: the n-th master take when there are more than n, else the n-th plain take.
    ICETakeData* GetTake(int n) const;
    ICETakeData* PlainAt(int n) const;
    int TakeCount() const { return masterCount != 0 ? masterCount : plainCount; }
    // Unlinks and frees every take record (owned blocks too).
    void ReleaseTakes();
};

struct ICEContext {
    int number = 0;
    const char* name = nullptr;
    uint32_t chunkId = 0;
    ICEGroup* head = nullptr;
    ICEGroup* tail = nullptr;
    int groupCount = 0;

    ICEGroup* FindGroup(uint32_t key) const;
    ICEGroup* FindOrAddGroup(uint32_t key);
    void ReleaseGroup(ICEGroup* group);
    void RemoveAllGroups();
    ICEGroup* GroupAt(int i) const;
};

namespace ICEContextList {
ICEContext* FindByNumber(int number);
ICEContext* FindByChunkId(uint32_t chunkId);
// Case-insensitive; -1 when absent.
int FindNumberByName(const char* name);
ICEGroup* FindGroup(int number, uint32_t key);
int GetTakeCount(int number, uint32_t key);
// Every group of every context released (program exit, tests).
void ReleaseAll();
int Count();
ICEContext* At(int i);

// Hooks the take player installs: told before a take record is freed, and after each load.
using TakeReleasedHook = void (*)(const ICETakeData* take);
using LoadedHook = void (*)();
void SetHooks(TakeReleasedHook released, LoadedHook loaded);
} // namespace ICEContextList

// The take chunk's payload (after the 8-byte chunk header): load and unload. Bad records are
// refused with a debug message; load returns the number of takes linked.
int ICELoadTakePayload(uint8_t* payload, size_t size);
void ICEUnloadTakePayload(uint8_t* payload, size_t size);
// Refused blocks and records since start (tests and the run report).
int ICERefusedTakeRecords();
