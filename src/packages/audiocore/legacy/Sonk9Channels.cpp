// Stream channels: chunked audio streams read through a caller's stream reader. Header chunks
// start (or, after the old sound has drained, restart) the channel's sound; data chunks become
// packets of the channel's stream queue and their blocks go back to the reader once every voice
// has moved past them; played samples are accounted per play request.
#include "packages/audiocore/legacy/Sonk9Internal.h"
#include "packages/audiocore/System.h"
#include "packages/zt/filesys/Stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace Sonk9 {

using zt::core::filesys::StreamBlock;
using zt::core::filesys::StreamReader;

struct RequestNode {
    RequestNode* newer; // also the free-list link
    RequestNode* older;
    uint32_t readHandle;
    int32_t handle;
    int32_t dataRate;
    uint32_t played;
    uint32_t total;
    uint32_t queued;
    int32_t startParameter;
    uint8_t dataSeen;
    uint8_t bigEndian;
};

// A block whose data packets still reference it, in submission order.
struct HeldBlock {
    const uint8_t* data0;
    StreamBlock* block;
};

struct Channel {
    StreamReader* reader;
    int32_t sound;
    int stream;
    int32_t sequence;
    uint8_t state; // 0 idle, 1 playing, 2 format change pending
    uint8_t readerOwnedByCaller;
    uint8_t suppressAzimuth;
    StreamFormat current;
    StreamFormat incoming;
    HeaderInfo currentInfo;
    HeaderInfo incomingInfo;
    ChannelParams params;
    float* effectSend;
    RequestNode* first; // oldest active
    RequestNode* last;  // newest active
    int32_t activeCount;
    RequestNode* freeHead;
    RequestNode* freeTail;
    int32_t freeCount;
    RequestNode* currentRequest;
    float faders[kOutputs];
    HeldBlock* held;
    int32_t heldCapacity;
    int32_t heldFirst;
    int32_t heldCount;
    int index;
};

