#pragma once
// Streamed reads: a stream reads a queue of files (or memory blocks) one after the other, ahead of
// use, into one ring buffer its user supplies, and a parser callback cuts the data into blocks.
// Each block goes to one of the stream's readers, which take blocks in buffer order, use them in
// place and give them back; the room they free is filled again. Reads are asynchronous requests of
// the file system and parsing runs on the device thread that completes them; readers call in from
// any thread. Every read asks for the same number of bytes at an offset that is a multiple of 4, and
// the data of each file starts on a 16-byte boundary of the buffer.
//
// A stream needs a buffer of at least twice its read size plus 64 bytes.
#include "packages/zt/filesys/AsyncRequest.h"
#include "packages/zt/thread/Mutex.h"

#include <cstddef>
#include <cstdint>

namespace zt::core::filesys {

class File;
class Stream;
class StreamReader;

// Returns non-zero when the first *blockSize bytes of `data` form a block (at most `available`),
// 0 when it needs more data. The answer `kParserLastBlock` (2) also ends the file's read at that
// block: nothing after it is parsed or read, and the file is done.
constexpr int kParserLastBlock = 2;
using StreamParser = int (*)(const uint8_t* data, uint64_t available, uint32_t fileId, void* parserData,
                             uintptr_t argument1, uintptr_t argument2, uint64_t* blockSize);

// A block of the buffer handed to a reader: valid from AcquireBlock until ReleaseBlock.
struct StreamBlock {
    enum State : uint8_t { kReady = 0, kTaken = 1, kGivenBack = 2 };

    StreamBlock* next = nullptr;
    uint32_t fileId = 0;
    uint64_t size = 0;
    uint8_t* data = nullptr;
    State state = kReady;
    int readerIndex = 1;
};

class StreamReader {
public:
    StreamReader* AddReader();
    // Adds a parser entry {reader index, argument 1, argument 2}; the first call replaces the
    // initial entry {1, 0, 0}. Entries are asked in the order they were added.
    bool AddParser(int readerIndex, uintptr_t argument1, uintptr_t argument2);

    // Queue a file (by name, or an already open file that stays the caller's), or a block of
    // memory. A null parser takes the stream's default parser, null data its default data. Returns
    // the file id, or 0 when every slot is in use (or the name is longer than 255 characters).
    uint32_t QueueFile(const char* name, File* openFile, uint64_t startOffset, StreamParser parser, void* parserData);
    uint32_t QueueFileByName(const char* name, uint64_t startOffset, StreamParser parser, void* parserData);
    uint32_t QueueMemory(const void* data, uint64_t size, StreamParser parser, void* parserData);

    // The next block waiting for this reader, in buffer order, or null.
    StreamBlock* AcquireBlock();
    // Gives a taken block back; false for a block that is not taken.
    bool ReleaseBlock(StreamBlock* block);
    // The stream is urgent (its reads go first) while fewer bytes than this are buffered.
    void SetLowWater(uint64_t bytes);

    uint64_t GetFileBuffered(uint32_t fileId) const; // 0 for a stale id
    int GetFileState(uint32_t fileId) const;         // 0 for a stale id
    int GetStreamState() const;
    // Idle, with nothing waiting for this reader.
    bool IsIdle() const;
    uint64_t GetBufferSize() const;
    uint64_t GetCurrentFileSize() const;
    uint64_t GetBuffered() const;
    int GetIndex() const { return mIndex; }
    Stream* GetStream() const { return mStream; }

    bool Cancel(uint32_t fileId);
    void CancelAll();
    // Closes the open file when the stream owns it, waiting for the close. False while a request
    // of the stream is in flight.
    bool CloseFile();
    // Cancels everything, waits for the request in flight, closes an owned file and frees the
    // stream with all its readers.
    void Destroy();

private:
    friend class Stream;

    StreamReader* mNext = nullptr;
    Stream* mStream = nullptr;
    int mIndex = 0;
    uint64_t mBuffered = 0; // in blocks waiting for this reader
};

class Stream {
public:
    enum State { kIdle = 0, kReading = 1, kStalled = 2 };
    enum SlotState { kSlotFree = 0, kSlotQueued = 1, kSlotReading = 2, kSlotDone = 3, kSlotCancelled = 4 };
    static constexpr int kNormalPriority = -1000;
    static constexpr int kUrgentPriority = 1000;
    static constexpr int kContinuePriority = 999;
    static constexpr int kMaxSlots = 256;

