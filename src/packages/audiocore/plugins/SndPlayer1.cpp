/*
 * Plays a queue of sample requests from memory, from a stream or from both, one after another
 * without gaps when the data is there in time. Events only append commands; ExecutePlay later
 * fills an entry of the request table and queues its file reads. The periodic Service creates
 * decoders, feeds packets through a ring shared by all requests, and frees what has been played.
 * Process pulls samples from the packet at the ring's read index and marks used entries. Three
 * indices chase each other round the table: queueTail for new plays, currentIndex for playback and
 * retireIndex for clean-up.
 */
#include "packages/audiocore/plugins/SndPlayer1.h"

#include "packages/audiocore/DecoderInstance.h"
#include "packages/audiocore/MixPrimitives.h"
#include "packages/audiocore/Registry.h"
#include "packages/audiocore/SeekTable.h"
#include "packages/audiocore/StreamPool.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"
#include "packages/audiocore/decoders/SampleHeader.h"
#include "host/DebugOutput.h"
#include "packages/zt/filesys/Stream.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zt::audio::core {

using zt::core::filesys::Stream;
using zt::core::filesys::StreamBlock;
using zt::core::filesys::StreamReader;

// Accepts a bare header or one behind an 'H' block head. No size is passed, so the caller must
// provide the head and 8 header bytes. A first word of 0x0204BB80 reads as codec 2, 2 channels and
// 48000 Hz.
void SndPlayer1::GetFileInfo(const uint8_t* header, FileInfo* out)
{
    const uint8_t* p = header[0] == 'H' ? header + kBlockHeadBytes : header;
    const uint32_t w0 = ReadBe32(p);
    const uint32_t w1 = ReadBe32(p + 4);
    out->codec = uint8_t((w0 >> 24) & 0xF);
    out->channels = uint8_t(((w0 >> 18) & 0x3F) + 1);
    out->sampleRate = w0 & 0x3FFFF;
    out->sampleCount = w1 & 0x1FFFFFFF;
}

namespace {

constexpr int kRing = SndPlayer1::kRingSize;
// Stands in until a streamed header arrives. It must not be 0, because a sample count of 0 marks a
// dead request.
constexpr uint32_t kUnknownLength = 0x7FFFFFFF;
constexpr int kMaxPathBytes = 1024;
constexpr int kTrackedReads = 4;

// ExecutePlay sets kAccepted, Service moves a request to kStarted and kFullyQueued, Process sets
// kFinished, and Finalise returns the entry to kFree.
enum RequestState : uint8_t { kFree = 0, kAccepted = 1, kStarted = 2, kFullyQueued = 3, kFinished = 4 };
// The feeding side queues an entry, Process marks it played, and Service frees it once the decoder
// no longer needs its data.
enum RingState : uint8_t { kRingFree = 0, kRingQueued = 1, kRingPlayed = 2 };

// One packet handed to a decoder. The block stays referenced here while the decoder may read from
// it; block and reader are null for data in memory. A slot of 0xFF means that no packet was
// queued.
struct RingEntry {
    StreamBlock* block;
    StreamReader* reader;
    uint8_t slot;
    uint8_t state;
    uint8_t request;
};

struct PlayRequest {
    double startTime;
    DecoderInstance* decoder;
    float handle;
    float sampleRate;
    // 0 marks a request that can deliver nothing more.
    uint32_t sampleCount;
    // Negative when the sample does not loop.
    int32_t loopStart;
    uint32_t reserved;
    uint32_t seekSkip;
    // Start of the packet a seek lands in; adding seekSkip gives the first position heard.
    uint32_t seekPacketPosition;
    uint16_t scratchSize;
    uint8_t state;
    // 0 until a header has been read; StartRequest and Process both test for that.
    uint8_t channels;
};

// The feeding side of the request with the same table index. Framers receive a pointer to it as
// parser data, so it has to outlive the reads queued with it.
struct StreamState {
    double streamFileOffset;
    const uint8_t* residentStart;
    const uint8_t* residentEnd; // the end of the resident data handed to the play
    uint32_t loopOffset;
    uint32_t residentSampleCount;
    // Sample position at which the next packet starts. It goes back to loopStart on a loop, so it
    // is not a running total.
    uint32_t queuedSamples;
    // Bytes of stream blocks held by ring entries; reported together with what the reader still
    // holds.
    uint32_t bufferedBytes;
    char* loopFileName;
    StreamPool* pool;
    StreamPoolSlot* streamInstance;
    StreamReader* reader;
    uint32_t firstRead;
    uint32_t reads[kTrackedReads]; // the latest reads queued, cancelled when the request ends
    uint8_t readCursor;
    const uint8_t* residentRead;
    // Where reading resumes after the end of a looped sample in memory.
    const uint8_t* residentLoop;
    const uint8_t* seekState;
    uint32_t seekStateBytes;
    uint32_t seekPreRoll;
    uint32_t seekByteOffset;
    uint32_t seekStateKind;
    uint64_t framerLimit; // the largest block the reader's buffer can hold
    std::atomic<uint8_t> framerFailed; // set by a framer on the file system's thread
    std::atomic<uint32_t> refusedBytes; // the size of the block the framer refused
    uint8_t codec;
    uint8_t storage;
    uint8_t lastRingSlot;
    uint8_t expelMode;
    uint8_t fileFormat;
    uint8_t seekFirstPacket;
    uint8_t wholeInMemory; // a whole format-1 file handed as resident data, read like a stream
};

// Allocated apart from the instance. The array is declared with one element but has room for
// tableSize of them, see ExternalBytes.
struct External {
    float handleCounter;
    uint32_t pendingPlays;
    StreamState streams[1];
};

// The held samples and then the request table follow this struct in the same allocation. Held and
// Table find them through the two offsets that Construct stores.
struct Instance {
    PlugIn header;
    Value attributes[3];
    Request service;
    StreamState* streams;
    External* external;
    RingEntry ring[kRing];
    DecoderInstance* currentDecoder;
    float currentHandle;
    float currentRate;
    // 0 also tells Process that the request has not produced samples yet.
    uint32_t playPosition;
    uint32_t sampleLength;
    float* handleCounter;
    uint32_t* pendingPlays;
    float lastProcessedHandle;
    float lastAcceptedHandle;
    // The format last announced by Process, not necessarily that of the system.
    float outputRate;
    uint16_t requestedCount;
    uint16_t heldOffset;
    uint16_t tableOffset;
    uint8_t capacity;
    uint8_t queueTail;
    uint8_t retireIndex;
    uint8_t currentIndex;
    uint8_t tableSize;
    uint8_t samplesHeld;
    // Samples left of the fade that follows a stop.
    uint8_t rampOut;
    uint8_t ringWrite;
    uint8_t ringRead;
    uint8_t serviceRegistered;

    float* Held() { return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(this) + heldOffset); }
    PlayRequest* Table() { return reinterpret_cast<PlayRequest*>(reinterpret_cast<uint8_t*>(this) + tableOffset); }
};

size_t AlignUp(size_t v, size_t a) { return (v + a - 1) / a * a; }

// The count is limited to 1 .. 255 because the table's size and indices are stored in 8 bits.
int TableSize(const Value* values)
{
    if (!values)
        return 1;
    int n = RoundToInt(values[0].Number());
    return n < 1 ? 1 : n > 255 ? 255 : n;
}

size_t ExternalBytes(int tableSize) { return offsetof(External, streams) + sizeof(StreamState) * size_t(tableSize); }

bool Active(const PlayRequest& r) { return r.state != kFree && r.state != kFinished; }

// ---------------- framers ----------------

void RefuseBlock(void* parserData, uint64_t available, uint64_t* blockSize)
{
    static_cast<StreamState*>(parserData)->framerFailed.store(1);
    *blockSize = available;
}

