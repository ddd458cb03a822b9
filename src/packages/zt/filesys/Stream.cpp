/*
 * Runs a stream's read-ahead: queued files and memory blocks go into a ring buffer, are cut into
 * blocks and handed to readers. Queuing on an idle stream enters StartNext, from where StartFile,
 * Fill, ReadFinished and Parse pass control along, and OnComplete resumes the chain when its
 * single asynchronous request ends. Without room for a full read the chain stops as stalled, and
 * giving a block back sets it going again. One mutex covers the queue, the block list and the ring
 * pointers. Destroy must be the last call on a stream, since it frees the readers too.
 */
#include "packages/zt/filesys/Stream.h"

#include "host/Clock.h"
#include "host/SoundClock.h"
#include "packages/zt/filesys/File.h"
#include "packages/zt/filesys/Manager.h"
#include "packages/zt/thread/Thread.h"

#include <atomic>
#include <cstring>
#include <new>

namespace zt::core::filesys {

namespace {

using filesystem::Manager;

// Streams with a request (or a chain of them) in flight.
std::atomic<int> gStreamRequestsInFlight{0};

constexpr uint32_t kMagic = uint32_t('S') | uint32_t('T') << 8 | uint32_t('R') << 16 | uint32_t('M') << 24;
constexpr uint32_t kCallerFile = 1u;
// Serves both as the default parser's block size and as the unit a derived read size is rounded up
// to.
constexpr uint64_t kDefaultBlock = 2048;

// 0x1001 becomes 0x1010, while 0x1010 stays as it is.
uint8_t* Align16Up(uint8_t* p) { return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 15) & ~uintptr_t(15)); }
uint8_t* Align16Down(uint8_t* p) { return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(15)); }
int64_t Distance(const uint8_t* from, const uint8_t* to) { return int64_t(to - from); }

} // namespace

// Answers 0 for less than 2048 bytes, which leaves the remainder of a file to Parse: 5000 bytes
// give blocks of 2048, 2048 and, once the end is reached, 904.
int Stream::DefaultParser(const uint8_t*, uint64_t available, uint32_t, void*, uintptr_t, uintptr_t, uint64_t* blockSize)
{
    if (available < kDefaultBlock)
        return 0;
    *blockSize = kDefaultBlock;
    return 1;
}

StreamReader* Stream::Create(int slotCount, void* buffer, uint64_t bufferSize, uint64_t readSize, StreamParser parser,
                             void* parserData)
{
    // The slot index lives in the low 8 bits of a file id, hence the upper limit of 256 slots.
    if (!buffer || slotCount < 1 || slotCount > kMaxSlots)
        return nullptr;
    // A buffer of 65536 bytes gives 10922, raised to 12288. One of 4096 gives 682, raised to 2048,
    // and is then refused because 2 * 2048 + 64 is 4160.
    if (readSize == 0)
        readSize = (bufferSize / 6 + kDefaultBlock - 1) / kDefaultBlock * kDefaultBlock;
    // Room for a read on either side of the held data, plus the alignment margins.
    if (readSize == 0 || readSize > 0xFFFFFFFFull || bufferSize < readSize * 2 + 64)
        return nullptr;

    void* block = Manager::Allocate(sizeof(Stream));
    void* slots = Manager::Allocate(sizeof(Slot) * size_t(slotCount));
    void* parsers = Manager::Allocate(sizeof(ParserEntry) * 4);
    void* reader = Manager::Allocate(sizeof(StreamReader));
    if (!block || !slots || !parsers || !reader) {
        Manager::Free(block, sizeof(Stream));
        Manager::Free(slots, sizeof(Slot) * size_t(slotCount));
        Manager::Free(parsers, sizeof(ParserEntry) * 4);
        Manager::Free(reader, sizeof(StreamReader));
        return nullptr;
    }
    Stream* s = new (block) Stream();
    s->mMagic = kMagic;
    s->mSlots = static_cast<Slot*>(slots);
    s->mSlotCount = slotCount;
    // Built from the last slot down, so the free list starts with slot 0. The id holds the bare
    // index for now; TakeFreeSlot adds 256 before handing it out, so the first file gets id 256.
    for (int i = slotCount - 1; i >= 0; --i) {
        Slot* slot = new (&s->mSlots[i]) Slot();
        slot->id = uint32_t(i);
        slot->next = s->mFree;
        s->mFree = slot;
    }
    s->mParsers = static_cast<ParserEntry*>(parsers);
    s->mParserCapacity = 4;
    // Both arguments 0, blocks to reader 1. This entry works until the first AddParser call
    // overwrites it, which mParserSet tracks.
    s->mParsers[0] = {0, 0, 1};
    s->mParserCount = 1;
    s->mBufferStart = static_cast<uint8_t*>(buffer);
    s->mBufferEnd = s->mBufferStart + bufferSize;
    s->mBase = Align16Up(s->mBufferStart);
    // The three ring pointers start out equal, and equal means empty: Fill leaves a gap below
    // mConsume after wrapping, so a full ring does not look the same.
    s->mWrapStart = s->mConsume = s->mParse = s->mFill = s->mBase;
    s->mDefaultParser = parser ? parser : &Stream::DefaultParser;
    s->mDefaultParserData = parserData;
    s->mReadSize = readSize;

    auto* first = new (reader) StreamReader();
    first->mStream = s;
    first->mIndex = 1;
    s->mReaders = first;
    s->mReaderCount = 1;
    return first;
}