namespace {

constexpr int kMaxConsumeSteps = 200;

constexpr int8_t kFaderOfMember[7][kOutputs] = {
    {-1, -1, -1, -1, -1, -1}, {0, -1, -1, -1, -1, -1}, {1, 2, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1},
    {1, 2, 3, 4, -1, -1},     {-1, -1, -1, -1, -1, -1}, {1, 0, 2, 3, 4, 5},
};
constexpr int8_t kMemberOfFader[7][kOutputs] = {
    {-1, -1, -1, -1, -1, -1}, {0, -1, -1, -1, -1, -1}, {-1, 0, 1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1},
    {-1, 0, 1, 2, 3, -1},     {-1, -1, -1, -1, -1, -1}, {1, 0, 2, 3, 4, 5},
};

size_t Align8(size_t n)
{
    return (n + 7) & ~size_t{7};
}

uint32_t ReadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t ReadBE32(const uint8_t* p)
{
    return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
}

Channel* ChannelAt(int index)
{
    if (index < 0 || index >= kMaxStreams)
        return nullptr;
    return State().channels[index];
}

bool IsChunk(const uint8_t* data, const char* id)
{
    return std::memcmp(data, id, 4) == 0;
}

void ReleaseToReader(Channel* c, StreamBlock* block)
{
    if (c->reader && block)
        c->reader->ReleaseBlock(block);
}

void HoldBlock(Channel* c, const uint8_t* data0, StreamBlock* block)
{
    // The queue holds at most capacity - 1 packets, so there is always room.
    int32_t at = (c->heldFirst + c->heldCount) % c->heldCapacity;
    c->held[at] = {data0, block};
    ++c->heldCount;
}

// Gives every block the channel still holds back to its reader.
void ReleaseAllHeld(Channel* c)
{
    while (c->heldCount > 0) {
        ReleaseToReader(c, c->held[c->heldFirst].block);
        c->heldFirst = (c->heldFirst + 1) % c->heldCapacity;
        --c->heldCount;
    }
    c->heldFirst = 0;
}

void ReleaseChunkBlock(void* data, void* user)
{
    auto* c = static_cast<Channel*>(user);
    if (c->heldCount <= 0)
        return;
    HeldBlock& h = c->held[c->heldFirst];
    if (h.data0 != data)
        return;
    ReleaseToReader(c, h.block);
    c->heldFirst = (c->heldFirst + 1) % c->heldCapacity;
    --c->heldCount;
}

void RetireRequest(Channel* c, RequestNode* r)
{
    bool found = false;
    for (RequestNode* n = c->first; n; n = n->newer)
        found = found || n == r;
    if (!found)
        return;
    if (r->older)
        r->older->newer = r->newer;
    else
        c->first = r->newer;
    if (r->newer)
        r->newer->older = r->older;
    else
        c->last = r->older;
    --c->activeCount;
    r->newer = r->older = nullptr;
    if (c->freeTail)
        c->freeTail->newer = r;
    else
        c->freeHead = r;
    c->freeTail = r;
    ++c->freeCount;
    if (c->currentRequest == r)
        c->currentRequest = nullptr;
}

void OnSamplesConsumed(int, int32_t samples, void* user)
{
    auto* c = static_cast<Channel*>(user);
    uint32_t left = samples > 0 ? static_cast<uint32_t>(samples) : 0u;
    for (int step = 0; step < kMaxConsumeSteps; ++step) {
        RequestNode* r = c->first;
        if (!r)
            return;
        uint32_t queued = r->queued;
        uint32_t s = std::min(left, queued);
        r->played += s;
        r->queued -= s;
        if (r->played >= r->total)
            RetireRequest(c, r);
        if (left <= queued)
            return;
        left -= s;
    }
    if (c->first)
        RetireRequest(c, c->first);
}

void StartChannelSound(Channel* c)
{
    SoundParams p{};
    p.monoAzimuth = c->params.monoAzimuth;
    p.pitch = c->params.pitch;
    p.volume = c->params.volume;
    p.mixVolume = c->params.mixVolume;
    p.timeStretchRatio = c->params.timeStretchRatio;
    p.lowpassCutoff = static_cast<float>(c->params.lowpassCutoff);
    p.highpassCutoff = static_cast<float>(c->params.highpassCutoff);
    c->sound = StartSound(c->stream, c->current, c->currentInfo, &p);
    c->params.timeStretchRatio = p.timeStretchRatio;
    if (c->sound >= 0) {
        VoiceRecord* m = GetVoice(c->sound & 0xFF);
        int channels = c->current.channels;
        for (int i = 0; i < channels && i < kOutputs; ++i) {
            int fader = kFaderOfMember[channels][i];
            VoiceRecord* v = GetVoice(m->members[i]);
            if (fader < 0 || !v)
                continue;
            v->volume = c->faders[fader];
            v->gain = c->faders[fader];
            UpdateMixerGains(m->members[i]);
        }
    }
    c->state = 1;
}

// Makes the incoming format current; the time-stretch buffers move with it.
void TakeIncoming(Channel* c)
{
    c->current = c->incoming;
    c->currentInfo = c->incomingInfo;
    for (uint8_t*& p : c->incomingInfo.timeStretch)
        p = nullptr;
}

void OnHeaderChunk(Channel* c, StreamBlock* block)
{
    RequestNode* r = c->currentRequest ? c->currentRequest->newer : c->first;
    c->currentRequest = r;
    StreamFormat format{};
    HeaderInfo info{};
    uint32_t total = 0;
    bool bigEndian = false;
    uint32_t chunkSize = static_cast<uint32_t>(block->size);
    bool ok = r && ParseHeader(block->data + 8, chunkSize - 8, &format, &info, &total, &bigEndian);
    ReleaseToReader(c, block);
    if (!r)
        return;
    if (!ok) {
        // A header that cannot play ends its request; its data chunks are released unread.
        RetireRequest(c, r);
        return;
    }
    FreeHeaderBuffers(&c->incomingInfo);
    c->incoming = format;
    c->incomingInfo = info;
    r->total = total;
    r->dataSeen = 0;
    r->bigEndian = bigEndian ? 1 : 0;
    r->dataRate = GetDataRate(c->incoming);
    bool same = std::memcmp(&c->incoming, &c->current, sizeof(StreamFormat)) == 0 &&
                SameHeaderInfo(c->incomingInfo, c->currentInfo) && !c->incomingInfo.timeStretch[0];
    if (same) {
        if (c->state != 1)
            StartChannelSound(c);
        c->state = 1;
        return;
    }
    if (c->current.sampleRate != 0) {
        c->state = 2;
        return;
    }
    TakeIncoming(c);
    if (c->state != 1)
        StartChannelSound(c);
    c->state = 1;
}

void OnDataChunk(Channel* c, StreamBlock* block)
{
    RequestNode* r = c->currentRequest;
    const uint8_t* data = block->data;
    uint32_t size = static_cast<uint32_t>(block->size);
    int channels = c->incoming.channels;
    uint32_t table = 12u + 4u * static_cast<uint32_t>(channels);
    if (!r || channels < 1 || channels > kOutputs || size < table) {
        ReleaseToReader(c, block);
        return;
    }
    auto read32 = [&](uint32_t offset) { return r->bigEndian ? ReadBE32(data + offset) : ReadLE32(data + offset); };
    uint32_t count = read32(8) & 0x7FFFFFFFu;
    if (count == 0) {
        ReleaseToReader(c, block);
        return;
    }
    Packet packet{};
    packet.samples = count | (r->dataSeen ? 0x80000000u : 0u);
    for (int i = 0; i < channels; ++i) {
        uint32_t offset = read32(12 + 4 * static_cast<uint32_t>(i));
        if (offset > size - table) {
            ReleaseToReader(c, block);
            return;
        }
        packet.data[i] = const_cast<uint8_t*>(data + table + offset);
        packet.bytes[i] = size - table - offset;
    }
    if (SubmitPacket(c->stream, packet) < 0) {
        ReleaseToReader(c, block);
        return;
    }
    HoldBlock(c, static_cast<const uint8_t*>(packet.data[0]), block);
    r->queued += count;
    r->dataSeen = 1;
}

// True when the current request may go on.
bool StartGatePasses(Channel* c)
{
    RequestNode* r = c->currentRequest;
    if (!r || r->dataRate == 0)
        return true;
    if (r->startParameter < 0)
        return false;
    if (r->startParameter == 0)
        return true;
    uint64_t buffered = std::min<uint64_t>(c->reader ? c->reader->GetBuffered() : 0, 4000000);
    int state = c->reader && c->reader->GetStream() ? c->reader->GetStreamState() : 0;
    if (static_cast<int64_t>(buffered * 1000 / static_cast<uint64_t>(r->dataRate)) >= r->startParameter ||
        state == zt::core::filesys::Stream::kStalled) {
        r->startParameter = 0;
        return true;
    }
    if (c->freeCount > 0)
        return false;
    if (state != 0)
        return false;
    r->startParameter = 0;
    return true;
}

void ServiceChannel(Channel* c)
{
    if (c->state == 2) {
        if (BufferedSamples(c->stream) > 0)
            return;
        TakeIncoming(c);
        StopStreamSound(c->stream);
        // Every packet of the old sound has played: the blocks of the last ones, which no later
        // fetch will release, go back now.
        ReleaseAllHeld(c);
        StartChannelSound(c);
    }
    if (!StartGatePasses(c))
        return;
    int budget = 8;
    if (c->state == 1) {
        budget = FreePacketSlots(c->stream);
        if (budget <= 0)
            return;
    }
    for (; budget > 0; --budget) {
        StreamBlock* block = c->reader ? c->reader->AcquireBlock() : nullptr;
        if (!block)
            return;
        // Blocks are whole chunks; one whose size field disagrees is released unread.
        bool whole = block->size >= 8 && ReadLE32(block->data + 4) == block->size;
        if (whole && IsChunk(block->data, "SCDl")) {
            OnDataChunk(c, block);
        } else if (whole && IsChunk(block->data, "SCHl")) {
            OnHeaderChunk(c, block);
            return;
        } else {
            ReleaseToReader(c, block);
        }
    }
}

int32_t ReadTagValue(const uint8_t* p, uint32_t length)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < length; ++i)
        v = v << 8 | p[i];
    if (length >= 1 && length <= 3 && (p[0] & 0x80))
        v |= ~uint32_t{0} << (8 * length);
    return static_cast<int32_t>(v);
}