// Block framer for format 0: the top bit of the first word marks the last block and the other 31
// bits give the size. The word 0x80000400 is a last block of 1024 bytes. Returning 0 waits until
// the whole block is available.
int FrameSize32(const uint8_t* data, uint64_t available, uint32_t, void* parserData, uintptr_t, uintptr_t,
                uint64_t* blockSize)
{
    if (available < 8)
        return 0;
    const uint32_t word = ReadBe32(data);
    const uint32_t n = word & 0x7FFFFFFFu;
    auto* st = static_cast<StreamState*>(parserData);
    if (n < kBlockMinBytes || n > st->framerLimit) {
        // A size below the block head or beyond the buffer would stall the stream for good: the
        // read ends here and the request dies.
        st->refusedBytes.store(n);
        RefuseBlock(parserData, available, blockSize);
        return zt::core::filesys::kParserLastBlock;
    }
    if (n > available)
        return 0;
    *blockSize = n;
    return (word >> 31) ? zt::core::filesys::kParserLastBlock : 1;
}

// Block framer for format 1: a type byte, then a 24-bit size that includes the head. The bytes 'H'
// 00 00 10 are a header block of 16 bytes, and an 'E' block is the last one of a read.
int FrameTyped(const uint8_t* data, uint64_t available, uint32_t, void* parserData, uintptr_t, uintptr_t,
               uint64_t* blockSize)
{
    if (available <= 4)
        return 0;
    const uint32_t n = (uint32_t(data[1]) << 16) | (uint32_t(data[2]) << 8) | data[3];
    auto* st = static_cast<StreamState*>(parserData);
    if (n < kBlockHeadBytes || n > st->framerLimit) {
        st->refusedBytes.store(n);
        RefuseBlock(parserData, available, blockSize);
        return zt::core::filesys::kParserLastBlock;
    }
    if (n > available)
        return 0;
    *blockSize = n;
    return data[0] == 'E' ? zt::core::filesys::kParserLastBlock : 1;
}

zt::core::filesys::StreamParser FramerFor(uint8_t fileFormat) { return fileFormat == 0 ? &FrameSize32 : &FrameTyped; }

// ---------------- requests ----------------

void Publish(Instance* s, float handle, double position, double length)
{
    Value::StoreShared(s->attributes[SndPlayer1::ATTRIBUTE_GETCURRENTREQUEST], Value::Float(handle));
    Value::StoreShared(s->attributes[SndPlayer1::ATTRIBUTE_GETSAMPLEPOSITION], Value::Double(position));
    Value::StoreShared(s->attributes[SndPlayer1::ATTRIBUTE_GETSAMPLELENGTH], Value::Double(length));
}

// Returns 0 when there is no reader or no path, or when the reader takes no read. The newest four
// ids are kept so that Finalise can cancel them; a fifth replaces the oldest.
uint32_t QueueRead(StreamState& st, const char* path, double offset, uint8_t fileFormat)
{
    if (!st.reader || !path || !path[0])
        return 0;
    // A negative offset would not convert to an unsigned value, so it reads from the start.
    const uint64_t at = offset > 0.0 ? uint64_t(offset) : 0;
    const uint32_t id = st.reader->QueueFileByName(path, at, FramerFor(fileFormat), &st);
    if (id) {
        st.reads[st.readCursor] = id;
        st.readCursor = uint8_t((st.readCursor + 1) % kTrackedReads);
    }
    return id;
}

// Gives a stream block back to its reader and takes its size off the request's count; the entry is
// then free for ClaimRing.
void FreeRingEntry(Instance* s, RingEntry& e)
{
    if (e.block) {
        StreamState& st = s->streams[e.request];
        st.bufferedBytes -= uint32_t(e.block->size);
        if (e.reader)
            e.reader->ReleaseBlock(e.block);
    }
    e = RingEntry{nullptr, nullptr, 0, kRingFree, 0};
}

// Tears a request down in order of dependence: first the decoder, which reads from the blocks,
// then the ring entries holding the blocks, then the reads, and last the stream slot that owns the
// reader. Only then does the entry become free for ExecutePlay.
void Finalise(Instance* s, int i)
{
    PlayRequest& r = s->Table()[i];
    StreamState& st = s->streams[i];
    System* system = s->header.system;
    if (r.decoder) {
        // The pointer must not outlive the decoder it names.
        if (s->currentDecoder == r.decoder)
            s->currentDecoder = nullptr;
        DecoderInstance::Destroy(r.decoder);
        r.decoder = nullptr;
    }
    // Releasing a block needs its reader, so this comes before the slot is given back.
    for (RingEntry& e : s->ring)
        if (e.state != kRingFree && e.request == i)
            FreeRingEntry(s, e);
    if (st.streamInstance) {
        for (uint32_t id : st.reads)
            if (id && st.reader)
                st.reader->Cancel(id);
        system->Lock();
        StreamPool::ReleaseSlot(st.streamInstance);
        system->Unlock();
        st.streamInstance = nullptr;
        st.reader = nullptr;
    }
    if (st.loopFileName) {
        system->Free(st.loopFileName);
        st.loopFileName = nullptr;
    }
    std::memset(st.reads, 0, sizeof st.reads);
    r.state = kFree;
    r.sampleCount = 0;
    // In this mode the end of one request releases the whole voice, even if other plays are queued
    // behind it.
    if (st.expelMode == EXPELMODE_DIE && s->header.voice)
        Voice::Release(s->header.voice);
}

// Ends all requests and sets the indices back to 0. Process then fades from the last samples
// played instead of cutting off, provided some are held.
void StopAll(Instance* s)
{
    for (int i = 0; i < s->tableSize; ++i)
        if (s->Table()[i].state != kFree)
            Finalise(s, i);
    s->queueTail = s->retireIndex = s->currentIndex = 0;
    s->playPosition = s->sampleLength = 0;
    s->ringRead = s->ringWrite = 0;
    s->rampOut = SndPlayer1::kRampOutSamples;
}

// Handed to the stream pool with a slot. Losing the slot stops all requests of the player, not
// just the one that was streaming.
void StreamLost(void* owner) { StopAll(static_cast<Instance*>(owner)); }

// Moves playback to the next table entry. A position of 0 makes Process start the count at that
// request's own seek position. If nothing is queued there, the old handle stays current.
void AdvanceCurrent(Instance* s)
{
    s->currentIndex = uint8_t((s->currentIndex + 1) % s->tableSize);
    s->playPosition = 0;
    s->sampleLength = 0;
    PlayRequest& n = s->Table()[s->currentIndex];
    if (Active(n)) {
        s->currentHandle = n.handle;
        s->currentRate = n.sampleRate;
        s->sampleLength = n.sampleCount;
    }
}

// A request whose data cannot be read any further: Process finishes it.
void Kill(PlayRequest& r) { r.sampleCount = 0; }

// Used for a header found in memory, in a seek table or in the stream; it replaces the placeholder
// values of a play that started without one.
void ApplyHeader(PlayRequest& r, StreamState& st, const SampleHeader& h)
{
    r.channels = h.channels;
    r.sampleRate = float(h.sampleRate);
    r.sampleCount = h.sampleCount;
    r.loopStart = h.loopStart;
    st.codec = h.codec;
    st.storage = h.storage;
    st.fileFormat = h.fileFormat;
    st.residentSampleCount = h.residentSampleCount;
    st.loopOffset = h.loopOffset;
}

// ---------------- the Play command ----------------

struct PlayCommand {
    // The handler is the first field of the command records, and each handler returns the size of
    // its record.
    CommandHandler handler;
    Instance* player;
    double startTime;
    double streamFileOffset;
    double seekTime;
    const uint8_t* resident;
    uint64_t residentBytes;
    const uint8_t* seekTable;
    uint64_t seekTableBytes;
    uint32_t poolId;
    uint16_t size;
    uint8_t expelMode;
    uint8_t reserved;
    float handle;
    uint32_t reserved2;
    // the stream file path follows, with its terminator
};

