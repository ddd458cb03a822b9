/*
 * Plays queued sounds one after another as a mixer source, from memory or from a file stream. A
 * play event becomes a command record, from which ExecutePlay fills a row of a circular request
 * table. Service frames the data, passes packets to a decoder and notes them in a ring shared by
 * the requests, while Process pulls samples from the ring's oldest packet. Process marks packets
 * played and requests finished; Service then gives back their blocks, decoders and streams, and
 * publishes the handle, position and length that the status events answer from.
 */
#include "packages/audiocore/players/GenericPlayer.h"

#include "packages/audiocore/DecoderInstance.h"
#include "packages/audiocore/MixPrimitives.h"
#include "packages/audiocore/Registry.h"
#include "packages/audiocore/StreamPool.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"
#include "packages/audiocore/players/GenericFormats.h"
#include "packages/audiocore/plugins/SndPlayer1.h"
#include "packages/zt/filesys/Stream.h"

#include <cmath>
#include <cstring>
#include <new>

namespace zt::audio::core {

using zt::core::filesys::Stream;
using zt::core::filesys::StreamBlock;
using zt::core::filesys::StreamReader;

namespace {

constexpr int kRing = GenericPlayer::kRingSize;
constexpr int kMaxPathBytes = 1024;
constexpr int kMaxDecoderChannels = 64;

// The numeric order matters: EVENT_GETREQUESTBUFFERED tests the range kStarted to kFullyQueued.
// Process sets kFinished through AdvanceCurrent, but the row keeps its decoder and stream until
// Finalise makes it kFree.
enum RequestState : uint8_t {
    kFree = 0,
    kAccepted = 1,
    kStarted = 2,
    kPacketsQueued = 3,
    kFullyQueued = 4,
    kFinished = 5,
};
// Feeding turns a free entry into a queued one and Process turns a queued one into a played one.
// ReleasePlayed, or Finalise for a whole request, makes it free again.
enum RingState : uint8_t { kRingFree = 0, kRingQueued = 1, kRingPlayed = 2 };

// One queued packet. slot is the decoder's own number for it and request is the row in the request
// table; the stream block that holds its bytes is kept at the same index in External::blocks.
struct RingEntry {
    uint8_t slot;
    uint8_t state;
    uint8_t request;
};

struct PlayRequest {
    // Compared with the mixer's stream time. 0.0 means no waiting, and Process writes 0.0 once the
    // time has come.
    double startTime;
    DecoderInstance* decoder;
    float handle;
    float sampleRate;
    int32_t sampleCount; // -1 unknown, 0 dead
    int32_t reserved;
    uint16_t scratchSize;
    uint8_t state;
    uint8_t channels;
};

// The data source of one request. With resident set, ExecutePlay leaves pool, instance and reader
// null and the bytes are read straight from memory.
struct StreamRecord {
    const uint8_t* resident;
    StreamPool* pool;
    StreamPoolSlot* instance;
    StreamReader* reader;
    uint32_t readId;
    uint32_t queuedSamples;
    // For a stream, the bytes of blocks the ring still holds, so it falls as entries are freed.
    // For resident data it equals consumed and does not fall.
    uint32_t bufferedBytes;
    uint32_t assetSize;
    uint32_t consumed;
    uint8_t expelMode;
};

// The external block: this header, then the ring's stream blocks, the stream records, the
// format-state records and two format state areas per request.
struct External {
    StreamBlock** blocks;
    StreamRecord* streams;
    FormatState* formats;
    uint8_t* stateAreas;
    float handleCounter;
    // Plays appended to the command queue but not yet run by ExecutePlay. Service looks at it
    // before it reports the queue as idle.
    uint32_t pendingPlays;
    // Lowered when a play is queued, not when it runs, so the row is reserved before ExecutePlay
    // needs it. Finalise raises it again.
    uint8_t freeSlots;
    // The request table is walked in play order by several cursors: queueTail takes new plays,
    // feedIndex hands out packets, the instance's currentIndex plays and retireIndex cleans up.
    // feedCount is needed because feedIndex equals queueTail both when nothing waits and when the
    // whole table does.
    uint8_t feedIndex;
    uint8_t feedCount;
    uint8_t queueTail;
    uint8_t retireIndex;
};

struct Instance {
    // Must stay the first member: the plug-in entry points cast PlugIn* straight to Instance*.
    PlugIn header;
    Value attributes[3];
    Request service;
    External* external;
    GenericFormatRegistry* registry;
    float currentHandle;
    float currentRate;
    uint32_t playPosition;
    int32_t sampleLength; // -1 unknown
    float outputRate;
    RingEntry ring[kRing];
    uint16_t requestedCount;
    uint16_t heldOffset;
    uint16_t tableOffset;
    uint16_t stateSize;
    // The channel count the instance was constructed with, which is also the number of held
    // samples. header.outputChannels changes with the request being played, so it cannot bound the
    // held array.
    uint8_t capacity;
    uint8_t tableSize;
    uint8_t currentIndex;
    uint8_t rampOut;
    // Feeding writes at ringWrite, Process plays at ringRead and ReleasePlayed frees at
    // ringRelease. The three go round the ring in the same order, so release trails play and play
    // trails write.
    uint8_t ringWrite;
    uint8_t ringRead;
    uint8_t ringRelease;
    uint8_t samplesHeld;
    uint8_t serviceRegistered;