// ---- bookkeeping (callers hold the mutex) ----

Stream::Slot* Stream::FindSlot(uint32_t id) const
{
    // The low 8 bits pick the slot and the bits above count its uses. Comparing the whole id makes
    // an old id fail once the slot has been taken again.
    const uint32_t index = id & 0xFFu;
    if (id == 0 || index >= uint32_t(mSlotCount))
        return nullptr;
    Slot* slot = &mSlots[index];
    return (slot->id == id && slot->state != kSlotFree) ? slot : nullptr;
}

// Null for an index no reader has. AddParser accepts such an index unchecked, and Parse then falls
// back to reader 1.
StreamReader* Stream::FindReader(int index) const
{
    for (StreamReader* r = mReaders; r; r = r->mNext)
        if (r->mIndex == index)
            return r;
    return nullptr;
}

// Takes a slot under a new id. Finished slots are reclaimed here when the free list is empty, so a
// done file's state can be asked for until its slot is reclaimed.
Stream::Slot* Stream::TakeFreeSlot()
{
    if (!mFree)
        Reclaim();
    Slot* slot = mFree;
    if (!slot)
        return nullptr;
    mFree = slot->next;
    const uint32_t index = slot->id & 0xFFu;
    uint32_t id = slot->id + 256;
    // Id 0xFFFFFF03 plus 256 wraps to 0x03; the second step makes it 0x103. This keeps the use
    // count above 0 and so keeps 0 free to mean "no file".
    if ((id & ~0xFFu) == 0)
        id += 256;
    *slot = Slot();
    slot->id = id | index;
    return slot;
}

// Unlinks the slot from the queue and puts it on the free list. The id stays in place because the
// next TakeFreeSlot counts on from it; until then FindSlot rejects it by its state.
void Stream::FreeSlot(Slot* slot)
{
    Slot* before = nullptr;
    for (Slot* at = mFirst; at; before = at, at = at->next) {
        if (at != slot)
            continue;
        if (before)
            before->next = at->next;
        else
            mFirst = at->next;
        if (mLast == at)
            mLast = before;
        break;
    }
    if (mCurrent == slot)
        mCurrent = nullptr;
    slot->state = kSlotFree;
    slot->buffered = 0;
    slot->next = mFree;
    mFree = slot;
}

// Counts blocks in every state, including given-back ones that Reclaim has not yet dropped.
bool Stream::HasBlocks(uint32_t fileId) const
{
    for (StreamBlock* b = mBlocks; b; b = b->next)
        if (b->fileId == fileId)
            return true;
    return false;
}

// Drops given-back blocks from the front and frees the oldest slots whose data is all consumed.
void Stream::Reclaim()
{
    uint8_t* lastEnd = nullptr;
    // Readers may give blocks back in any order, but room is freed from the front: with A, B and C
    // in the ring, releasing B frees nothing until A is released as well.
    while (mBlocks && mBlocks->state == StreamBlock::kGivenBack) {
        StreamBlock* b = mBlocks;
        lastEnd = b->data + b->size;
        mBlocks = b->next;
        if (!mBlocks)
            mLastBlock = nullptr;
        b->next = mFreeBlocks;
        mFreeBlocks = b;
    }
    if (mBlocks)
        mConsume = mBlocks->data;
    else if (lastEnd)
        mConsume = Align16Down(lastEnd);
    // The current slot is left alone even when cancelled, because the completion of its request
    // finds it through mCurrent and moves on to the next file from there.
    while (mFirst && mFirst != mCurrent && (mFirst->state == kSlotDone || mFirst->state == kSlotCancelled) &&
           !HasBlocks(mFirst->id))
        FreeSlot(mFirst);
}