// Turns the entry at queueTail into a request: resets it, reads the header if one is at hand,
// works out the seek, opens the stream and queues the first reads. The entry becomes kAccepted and
// the tail moves only when all that has worked, so a rejected play leaves the table as it was.
uint32_t ExecutePlay(void* record)
{
    auto* c = static_cast<PlayCommand*>(record);
    Instance* s = c->player;
    const char* path = reinterpret_cast<const char*>(c + 1);
    // Counterpart of the increment in QueuePlay. The test keeps the unsigned count from wrapping
    // below 0.
    if (*s->pendingPlays)
        --*s->pendingPlays;
    // Set before the play can be dropped or rejected. A handle that is processed but not accepted
    // is how EVENT_ISREQUESTDONE recognises such a play.
    s->lastProcessedHandle = c->handle;
    const int i = s->queueTail;
    PlayRequest& r = s->Table()[i];
    if (r.state != kFree)
        return c->size; // the table is full: the play is dropped
    StreamState& st = s->streams[i];
    r.handle = c->handle;
    r.startTime = c->startTime;
    r.decoder = nullptr;
    r.reserved = 0;
    r.scratchSize = 0;
    st.streamFileOffset = c->streamFileOffset;
    st.expelMode = c->expelMode;
    st.streamInstance = nullptr;
    st.reader = nullptr;
    st.pool = nullptr;
    st.firstRead = 0;
    std::memset(st.reads, 0, sizeof st.reads);
    st.readCursor = 0;
    st.queuedSamples = 0;
    st.bufferedBytes = 0;
    st.loopFileName = nullptr;
    st.framerFailed.store(0);
    st.refusedBytes.store(0);
    st.residentRead = st.residentLoop = nullptr;
    st.residentStart = st.residentEnd = nullptr;
    st.lastRingSlot = 0;
    st.wholeInMemory = 0;

    // Returns the stream slot and the copied path, and still reports the record's size, since a
    // failed play is consumed like a good one.
    auto reject = [&]() -> uint32_t {
        Kill(r);
        r.state = kFree;
        if (st.streamInstance) {
            StreamPool::ReleaseSlot(st.streamInstance);
            st.streamInstance = nullptr;
            st.reader = nullptr;
        }
        if (st.loopFileName) {
            s->header.system->Free(st.loopFileName);
            st.loopFileName = nullptr;
        }
        return c->size;
    };

    SampleHeader h{};
    if (c->resident) {
        size_t residentBytes = 0;
        if (!ReadSampleHeader(c->resident, c->residentBytes, &h))
            return reject();
        ApplyHeader(r, st, h);
        st.residentStart = c->resident + h.headerBytes;
        st.residentEnd = c->resident + c->residentBytes;
        // Format 0 holds its resident blocks behind the header; they must lie inside the data.
        if (h.fileFormat == 0 && !CheckResidentBlocks(h, c->resident, c->residentBytes, &residentBytes))
            return reject();
    } else {
        // Nothing is known about the sound yet. Zero channels make StartRequest wait for the
        // header in the stream.
        r.channels = 0;
        r.sampleRate = 0.0f;
        r.sampleCount = kUnknownLength;
        r.loopStart = -1;
        st.codec = 255;
        st.storage = kStorageStream;
        st.fileFormat = 1;
        st.residentSampleCount = 0;
        st.loopOffset = 0;
    }
    // A seek is given in seconds and needs the sample rate before the stream has delivered its
    // header, so the copy inside the seek table is used. Without one the rate is 0 and the play
    // starts at the beginning.
    if (c->seekTime > 0.0 && r.channels == 0) {
        size_t bytes = 0;
        const uint8_t* embedded = SeekTable::EmbeddedHeader(c->seekTable, c->seekTableBytes, &bytes);
        if (embedded && ReadSampleHeader(embedded, bytes, &h))
            ApplyHeader(r, st, h);
    }
    // For example 1.5 s at 48000 Hz is sample 72000. Values beyond 32 bits are capped first,
    // because converting them directly is undefined.
    const double wanted = double(r.sampleRate) * c->seekTime;
    uint32_t seek = wanted > 0.0 ? (wanted >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(wanted)) : 0;
    // Looped and gigastream sounds ignore the seek time and start at 0.
    if (st.storage == kStorageGigastream || r.loopStart >= 0)
        seek = 0;
    // Refuses a seek at or behind the end, and also an empty sample, as 0 <= 0 holds without a
    // seek.
    if (r.sampleCount <= seek)
        return reject();

    SeekResult found{};
    // Lookup takes a signed position, hence the upper limit.
    if (seek > 0 && c->seekTable && seek <= 0x7FFFFFFF &&
        SeekTable::Lookup(c->seekTable, c->seekTableBytes, int32_t(seek), &found)) {
        r.seekPacketPosition = uint32_t(found.packetPosition);
        r.seekSkip = uint32_t(found.seekSkip);
        st.seekPreRoll = uint32_t(found.preRollUsed);
        st.seekByteOffset = found.byteOffset;
        st.seekState = found.decoderState;
        st.seekStateBytes = found.decoderStateBytes;
        st.seekStateKind = found.decoderStateKind;
        st.seekFirstPacket = found.independent;
    } else {
        // No seek, or no block found for it: play from the start.
        r.seekPacketPosition = r.seekSkip = 0;
        st.seekPreRoll = st.seekByteOffset = st.seekStateKind = 0;
        st.seekState = nullptr;
        st.seekStateBytes = 0;
        st.seekFirstPacket = 1;
    }
    // Counting starts at the packet the seek landed in, so that comparisons with loopStart and
    // sampleCount stay in positions of the whole sample.
    st.queuedSamples = r.seekPacketPosition;

    if (st.fileFormat == 1 && !path[0]) {
        // A whole format-1 file in memory.
        if (!c->resident || st.seekByteOffset > uint64_t(st.residentEnd - st.residentStart))
            return reject();
        st.residentRead = st.residentStart + st.seekByteOffset;
        // A loop offset beyond the data is set to its end, where FetchNextBlock finds no block and
        // ends the request. Looped plays do not seek, so residentRead is still the start of the
        // data here.
        st.residentLoop =
            st.loopOffset <= uint64_t(st.residentEnd - st.residentRead) ? st.residentRead + st.loopOffset : st.residentEnd;
        st.wholeInMemory = 1;
    } else if (st.storage == kStorageStream || st.storage == kStorageGigastream) {
        st.pool = StreamPool::Find(c->poolId);
        const float priority = s->header.voice ? s->header.voice->priority : 0.0f;
        st.streamInstance = st.pool ? st.pool->Acquire(priority, &StreamLost, s) : nullptr;
        if (!st.streamInstance)
            return reject();
        st.reader = st.streamInstance->reader;
        const uint64_t bufferBytes = st.reader->GetBufferSize();
        const uint64_t readSize = st.reader->GetStream()->GetReadSize();
        // Leaves room for one read and 64 bytes beside the block: a buffer of 65536 bytes with
        // reads of 16384 takes blocks of up to 49088. A buffer too small for that gives 0, and the
        // framers then refuse all blocks.
        st.framerLimit = bufferBytes > readSize + 64 ? bufferBytes - readSize - 64 : 0;
        // The path lies in the command record, but looping queues reads long afterwards, so it
        // needs a copy. A sound without a header yet may turn out to loop and gets one too.
        if (r.loopStart >= 0 || r.channels == 0) {
            const size_t length = std::strlen(path);
            st.loopFileName = static_cast<char*>(
                s->header.system->Alloc(length + 1, "SndPlayer1 StreamLoopFileName", 16));
            if (!st.loopFileName)
                return reject();
            std::memcpy(st.loopFileName, path, length + 1);
        }
        // If the loop starts inside the part in memory, the loop reads below are all that the
        // stream has to supply.
        const bool loopInResident = st.storage == kStorageGigastream && r.loopStart >= 0 &&
                                    uint32_t(r.loopStart) < st.residentSampleCount;
        if (!loopInResident) {
            st.firstRead = QueueRead(st, path, double(st.seekByteOffset) + c->streamFileOffset, st.fileFormat);
            if (!st.firstRead)
                return reject();
        }
        // Two reads of the loop section put two passes in the queue; EndOfData adds another as
        // passes are used up.
        if (r.loopStart >= 0 && (st.storage == kStorageStream || st.residentSampleCount < r.sampleCount)) {
            const double at = c->streamFileOffset + double(st.loopOffset);
            const uint32_t a = QueueRead(st, path, at, st.fileFormat);
            const uint32_t b = QueueRead(st, path, at, st.fileFormat);
            if (!a || !b)
                return reject();
            // The first read is the one whose state and buffered bytes are asked for later, so one
            // of them has to be recorded here.
            if (!st.firstRead)
                st.firstRead = a;
        }
    }
    // Last step: Service and Process take notice of the request from here on.
    r.state = kAccepted;
    s->queueTail = uint8_t((s->queueTail + 1) % s->tableSize);
    s->lastAcceptedHandle = c->handle;
    return c->size;
}