    // The held samples and the request table lie behind the Instance in the same allocation, which
    // GetSize makes large enough.
    float* Held() { return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(this) + heldOffset); }
    PlayRequest* Table() { return reinterpret_cast<PlayRequest*>(reinterpret_cast<uint8_t*>(this) + tableOffset); }
    StreamRecord& Stream(int i) { return external->streams[i]; }
    FormatState& Format(int i) { return external->formats[i]; }
};

// Rounds up by integer division, so the alignment need not be a power of two but must not be 0.
// AlignUp(67, 8) is 74 / 8 * 8 = 72.
size_t AlignUp(size_t v, size_t a) { return (v + a - 1) / a * a; }

// Holds the table between 1 and 255 rows, because row indices and counts are kept in uint8_t
// fields. No values gives 1, and 300 gives 255.
int TableSize(const Value* values)
{
    if (!values)
        return 1;
    const int n = RoundToInt(values[0].Number());
    return n < 1 ? 1 : n > 255 ? 255 : n;
}

struct ExternalLayout {
    size_t blocks, streams, formats, areas, total;
};

// Computes byte offsets from the start of the external block. The state size is rounded to 8 here
// as it is in Construct, so the stride ExecutePlay uses to find a request's two areas matches the
// space reserved.
ExternalLayout Layout(int table, uint32_t stateSize)
{
    ExternalLayout l{};
    l.blocks = AlignUp(sizeof(External), 16);
    l.streams = AlignUp(l.blocks + sizeof(StreamBlock*) * kRing, 16);
    l.formats = AlignUp(l.streams + sizeof(StreamRecord) * size_t(table), 16);
    l.areas = AlignUp(l.formats + sizeof(FormatState) * size_t(table), 16);
    l.total = l.areas + AlignUp(stateSize, 8) * 2 * size_t(table);
    return l;
}

// True while a request still has to be fed or played. A finished row is not live although Finalise
// has yet to clean it.
bool Live(const PlayRequest& r) { return r.state != kFree && r.state != kFinished; }

void Publish(Instance* s, float handle, double position, double length)
{
    s->attributes[GenericPlayer::ATTRIBUTE_GETCURRENTREQUEST] = Value::Float(handle);
    s->attributes[GenericPlayer::ATTRIBUTE_GETSAMPLEPOSITION] = Value::Double(position);
    s->attributes[GenericPlayer::ATTRIBUTE_GETSAMPLELENGTH] = Value::Double(length);
}

// The stream reader's framer: the request's format-state record frames the file's bytes.
int FrameStream(const uint8_t* data, uint64_t available, uint32_t, void* parserData, uintptr_t, uintptr_t,
                uint64_t* blockSize)
{
    auto* fs = static_cast<FormatState*>(parserData);
    // Frame takes a 32-bit count, so a larger amount is capped rather than wrapped; 0x100000010
    // bytes would otherwise look like 16.
    const uint32_t n = available > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(available);
    uint32_t bytes = 0;
    const int answer = fs->Frame(data, n, &bytes);
    *blockSize = bytes;
    return answer;
}

// Cancels the read while the reader is still held, then gives the pool instance back under the
// system lock. Clearing the fields makes a second call do nothing, which happens when a request
// that died is later finalised.
void ReleaseStream(Instance* s, StreamRecord& st)
{
    if (st.reader && st.readId)
        st.reader->Cancel(st.readId);
    if (st.instance) {
        s->header.system->Lock();
        StreamPool::ReleaseSlot(st.instance);
        s->header.system->Unlock();
    }
    st.instance = nullptr;
    st.reader = nullptr;
    st.readId = 0;
}

// Gives the entry's block back to its reader, so it has to run before ReleaseStream clears that
// reader. Entries of resident data have a null block and just become free.
void FreeRingEntry(Instance* s, int k)
{
    RingEntry& e = s->ring[k];
    StreamBlock*& block = s->external->blocks[k];
    if (block) {
        StreamRecord& st = s->Stream(e.request);
        st.bufferedBytes -= uint32_t(block->size);
        if (st.reader)
            st.reader->ReleaseBlock(block);
        block = nullptr;
    }
    e = RingEntry{0, kRingFree, 0};
}

// Returns a row and what it owns. Ring entries go first, as they need the reader, then the
// decoder, then the stream. The row is marked free before the free-slot count rises, so a play
// that sees the new count finds a usable row.
void Finalise(Instance* s, int i)
{
    PlayRequest& r = s->Table()[i];
    StreamRecord& st = s->Stream(i);
    for (int k = 0; k < kRing; ++k)
        if (s->ring[k].state != kRingFree && s->ring[k].request == i)
            FreeRingEntry(s, k);
    if (r.decoder) {
        DecoderInstance::Destroy(r.decoder);
        r.decoder = nullptr;
    }
    ReleaseStream(s, st);
    r.state = kFree;
    r.sampleCount = 0;
    __atomic_add_fetch(&s->external->freeSlots, uint8_t(1), __ATOMIC_RELAXED);
    // A request played with EXPELMODE_DIE takes the voice with it when it ends.
    if (st.expelMode == EXPELMODE_DIE && s->header.voice)
        Voice::Release(s->header.voice);
}

// Drops the requests in the table and rewinds the table and ring cursors to 0. That is valid
// because Finalise has just freed the ring entries of those requests, so no cursor can point at
// live data.
void StopAll(Instance* s)
{
    for (int i = 0; i < s->tableSize; ++i)
        if (s->Table()[i].state != kFree)
            Finalise(s, i);
    External* x = s->external;
    x->queueTail = x->retireIndex = x->feedIndex = x->feedCount = 0;
    s->currentIndex = 0;
    s->ringWrite = s->ringRead = s->ringRelease = 0;
    s->playPosition = 0;
    s->sampleLength = 0;
    // Lets Process fade the last held samples to zero over the next output instead of cutting them
    // off.
    s->rampOut = GenericPlayer::kRampOutSamples;
}

// Callback given to the pool when a stream instance is acquired. It receives just the player, not
// the request, so it stops the whole queue.
void StreamLost(void* owner) { StopAll(static_cast<Instance*>(owner)); }

// Ends the current request and makes the next row current. Nothing is freed here; Service does
// that when retireIndex reaches the row. If the next row is not live the handle stays as it was,
// and Service decides what to report.
void AdvanceCurrent(Instance* s)
{
    s->Table()[s->currentIndex].state = kFinished;
    s->currentIndex = uint8_t((s->currentIndex + 1) % s->tableSize);
    s->playPosition = 0;
    s->sampleLength = 0;
    const PlayRequest& n = s->Table()[s->currentIndex];
    if (Live(n)) {
        s->currentHandle = n.handle;
        s->currentRate = n.sampleRate;
        s->sampleLength = n.sampleCount;
    }
}

// ---------------- the Play command ----------------

struct PlayCommand {
    CommandHandler handler;
    Instance* player;
    double startTime;
    double fileOffset;
    const uint8_t* resident;
    float handle;
    uint32_t poolId;
    uint32_t assetSize;
    uint16_t size;
    uint8_t expelMode;
    uint8_t reserved;
    // the stream file path follows, with its terminator
};

// Runs a queued play: takes the row at queueTail, resets its stream and format state and, for a
// file, starts the read. It returns the record's size, path included, because that length differs
// from play to play.
uint32_t ExecutePlay(void* record)
{
    auto* c = static_cast<PlayCommand*>(record);
    Instance* s = c->player;
    External* x = s->external;
    const char* path = reinterpret_cast<const char*>(c + 1);
    if (x->pendingPlays)
        --x->pendingPlays;
    const int i = x->queueTail;
    PlayRequest& r = s->Table()[i];
    if (r.state != kFree) {
        // Cannot happen while the free-slot count holds; the play is dropped all the same.
        __atomic_add_fetch(&x->freeSlots, uint8_t(1), __ATOMIC_RELAXED);
        return c->size;
    }
    x->queueTail = uint8_t((x->queueTail + 1) % s->tableSize);
    ++x->feedCount;
    r = PlayRequest{c->startTime, nullptr, c->handle, 0.0f, -1, -1, 0, kAccepted, 0};
    StreamRecord& st = s->Stream(i);
    st = StreamRecord{c->resident, nullptr, nullptr, nullptr, 0, 0, 0, c->assetSize, 0, c->expelMode};
    FormatState& fs = s->Format(i);
    // Two neighbouring areas per row, framer first and packet reader second. They are cleared
    // because an earlier request may have left its state there.
    uint8_t* areas = x->stateAreas + size_t(i) * 2 * s->stateSize;
    std::memset(areas, 0, size_t(2) * s->stateSize);
    fs = FormatState{};
    fs.registry = s->registry;
    fs.framerState = areas;
    fs.readerState = areas + s->stateSize;
    fs.largestBlock = 2048;
    // Resident data takes precedence over a path, so no stream instance is acquired for it.
    if (c->resident)
        return c->size;
    st.pool = StreamPool::Find(c->poolId);
    const float priority = s->header.voice ? s->header.voice->priority : 0.0f;
    st.instance = st.pool ? st.pool->Acquire(priority, &StreamLost, s) : nullptr;
    st.reader = st.instance ? st.instance->reader : nullptr;
    st.readId = st.reader && path[0] ? st.reader->QueueFileByName(path, 0, &FrameStream, &fs) : 0;
    // Reached with no read id when the pool is unknown, no instance can be had, the path is empty
    // or the file cannot be queued.
    if (!st.readId) {
        ReleaseStream(s, st);
        r.sampleCount = 0; // dead: it finishes without sound
    }
    return c->size;
}

// ---------------- feeding ----------------

// The request dies: no sound, its read cancelled and its stream instance given back.
void Die(Instance* s, int i)
{
    PlayRequest& r = s->Table()[i];
    r.sampleRate = 0.0f;
    r.sampleCount = 0;
    r.channels = 0;
    ReleaseStream(s, s->Stream(i));
}

// Passes one block to the packet reader and queues the packet it yields. On the first decodable
// block it also takes over the sound's format and creates the decoder. A non-null block is owned
// from here on: the ring keeps it when a packet is queued, otherwise it goes back to the reader.
void HandToFormat(Instance* s, int i, const uint8_t* data, uint32_t size, StreamBlock* block)
{
    PlayRequest& r = s->Table()[i];
    StreamRecord& st = s->Stream(i);
    FormatState& fs = s->Format(i);
    const uint8_t* packet = nullptr;
    uint32_t packetBytes = 0, frames = 0;
    bool first = false;
    fs.ReadPacket(data, size, &packet, &packetBytes, &frames, &first);
    if (fs.info.decoderId != 0 && !r.decoder && r.sampleCount != 0) {
        r.state = kStarted;
        r.sampleCount = fs.info.sampleCount;
        r.channels = uint8_t(fs.info.channels > 0 && fs.info.channels <= 255 ? fs.info.channels : 0);
        r.sampleRate = fs.info.sampleRate;
        // More channels than the instance was built with are refused, as neither the output nor
        // the held samples have room for them. Such a request ends up without a decoder and dies.
        if (fs.info.channels >= 1 && fs.info.channels <= s->capacity && fs.info.channels <= kMaxDecoderChannels &&
            r.sampleRate > 0.0f) {
            System* system = s->header.system;
            system->Lock();
            DecoderRegistry* registry = system->GetDecoderRegistry();
            const DecoderDescriptor* d = registry ? registry->Find(fs.info.decoderId) : nullptr;
            // One request may fill the whole ring, so the decoder is made to hold kRing packets.
            r.decoder = d ? DecoderInstance::Create(d, fs.info.channels, kRing, system) : nullptr;
            system->Unlock();
        }
        if (r.decoder) {
            r.scratchSize = uint16_t(r.decoder->totalBytes > 0xFFFF ? 0xFFFF : r.decoder->totalBytes);
        } else {
            // The block must go back before Die, which clears st.reader. Setting block to null
            // then keeps the test below from releasing it twice.
            if (block && st.reader)
                st.reader->ReleaseBlock(block);
            block = nullptr;
            Die(s, i);
        }
    }
    // A block may hold header data and no samples; it is consumed without using a ring entry.
    if (!packet || !r.decoder || frames == 0) {
        if (block && st.reader)
            st.reader->ReleaseBlock(block);
        return;
    }
    r.state = kPacketsQueued;
    // Feed has checked that this entry is free, which is why at most one packet is queued per
    // call.
    const int k = s->ringWrite;
    s->ring[k] = RingEntry{0, kRingQueued, uint8_t(i)};
    s->external->blocks[k] = block;
    const int slot = r.decoder->QueuePacket(packet, frames, uint8_t(first ? 0 : 1), 0, nullptr, 0, packetBytes);
    s->ring[k].slot = uint8_t(slot);
    s->ringWrite = uint8_t((k + 1) % kRing);
    st.queuedSamples += frames;
    if (block)
        st.bufferedBytes += uint32_t(block->size);
}

// Closes feeding for request i, which must be the one at feedIndex, and moves on to the next in
// play order. Its queued packets still have to play.
void FullyQueued(Instance* s, int i)
{
    External* x = s->external;
    s->Table()[i].state = kFullyQueued;
    x->feedIndex = uint8_t((x->feedIndex + 1) % s->tableSize);
    --x->feedCount;
}

bool EndedRead(int state)
{
    return state == Stream::kSlotFree || state == Stream::kSlotDone || state == Stream::kSlotCancelled;
}

// Fills the ring from the request at feedIndex, passing on to later requests as each is fully
// queued. It stops when the ring is full, nothing is left to feed or a read has no data yet. The
// guard bounds the work of one call even if a framer makes no progress.
void Feed(Instance* s)
{
    External* x = s->external;
    const float priority = s->header.voice ? s->header.voice->priority : 0.0f;
    for (int guard = 0; guard < 4 * kRing + 2 * s->tableSize; ++guard) {
        if (x->feedCount == 0 || s->ring[s->ringWrite].state != kRingFree)
            return;
        const int i = x->feedIndex;
        PlayRequest& r = s->Table()[i];
        StreamRecord& st = s->Stream(i);
        if (r.sampleCount == 0) {
            FullyQueued(s, i);
            continue;
        }
        if (st.resident) {
            FormatState& fs = s->Format(i);
            // Memory needs no block-sized buffering, so a single block may be as large as the
            // asset.
            fs.largestBlock = st.assetSize;
            const uint32_t left = st.consumed < st.assetSize ? st.assetSize - st.consumed : 0;
            uint32_t bytes = 0;
            int answer = left ? fs.Frame(st.resident + st.consumed, left, &bytes) : int(kFramerLastBlock);
            // No further bytes can arrive for resident data, so an incomplete rest is handed over
            // as the last block.
            if (answer == kFramerNeedMore) {
                bytes = left;
                answer = kFramerLastBlock;
            }
            if (bytes > left)
                bytes = left;
            if (bytes)
                HandToFormat(s, i, st.resident + st.consumed, bytes, nullptr);
            st.consumed += bytes;
            st.bufferedBytes = st.consumed; // nothing is given back: every byte handed over counts
            if (answer == kFramerLastBlock || st.consumed >= st.assetSize || r.sampleCount == 0)
                FullyQueued(s, i);
            continue;
        }
        if (!st.reader) {
            FullyQueued(s, i);
            continue;
        }
        if (st.instance)
            st.instance->priority = priority;
        // The state is read before the buffered amount. A read that ends between the two calls is
        // then treated as ended on a later pass, not while its last bytes are still unread.
        const int state = st.reader->GetFileState(st.readId);
        uint64_t n = st.reader->GetFileBuffered(st.readId);
        if (n > 0) {
            StreamBlock* b = st.reader->AcquireBlock();
            if (!b) {
                if (EndedRead(state))
                    FullyQueued(s, i);
                return;
            }
            // Worked out before HandToFormat, which may release the block and so end its use here.
            // With 5000 bytes buffered and a block of 2048, 2952 remain and the loop goes round
            // again.
            n = b->size < n ? n - b->size : 0;
            HandToFormat(s, i, b->data, uint32_t(b->size), b);
            if (n > 0)
                continue;
        }
        if (r.sampleCount == 0)
            continue; // it died on this block
        if (EndedRead(state))
            FullyQueued(s, i);
        else
            return;
    }
}

// Frees played entries in ring order and stops at the first one still queued. The played test
// comes first because in a full ring ringRelease equals ringWrite as well, and that alone must not
// end the loop.
void ReleasePlayed(Instance* s)
{
    for (int guard = 0; guard < kRing; ++guard) {
        RingEntry& e = s->ring[s->ringRelease];
        if (e.state == kRingPlayed) {
            FreeRingEntry(s, s->ringRelease);
        } else if (e.state != kRingFree || s->ringRelease == s->ringWrite) {
            return;
        }
        s->ringRelease = uint8_t((s->ringRelease + 1) % kRing);
    }
}

// The periodic half of the player. Played blocks and finished requests are cleaned up before Feed
// runs, so the ring entries they held can be filled in the same call.
void Service(void* data, float)
{
    auto* s = static_cast<Instance*>(data);
    if (s->header.voice && s->header.voice->state == kVoiceStopped)
        return;
    External* x = s->external;
    PlayRequest* table = s->Table();
    ReleasePlayed(s);
    // Stops at the first row that is not finished, so rows are given back in the order they were
    // played.
    for (int guard = 0; guard < s->tableSize && table[x->retireIndex].state == kFinished; ++guard) {
        Finalise(s, x->retireIndex);
        x->retireIndex = uint8_t((x->retireIndex + 1) % s->tableSize);
    }
    const PlayRequest& current = table[s->currentIndex];
    if (Live(current) && current.handle != s->currentHandle) {
        // A request that became current before it played: its handle, with its rate and length
        // once its format is known.
        s->currentHandle = current.handle;
        s->currentRate = current.sampleRate;
        s->sampleLength = current.sampleCount;
        s->playPosition = 0;
    }
    if (!Live(current)) {
        // Reporting the newest handle with length 0 makes IsDone true for the handles issued so
        // far, including plays dropped for lack of a slot. It must wait while a play is pending:
        // with handle 3 still in the command queue, publishing 3 and 0.0 would call it done before
        // it started.
        if (__atomic_load_n(&x->pendingPlays, __ATOMIC_RELAXED) == 0)
            s->currentHandle = x->handleCounter;
        Publish(s, s->currentHandle, 0.0, 0.0);
    } else {
        // Position and length are published in seconds, so 22050 samples at 44100 Hz give 0.5. An
        // unknown rate or length gives -1.0, which IsDone does not mistake for the 0.0 of an idle
        // player.
        const double rate = s->currentRate > 0.0f ? double(s->currentRate) : 0.0;
        Publish(s, s->currentHandle, rate > 0.0 ? double(s->playPosition) / rate : -1.0,
                rate > 0.0 && s->sampleLength >= 0 ? double(s->sampleLength) / rate : -1.0);
    }
    Feed(s);
}

// ---------------- Process ----------------

int ProduceNothing(Instance* s, MixContext* c)
{
    // Answers 0 when samples were wanted and there are none, but 1 with zero samples when none
    // were asked for.
    c->channelCount = s->header.outputChannels;
    c->signalSampleRate = s->outputRate;
    if (s->requestedCount != 0)
        return 0;
    c->passSamples = 0;
    return 1;
}

// Fades the held samples linearly to zero and may spread this over several calls.
int RampOut(Instance* s, MixContext* c)
{
    const int n = s->rampOut < s->requestedCount ? s->rampOut : s->requestedCount;
    const int channels = s->header.outputChannels;
    float* held = s->Held();
    for (int k = 0; k < channels && k < kMaxChannels; ++k) {
        float* out = c->current->Channel(k);
        if (k >= s->capacity) {
            ClearSamples(out, n);
            continue;
        }
        // The step comes out the same when the fade is resumed. From 0.8 with 4 samples left it is
        // 0.2; after two samples 0.4 is held with 2 left, which gives 0.2 again.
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

// Moves ringRead past entries that were freed without it. It halts at ringWrite, where the next
// packet will be placed.
void SkipFreeEntries(Instance* s)
{
    for (int guard = 0; guard < kRing && s->ringRead != s->ringWrite && s->ring[s->ringRead].state == kRingFree;
         ++guard)
        s->ringRead = uint8_t((s->ringRead + 1) % kRing);
}

// Produces output for the current request: finish a fade, step over ended requests, announce a
// format change, wait for the start time, then pull from the decoder. The sample count comes from
// the GetInputSamples call before it.
int Process(PlugIn* p, MixContext* c, bool)
{
    auto* s = reinterpret_cast<Instance*>(p);
    if (s->rampOut && s->samplesHeld)
        return RampOut(s, c);
    PlayRequest* table = s->Table();
    // Dead requests, and fully queued ones with nothing left in the ring, are finished.
    for (int guard = 0; guard < s->tableSize; ++guard) {
        PlayRequest& r = table[s->currentIndex];
        if (!Live(r))
            break;
        SkipFreeEntries(s);
        const RingEntry& e = s->ring[s->ringRead];
        const bool nothingLeft = e.state != kRingQueued || e.request != s->currentIndex;
        // A live request with no packet in the ring is kept unless it is fully queued, since its
        // data may just be late.
        if (r.sampleCount != 0 && !(r.state == kFullyQueued && nothingLeft))
            break;
        AdvanceCurrent(s);
    }
    PlayRequest* r = &table[s->currentIndex];
    if (!Live(*r) || !r->decoder || r->channels == 0)
        return ProduceNothing(s, c);
    // A change of rate or channel count is reported with zero samples first, so no sample is
    // delivered under the previous format. The next call finds both equal and goes on.
    if (r->sampleRate != s->outputRate || r->channels != s->header.outputChannels) {
        c->passSamples = 0;
        c->channelCount = r->channels;
        c->signalSampleRate = r->sampleRate;
        s->outputRate = r->sampleRate;
        s->header.outputChannels = r->channels;
        return 1;
    }
    SkipFreeEntries(s);
    RingEntry* entry = &s->ring[s->ringRead];
    if (entry->state != kRingQueued || entry->request != s->currentIndex)
        return ProduceNothing(s, c);

    if (r->startTime != 0.0) {
        const double delay = r->startTime - c->streamTime;
        if (delay > 0.0) {
            // The delay in seconds becomes samples at the system rate, and a start kFrameSamples
            // or more away yields nothing yet. A nearer one is scaled by rateFactor to the
            // request's own samples and filled with silence: 0.001 s at 48000 Hz and factor 1.0 is
            // 48 zero samples.
            const double frames = delay * double(p->system->sampleRate);
            if (frames >= double(kFrameSamples))
                return ProduceNothing(s, c);
            const int d = int(frames * double(c->rateFactor));
            if (d > 0) {
                const int n = d < s->requestedCount ? d : s->requestedCount;
                for (int k = 0; k < r->channels; ++k)
                    ClearSamples(c->current->Channel(k), n);
                c->passSamples = n;
                c->channelCount = r->channels;
                c->signalSampleRate = r->sampleRate;
                return 1;
            }
        }
        r->startTime = 0.0;
    }

    // Reserves working memory for the decoder during Pull. Restoring the saved top gives it back
    // whatever Pull returned.
    uint8_t* top = c->scratch.Top();
    c->scratch.Take(uint32_t(AlignUp(r->scratchSize, 128)));
    const uint32_t available = r->decoder->Available(entry->slot);
    const int want = int(available < s->requestedCount ? available : s->requestedCount);
    const int got = want > 0 ? r->decoder->Pull(c->current, want) : 0;
    c->scratch.Restore(top);
    c->passSamples = got > 0 ? got : 0;
    c->channelCount = r->channels;
    c->signalSampleRate = r->sampleRate;
    s->currentHandle = r->handle;
    s->currentRate = r->sampleRate;
    s->sampleLength = r->sampleCount;
    s->playPosition += uint32_t(got > 0 ? got : 0);
    if (r->decoder->Available(entry->slot) == 0) {
        // Process just marks the entry. The decoder has used up the packet, and its block is
        // returned later by ReleasePlayed.
        entry->state = kRingPlayed;
        s->ringRead = uint8_t((s->ringRead + 1) % kRing);
        const RingEntry& next = s->ring[s->ringRead];
        const bool more = next.state == kRingQueued && next.request == s->currentIndex;
        if (r->state == kFullyQueued && !more)
            AdvanceCurrent(s); // the end of the data is the end of the request
    }
    if (got > 0) {
        // Keeps the last sample of each channel as the starting level for RampOut.
        const int channels = r->channels < s->capacity ? r->channels : s->capacity;
        for (int k = 0; k < channels; ++k)
            s->Held()[k] = c->current->Channel(k)[got - 1];
        s->samplesHeld = 1;
        return 1;
    }
    return ProduceNothing(s, c);
}

// A source needs no input, hence 0. The wanted count is stored for Process, with negative values
// taken as 0.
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

uint32_t ExecuteModifyStart(void* record)
{
    auto* c = static_cast<ModifyStartCommand*>(record);
    Instance* s = c->player;
    for (int i = 0; i < s->tableSize; ++i) {
        PlayRequest& r = s->Table()[i];
        if (Live(r) && r.handle == c->handle) {
            // The time can be moved only while the old one lies ahead. A request that has begun
            // has startTime 0.0 and is left alone.
            if (s->header.system->streamTime < r.startTime)
                r.startTime = c->startTime;
            break;
        }
    }
    return sizeof(ModifyStartCommand);
}

// Issues a handle and appends the play as a command. The handle is returned even if the play is
// dropped. Handles count up from 1 and return to 1 past kHandleLimit, so 0 is not issued.
void QueuePlay(Instance* s, const Value* v, Value* handleOut)
{
    External* x = s->external;
    x->handleCounter += 1.0f;
    if (x->handleCounter > GenericPlayer::kHandleLimit)
        x->handleCounter = 1.0f;
    const float handle = x->handleCounter;
    *handleOut = Value::Float(handle);
    if (__atomic_load_n(&x->freeSlots, __ATOMIC_RELAXED) == 0)
        return; // no free request slot: the play is dropped
    const char* path = v[1].AsString();
    size_t length = path ? std::strlen(path) : 0;
    if (length > kMaxPathBytes)
        length = 0; // a path this long names no file the stream reader can open
    alignas(8) uint8_t record[sizeof(PlayCommand) + kMaxPathBytes + 8];
    // Rounded to 8 bytes (not 4) so the pointers and doubles of the next command stay aligned.
    const uint32_t size = uint32_t(AlignUp(sizeof(PlayCommand) + length + 1, 8));
    // Zeroing the record also supplies the path's terminator, for which the size includes one
    // byte. With a 56-byte header and a 10-character path, 67 bytes are rounded up to 72.
    std::memset(record, 0, size);
    auto* c = reinterpret_cast<PlayCommand*>(record);
    c->handler = &ExecutePlay;
    c->player = s;
    c->startTime = v[0].Number();
    c->fileOffset = 0.0;
    c->resident = static_cast<const uint8_t*>(v[2].AsPointer());
    c->handle = handle;
    c->poolId = uint32_t(v[4].Number());
    const double asset = v[3].Number();
    // Clamped before the cast, because converting a negative or too large double to uint32_t is
    // undefined.
    c->assetSize = asset > 0.0 ? (asset >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(asset)) : 0;
    c->size = uint16_t(size);
    c->expelMode = uint8_t(RoundToInt(v[5].Number()));
    if (length)
        std::memcpy(record + sizeof(PlayCommand), path, length);
    // The row is reserved and the play counted as pending only if the command was accepted;
    // otherwise nothing would ever undo the two counts.
    if (s->header.system->AppendCommand(record, size)) {
        __atomic_sub_fetch(&x->freeSlots, uint8_t(1), __ATOMIC_RELAXED);
        __atomic_add_fetch(&x->pendingPlays, 1u, __ATOMIC_RELAXED);
    }
}

// Judges by the published attributes, relying on handles growing in play order. With 5 current, 3
// is done, while 5 itself is done only when the published length is 0.0.
bool IsDone(Instance* s, float h)
{
    const float cur = s->attributes[GenericPlayer::ATTRIBUTE_GETCURRENTREQUEST].LowFloat();
    return cur > h || (cur == h && s->attributes[GenericPlayer::ATTRIBUTE_GETSAMPLELENGTH].AsDouble() == 0.0);
}

void HandleEvent(PlugIn* p, int eventIndex, Value* v)
{
    auto* s = reinterpret_cast<Instance*>(p);
    switch (eventIndex) {
    case GenericPlayer::EVENT_PLAY: QueuePlay(s, v, &v[6]); return;
    case GenericPlayer::EVENT_STOP: {
        ObjectCommand record{&ExecuteStop, s};
        p->system->AppendCommand(&record, sizeof record);
        return;
    }
    case GenericPlayer::EVENT_MODIFYSTARTTIME: {
        ModifyStartCommand record{&ExecuteModifyStart, s, v[0].Number(), float(v[1].Number()), 0};
        p->system->AppendCommand(&record, sizeof record);
        return;
    }
    case GenericPlayer::EVENT_ISREQUESTDONE:
        v[1] = Value::Integer(IsDone(s, float(v[0].Number())) ? 1 : 0);
        return;
    case GenericPlayer::EVENT_GETREQUESTBUFFERED: {
        const float h = float(v[0].Number());
        double bytes = 0.0;
        bool full = false;
        if (IsDone(s, h)) {
            full = true;
        } else {
            int found = -1;
            for (int i = 0; i < s->tableSize; ++i) {
                const PlayRequest& r = s->Table()[i];
                // A request that is accepted but has no known format yet is not matched, so it
                // reports 0 bytes and not full.
                if (r.handle == h && r.state >= kStarted && r.state <= kFullyQueued)
                    found = i;
            }
            if (found >= 0) {
                const StreamRecord& st = s->Stream(found);
                bytes = st.bufferedBytes;
                if (st.reader) {
                    // Adds what the reader has buffered but not handed out to the bytes held by
                    // the ring.
                    bytes += double(st.reader->GetFileBuffered(st.readId));
                    const int read = st.reader->GetFileState(st.readId);
                    const int stream = st.reader->GetStreamState();
                    full = read == Stream::kSlotDone || read == Stream::kSlotCancelled || stream == Stream::kIdle ||
                           stream == Stream::kStalled;
                } else {
                    full = true;
                }
            }
        }
        v[1] = Value::Float(float(bytes));
        v[2] = Value::Integer(full ? 1 : 0);
        return;
    }
    default: return;
    }
}

// Tears down in dependency order: the requests first, as they own blocks and decoders, then the
// service request, whose callback uses the external block, and that block last. The tests let it
// work on an instance whose construction stopped early.
void ReleaseInstance(PlugIn* p)
{
    auto* s = reinterpret_cast<Instance*>(p);
    if (s->external) {
        StopAll(s);
        s->samplesHeld = 0;
    }
    if (s->serviceRegistered) {
        p->system->CancelRequest(&s->service);
        s->serviceRegistered = 0;
    }
    if (s->external) {
        p->system->Free(s->external);
        s->external = nullptr;
    }
}

uint32_t GetRequestTicks(PlugIn* p) { return reinterpret_cast<Instance*>(p)->service.lastServiceTicks; }

const PlugInMethods kMethods = {&ReleaseInstance, &HandleEvent, &GetRequestTicks, kDefaultPlugInMethods.Destroy};

size_t HeldOffset() { return AlignUp(sizeof(Instance), 8); }
size_t TableOffset(int channels) { return AlignUp(HeldOffset() + sizeof(float) * size_t(channels), 8); }

// Must use the same TableOffset and TableSize as Construct, which places the held samples and the
// table by them in the memory sized here.
uint32_t GetSize(const PlugInSpec* spec)
{
    const int channels = spec->outputChannels;
    const int table = TableSize(static_cast<const Value*>(spec->constructorValues));
    return uint32_t(TableOffset(channels) + sizeof(PlayRequest) * size_t(table));
}

// Sets external and serviceRegistered before the first step that can fail, since ReleaseInstance
// depends on them. A failed service submission frees the external block again.
bool Construct(PlugIn* p, const Value* values)
{
    auto* s = reinterpret_cast<Instance*>(p);
    const int table = TableSize(values);
    p->methods = &kMethods;
    s->service.Init();
    s->serviceRegistered = 0;
    s->external = nullptr;
    p->attributes = s->attributes;
    PlugInDescriptor::GetAttributeDefaults(p->descriptor, s->attributes);
    s->registry = GenericFormatRegistry::GetInstance(p->system);
    if (!s->registry)
        return false;
    s->tableSize = uint8_t(table);
    s->heldOffset = uint16_t(HeldOffset());
    s->tableOffset = uint16_t(TableOffset(p->outputChannels));
    // Each state area is made large enough for the registry's largest format state, as a request's
    // format is not known until its data is identified.
    s->stateSize = uint16_t(AlignUp(s->registry->LargestStateSize(), 8));
    const ExternalLayout l = Layout(table, s->stateSize);
    auto* base = static_cast<uint8_t*>(p->system->Alloc(l.total, nullptr, 16));
    if (!base)
        return false;
    std::memset(base, 0, l.total);
    auto* x = new (base) External{};
    x->blocks = reinterpret_cast<StreamBlock**>(base + l.blocks);
    x->streams = reinterpret_cast<StreamRecord*>(base + l.streams);
    x->formats = reinterpret_cast<FormatState*>(base + l.formats);
    for (int i = 0; i < table; ++i)
        new (&x->formats[i]) FormatState();
    x->stateAreas = base + l.areas;
    x->freeSlots = uint8_t(table);
    s->external = x;
    for (int i = 0; i < table; ++i)
        s->Table()[i] = PlayRequest{0.0, nullptr, 0.0f, 0.0f, 0, -1, 0, kFree, 0};
    s->capacity = p->outputChannels;
    for (int k = 0; k < s->capacity; ++k)
        s->Held()[k] = 0.0f;
    s->currentIndex = 0;
    s->currentHandle = 0.0f;
    s->playPosition = 0;
    s->sampleLength = 0;
    s->currentRate = s->outputRate = p->system->sampleRate;
    s->samplesHeld = s->rampOut = 0;
    s->ringRead = s->ringWrite = s->ringRelease = 0;
    s->requestedCount = 0;
    for (RingEntry& e : s->ring)
        e = RingEntry{0, kRingFree, 0};
    if (p->system->SubmitRequest(&s->service, &Service, s, "GenericPlayer", 1, 1) != 0) {
        p->system->Free(s->external);
        s->external = nullptr;
        return false;
    }
    s->serviceRegistered = 1;
    return true;
}

// The order is significant: the constructor value, the attributes, then the parameters event by
// event. HandleEvent's v indices follow it, with outputs behind the inputs, so the play handle is
// v[6].
ValueDef gDefs[] = {
    // constructor: CONSTRUCTORPARAM_MAXREQUESTS
    MakeDef(kValueInput, kValueFloat, 1.0, 1.0, 255.0),
    // attributes
    MakeDef(kValueOutput, kValueFloat, 0.0, 0.0, 4194304.0),
    MakeDef(kValueOutput, kValueDouble, 0.0, -1.0, 1e30),
    MakeDef(kValueOutput, kValueDouble, 0.0, -1.0, 1e30),
    // EVENT_PLAY
    MakeDef(kValueInput, kValueDouble, 0.0, 0.0, 1e30),
    MakeDef(kValueInput, kValueString, 0.0, 0.0, 0.0),
    MakeDef(kValueInput, kValuePointer, 0.0, 0.0, 0.0),
    MakeDef(kValueInput, kValueDouble, 0.0, 0.0, 1e30),
    MakeDef(kValueInput, kValueInteger, 0.0, 0.0, 4294967295.0),
    MakeDef(kValueInput, kValueEnum, 0.0, 0.0, 1.0),
    MakeDef(kValueOutput, kValueFloat, 0.0, 0.0, 4194304.0),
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
};
// The first number of each entry equals the size of that event's group in gDefs: 7 for play, 0 for
// stop, then 2, 3 and 2. Both tables have to change together.
const EventDef gEvents[5] = {{7, 0}, {0, 0}, {2, 0}, {3, 0}, {2, 0}};
const int8_t kChannels[] = {0, kChannelsAny, kChannelsEnd};

} // namespace

PlugInDescriptor gGenericPlayerDescriptor = {
    "GenericPlayer", &GetSize, &Construct, &GetInputSamples, &Process, kChannels, gDefs, gEvents,
    FourCc("GeP0"), PLUGINTYPE_INPUT_SOURCE, 1, 3, 5, {0, 1}, 0,
};

PlugInDescriptor* GenericPlayer::GetDescriptor() { return &gGenericPlayerDescriptor; }

} // namespace zt::audio::core