// Raises the priority of the request already in flight as well as marking the stream. The second
// branch covers a stream that is urgent already but whose request was started lower, such as a
// continued read at 999 against 1000. A low water of 0 never triggers either.
void Stream::BecomeUrgentIfLow()
{
    if (mBuffered < mLowWater && !mUrgent) {
        mUrgent = true;
        if (mInFlight)
            mRequest.SetPriority(mUrgentPriority);
    } else if (mBuffered < mLowWater && mInFlight && mRequest.GetPriority() < mUrgentPriority) {
        mRequest.SetPriority(mUrgentPriority);
    }
}

void Stream::GiveBack(StreamBlock* block, bool wasTaken)
{
    // For a taken block these two counts were lowered in AcquireBlock. The stream's own count
    // still includes it until here, so data held by a reader counts against the low water.
    if (!wasTaken) {
        // A block nobody took: it leaves its reader's and its file's counts.
        if (StreamReader* r = FindReader(block->readerIndex))
            r->mBuffered -= block->size;
        if (Slot* slot = FindSlot(block->fileId))
            slot->buffered -= block->size;
    }
    // The block stays linked, so callers can walk the list while giving blocks back; the next
    // Reclaim unlinks it.
    block->state = StreamBlock::kGivenBack;
    mBuffered -= block->size;
    BecomeUrgentIfLow();
}

uint32_t Stream::Queue(Slot* slot)
{
    slot->state = kSlotQueued;
    slot->next = nullptr;
    if (mLast)
        mLast->next = slot;
    else
        mFirst = slot;
    mLast = slot;
    // A reading or stalled stream reaches the new slot by itself later. An idle one has nothing to
    // wake it, so it is started here; a memory source may be copied and parsed before this
    // returns.
    if (mState == kIdle) {
        mState = kReading;
        StartNext(mUrgent ? mUrgentPriority : mNormalPriority);
    }
    return slot->id;
}

// ---- reading ----

void Stream::StartNext(int priority)
{
    // Callers such as QueueFile already hold this mutex, so it has to admit its owner again. The
    // same goes for the locks in Fill, ReadFinished and Parse.
    thread::MutexLock lock(mMutex);
    Slot* next = nullptr;
    // Done and cancelled slots can still stand in the queue ahead of the next queued one, waiting
    // for Reclaim.
    for (Slot* s = mFirst; s; s = s->next)
        if (s->state == kSlotQueued) {
            next = s;
            break;
        }
    mCurrent = next;
    if (!next) {
        mState = kIdle;
        return;
    }
    mState = kReading;
    // Whatever the previous file left unparsed is dropped, as mFill is pulled back to mParse
    // below. Raising the pointer by up to 15 bytes stays inside the ring because Fill leaves at
    // least 16 bytes free after its data.
    mParse = Align16Up(mParse);
    next->dataStart = mParse;
    next->state = kSlotReading;
    next->endReached = false;
    mFill = mParse;
    if (next->source == 1) {
        mReadOffset = 0;
        mFileSize = next->offsetOrSize;
        Fill(priority);
    } else {
        StartFile(next, priority);
    }
}

// Gets the slot's file open, then fills. A file given by the caller comes first, then the file
// already open under the same name, then a fresh open.
void Stream::StartFile(Slot* slot, int priority)
{
    const bool owned = mOpenFile && !(mFlags & kCallerFile);
    if (slot->file) {
        if (owned) {
            // The stream has one request object, so an owned file must finish closing before
            // anything else is asked for. OnComplete then calls StartFile again, this time with no
            // file open. The pending kind is set before the request starts because the completion
            // reads it.
            mPending = kCloseThenStart;
            mPendingPriority = priority;
            BeginRequest();
            mRequest.Close(mOpenFile, &Stream::OnComplete, this, priority);
            return;
        }
        mOpenFile = slot->file;
        mFlags |= kCallerFile;
        // The name is kept even for the caller's file, so a later slot queued by that name alone
        // reads through the same open file. It must therefore stay open until the stream has let
        // go of it.
        std::memcpy(mOpenName, slot->name, sizeof mOpenName);
        mFileSize = mOpenFile->GetSize();
        mReadOffset = slot->offsetOrSize;
        Fill(priority);
        return;
    }
    // The open file is reused without a request and its ownership flag stays as it was.
    if (mOpenFile && slot->name[0] && std::strcmp(mOpenName, slot->name) == 0) {
        mFileSize = mOpenFile->GetSize();
        mReadOffset = slot->offsetOrSize;
        Fill(priority);
        return;
    }
    if (owned) {
        mPending = kCloseThenStart;
        mPendingPriority = priority;
        BeginRequest();
        mRequest.Close(mOpenFile, &Stream::OnComplete, this, priority);
        return;
    }
    mOpenFile = nullptr; // a file of the caller's is simply let go
    std::memcpy(mOpenName, slot->name, sizeof mOpenName);
    mPending = kOpen;
    BeginRequest();
    mRequest.Open(slot->name, 0, &Stream::OnComplete, this, priority);
}