// ---------------- feeding ----------------

struct Fetched {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    StreamBlock* block = nullptr;
};

// The next data block of request i, skipping "H" (once the header is known), "U" and "E" blocks.
bool FetchNextBlock(Instance* s, int i, Fetched* out)
{
    PlayRequest& r = s->Table()[i];
    StreamState& st = s->streams[i];
    // Bounds the blocks skipped in one call. Running out returns false without ending the request,
    // so the next service goes on from there.
    for (int guard = 0; guard < 64; ++guard) {
        Fetched f;
        uint8_t type = 0;
        if (st.reader) {
            StreamBlock* b = st.reader->AcquireBlock();
            // No block yet is not an error; the caller tries again at a later service.
            if (!b)
                return false;
            // The block just acquired may hold the bytes a framer refused, so it goes back unread
            // and the request ends.
            if (st.framerFailed.load()) {
                st.reader->ReleaseBlock(b);
                // A file of such blocks is asked for again and again: the first few say so.
                static std::atomic<uint32_t> reported{0};
                if (reported.fetch_add(1) < 4) {
                    char text[160];
                    std::snprintf(text, sizeof text,
                                  "SndPlayer1: stream block of %u bytes refused (the stream buffer holds blocks "
                                  "of up to %llu bytes); the request ends\n",
                                  st.refusedBytes.load(), static_cast<unsigned long long>(st.framerLimit));
                    host::DebugOutput(text);
                }
                Kill(r);
                return false;
            }
            f = Fetched{b->data, b->size, b};
            if (st.fileFormat == 1 && b->size >= 1)
                type = b->data[0];
        } else {
            const uint8_t* p = st.residentRead;
            // Less than a block head left in memory means that the data has run out.
            if (!p || p >= st.residentEnd || size_t(st.residentEnd - p) < kBlockHeadBytes) {
                Kill(r);
                return false;
            }
            const BlockHead head = ReadBlockHead(1, p);
            if (head.size < kBlockHeadBytes || head.size > size_t(st.residentEnd - p)) {
                Kill(r);
                return false;
            }
            type = head.type;
            // An 'E' block sends the read pointer to the loop start. It is skipped below, so the
            // next turn of this loop already returns the loop's first block.
            st.residentRead = type == 'E' ? st.residentLoop : p + head.size;
            f = Fetched{p, head.size, nullptr};
        }
        // A header block is handed out only while the channel count is unknown, which is when
        // StartRequest asks for it.
        const bool skip = st.fileFormat == 1 && ((type == 'H' && r.channels != 0) || type == 'E' || type == 'U');
        if (!skip) {
            *out = f;
            return true;
        }
        if (f.block)
            st.reader->ReleaseBlock(f.block);
    }
    return false;
}

// Takes the next entry without looking at its state. Service checks that the entry is free before
// each step, and a step claims at most one.
uint8_t ClaimRing(Instance* s)
{
    const uint8_t slot = s->ringWrite;
    s->ringWrite = uint8_t((s->ringWrite + 1) % kRing);
    return slot;
}

// Queues the block at p (bounded by `available` bytes) as the decoder's next packet, into the
// ring entry at the last ring slot. Null when the block does not hold together (the request dies).
const uint8_t* QueuePacketAt(Instance* s, int i, const uint8_t* p, uint64_t available, bool jump, bool withSeek)
{
    PlayRequest& r = s->Table()[i];
    StreamState& st = s->streams[i];
    if (!p || available < kBlockMinBytes) {
        Kill(r);
        return nullptr;
    }
    const BlockHead head = ReadBlockHead(st.fileFormat, p);
    if (head.size < kBlockMinBytes || head.size > available) {
        Kill(r);
        return nullptr;
    }
    // A data block has its frame count at byte 4 and its coded data from byte 8.
    const uint32_t frames = ReadBe32(p + 4);
    // The entry is tied to the request before the packet is queued, so clean-up by request index
    // will find it.
    RingEntry& e = s->ring[st.lastRingSlot];
    e.state = kRingQueued;
    e.request = uint8_t(i);
    e.reader = st.reader;
    if (frames == 0) {
        // Nothing to decode: the entry is played through at once and freed by the next service.
        e.state = kRingPlayed;
        e.slot = 0xFF;
        return p + head.size;
    }
    // The seek values go with the first packet only. A jump marks a packet that does not continue
    // the one before it, as when a loop returns to its start.
    e.slot = uint8_t(r.decoder->QueuePacket(p + 8, frames, jump ? 0 : 1, withSeek ? int32_t(r.seekSkip) : 0,
                                            withSeek ? st.seekState : nullptr,
                                            withSeek ? uint8_t(st.seekStateKind) : 0, head.size - 8,
                                            withSeek ? st.seekStateBytes : 0));
    st.queuedSamples += frames;
    return p + head.size;
}

// Serves streams and whole files in memory alike, since FetchNextBlock hides the difference. False
// means either that no block is ready or that the request was killed; only the sample count of 0
// tells them apart.
bool QueueNextStreamPacket(Instance* s, int i, bool jump, bool withSeek)
{
    PlayRequest& r = s->Table()[i];
    StreamState& st = s->streams[i];
    // A first read that the reader no longer knows about will deliver nothing, so the request
    // would wait for ever.
    if (r.state == kAccepted && st.firstRead && st.reader && st.reader->GetFileState(st.firstRead) == 0) {
        Kill(r);
        return false;
    }
    Fetched f;
    if (!FetchNextBlock(s, i, &f))
        return false;
    // Claimed only with a block in hand; waiting for data must not use up ring entries.
    st.lastRingSlot = ClaimRing(s);
    // Recorded before the packet is checked, so a bad block still goes back to its reader when the
    // entry is freed.
    if (f.block) {
        st.bufferedBytes += uint32_t(f.size);
        s->ring[st.lastRingSlot].block = f.block;
    }
    if (!QueuePacketAt(s, i, f.data, f.size, jump, withSeek))
        return false;
    return true;
}

// The next resident data block at the read pointer ("H"/"U" blocks of format 1 skipped).
bool QueueResidentPacket(Instance* s, int i, bool jump, bool withSeek)
{
    PlayRequest& r = s->Table()[i];
    StreamState& st = s->streams[i];
    const uint8_t* p = st.residentRead;
    // Walks over blocks without sample data until it meets a data block. A damaged head also stops
    // the walk and is judged by QueuePacketAt.
    for (int guard = 0; guard < 64 && st.fileFormat == 1; ++guard) {
        if (!p || p >= st.residentEnd || size_t(st.residentEnd - p) < kBlockHeadBytes)
            break;
        const BlockHead head = ReadBlockHead(1, p);
        if (head.data || head.size < kBlockHeadBytes || head.size > size_t(st.residentEnd - p))
            break;
        p += head.size;
    }
    if (!p || p >= st.residentEnd) {
        Kill(r);
        return false;
    }
    st.lastRingSlot = ClaimRing(s);
    // Moves to the block behind this one, or to null after a bad block, which makes later calls
    // end the request.
    st.residentRead = QueuePacketAt(s, i, p, uint64_t(st.residentEnd - p), jump, withSeek);
    return st.residentRead != nullptr;
}

// A gigastream sound takes packets from memory until residentSampleCount has been queued and from
// the stream after that. Whole files in memory go the stream way, as their blocks carry types to
// skip.
bool NextPacket(Instance* s, int i)
{
    StreamState& st = s->streams[i];
    const bool resident =
        !st.wholeInMemory && st.residentStart &&
        (st.storage == kStorageRam || (st.storage == kStorageGigastream && st.queuedSamples < st.residentSampleCount));
    if (resident)
        return QueueResidentPacket(s, i, false, false);
    return QueueNextStreamPacket(s, i, false, false);
}