    // Slot count 1..256. A read size of 0 takes a sixth of the buffer raised to a multiple of 2048.
    // Returns reader 1, or null when the buffer is too small for the read size or allocation fails.
    static StreamReader* Create(int slotCount, void* buffer, uint64_t bufferSize, uint64_t readSize,
                                StreamParser parser, void* parserData);

    // The default parser: blocks of 2048 bytes.
    static int DefaultParser(const uint8_t* data, uint64_t available, uint32_t fileId, void* parserData,
                             uintptr_t argument1, uintptr_t argument2, uint64_t* blockSize);

    uint64_t GetReadSize() const { return mReadSize; }

private:
    friend class StreamReader;

    struct Slot {
        uint32_t id = 0;
        int state = kSlotFree;
        Slot* next = nullptr;
        int source = 0; // 0 file, 1 memory
        char name[256] = {};
        File* file = nullptr;
        const uint8_t* memory = nullptr;
        uint64_t offsetOrSize = 0;
        uint8_t* dataStart = nullptr;
        bool endReached = false;
        StreamParser parser = nullptr;
        void* parserData = nullptr;
        uint64_t buffered = 0;
    };
    struct ParserEntry {
        uintptr_t argument1;
        uintptr_t argument2;
        int readerIndex;
    };
    enum Pending { kNone, kRead, kOpen, kCloseThenStart };

    Stream() = default;
    Slot* FindSlot(uint32_t id) const;
    Slot* TakeFreeSlot();
    void FreeSlot(Slot* slot);
    StreamReader* FindReader(int index) const;
    uint32_t Queue(Slot* slot);
    bool HasBlocks(uint32_t fileId) const;
    void Reclaim();
    void GiveBack(StreamBlock* block, bool wasTaken);
    void BecomeUrgentIfLow();

    void StartNext(int priority);
    void StartFile(Slot* slot, int priority);
    void Fill(int priority);
    void ReadFinished(uint64_t bytes);
    void Parse(Slot* slot);
    static void OnComplete(AsyncRequest* request);
    // On a stepped sound clock (host/SoundClock.h) a reader's look at the stream first waits for
    // the reads in flight to end (the stream has then filled what room it had, or reached the
    // file's end), so what a reader finds depends on what it took, not on the reading thread's
    // speed. Called without the stream's lock held.
    void SettleForSteppedClock() const;
    // Marks a request in flight (counted for SettleStreamsForSteppedClock unless it continues a
    // chain from OnComplete). Under the lock.
    void BeginRequest();

    uint32_t mMagic = 0;
    uint32_t mFlags = 0; // bit 0: the open file is the caller's
    mutable thread::Mutex mMutex;
    Slot* mSlots = nullptr;
    int mSlotCount = 0;
    ParserEntry* mParsers = nullptr;
    int mParserCount = 0;
    int mParserCapacity = 0;
    bool mParserSet = false;
    StreamReader* mReaders = nullptr;
    int mReaderCount = 0;
    StreamBlock* mBlocks = nullptr;
    StreamBlock* mLastBlock = nullptr;
    StreamBlock* mFreeBlocks = nullptr;
    uint8_t* mBufferStart = nullptr;
    uint8_t* mBase = nullptr; // the buffer start raised to a multiple of 16
    uint8_t* mWrapStart = nullptr;
    uint8_t* mBufferEnd = nullptr;
    int mState = kIdle;
    int mNormalPriority = kNormalPriority;
    int mUrgentPriority = kUrgentPriority;
    uint64_t mLowWater = 0;
    bool mUrgent = false;
    uint64_t mBuffered = 0;
    uint8_t* mConsume = nullptr;
    uint8_t* mParse = nullptr;
    uint8_t* mFill = nullptr;
    Slot* mFirst = nullptr;
    Slot* mCurrent = nullptr;
    Slot* mLast = nullptr;
    Slot* mFree = nullptr;
    StreamParser mDefaultParser = nullptr;
    void* mDefaultParserData = nullptr;
    char mOpenName[256] = {};
    File* mOpenFile = nullptr;
    uint64_t mReadOffset = 0;
    uint64_t mFileSize = 0;
    AsyncRequest mRequest;
    Pending mPending = kNone;
    int mPendingPriority = 0;
    bool mInFlight = false;
    bool mCompleting = false; // inside OnComplete (under the lock)
    uint64_t mAsked = 0;
    uint64_t mReadSize = 0;
};

// On a stepped sound clock: waits until no stream has a read in flight (each has filled what room
// it had or reached its file's end), so a pass of the sound output finds every stream as its takes
// left it, whatever the reading thread's speed (bounded: at most 10 s). Nothing otherwise.
void SettleStreamsForSteppedClock();

} // namespace zt::core::filesys