void Stream::Fill(int priority)
{
    thread::MutexLock lock(mMutex);
    Slot* slot = mCurrent;
    // Covers a slot cancelled since the last read as well as no slot at all.
    if (!slot || slot->state != kSlotReading) {
        StartNext(mUrgentPriority);
        return;
    }
    // mConsume moves forward in Reclaim, so this has to come before the room is measured.
    Reclaim();

    int64_t room;
    if (mFill < mConsume) {
        // The free space lies between the new data and the oldest held block. Stopping 17 bytes
        // short keeps mFill below mConsume even after the next file's start is raised by up to 15.
        room = Distance(mFill, mConsume) - 17;
    } else {
        // The data has not wrapped, so the room runs to the buffer's end, less 16 bytes for
        // aligning the next file's start.
        room = Distance(mFill, mBufferEnd) - 16;
        if (room < int64_t(mReadSize)) {
            // Move the unparsed tail to the front, ending on a multiple of 16 for file data.
            const int64_t tail = Distance(mParse, mFill);
            if (Distance(mWrapStart, mConsume) - 17 >= tail) {
                uint8_t* wrap = mBase;
                // A tail of 100 bytes leaves 4 over a multiple of 16, so it is placed at mBase +
                // 12 and the next read lands at mBase + 112.
                if (slot->source == 0 && tail % 16)
                    wrap = mBase + 16 - tail % 16;
                if (tail > 0)
                    std::memmove(wrap, mParse, size_t(tail));
                mWrapStart = wrap;
                mParse = wrap;
                mFill = wrap + tail;
                room = Distance(mFill, mConsume) - 17;
            }
        }
    }
    // Partial reads are not issued: the stream waits until a whole read size fits, and this holds
    // for memory sources too. ReleaseBlock calls Fill again, and Cancel moves on to the next file.
    if (room < int64_t(mReadSize)) {
        mState = kStalled;
        return;
    }
    mState = kReading;
    // Memory needs no request: up to all of the room is copied at once and ReadFinished is called
    // directly. A size of 0 copies nothing, which also allows a null pointer, and the slot ends as
    // done without a block.
    if (slot->source == 1) {
        const uint64_t left = mFileSize - mReadOffset;
        const uint64_t n = left < uint64_t(room) ? left : uint64_t(room);
        if (n)
            std::memcpy(mFill, slot->memory + mReadOffset, size_t(n));
        mAsked = n;
        ReadFinished(n);
        return;
    }
    mAsked = mReadSize;
    mPending = kRead;
    BeginRequest();
    // The offset is rounded down to a multiple of 4 and ReadFinished skips the extra bytes. A
    // start offset of 10 reads from 8 and skips 2; with a read size of 4096 the next offset is 10
    // + 4094 = 4104.
    mRequest.Read(mOpenFile, mFill, mReadOffset & ~uint64_t(3), mReadSize, &Stream::OnComplete, this, priority);
}

void Stream::ReadFinished(uint64_t bytes)
{
    thread::MutexLock lock(mMutex);
    Slot* slot = mCurrent;
    if (!slot)
        return;
    mFill += bytes;
    if (slot->source == 0) {
        uint64_t skip = mReadOffset % 4;
        // A read that returned nothing must not push mParse past mFill.
        if (skip > bytes)
            skip = bytes;
        mParse += skip;
        mReadOffset += bytes - skip;
        // A short read marks the end of the file. With a read size of 4096, a file of 8192 bytes
        // read from its start takes a third read, which returns 0 bytes and ends it.
        if (bytes < mAsked)
            slot->endReached = true;
    } else {
        mReadOffset += bytes;
        if (mReadOffset >= mFileSize)
            slot->endReached = true;
    }
    Parse(slot);
    // The slot may have been cancelled while its read was in flight. Parse then makes no blocks,
    // and StartNext discards the bytes that arrived.
    if (slot->state == kSlotCancelled) {
        StartNext(mUrgentPriority);
    } else if (slot->endReached) {
        // Done means read and parsed; the file's blocks may still be waiting for their readers.
        slot->state = kSlotDone;
        StartNext(mUrgentPriority);
    } else {
        Fill(kContinuePriority);
    }
}