// Gets an accepted request going: header, decoder, first packet. On false the request stays
// kAccepted, so Service comes back to it, and Process drops it if it was killed.
bool StartRequest(Instance* s, int i)
{
    PlayRequest& r = s->Table()[i];
    StreamState& st = s->streams[i];
    System* system = s->header.system;
    if (st.fileFormat == 1 && r.channels == 0) {
        Fetched f;
        if (!FetchNextBlock(s, i, &f))
            return false;
        SampleHeader h;
        const bool ok = f.size > kBlockHeadBytes && ReadSampleHeader(f.data + kBlockHeadBytes, f.size - kBlockHeadBytes, &h);
        // The fields were copied into h, so the block can go back before they are used.
        if (f.block)
            st.reader->ReleaseBlock(f.block);
        if (!ok) {
            Kill(r);
            return false;
        }
        ApplyHeader(r, st, h);
        // The loop was unknown when ExecutePlay ran, so its two reads are queued now.
        if (r.loopStart >= 0 && st.loopFileName) {
            const double at = st.streamFileOffset + double(st.loopOffset);
            QueueRead(st, st.loopFileName, at, 1);
            QueueRead(st, st.loopFileName, at, 1);
        }
    }
    if (r.channels == 0)
        return false;
    // Looking up the descriptor and creating the decoder happen under the system lock.
    system->Lock();
    DecoderRegistry* registry = system->GetDecoderRegistry();
    const DecoderDescriptor* d = registry ? registry->Find(CodecDecoderId(st.codec)) : nullptr;
    r.decoder = d ? DecoderInstance::Create(d, r.channels, kRing, system) : nullptr;
    system->Unlock();
    if (!r.decoder)
        return false;
    r.scratchSize = uint16_t(r.decoder->totalBytes > 0xFFFF ? 0xFFFF : r.decoder->totalBytes);
    const bool withSeek = r.seekPacketPosition || r.seekSkip || st.seekPreRoll;
    bool ok;
    if (!st.wholeInMemory && (st.storage == kStorageRam || st.storage == kStorageGigastream) && st.residentStart) {
        st.residentRead = st.residentStart + st.seekByteOffset;
        // An offset outside the data becomes null, on which QueueResidentPacket ends the request.
        if (st.seekByteOffset > uint64_t(st.residentEnd - st.residentStart))
            st.residentRead = nullptr;
        // A loop from sample 0 is not seen by the loop-start test in Service, because the first
        // packet has moved queuedSamples on by then; its return point is set here.
        if (r.loopStart == 0)
            st.residentLoop = st.residentStart;
        ok = QueueResidentPacket(s, i, st.seekFirstPacket != 0, withSeek);
    } else {
        ok = QueueNextStreamPacket(s, i, st.seekFirstPacket != 0, withSeek);
    }
    // Also taken when the first block has simply not arrived. The decoder is given up and the next
    // service starts again with a new one, so no half-started request is left.
    if (!ok) {
        if (s->currentDecoder == r.decoder)
            s->currentDecoder = nullptr;
        for (RingEntry& e : s->ring)
            if (e.state != kRingFree && e.request == i)
                FreeRingEntry(s, e);
        DecoderInstance::Destroy(r.decoder);
        r.decoder = nullptr;
        return false;
    }
    return true;
}

// Called when the first pass reaches the loop start. The packet there is queued as a jump, because
// later passes come to it from the end of the sample.
bool QueueAtLoopStart(Instance* s, int i)
{
    PlayRequest& r = s->Table()[i];
    StreamState& st = s->streams[i];
    if (st.wholeInMemory) {
        st.residentRead = st.residentLoop;
        return QueueNextStreamPacket(s, i, true, false);
    }
    const bool resident = st.residentStart && (st.storage == kStorageRam ||
                                               (st.storage == kStorageGigastream &&
                                                uint32_t(r.loopStart) < st.residentSampleCount));
    if (resident) {
        // The first pass reaches the loop start here: its block is where later passes return to.
        st.residentLoop = st.residentRead;
        return QueueResidentPacket(s, i, true, false);
    }
    return QueueNextStreamPacket(s, i, true, false);
}

// 1 finished, 0 not finished (looped), -1 failed.
int EndOfData(Instance* s, int i)
{
    PlayRequest& r = s->Table()[i];
    StreamState& st = s->streams[i];
    // Without a loop all packets are queued, and Service goes on to the next request.
    if (r.loopStart < 0)
        return 1;
    if (st.wholeInMemory) {
        // Set before the packet is queued, which then adds its frames: with a loop start of 1000
        // and a packet of 512 the position becomes 1512.
        st.queuedSamples = uint32_t(r.loopStart);
        st.residentRead = r.loopStart == 0 ? st.residentStart : st.residentLoop;
        return QueueNextStreamPacket(s, i, true, false) ? 0 : -1;
    }
    if (st.storage == kStorageRam && st.residentStart) {
        if (r.loopStart == 0)
            st.residentLoop = st.residentStart;
        st.queuedSamples = uint32_t(r.loopStart);
        st.residentRead = st.residentLoop;
        return QueueResidentPacket(s, i, true, false) ? 0 : -1;
    }
    if (st.storage == kStorageGigastream && st.residentStart) {
        st.queuedSamples = uint32_t(r.loopStart);
        // One more read of the loop section keeps two loop passes read ahead.
        if (st.residentSampleCount < r.sampleCount && st.loopFileName)
            QueueRead(st, st.loopFileName, st.streamFileOffset + double(st.loopOffset), 0);
        if (uint32_t(r.loopStart) < st.residentSampleCount) {
            st.residentRead = st.residentLoop;
            return QueueResidentPacket(s, i, true, false) ? 0 : -1;
        }
        return QueueNextStreamPacket(s, i, true, false) ? 0 : -1;
    }
    // Replaces the loop pass now being used up, so the stream keeps reading ahead.
    if (!(st.fileFormat == 1 && !st.loopFileName) && st.loopFileName)
        QueueRead(st, st.loopFileName, st.streamFileOffset + double(st.loopOffset), st.fileFormat);
    // If the block is not there yet, the position already equals loopStart. The next service
    // therefore goes through QueueAtLoopStart, which queues the packet without adding another file
    // read.
    st.queuedSamples = uint32_t(r.loopStart);
    return QueueNextStreamPacket(s, i, true, false) ? 0 : -1;
}