int TimeStretchChannel(int tag)
{
    switch (tag) {
    case 152: return 0;
    case 153: return 1;
    case 154: return 2;
    case 155: return 3;
    case 164: return 4;
    case 165: return 5;
    default: return -1;
    }
}

int AzimuthChannel(int tag)
{
    switch (tag) {
    case 156: return 0;
    case 157: return 1;
    case 158: return 2;
    case 159: return 3;
    case 166: return 4;
    case 167: return 5;
    default: return -1;
    }
}

const char* const kTimeStretchNames[kOutputs] = {"Time Stretch Data Chan 0", "Time Stretch Data Chan 1",
                                                 "Time Stretch Data Chan 2", "Time Stretch Data Chan 3",
                                                 "Time Stretch Data Chan 4", "Time Stretch Data Chan 5"};

} // namespace

void FreeHeaderBuffers(HeaderInfo* info)
{
    for (uint8_t*& p : info->timeStretch) {
        CoreFree(p);
        p = nullptr;
    }
}

bool ParseHeader(const uint8_t* body, uint32_t size, StreamFormat* format, HeaderInfo* info, uint32_t* total,
                 bool* bigEndian)
{
    std::memset(info, 0, sizeof(HeaderInfo));
    info->headerVolume = 127;
    info->reserved64 = 64;
    bool gstr = size >= 4 && std::memcmp(body, "GSTR", 4) == 0;
    uint32_t rate = gstr ? 48000 : 22050;
    uint32_t channels = 1;
    uint32_t codec = 10;
    int16_t azimuthOffset[kOutputs] = {};
    *total = 0;
    *bigEndian = gstr;
    info->subFormat = gstr ? 2 : 0;
    uint32_t at = gstr ? 8 : 4;
    bool ok = true;
    while (at < size) {
        uint8_t tag = body[at++];
        if (tag == 0xFC)
            continue;
        if (tag == 0xFF || (gstr && tag == 0xFE))
            break;
        if (tag == 0xFD || tag == 0xFE)
            continue;
        if (at >= size) {
            ok = false;
            break;
        }
        uint32_t length = body[at++];
        if (length == 0xFF) {
            if (size - at < 4) {
                ok = false;
                break;
            }
            length = ReadBE32(body + at);
            at += 4;
        }
        if (length > size - at) {
            ok = false;
            break;
        }
        const uint8_t* value = body + at;
        int32_t v = length <= 4 ? ReadTagValue(value, length) : 0;
        if (tag == 20) {
            if (info->dataBlocks < 4) {
                info->dataBlockOffset[info->dataBlocks] = at;
                info->dataBlockLength[info->dataBlocks] = length;
                ++info->dataBlocks;
            }
        } else if (tag == 130) {
            channels = static_cast<uint32_t>(v);
        } else if (tag == 132) {
            rate = static_cast<uint32_t>(v);
        } else if (tag == 133) {
            *total = static_cast<uint32_t>(v);
        } else if (tag == 160) {
            codec = static_cast<uint32_t>(v);
        } else if (!gstr) {
            if (tag == 6)
                info->tag6 = static_cast<uint8_t>(v);
            else if (tag == 19)
                info->tag19 = static_cast<uint8_t>(v);
            else if (tag == 128)
                info->subFormat = static_cast<uint8_t>(v);
            else if (int ch = TimeStretchChannel(tag); ch >= 0 && length > 0) {
                CoreFree(info->timeStretch[ch]);
                info->timeStretch[ch] = static_cast<uint8_t*>(CoreAlloc(length, kTimeStretchNames[ch], 16));
                if (!info->timeStretch[ch]) {
                    ok = false;
                    break;
                }
                std::memcpy(info->timeStretch[ch], value, length);
                info->timeStretchLength[ch] = length;
            } else if (int az = AzimuthChannel(tag); az >= 0) {
                azimuthOffset[az] = static_cast<int16_t>(v);
            }
        }
        at += length;
    }
    // Only 1, 2, 4 and 6 channels have speaker layouts; a rate must fit the voices' 16 bits.
    if (channels != 1 && channels != 2 && channels != 4 && channels != 6)
        ok = false;
    if (rate == 0 || rate > 65535 || codec > 255)
        ok = false;
    if (!ok) {
        FreeHeaderBuffers(info);
        return false;
    }
    format->sampleRate = static_cast<uint16_t>(rate);
    format->channels = static_cast<uint8_t>(channels);
    format->codec = static_cast<uint8_t>(codec);
    for (uint32_t i = 0; i < kOutputs; ++i)
        info->azimuths[i] = static_cast<uint16_t>(DefaultAzimuth(static_cast<int>(channels), static_cast<int>(i)) +
                                                  static_cast<uint16_t>(azimuthOffset[i]));
    return true;
}