// Cuts the bytes between mParse and mFill into blocks until the parsers need more data. Parser
// callbacks run with the stream's mutex held.
void Stream::Parse(Slot* slot)
{
    thread::MutexLock lock(mMutex);
    while (mParse < mFill && slot->state != kSlotCancelled) {
        const uint64_t available = uint64_t(mFill - mParse);
        uint64_t size = 0;
        int readerIndex = 0;
        bool lastBlock = false;
        for (int i = 0; i < mParserCount; ++i) {
            uint64_t blockSize = 0;
            const ParserEntry& e = mParsers[i];
            const int answer =
                slot->parser(mParse, available, slot->id, slot->parserData, e.argument1, e.argument2, &blockSize);
            // The first entry to accept decides the reader. A size of 0 or one beyond the
            // available bytes counts as no answer, and the next entry is asked.
            if (answer && blockSize > 0 && blockSize <= available) {
                size = blockSize;
                readerIndex = e.readerIndex;
                lastBlock = answer == kParserLastBlock;
                break;
            }
        }
        if (!size) {
            // The incomplete tail stays between mParse and mFill, and the next read is appended to
            // it.
            if (!slot->endReached)
                return;
            size = available; // the rest is the file's last block
            readerIndex = 1;
        }
        StreamReader* reader = FindReader(readerIndex);
        if (!reader) {
            reader = mReaders;
            readerIndex = 1;
        }
        // Block records are recycled rather than freed, so a record a reader has given back may
        // later describe other data.
        StreamBlock* b = mFreeBlocks;
        if (b)
            mFreeBlocks = b->next;
        else if (void* block = Manager::Allocate(sizeof(StreamBlock)))
            b = new (block) StreamBlock();
        if (!b)
            return; // out of memory: the data stays unparsed
        *b = StreamBlock{nullptr, slot->id, size, mParse, StreamBlock::kReady, readerIndex};
        if (mLastBlock)
            mLastBlock->next = b;
        else
            mBlocks = b;
        mLastBlock = b;
        reader->mBuffered += size;
        slot->buffered += size;
        mBuffered += size;
        mParse += size;
        if (mBuffered >= mLowWater)
            mUrgent = false;
        if (lastBlock) {
            // The parser ended this file's data: what was read past the block is dropped.
            slot->endReached = true;
            mFill = mParse;
            return;
        }
    }
}

// Ends the request in flight and carries the chain on. The lock is held throughout, so other
// threads see the stream either before the completion or after the next request has been started.
void Stream::OnComplete(AsyncRequest* request)
{
    auto* s = static_cast<Stream*>(request->GetUserData());
    thread::MutexLock lock(s->mMutex);
    s->mInFlight = false;
    s->mCompleting = true; // a request the chain starts from here continues the one in flight
    // Taken out and cleared first, because the handlers below set the kind of the next request.
    const Pending pending = s->mPending;
    s->mPending = kNone;
    Slot* slot = s->mCurrent;
    switch (pending) {
    case kRead:
        s->ReadFinished(request->GetBytesTransferred());
        break;
    case kOpen:
        if (File* file = request->GetFile()) {
            s->mOpenFile = file;
            // A file opened by the stream is the stream's to close. If its slot was cancelled
            // meanwhile the file stays open, and StartFile reuses or closes it for a later slot.
            s->mFlags &= ~kCallerFile;
            s->mFileSize = file->GetSize();
            if (!slot || slot->state == kSlotCancelled) {
                s->StartNext(s->mUrgentPriority);
            } else {
                s->mReadOffset = slot->offsetOrSize;
                s->Fill(s->mUrgentPriority);
            }
        } else {
            // After a failed open the slot is freed at once, so its id turns stale and
            // GetFileState answers 0, and the queue goes on with the next file.
            s->mOpenName[0] = 0;
            if (slot)
                s->FreeSlot(slot);
            s->StartNext(s->mUrgent ? s->mUrgentPriority : s->mNormalPriority);
        }
        break;
    case kCloseThenStart:
        s->mOpenFile = nullptr;
        s->mOpenName[0] = 0;
        if (!slot || slot->state == kSlotCancelled)
            s->StartNext(s->mUrgentPriority);
        else
            s->StartFile(slot, s->mPendingPriority);
        break;
    case kNone:
        break;
    }
    s->mCompleting = false;
    // The chain ended without a new request, which balances the one increment made when it began.
    if (!s->mInFlight)
        gStreamRequestsInFlight.fetch_sub(1);
}