// The player's periodic work: frees played ring entries, finalises finished requests, publishes
// handle, position and length, then fills the ring. Filling starts at the current request and goes
// on to later ones once it is fully queued, which is what joins sounds without a gap.
void Service(void* data, float)
{
    auto* s = static_cast<Instance*>(data);
    if (s->header.voice && s->header.voice->state == kVoiceStopped)
        return;
    PlayRequest* table = s->Table();
    for (RingEntry& e : s->ring) {
        if (e.state != kRingPlayed)
            continue;
        DecoderInstance* d = table[e.request].decoder;
        // A played entry keeps its block until the decoder has no frames left in that slot.
        if (e.slot == 0xFF || !d || d->Available(e.slot) == 0)
            FreeRingEntry(s, e);
    }
    // Requests are retired in table order. Process only marks them finished; decoders and streams
    // are taken down here.
    for (int guard = 0; guard < s->tableSize && table[s->retireIndex].state == kFinished; ++guard) {
        Finalise(s, s->retireIndex);
        s->retireIndex = uint8_t((s->retireIndex + 1) % s->tableSize);
    }
    const PlayRequest& current = table[s->currentIndex];
    if (!Active(current)) {
        // With no play waiting, the newest handle is published with length 0, so all requests up
        // to it read as done. While a play is pending the old handle stays, or the waiting one
        // would seem finished.
        if (*s->pendingPlays == 0)
            s->currentHandle = *s->handleCounter;
        Publish(s, s->currentHandle, 0.0, 0.0);
        return;
    }
    // Positions are published in seconds: 24000 samples at 48000 Hz read as 0.5. An unknown rate
    // gives 0 rather than a division by zero.
    const double rate = s->currentRate > 0.0f ? double(s->currentRate) : 0.0;
    Publish(s, s->currentHandle, rate > 0.0 ? double(s->playPosition) / rate : 0.0,
            rate > 0.0 ? double(s->sampleLength) / rate : 0.0);

    int i = s->currentIndex;
    // The current request is dead and waits for Process to finish it. Filling goes on with the
    // first live request behind it and gives up at an empty entry or after a full turn.
    if (table[i].sampleCount == 0) {
        int j = i;
        for (int k = 0; k < s->tableSize; ++k) {
            j = (j + 1) % s->tableSize;
            if (!Active(table[j]) || j == s->currentIndex)
                return;
            if (table[j].sampleCount != 0)
                break;
        }
        i = j;
    }
    const float priority = s->header.voice ? s->header.voice->priority : 0.0f;
    // A step queues one packet, starts a request or moves on, and this bound ends the loop
    // whatever the data holds.
    for (int steps = 0; steps < 4 * kRing + 4 * s->tableSize; ++steps) {
        PlayRequest& r = table[i];
        StreamState& st = s->streams[i];
        // A ring entry that is still in use means that the ring is full.
        if (!Active(r) || s->ring[s->ringWrite].state != kRingFree)
            return;
        if (st.streamInstance)
            st.streamInstance->priority = priority;
        if (r.state == kAccepted) {
            // A request that cannot start yet also holds up those behind it, which keeps the ring
            // in playing order.
            if (!StartRequest(s, i))
                return;
            r.state = kStarted;
            continue;
        }
        if (r.state == kStarted) {
            if (r.sampleCount == 0)
                return;
            // Reached on the first pass only, or after a loop return that found no data. A loop
            // start equal to the sample count is left to the end-of-data branch.
            if (r.loopStart >= 0 && st.queuedSamples == uint32_t(r.loopStart) && st.queuedSamples != r.sampleCount) {
                if (!QueueAtLoopStart(s, i))
                    return;
            } else if (st.queuedSamples >= r.sampleCount) {
                const int end = EndOfData(s, i);
                if (end < 0)
                    return;
                if (end == 1)
                    r.state = kFullyQueued;
            } else if (!NextPacket(s, i)) {
                return;
            }
            continue;
        }
        // Fully queued: on to the request behind it.
        i = (i + 1) % s->tableSize;
        // Back at the current request: the whole table is queued.
        if (i == s->currentIndex)
            return;
    }
}

// ---------------- Process ----------------

int ProduceNothing(Instance* s, MixContext* c)
{
    // Reports no samples in the current format. The result is 0 when samples had been asked for
    // and 1 when none were.
    c->channelCount = s->header.outputChannels;
    c->signalSampleRate = s->outputRate;
    if (s->requestedCount != 0)
        return 0;
    c->passSamples = 0;
    return 1;
}

// Fades the last samples played to 0 in a straight line, over several calls if need be. The step
// is worked out again per call but stays the same: 0.8 over 8 samples falls by 0.1, and after 4 of
// them 0.4 over 4 does too.
int RampOut(Instance* s, MixContext* c)
{
    const int n = s->rampOut < s->requestedCount ? s->rampOut : s->requestedCount;
    const int channels = s->header.outputChannels;
    float* held = s->Held();
    for (int k = 0; k < channels && k < kMaxChannels; ++k) {
        float* out = c->current->Channel(k);
        // Held values exist only for the channels the instance was built with.
        if (k >= s->capacity) {
            ClearSamples(out, n);
            continue;
        }
        const float step = held[k] / float(s->rampOut);
        for (int j = 0; j < n; ++j) {
            held[k] -= step;
            out[j] = held[k];
        }
    }
    s->rampOut = uint8_t(s->rampOut - n);
    c->passSamples = n;
    c->channelCount = uint8_t(channels);
    c->signalSampleRate = s->outputRate;
    if (s->rampOut == 0)
        s->samplesHeld = 0;
    return 1;
}

// Sets aside the decoder's work area on the scratch stack. Only the first call records the top, so
// one Restore undoes later reservations as well.
void ReserveScratch(MixContext* c, const PlayRequest& r, uint8_t** top)
{
    if (!*top)
        *top = c->scratch.Top();
    c->scratch.Take(uint32_t(AlignUp(r.scratchSize, 128)));
}

// Delivers at most the rest of one packet per call. On the way it finishes dead requests,
// announces a new format, waits for the start time and advances to the next request at the end of
// the current one.
int Process(PlugIn* p, MixContext* c, bool)
{
    auto* s = reinterpret_cast<Instance*>(p);
    // The fade of a stopped sound goes before any new request.
    if (s->rampOut && s->samplesHeld)
        return RampOut(s, c);
    PlayRequest* table = s->Table();
    // Bounded by the table size, so a table full of dead requests cannot loop for ever.
    for (int guard = 0; guard < s->tableSize; ++guard) {
        PlayRequest& r = table[s->currentIndex];
        if (!Active(r) || r.sampleCount != 0)
            break;
        r.state = kFinished;
        AdvanceCurrent(s);
    }
    PlayRequest* r = &table[s->currentIndex];
    if (!Active(*r))
        return ProduceNothing(s, c);
    if (r->channels == 0 || !r->decoder)
        return ProduceNothing(s, c);
    // A new format is announced in a call of its own without samples; the next call finds the
    // values equal and starts to decode.
    if (r->sampleRate != s->outputRate || r->channels != s->header.outputChannels) {
        c->passSamples = 0;
        c->channelCount = r->channels;
        c->signalSampleRate = r->sampleRate;
        s->outputRate = r->sampleRate;
        s->header.outputChannels = r->channels;
        return 1;
    }
    // Finalise and a failed start free entries without moving the read index, so such gaps are
    // stepped over here.
    while (s->ringRead != s->ringWrite && s->ring[s->ringRead].state == kRingFree)
        s->ringRead = uint8_t((s->ringRead + 1) % kRing);
    RingEntry* entry = &s->ring[s->ringRead];
    // Either nothing is queued or the entry still belongs to another request, such as a finished
    // one that Service has yet to clear.
    if (entry->state != kRingQueued || entry->request != s->currentIndex)
        return ProduceNothing(s, c);

    // A start time ahead of the stream is waited for. With a whole frame or more to go nothing is
    // produced. Otherwise the rest is filled with silence: 0.001 s at 48000 Hz is 48 samples when
    // rateFactor is 1.
    if (r->startTime != 0.0) {
        const double delay = r->startTime - c->streamTime;
        if (delay > 0.0) {
            const double frames = delay * double(p->system->sampleRate);
            if (frames >= double(kFrameSamples)) {
                s->playPosition = 0;
                return ProduceNothing(s, c);
            }
            const int d = int(frames * double(c->rateFactor));
            if (d > 0) {
                const int n = d < s->requestedCount ? d : s->requestedCount;
                for (int k = 0; k < r->channels; ++k)
                    ClearSamples(c->current->Channel(k), n);
                c->passSamples = n;
                c->channelCount = r->channels;
                c->signalSampleRate = r->sampleRate;
                s->playPosition = 0;
                return 1;
            }
        }
        // Once reached, the start time is cleared, and ExecuteModifyStart then has no further
        // effect on this request.
        r->startTime = 0.0;
    }

    uint8_t* top = nullptr;
    ReserveScratch(c, *r, &top);
    s->currentDecoder = r->decoder;
    const uint32_t available = r->decoder->Available(entry->slot);
    const int want = int(available < s->requestedCount ? available : s->requestedCount);
    const int got = want > 0 ? r->decoder->Pull(c->current, want) : 0;
    c->passSamples = got;
    c->channelCount = r->channels;
    c->signalSampleRate = r->sampleRate;
    s->currentHandle = r->handle;
    // The first samples of a request count from its seek position: a packet at 4096 with a skip of
    // 100 starts at 4196. Without a seek this adds 0.
    if (s->playPosition == 0)
        s->playPosition = r->seekPacketPosition + r->seekSkip;
    s->playPosition += uint32_t(got);
    s->currentRate = r->sampleRate;
    s->sampleLength = r->sampleCount;

    if (s->playPosition >= r->sampleCount) {
        if (r->loopStart >= 0) {
            s->playPosition = uint32_t(r->loopStart);
        } else {
            r->state = kFinished;
            // The finished decoder's area is given back before the next request's is reserved.
            c->scratch.Restore(top);
            top = nullptr;
            s->currentDecoder = nullptr;
            AdvanceCurrent(s);
            // The ring walk below asks the next decoder about its packets, so that decoder is made
            // current.
            PlayRequest& next = table[s->currentIndex];
            if (Active(next) && next.decoder) {
                ReserveScratch(c, next, &top);
                s->currentDecoder = next.decoder;
            }
        }
    }
    // The packet is used up. The walk marks entries as played and stops at the first one that
    // still holds frames for the current decoder.
    if (available - uint32_t(got) == 0) {
        // A full ring has its read index on its write index: the entry states tell.
        for (int guard = 0; guard < kRing; ++guard) {
            RingEntry& e = s->ring[s->ringRead];
            if (e.state != kRingQueued)
                break;
            if (s->currentDecoder && table[e.request].decoder == s->currentDecoder &&
                e.slot != 0xFF && s->currentDecoder->Available(e.slot) > 0)
                break;
            e.state = kRingPlayed;
            s->ringRead = uint8_t((s->ringRead + 1) % kRing);
        }
    }
    s->currentDecoder = nullptr;
    if (top)
        c->scratch.Restore(top);
    // Keeps the last sample of each channel, the level from which RampOut starts if the player is
    // stopped now.
    if (got > 0) {
        const int channels = s->header.outputChannels < s->capacity ? s->header.outputChannels : s->capacity;
        for (int k = 0; k < channels; ++k)
            s->Held()[k] = c->current->Channel(k)[got - 1];
        s->samplesHeld = 1;
        return 1;
    }
    return ProduceNothing(s, c);
}