int InitChannelParams(ChannelParams* params)
{
    if (params)
        *params = ChannelParams{};
    return 0;
}

uint32_t GetChannelMemSize(int requests, int packets)
{
    if (requests < 0)
        requests = 0;
    if (packets < 0)
        packets = 0;
    size_t n = Align8(sizeof(Channel)) + Align8(sizeof(float)) + Align8(sizeof(HeldBlock) * size_t(packets)) +
               sizeof(RequestNode) * size_t(requests) + StreamMemSize(packets);
    return static_cast<uint32_t>(n);
}

int CreateStreamChannel(StreamReader* reader, const ChannelParams* params, int requests, int packets, void* memory,
                        uint32_t size)
{
    Library& L = State();
    if (!L.initialised)
        return kErrNotInitialised;
    if (!memory || requests < 0 || packets < 2 || size < GetChannelMemSize(requests, packets) ||
        reinterpret_cast<uintptr_t>(memory) % 8 != 0)
        return kErrNoSlot;
    CoreLock();
    int slotLimit = std::min<int>(L.config.channels, kMaxStreams);
    int slot = -1;
    bool anyChannel = false;
    for (int i = 0; i < kMaxStreams; ++i) {
        anyChannel = anyChannel || L.channels[i];
        if (slot < 0 && i < slotLimit && !L.channels[i])
            slot = i;
    }
    if (slot < 0) {
        CoreUnlock();
        return kErrNoSlot;
    }
    auto* base = static_cast<uint8_t*>(memory);
    auto* c = new (base) Channel{};
    size_t at = Align8(sizeof(Channel));
    c->effectSend = reinterpret_cast<float*>(base + at);
    at += Align8(sizeof(float));
    c->held = reinterpret_cast<HeldBlock*>(base + at);
    c->heldCapacity = packets;
    at += Align8(sizeof(HeldBlock) * size_t(packets));
    auto* nodes = reinterpret_cast<RequestNode*>(base + at);
    at += sizeof(RequestNode) * size_t(requests);
    for (int i = 0; i < requests; ++i) {
        nodes[i] = RequestNode{};
        nodes[i].newer = i + 1 < requests ? &nodes[i + 1] : nullptr;
    }
    c->freeHead = requests ? &nodes[0] : nullptr;
    c->freeTail = requests ? &nodes[requests - 1] : nullptr;
    c->freeCount = requests;
    int stream = RegisterStream(&ReleaseChunkBlock, &OnSamplesConsumed, c, base + at,
                                static_cast<uint32_t>(StreamMemSize(packets)));
    if (stream < 0) {
        CoreUnlock();
        return stream;
    }
    c->stream = stream;
    c->reader = reader;
    c->readerOwnedByCaller = 1;
    c->sequence = 0;
    c->sound = -1;
    c->index = slot;
    c->params = params ? *params : ChannelParams{};
    *c->effectSend = static_cast<float>(c->params.effectSend) / 127.0f;
    for (float& f : c->faders)
        f = static_cast<float>(c->params.volume) / 127.0f;
    c->suppressAzimuth = 1;
    if (!anyChannel) {
        AddFrameCallback(&ServiceChannels);
        SetChannelShutdownHook(&DestroyAllChannels);
    }
    L.channels[slot] = c;
    CoreUnlock();
    StopChannel(slot);
    return slot;
}

