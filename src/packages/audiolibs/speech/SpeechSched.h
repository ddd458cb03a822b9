#pragma once
// The speech scheduler: turns speech requests into spoken sentences for up to 8 channels.
//
// The client registers speech banks, each on one channel. A bank lists request definitions; each
// definition is also a named message of the sound-event interface, so sending that message posts
// a request. Posted requests wait in 16 pending rows (probability, priority and age decide what
// is kept). Servicing a channel picks its best pending request, builds a sentence for it from the
// registered phrase sets (templates of slots, each slot filled by one item of a phrase set) and
// hands the sentence's parts, byte ranges of the client's speech data, to the play callback.
// No thread, no lock: every operation runs on the client's thread.
//
// Stored data (little-endian) stays where the client keeps it and is checked against its size
// once, when it is handed over (`LoadHeader`, `AddRequest`); a bank or phrase set whose fields
// leave it is refused. The scheduler writes into that data only what the speech data defines as
// runtime state: a bank's messages-bound flag and bank variables, a phrase set's availability
// bits and history ring. The message bindings (key, handle, listener node of each definition) and
// the templates' variable words are kept natively beside the data.
#include <cstddef>
#include <cstdint>

namespace SpeechSched {

constexpr int kChannels = 8;
constexpr int kRows = 16;
constexpr int kMaxSlots = 12;
constexpr int kMaxCandidates = 255;
constexpr uint32_t kInitialisedMarker = 0x1789A34;

// Passed to the play callback, one per part of a played sentence.
struct PartRecord {
    uint32_t phraseSetHandle;
    uint32_t byteOffset; // in the client's speech data
    uint32_t byteSize;
    uint32_t requestKey;
    uint32_t channel;
    uint32_t phraseSetKey;
    uint32_t bankId2;   // second bank id byte
    uint32_t firstPart; // the definition's 0x20 flag on the first part, else 0
};
static_assert(sizeof(PartRecord) == 32);

// A request: its key, then its values. Callbacks receive the address of the key, with the values
// following it.
using PlayCallback = void (*)(const PartRecord* part);
using VariableQuery = int (*)(const uint32_t* requestKey, int variableId, int32_t value, int bankId2);
using VariableReport = void (*)(const uint32_t* requestKey, int variableId, int32_t value, int bankId2);
using FilterCallback = int (*)(const uint32_t* requestKey);
using RetryCallback = int (*)(int attempt, uint32_t* requestKey);
using AllocateFunction = void* (*)(size_t bytes);
using FreeFunction = void (*)(void* block);
using ClockFunction = uint32_t (*)(); // milliseconds
using PrintFunction = void (*)(const char* format, ...);
using PostFunction = int (*)(uint32_t key, int count, const int32_t* values);

// One entry of the phrase-set table (storage the client provides, `GetTableMemSize` bytes).
struct TableEntry {
    int32_t handle;
    uint32_t size;  // bytes of the phrase set, as checked when it was added
    uint8_t* set;   // null for entries past the count
};

// The state block. The client writes `print` and `clock`; the scheduler never calls `print`.
struct State {
    PrintFunction print;
    uint32_t unused;
    ClockFunction clock;
    uint32_t initialised; // kInitialisedMarker after Init
    TableEntry* table;
    int32_t handleCounter;
    int32_t capacity;
    int32_t count;
    PostFunction post; // PostRequestArgs after Init
};

void SetAllocFunctions(AllocateFunction allocate, FreeFunction free);
// 1, or 0 without both allocator functions. Clears every table and callback, seeds the random
// generator with `seed`, marks the scheduler initialised. Message bindings made by LoadHeader stay
// (a bank's messages are bound once per header), so they keep posting into the new state.
int Init(PlayCallback play, uint32_t seed, int32_t bytesPerSecond);
void SetCallbacks(VariableQuery query, VariableReport report);
void SetFilterCallback(FilterCallback filter);
void SetRetryCallback(RetryCallback retry);
State* GetState();

// Bytes for a phrase-set table of `count` entries.
size_t GetTableMemSize(int count);
void InitTable(int count, TableEntry* storage);
// Adds the phrase set of `size` bytes to the table: its handle, or -1 (no table, a malformed set,
// a set with the same id and key, a full table). A partitioned set chooses its partition here.
int AddRequest(uint8_t* phraseSet, size_t size);
// Table position of the set with `id` and `key` (its handle in `handle`), or -1.
int FindRequest(uint16_t id, uint32_t key, int32_t* handle);
// Table position of the entry holding `handle`, or -1.
int FindIndexByHandle(int32_t handle);

// Registers the bank of `size` bytes on `channel`: 1 when a new bank entry was made, else 0 (a
// channel of 8 or more, a malformed bank, a bank with the same id bytes, no free entry). The
// bank's messages are bound once per header, also when it is not registered.
int LoadHeader(uint8_t* header, size_t size, int channel);

// x = a * b / 8; codec 1: x / 10, codec 2: 2x / 7, other: x.
int GetBufferSize(int a, int b, int codec);

// Builds a sentence from the channel's best pending request: the build result, 0 when nothing
// was built.
int ServiceChannel(int channel);
// Plays the channel's sentence (building one first when there is none): its slot count, or 0.
int Service(int channel);
// Drops every pending request and the repeat records.
void Reset();

// Posts a request with `count` values: 1 accepted, 0 refused.
int PostRequestArgs(uint32_t key, int count, const int32_t* values);

// The request key of a definition of a bank.
constexpr uint32_t MakeRequestKey(uint8_t bankId1, uint8_t bankId2, uint16_t definitionId)
{
    return uint32_t(bankId1) << 24 | uint32_t(bankId2) << 16 | definitionId;
}

// The random generator shared by posting and building: a plain draw in [0, n), the draw that
// avoids repeating recent values of `key` (-1: plain), and seeding.
uint16_t Random(uint32_t n);
uint16_t RandomNoRepeat(uint32_t n, int32_t key);
void SeedRandom(uint32_t seed);

// Tests only: unlinks and frees every message binding and request, forgets the allocator and
// every bank, and leaves the scheduler uninitialised.
void ShutdownForTest();

} // namespace SpeechSched