// Notes how many samples Process is to deliver and asks for no input, as this plug-in is a source.
// Negative requests count as 0.
int GetInputSamples(PlugIn* p, MixContext*, bool, int wanted)
{
    reinterpret_cast<Instance*>(p)->requestedCount = uint16_t(wanted < 0 ? 0 : wanted);
    return 0;
}

// ---------------- events and commands ----------------

struct ObjectCommand {
    CommandHandler handler;
    Instance* player;
};

uint32_t ExecuteStop(void* record)
{
    StopAll(static_cast<ObjectCommand*>(record)->player);
    return sizeof(ObjectCommand);
}

struct ModifyStartCommand {
    CommandHandler handler;
    Instance* player;
    double startTime;
    float handle;
    uint32_t reserved;
};

// Changes the start time of a queued play, found by its handle, and only while its old start time
// is still ahead.
uint32_t ExecuteModifyStart(void* record)
{
    auto* c = static_cast<ModifyStartCommand*>(record);
    Instance* s = c->player;
    for (int i = 0; i < s->tableSize; ++i) {
        PlayRequest& r = s->Table()[i];
        if (Active(r) && r.handle == c->handle) {
            if (s->header.system->streamTime < r.startTime)
                r.startTime = c->startTime;
            break;
        }
    }
    return sizeof(ModifyStartCommand);
}

// Packs a play into a command record with the path behind it and hands the caller a handle at
// once. The play itself is checked later by ExecutePlay, so a handle does not mean that the sound
// will be heard.
void QueuePlay(Instance* s, double startTime, double offset, double seekTime, const char* path, const void* resident,
               double residentBytes, const void* seekTable, double seekTableBytes, double poolId, double expel,
               Value* handleOut)
{
    float& counter = *s->handleCounter;
    // Handles count up from 1 and start again at 1 after the limit; 0 is not given out.
    counter += 1.0f;
    if (counter > SndPlayer1::kHandleLimit)
        counter = 1.0f;
    const float handle = counter;
    size_t length = path ? std::strlen(path) : 0;
    if (length > kMaxPathBytes)
        length = 0; // a path this long names no file the stream reader can open
    alignas(8) uint8_t record[sizeof(PlayCommand) + kMaxPathBytes + 8];
    auto* c = reinterpret_cast<PlayCommand*>(record);
    // Rounded up to 8 bytes to keep records aligned. Clearing the record also supplies the path's
    // terminator.
    const uint32_t size = uint32_t(AlignUp(sizeof(PlayCommand) + length + 1, 8));
    std::memset(record, 0, size);
    c->handler = &ExecutePlay;
    c->player = s;
    c->startTime = startTime;
    c->streamFileOffset = offset;
    c->seekTime = seekTime;
    c->resident = static_cast<const uint8_t*>(resident);
    // A negative size or a NaN becomes 0 instead of an undefined conversion.
    c->residentBytes = residentBytes > 0.0 ? uint64_t(residentBytes) : 0;
    c->seekTable = static_cast<const uint8_t*>(seekTable);
    c->seekTableBytes = seekTableBytes > 0.0 ? uint64_t(seekTableBytes) : 0;
    c->poolId = uint32_t(poolId);
    c->size = uint16_t(size);
    c->expelMode = uint8_t(RoundToInt(expel));
    c->handle = handle;
    if (length)
        std::memcpy(record + sizeof(PlayCommand), path, length);
    // Counted only if the command was accepted, because only ExecutePlay takes the count down
    // again.
    if (s->header.system->AppendCommand(record, size))
        ++*s->pendingPlays;
    *handleOut = Value::Float(handle);
}

void HandleEvent(PlugIn* p, int eventIndex, Value* v)
{
    auto* s = reinterpret_cast<Instance*>(p);
    switch (eventIndex) {
    case SndPlayer1::EVENT_PLAY:
        // EVENT_PLAY has no seek. The size of the data in memory comes as the last parameter,
        // behind the handle output.
        QueuePlay(s, v[0].Number(), v[1].Number(), 0.0, v[2].AsString(), v[3].AsPointer(), v[7].Number(), nullptr,
                  0.0, v[4].Number(), v[5].Number(), &v[6]);
        return;
    case SndPlayer1::EVENT_PLAY1:
        QueuePlay(s, v[0].Number(), v[1].Number(), v[2].Number(), v[3].AsString(), v[4].AsPointer(), v[9].Number(),
                  v[5].AsPointer(), v[10].Number(), v[6].Number(), v[7].Number(), &v[8]);
        return;
    case SndPlayer1::EVENT_STOP: {
        ObjectCommand record{&ExecuteStop, s};
        p->system->AppendCommand(&record, sizeof record);
        return;
    }
    case SndPlayer1::EVENT_MODIFYSTARTTIME: {
        ModifyStartCommand record{&ExecuteModifyStart, s, v[0].Number(), float(v[1].Number()), 0};
        p->system->AppendCommand(&record, sizeof record);
        return;
    }
    // A higher current handle means that h is over, and an equal one that it is over once the
    // length is 0. For a lower one, h is still waiting or accepted, unless it was processed and
    // not accepted: with h = 5, 5 processed and 4 accepted, the play was dropped and counts as
    // done when nothing plays.
    case SndPlayer1::EVENT_ISREQUESTDONE: {
        const float h = float(v[0].Number());
        const float cur = s->attributes[0].LowFloat();
        const bool lengthZero = s->attributes[2].AsDouble() == 0.0;
        bool done;
        if (cur > h)
            done = true;
        else if (cur == h)
            done = lengthZero;
        else if (s->lastProcessedHandle < h || s->lastAcceptedHandle >= h)
            done = false;
        else
            done = lengthZero;
        v[1] = Value::Integer(done ? 1 : 0);
        return;
    }
    // Adds the blocks held by the ring to what the reader has buffered. Data in memory counts as
    // full, and so does a stream that has stalled, since waiting would bring nothing more. An
    // unknown handle gives 0 for both results.
    case SndPlayer1::EVENT_GETREQUESTBUFFERED: {
        const float h = float(v[0].Number());
        double bytes = 0.0;
        bool full = false;
        for (int i = 0; i < s->tableSize; ++i) {
            const PlayRequest& r = s->Table()[i];
            if (!Active(r) || r.handle != h)
                continue;
            const StreamState& st = s->streams[i];
            if (st.storage == kStorageRam) {
                full = true;
            } else {
                bytes = st.bufferedBytes;
                if (!st.reader) {
                    full = true;
                } else {
                    bytes += double(st.reader->GetFileBuffered(st.firstRead));
                    full = st.reader->GetFileState(st.firstRead) == Stream::kSlotDone ||
                           st.reader->GetStreamState() == Stream::kStalled;
                }
            }
            break;
        }
        v[1] = Value::Float(float(bytes));
        v[2] = Value::Integer(full ? 1 : 0);
        return;
    }
    default: return;
    }
}