int QueuePlayRequest(int channel, int32_t startParameter, uint32_t readHandle)
{
    if (!State().initialised)
        return kErrNotInitialised;
    CoreLock();
    Channel* c = ChannelAt(channel);
    int result;
    if (!c) {
        result = kErrBadHandle;
    } else if (!c->freeHead) {
        result = kErrQueueFull;
    } else if (readHandle == 0) {
        result = kErrNoStream;
    } else {
        RequestNode* r = c->freeHead;
        c->freeHead = r->newer;
        if (!c->freeHead)
            c->freeTail = nullptr;
        --c->freeCount;
        *r = RequestNode{};
        r->older = c->last;
        if (c->last)
            c->last->newer = r;
        else
            c->first = r;
        c->last = r;
        ++c->activeCount;
        r->readHandle = readHandle;
        c->sequence = static_cast<int32_t>(static_cast<uint32_t>(c->sequence) + 256u);
        if (c->sequence < 0)
            c->sequence = 0;
        r->handle = channel | c->sequence;
        r->startParameter = startParameter;
        result = r->handle;
    }
    CoreUnlock();
    return result;
}

namespace {

RequestNode* FindRequest(Channel* c, int32_t handle)
{
    for (RequestNode* r = c->first; r; r = r->newer)
        if (r->handle == handle)
            return r;
    return nullptr;
}

} // namespace