void Stream::BeginRequest()
{
    // A chain of open, read and read counts once: the open adds 1, the two reads start inside
    // OnComplete and add nothing, and the last completion subtracts 1. The counter thus does not
    // touch zero between two requests of a chain.
    if (!mInFlight && !mCompleting)
        gStreamRequestsInFlight.fetch_add(1);
    mInFlight = true;
}

void SettleStreamsForSteppedClock()
{
    if (!host::IsSoundClockStepped())
        return;
    const uint64_t deadline = host::NowNanoseconds() + 10000000000ull;
    while (gStreamRequestsInFlight.load() > 0 && host::NowNanoseconds() < deadline)
        thread::SleepMs(0);
}

void Stream::SettleForSteppedClock() const
{
    if (!host::IsSoundClockStepped())
        return;
    // Bounded: a device that never answers is waited for at most 10 s.
    const uint64_t deadline = host::NowNanoseconds() + 10000000000ull;
    // The lock is released before each sleep, since OnComplete needs it to finish the request
    // being waited for.
    for (;;) {
        {
            thread::MutexLock lock(mMutex);
            if (!mInFlight)
                return;
        }
        if (host::NowNanoseconds() >= deadline)
            return;
        thread::SleepMs(0);
    }
}

// ---- readers ----

StreamReader* StreamReader::AddReader()
{
    Stream* s = mStream;
    thread::MutexLock lock(s->mMutex);
    void* block = Manager::Allocate(sizeof(StreamReader));
    if (!block)
        return nullptr;
    auto* reader = new (block) StreamReader();
    reader->mStream = s;
    // Create made reader 1, so added readers count from 2. Appending at the tail keeps reader 1 at
    // the head, which Parse relies on for its fallback.
    reader->mIndex = ++s->mReaderCount;
    StreamReader* last = s->mReaders;
    while (last->mNext)
        last = last->mNext;
    last->mNext = reader;
    return reader;
}

bool StreamReader::AddParser(int readerIndex, uintptr_t argument1, uintptr_t argument2)
{
    Stream* s = mStream;
    thread::MutexLock lock(s->mMutex);
    if (!s->mParserSet) {
        s->mParsers[0] = {argument1, argument2, readerIndex};
        s->mParserSet = true;
        return true;
    }
    // The table doubles from 4 to 8 and so on. The old one is freed after the copy, so a failed
    // allocation leaves the entries as they were.
    if (s->mParserCount == s->mParserCapacity) {
        const int capacity = s->mParserCapacity * 2;
        void* grown = Manager::Allocate(sizeof(Stream::ParserEntry) * size_t(capacity));
        if (!grown)
            return false;
        std::memcpy(grown, s->mParsers, sizeof(Stream::ParserEntry) * size_t(s->mParserCount));
        Manager::Free(s->mParsers, sizeof(Stream::ParserEntry) * size_t(s->mParserCapacity));
        s->mParsers = static_cast<Stream::ParserEntry*>(grown);
        s->mParserCapacity = capacity;
    }
    s->mParsers[s->mParserCount++] = {argument1, argument2, readerIndex};
    return true;
}

// A name, an open file or both may be given; with both, the open file is read and the name serves
// to recognise it later.
uint32_t StreamReader::QueueFile(const char* name, File* openFile, uint64_t startOffset, StreamParser parser,
                                 void* parserData)
{
    Stream* s = mStream;
    const size_t length = name ? std::strlen(name) : 0;
    if ((!name && !openFile) || length >= sizeof(Stream::Slot::name))
        return 0;
    thread::MutexLock lock(s->mMutex);
    Stream::Slot* slot = s->TakeFreeSlot();
    if (!slot)
        return 0;
    slot->source = 0;
    if (name)
        std::memcpy(slot->name, name, length + 1);
    slot->file = openFile;
    slot->offsetOrSize = startOffset;
    slot->parser = parser ? parser : s->mDefaultParser;
    // Null data takes the stream's default data even when the call brings its own parser.
    slot->parserData = parserData ? parserData : s->mDefaultParserData;
    return s->Queue(slot);
}

uint32_t StreamReader::QueueFileByName(const char* name, uint64_t startOffset, StreamParser parser, void* parserData)
{
    return name ? QueueFile(name, nullptr, startOffset, parser, parserData) : 0;
}