// Can run again without harm, as the pointers and the flag are cleared. The requests end first,
// then the service is cancelled, and only then is the memory that Service works on freed.
void ReleaseInstance(PlugIn* p)
{
    auto* s = reinterpret_cast<Instance*>(p);
    if (s->external) {
        StopAll(s);
        // Drops the fade that StopAll has just prepared.
        s->samplesHeld = 0;
    }
    if (s->serviceRegistered) {
        p->system->CancelRequest(&s->service);
        s->serviceRegistered = 0;
    }
    if (s->external) {
        // Construct made these with placement new, so they are destroyed by hand.
        for (int i = 0; i < s->tableSize; ++i)
            s->streams[i].~StreamState();
        p->system->Free(s->external);
        s->external = nullptr;
        s->streams = nullptr;
    }
}

uint32_t GetRequestTicks(PlugIn* p) { return reinterpret_cast<Instance*>(p)->service.lastServiceTicks; }

const PlugInMethods kMethods = {&ReleaseInstance, &HandleEvent, &GetRequestTicks, kDefaultPlugInMethods.Destroy};

size_t HeldOffset() { return AlignUp(sizeof(Instance), 8); }
// The table starts on 8 bytes because PlayRequest holds a double: one held channel takes 4 bytes
// and is padded to 8.
size_t TableOffset(int channels) { return AlignUp(HeldOffset() + sizeof(float) * size_t(channels), 8); }

// Must agree with the offsets that Construct computes, so both use the same helpers and the same
// channel and table counts.
uint32_t GetSize(const PlugInSpec* spec)
{
    const int channels = spec->outputChannels;
    const int table = TableSize(static_cast<const Value*>(spec->constructorValues));
    return uint32_t(TableOffset(channels) + sizeof(PlayRequest) * size_t(table));
}

// Lays out the instance, allocates the stream states and registers the service last, when all that
// Service reads is in place.
bool Construct(PlugIn* p, const Value* values)
{
    auto* s = reinterpret_cast<Instance*>(p);
    const int table = TableSize(values);
    p->methods = &kMethods;
    s->service.Init();
    s->serviceRegistered = 0;
    // Cleared before the first step that can fail, because ReleaseInstance tests it.
    s->external = nullptr;
    s->streams = nullptr;
    p->attributes = s->attributes;
    PlugInDescriptor::GetAttributeDefaults(p->descriptor, s->attributes);
    s->tableSize = uint8_t(table);
    s->heldOffset = uint16_t(HeldOffset());
    s->tableOffset = uint16_t(TableOffset(p->outputChannels));
    auto* external = static_cast<External*>(p->system->Alloc(ExternalBytes(table), "SndPlayer1 external buffer", 16));
    if (!external)
        return false;
    std::memset(static_cast<void*>(external), 0, ExternalBytes(table));
    for (int i = 0; i < table; ++i)
        new (&external->streams[i]) StreamState();
    s->external = external;
    s->streams = external->streams;
    s->handleCounter = &external->handleCounter;
    s->pendingPlays = &external->pendingPlays;
    for (int i = 0; i < table; ++i)
        s->Table()[i] = PlayRequest{};
    // Fixed for the life of the instance. Process may change outputChannels later, but the space
    // for held samples stays this large.
    s->capacity = p->outputChannels;
    for (int k = 0; k < s->capacity; ++k)
        s->Held()[k] = 0.0f;
    s->queueTail = s->retireIndex = s->currentIndex = 0;
    s->currentHandle = s->lastProcessedHandle = s->lastAcceptedHandle = 0.0f;
    s->playPosition = s->sampleLength = 0;
    s->currentRate = s->outputRate = p->system->sampleRate;
    s->samplesHeld = s->rampOut = 0;
    s->ringRead = s->ringWrite = 0;
    s->currentDecoder = nullptr;
    s->requestedCount = 0;
    for (RingEntry& e : s->ring)
        e = RingEntry{nullptr, nullptr, 0, kRingFree, 0};
    if (p->system->SubmitRequest(&s->service, &Service, s, "SndPlayer", 1, 1) != 0)
        return false;
    s->serviceRegistered = 1;
    return true;
}

ValueDef gDefs[] = {
    // constructor
    MakeDef(kValueInput, kValueFloat, 1.0, 1.0, 255.0),
    // attributes
    MakeDef(kValueOutput, kValueFloat, 0.0, 0.0, 4194304.0),
    MakeDef(kValueOutput, kValueDouble, 0.0, 0.0, 1e30),
    MakeDef(kValueOutput, kValueDouble, 0.0, 0.0, 1e30),
    // EVENT_PLAY
    MakeDef(kValueInput, kValueDouble, 0.0, 0.0, 1e30),
    MakeDef(kValueInput, kValueDouble, 0.0, 0.0, 1e30),
    MakeDef(kValueInput, kValueString, 0.0, 0.0, 0.0),
    MakeDef(kValueInput, kValuePointer, 0.0, 0.0, 0.0),
    MakeDef(kValueInput, kValueInteger, 0.0, 0.0, 4294967295.0),
    MakeDef(kValueInput, kValueEnum, 0.0, 0.0, 1.0),
    MakeDef(kValueOutput, kValueFloat, 0.0, 0.0, 4194304.0),
    MakeDef(kValueInput, kValueDouble, 0.0, 0.0, 1e30),
    // EVENT_ISREQUESTDONE
    MakeDef(kValueInput, kValueFloat, 0.0, 0.0, 4194304.0),
    MakeDef(kValueOutput, kValueInteger, 0.0, 0.0, 1.0),
    // EVENT_GETREQUESTBUFFERED
    MakeDef(kValueInput, kValueFloat, 0.0, 0.0, 4194304.0),
    MakeDef(kValueOutput, kValueFloat, 0.0, 0.0, 1e30),
    MakeDef(kValueOutput, kValueInteger, 0.0, 0.0, 1.0),
    // EVENT_MODIFYSTARTTIME
    MakeDef(kValueInput, kValueDouble, 0.0, 0.0, 1e30),
    MakeDef(kValueInput, kValueFloat, 0.0, 0.0, 4194304.0),
    // EVENT_PLAY1
    MakeDef(kValueInput, kValueDouble, 0.0, 0.0, 1e30),
    MakeDef(kValueInput, kValueDouble, 0.0, 0.0, 1e30),
    MakeDef(kValueInput, kValueDouble, 0.0, 0.0, 1e30),
    MakeDef(kValueInput, kValueString, 0.0, 0.0, 0.0),
    MakeDef(kValueInput, kValuePointer, 0.0, 0.0, 0.0),
    MakeDef(kValueInput, kValuePointer, 0.0, 0.0, 0.0),
    MakeDef(kValueInput, kValueInteger, 0.0, 0.0, 4294967295.0),
    MakeDef(kValueInput, kValueEnum, 0.0, 0.0, 1.0),
    MakeDef(kValueOutput, kValueFloat, 0.0, 0.0, 4194304.0),
    MakeDef(kValueInput, kValueDouble, 0.0, 0.0, 1e30),
    MakeDef(kValueInput, kValueDouble, 0.0, 0.0, 1e30),
};
// Each first number is an event's parameter count: 8, 0, 2, 3, 2 and 11. They must match the
// groups in gDefs in order, where the stop event has no entries.
const EventDef gEvents[6] = {{8, 0}, {0, 0}, {2, 0}, {3, 0}, {2, 0}, {11, 0}};
const int8_t kChannels[] = {0, kChannelsAny, kChannelsEnd};

} // namespace

PlugInDescriptor gSndPlayer1Descriptor = {
    "SndPlayer1", &GetSize, &Construct, &GetInputSamples, &Process, kChannels, gDefs, gEvents,
    FourCc("SnP1"), PLUGINTYPE_INPUT_SOURCE, 1, 3, 6, {0, 1}, 0,
};

} // namespace zt::audio::core