int SetRequestParam(int32_t request, int16_t value)
{
    if (!State().initialised)
        return kErrNotInitialised;
    Channel* c = request >= 0 ? ChannelAt(request & 0xFF) : nullptr;
    RequestNode* r = c ? FindRequest(c, request) : nullptr;
    if (!r)
        return kErrBadHandle;
    r->startParameter = value;
    return 0;
}

int GetRequestStatus(int32_t request, RequestStatus* out)
{
    *out = RequestStatus{};
    if (!State().initialised)
        return kErrNotInitialised;
    Channel* c = request >= 0 ? ChannelAt(request & 0xFF) : nullptr;
    if (!c)
        return kErrBadHandle;
    RequestNode* r = FindRequest(c, request);
    if (!r) {
        out->status = 3;
        return 0;
    }
    if (!r->dataSeen)
        return 0;
    uint32_t rate = r == c->first ? c->current.sampleRate : c->incoming.sampleRate;
    out->status = r == c->first ? 2 : 1;
    if (rate == 0)
        return 0;
    float ms = static_cast<float>(1000.0 / rate);
    auto toMs = [ms](uint32_t samples) { return static_cast<int32_t>(std::nearbyint(static_cast<float>(samples) * ms)); };
    out->playedMs = toMs(r->played);
    out->remainingMs = toMs(r->total - r->played);
    out->queuedMs = toMs(r->queued);
    return 0;
}

int GetChannelStatus(int channel, ChannelStatus* out)
{
    *out = ChannelStatus{};
    if (!State().initialised)
        return kErrNotInitialised;
    Channel* c = ChannelAt(channel);
    if (!c)
        return kErrBadHandle;
    out->requests = c->activeCount;
    if (c->activeCount == 0)
        return 0;
    out->firstRequest = c->first->handle;
    if (c->current.sampleRate != 0)
        out->bufferedMs = static_cast<int32_t>(static_cast<int64_t>(BufferedSamples(c->stream)) * 1000 /
                                               c->current.sampleRate);
    if (out->bufferedMs == 0 && c->first->dataRate != 0) {
        uint64_t buffered = std::min<uint64_t>(c->reader ? c->reader->GetBuffered() : 0, 4000000);
        out->bufferedMs = static_cast<int32_t>(buffered * 1000 / static_cast<uint64_t>(c->first->dataRate));
    }
    return 0;
}

int SetChannelPitch(int channel, uint16_t pitch)
{
    if (!State().initialised)
        return kErrNotInitialised;
    Channel* c = ChannelAt(channel);
    if (!c)
        return kErrBadHandle;
    if (pitch > 16384)
        pitch = 16384;
    c->params.pitch = pitch;
    if (IsValidHandle(c->sound))
        SetSoundPitch(c->sound, pitch);
    return 0;
}