// Keeps the pointer and copies piece by piece as room appears, so the memory must stay valid until
// the file is done or its cancellation has taken effect.
uint32_t StreamReader::QueueMemory(const void* data, uint64_t size, StreamParser parser, void* parserData)
{
    Stream* s = mStream;
    if (!data && size)
        return 0;
    thread::MutexLock lock(s->mMutex);
    Stream::Slot* slot = s->TakeFreeSlot();
    if (!slot)
        return 0;
    slot->source = 1;
    slot->memory = static_cast<const uint8_t*>(data);
    slot->offsetOrSize = size;
    slot->parser = parser ? parser : s->mDefaultParser;
    slot->parserData = parserData ? parserData : s->mDefaultParserData;
    return s->Queue(slot);
}

// Marks the first ready block for this reader as taken and leaves it in the list, where it keeps
// its place and holds back the room behind it. The settling comes before the lock because it waits
// for a completion that needs that lock.
StreamBlock* StreamReader::AcquireBlock()
{
    Stream* s = mStream;
    s->SettleForSteppedClock();
    thread::MutexLock lock(s->mMutex);
    for (StreamBlock* b = s->mBlocks; b; b = b->next) {
        if (b->readerIndex != mIndex || b->state != StreamBlock::kReady)
            continue;
        b->state = StreamBlock::kTaken;
        mBuffered -= b->size;
        if (Stream::Slot* slot = s->FindSlot(b->fileId))
            slot->buffered -= b->size;
        return b;
    }
    return nullptr;
}

bool StreamReader::ReleaseBlock(StreamBlock* block)
{
    Stream* s = mStream;
    thread::MutexLock lock(s->mMutex);
    // A second release of the same block, while its record has not been reused, finds kGivenBack
    // and is refused.
    if (!block || block->state != StreamBlock::kTaken)
        return false;
    s->GiveBack(block, true);
    // Fill reclaims first, so this frees room when the oldest block came back; otherwise it may
    // stall again at once. A stream that is still reading picks the room up at its next Fill.
    if (s->mState == Stream::kStalled) {
        s->mState = Stream::kReading;
        s->Fill(s->mUrgent ? s->mUrgentPriority : s->mNormalPriority);
    }
    return true;
}

void StreamReader::SetLowWater(uint64_t bytes)
{
    Stream* s = mStream;
    thread::MutexLock lock(s->mMutex);
    s->mLowWater = bytes;
    if (s->mBuffered >= bytes)
        s->mUrgent = false;
    else
        s->BecomeUrgentIfLow();
}

// Counts blocks that are ready but not yet taken.
uint64_t StreamReader::GetFileBuffered(uint32_t fileId) const
{
    mStream->SettleForSteppedClock();
    thread::MutexLock lock(mStream->mMutex);
    const Stream::Slot* slot = mStream->FindSlot(fileId);
    return slot ? slot->buffered : 0;
}

int StreamReader::GetFileState(uint32_t fileId) const
{
    mStream->SettleForSteppedClock();
    thread::MutexLock lock(mStream->mMutex);
    const Stream::Slot* slot = mStream->FindSlot(fileId);
    // A finished file whose slot has been reclaimed also answers 0.
    return slot ? slot->state : 0;
}

int StreamReader::GetStreamState() const
{
    mStream->SettleForSteppedClock();
    thread::MutexLock lock(mStream->mMutex);
    return mStream->mState;
}

bool StreamReader::IsIdle() const
{
    mStream->SettleForSteppedClock();
    thread::MutexLock lock(mStream->mMutex);
    // Blocks the reader has taken and not yet given back do not keep it from being idle.
    return mStream->mState == Stream::kIdle && mBuffered == 0;
}

uint64_t StreamReader::GetBuffered() const
{
    mStream->SettleForSteppedClock();
    thread::MutexLock lock(mStream->mMutex);
    return mBuffered;
}

// Takes no lock because both pointers are set once, in Create.
uint64_t StreamReader::GetBufferSize() const { return uint64_t(mStream->mBufferEnd - mStream->mBufferStart); }

uint64_t StreamReader::GetCurrentFileSize() const
{
    thread::MutexLock lock(mStream->mMutex);
    // The size of the file started last, which stays readable after that file has ended; for a
    // memory source it is the block's size.
    return mStream->mFileSize;
}