int SetChannelVolume(int channel, int fader, float volume)
{
    if (!State().initialised)
        return kErrNotInitialised;
    Channel* c = ChannelAt(channel);
    if (!c || fader < -1 || fader >= kOutputs)
        return kErrBadHandle;
    if (fader == -1) {
        for (float& f : c->faders)
            f = volume;
    } else {
        c->faders[fader] = volume;
    }
    if (!IsValidHandle(c->sound))
        return 0;
    VoiceRecord* m = GetVoice(c->sound & 0xFF);
    int channels = m->channelCount;
    if (channels < 1 || channels > kOutputs)
        return 0;
    for (int i = 0; i < channels; ++i) {
        bool chosen = fader == -1 || kMemberOfFader[channels][fader] == i;
        VoiceRecord* v = GetVoice(m->members[i]);
        if (!chosen || !v || (fader == -1 && v->volume == volume))
            continue;
        v->volume = volume;
        v->gain = volume;
        UpdateMixerGains(m->members[i]);
    }
    return 0;
}

int StopChannel(int channel)
{
    if (!State().initialised)
        return kErrNotInitialised;
    CoreLock();
    Channel* c = ChannelAt(channel);
    if (!c) {
        CoreUnlock();
        return kErrBadHandle;
    }
    StopStreamSound(c->stream);
    c->sound = -1;
    // Blocks of packets no voice will fetch again go back to the reader.
    ReleaseAllHeld(c);
    FreeHeaderBuffers(&c->incomingInfo);
    while (c->first)
        RetireRequest(c, c->first);
    c->currentRequest = nullptr;
    c->state = 0;
    c->current = StreamFormat{};
    c->incoming = StreamFormat{};
    c->currentInfo = HeaderInfo{};
    c->incomingInfo = HeaderInfo{};
    CoreUnlock();
    return 0;
}

int DestroyChannel(int channel)
{
    Library& L = State();
    if (!L.initialised)
        return kErrNotInitialised;
    CoreLock();
    Channel* c = ChannelAt(channel);
    if (!c) {
        CoreUnlock();
        return kErrBadHandle;
    }
    StopChannel(channel);
    int others = 0;
    for (Channel* other : L.channels)
        others += other && other != c;
    if (others == 0) {
        RemoveFrameCallback(&ServiceChannels);
        SetChannelShutdownHook(nullptr);
    }
    UnregisterStream(c->stream);
    L.channels[channel] = nullptr;
    c->~Channel();
    CoreUnlock();
    return 0;
}

void DestroyAllChannels()
{
    for (int i = 0; i < kMaxStreams; ++i)
        DestroyChannel(i);
}

void ServiceChannels()
{
    Library& L = State();
    for (int i = 0; i < kMaxStreams; ++i) {
        Channel* c = L.channels[i];
        if (c && c->activeCount > 0)
            ServiceChannel(c);
    }
}

int32_t GetDataRate(const StreamFormat& format)
{
    int32_t ch = format.channels;
    int32_t b = ch * format.sampleRate;
    switch (format.codec) {
    case 4: return (b * 51) >> 8;
    case 8: return b * 2;
    case 10: return (b * 136) >> 8;
    case 22: return (b * 102) >> 8;
    case 16:
    case 23: return ch * 8;
    default: return 0;
    }
}

int SplitChunk(const uint8_t* data, uint64_t available, uint32_t, void* parserData, uintptr_t predicate,
               uintptr_t predicateData, uint64_t* size)
{
    if (available < 8)
        return 0;
    using Predicate = bool (*)(const uint8_t* data, uint64_t available, uintptr_t predicateData);
    if (predicate && !reinterpret_cast<Predicate>(predicate)(data, available, predicateData))
        return 0;
    uint32_t chunk = ReadLE32(data + 4);
    uint64_t limit = parserData ? static_cast<StreamReader*>(parserData)->GetBufferSize() : 0;
    // A chunk that cannot be whole (smaller than its own head, or larger than the reader's
    // buffer) ends the read: what is there is handed out as the last block.
    if (chunk < 8 || (limit && chunk > limit)) {
        *size = available;
        return zt::core::filesys::kParserLastBlock;
    }
    if (chunk > available)
        return 0;
    *size = chunk;
    return IsChunk(data, "SCEl") ? zt::core::filesys::kParserLastBlock : 1;
}

} // namespace Sonk9