// A queued file is dropped at once and its id turns stale. A file being read is marked, and its
// request still runs to its end. Files already done are refused, and their blocks stay available.
bool StreamReader::Cancel(uint32_t fileId)
{
    Stream* s = mStream;
    thread::MutexLock lock(s->mMutex);
    Stream::Slot* slot = s->FindSlot(fileId);
    if (!slot)
        return false;
    if (slot->state == Stream::kSlotQueued) {
        s->FreeSlot(slot);
        return true;
    }
    if (slot->state != Stream::kSlotReading)
        return false;
    slot->state = Stream::kSlotCancelled;
    for (StreamBlock* b = s->mBlocks; b; b = b->next)
        if (b->fileId == fileId && b->state == StreamBlock::kReady)
            s->GiveBack(b, false);
    // A stalled stream has no request that would notice: go on with the next file now.
    if (s->mState == Stream::kStalled && !s->mInFlight)
        s->StartNext(s->mUrgentPriority);
    return true;
}

void StreamReader::CancelAll()
{
    Stream* s = mStream;
    thread::MutexLock lock(s->mMutex);
    for (Stream::Slot* slot = s->mFirst; slot;) {
        // Fetched beforehand, as FreeSlot relinks the slot into the free list.
        Stream::Slot* next = slot->next;
        // The current slot is marked instead of freed, since a request in flight still comes back
        // to it.
        if (slot == s->mCurrent && slot->state == Stream::kSlotReading)
            slot->state = Stream::kSlotCancelled;
        else if (slot != s->mCurrent)
            s->FreeSlot(slot);
        slot = next;
    }
    for (StreamReader* r = s->mReaders; r; r = r->mNext)
        r->mBuffered = 0;
    // Blocks a reader holds stay its own until it gives them back; the rest are given back now.
    uint64_t held = 0;
    for (StreamBlock* b = s->mBlocks; b; b = b->next) {
        if (b->state == StreamBlock::kTaken)
            held += b->size;
        else
            b->state = StreamBlock::kGivenBack;
    }
    s->mBuffered = held;
    s->BecomeUrgentIfLow();
    // Queue starts reading for an idle stream alone, so a stream left stalled here would ignore
    // the next file queued.
    if (s->mState == Stream::kStalled) {
        s->mState = Stream::kIdle;
        if (s->mCurrent && s->mCurrent->state == Stream::kSlotCancelled)
            s->mCurrent = nullptr;
    }
}

// Detaches the file under the lock, then closes it with a request of its own after unlocking, so
// the wait does not block other users of the stream.
bool StreamReader::CloseFile()
{
    Stream* s = mStream;
    File* file = nullptr;
    {
        thread::MutexLock lock(s->mMutex);
        if (s->mInFlight)
            return false;
        if (!s->mOpenFile || (s->mFlags & kCallerFile)) {
            s->mOpenFile = nullptr;
            s->mOpenName[0] = 0;
            return true;
        }
        file = s->mOpenFile;
        s->mOpenFile = nullptr;
        s->mOpenName[0] = 0;
    }
    AsyncRequest close;
    close.Close(file, nullptr, nullptr, s->mUrgentPriority);
    close.WaitForStatus();
    return true;
}

void StreamReader::Destroy()
{
    Stream* s = mStream;
    // Emptying the queue first means the request in flight finds no further file to start when it
    // completes.
    CancelAll();
    for (;;) {
        {
            thread::MutexLock lock(s->mMutex);
            if (!s->mInFlight)
                break;
        }
        thread::SleepMs(0);
    }
    CloseFile();

    // Nothing is in flight any more and the caller is the stream's last user.
    for (StreamBlock* list : {s->mBlocks, s->mFreeBlocks}) {
        // Blocks still taken are on the first list, so pointers a reader holds end here as well.
        while (list) {
            StreamBlock* next = list->next;
            Manager::Free(list, sizeof(StreamBlock));
            list = next;
        }
    }
    // The reader this was called on is among those freed, so from here on the code works through
    // the local pointer and touches no member of its own.
    for (StreamReader* r = s->mReaders; r;) {
        StreamReader* next = r->mNext;
        r->~StreamReader();
        Manager::Free(r, sizeof(StreamReader));
        r = next;
    }
    for (int i = 0; i < s->mSlotCount; ++i)
        s->mSlots[i].~Slot();
    Manager::Free(s->mSlots, sizeof(Stream::Slot) * size_t(s->mSlotCount));
    Manager::Free(s->mParsers, sizeof(Stream::ParserEntry) * size_t(s->mParserCapacity));
    s->mMagic = 0;
    s->~Stream();
    Manager::Free(s, sizeof(Stream));
}

} // namespace zt::core::filesys
