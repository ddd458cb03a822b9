/*
 * Plays the caller's PCM packets in submission order through one decoder. Commands append packets
 * to a linked pending list; Service creates the decoder after a play and moves packets into an
 * in-flight ring; Process pulls samples from the entry at readIndex and marks it played, and a
 * later Service frees it. Play empties the ring but keeps the pending list, so packets submitted
 * ahead of a play are still used, while stop drops both and arms a short fade from the last
 * output. GetInputSamples has to run before Process, as it stores the pass length.
 */
#include "packages/audiocore/players/PacketPlayer.h"

#include "packages/audiocore/DecoderInstance.h"
#include "packages/audiocore/MixPrimitives.h"
#include "packages/audiocore/Request.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"
#include "packages/audiocore/decoders/pcm/PcmDecoder.h"

#include <cmath>
#include <cstring>

namespace zt::audio::core {
namespace {

using Packet = PacketPlayer::Packet;
constexpr int kRing = PacketPlayer::kInFlight;

enum PlayState : uint8_t { kIdle = 0, kPlayRequested = 1, kPlaying = 2, kStopped = 4 };
enum EntryState : uint8_t { kFree = 0, kQueued = 1, kPlayed = 2 };

// Ties a packet to the decoder slot that holds its data. Process moves an entry from kQueued to
// kPlayed; Service alone returns a played one to kFree, except when play or stop clears the whole
// ring.
struct InFlight {
    Packet* packet;
    uint32_t played;
    uint8_t slot;
    uint8_t state;
};

// queuedSamples is a running total of the frames handed to the decoder since the last play; it
// does not go down as they are heard.
struct External {
    uint32_t queuedSamples;
    uint32_t format;
};

// The header has to stay first for the casts from PlugIn, and held last, because its further
// channels lie past the declared element. writeIndex is moved by Service and readIndex by Process;
// equal indices mean an empty or a full ring, so the code tests the entry's state instead.
struct Instance {
    PlugIn header;
    Value attributes[1];
    Packet* pendingHead;
    Packet* pendingTail;
    InFlight inFlight[kRing];
    DecoderInstance* decoder;
    External* external;
    Request service;
    float rate;
    float outputRate;
    uint32_t format;
    uint32_t samplesPlayed;
    uint16_t scratchSize;
    uint16_t requested;
    uint8_t playState;
    uint8_t channels;
    uint8_t capacity;
    uint8_t rampOut;
    uint8_t writeIndex;
    uint8_t readIndex;
    uint8_t serviceRegistered;
    uint8_t samplesHeld;
    float held[1]; // one per output channel

    float* Held() { return held; }
};

struct PlayCommand {
    CommandHandler handler;
    Instance* player;
    uint32_t format;
    float rate;
    uint32_t channels;
    uint32_t reserved;
};
struct SubmitCommand {
    CommandHandler handler;
    Instance* player;
    Packet* packet;
};
struct StopCommand {
    CommandHandler handler;
    Instance* player;
};

void ClearInFlight(Instance* s)
{
    for (InFlight& e : s->inFlight)
        e = InFlight{nullptr, 0, 0, kFree};
    s->writeIndex = s->readIndex = 0;
}

void DestroyDecoder(Instance* s)
{
    if (s->decoder)
        DecoderInstance::Destroy(s->decoder);
    s->decoder = nullptr;
}

uint32_t ExecutePlay(void* record)
{
    auto* c = static_cast<PlayCommand*>(record);
    Instance* s = c->player;
    // The ring is cleared along with the decoder, because its slot numbers mean nothing to the
    // next one. Service builds that one when it sees kPlayRequested.
    DestroyDecoder(s);
    ClearInFlight(s);
    s->format = c->format;
    s->rate = c->rate;
    s->channels = uint8_t(c->channels);
    s->playState = kPlayRequested;
    s->samplesPlayed = 0;
    if (s->external) {
        s->external->queuedSamples = 0;
        s->external->format = c->format;
    }
    return sizeof(PlayCommand);
}

// The list runs through the packets' own link fields, so a packet must stay alive, and must not be
// submitted again, while it is pending. A null packet is ignored.
uint32_t ExecuteSubmit(void* record)
{
    auto* c = static_cast<SubmitCommand*>(record);
    Instance* s = c->player;
    if (!c->packet)
        return sizeof(SubmitCommand);
    c->packet->link = nullptr;
    if (s->pendingTail)
        s->pendingTail->link = c->packet;
    else
        s->pendingHead = c->packet;
    s->pendingTail = c->packet;
    return sizeof(SubmitCommand);
}

uint32_t ExecuteStop(void* record)
{
    Instance* s = static_cast<StopCommand*>(record)->player;
    DestroyDecoder(s);
    s->playState = kStopped;
    s->pendingHead = s->pendingTail = nullptr;
    ClearInFlight(s);
    s->rampOut = PacketPlayer::kRampOutSamples;
    return sizeof(StopCommand);
}

// The step limit ends the walk after about a million links, whatever the list looks like.
bool InPending(const Instance* s, const Packet* p)
{
    int guard = 0;
    for (const Packet* q = s->pendingHead; q && guard < 1 << 20; q = q->link, ++guard)
        if (q == p)
            return true;
    return false;
}

// Moves pending packets into free in-flight entries and the decoder; the count queued.
int QueuePending(Instance* s, bool first)
{
    int queued = 0;
    // Two things have to be free before a packet moves: the ring entry here and the decoder's next
    // slot below. If either is taken, the packet stays at the head and order is kept.
    while (s->pendingHead && s->inFlight[s->writeIndex].state == kFree) {
        Packet* p = s->pendingHead;
        // Empty packets skip this test, as they need no decoder slot.
        if (p->frames != 0 && s->decoder->Packets()[s->decoder->writeIndex].sampleCount != 0)
            break; // the decoder's table is full: wait
        s->pendingHead = p->link;
        if (!s->pendingHead)
            s->pendingTail = nullptr;
        if (p->frames == 0)
            continue; // an empty packet plays nothing and is done at once
        // Format 0 has two bytes per sample and the other four: 480 stereo frames are 1920 or 3840
        // bytes.
        const uint32_t bytes = p->frames * uint32_t(s->channels) * (s->format == 0 ? 2u : 4u);
        const int slot = s->decoder->QueuePacket(static_cast<const uint8_t*>(p->data), p->frames,
                                                 uint8_t(first ? 0 : 1), 0, nullptr, 0, bytes);
        if (!s->pendingHead)
            s->pendingTail = nullptr;
        s->inFlight[s->writeIndex] = InFlight{p, 0, uint8_t(slot), kQueued};
        if (s->external)
            s->external->queuedSamples += p->frames;
        s->writeIndex = uint8_t((s->writeIndex + 1) % kRing);
        ++queued;
    }
    return queued;
}

// Frees finished entries, publishes the time played, then feeds the decoder. The state kPlaying is
// set only once a decoder exists, and QueuePending relies on that.
void Service(void* data, float)
{
    auto* s = static_cast<Instance*>(data);
    if (s->header.voice && s->header.voice->state == kVoiceStopped)
        return;
    // A played entry is given back only when its decoder slot has nothing left, or when the
    // decoder itself is gone.
    for (InFlight& e : s->inFlight)
        if (e.state == kPlayed && (!s->decoder || s->decoder->Available(e.slot) == 0))
            e = InFlight{nullptr, 0, 0, kFree};
    if (s->playState != kPlayRequested && s->playState != kPlaying) {
        s->attributes[0] = Value::Double(0.0);
        return;
    }
    // 24000 samples at 48000 Hz give 0.5 seconds; a rate of 0 is allowed by the parameter range
    // and gives 0.
    s->attributes[0] = Value::Double(s->rate > 0.0f ? double(s->samplesPlayed) / double(s->rate) : 0.0);
    if (s->inFlight[s->writeIndex].state != kFree)
        return;
    if (s->playState == kPlayRequested) {
        const DecoderDescriptor* d = s->format == 0 ? PcmDecoder::GetP6L0() : PcmDecoder::GetPFN0();
        System* system = s->header.system;
        system->Lock();
        // With a channel count of 0 no decoder is created, so the play stays requested and nothing
        // is heard.
        s->decoder = s->channels >= 1 ? DecoderInstance::Create(d, s->channels, kRing, system) : nullptr;
        system->Unlock();
        if (!s->decoder)
            return; // tried again next frame
        // Held in 16 bits, so larger totals are capped at 65535 rather than wrapped.
        s->scratchSize = uint16_t(s->decoder->totalBytes > 0xFFFF ? 0xFFFF : s->decoder->totalBytes);
        s->playState = kPlaying;
        QueuePending(s, true);
        return;
    }
    QueuePending(s, false);
}

void Release(PlugIn* p)
{
    auto* s = reinterpret_cast<Instance*>(p);
    DestroyDecoder(s);
    if (s->serviceRegistered) {
        p->system->CancelRequest(&s->service);
        s->serviceRegistered = 0;
    }
    if (s->external) {
        p->system->Free(s->external);
        s->external = nullptr;
    }
}

void HandleEvent(PlugIn* p, int eventIndex, Value* v)
{
    auto* s = reinterpret_cast<Instance*>(p);
    switch (eventIndex) {
    case PacketPlayer::EVENT_PLAY: {
        // Rounded to a whole count; a negative value becomes 0 before the conversion to unsigned.
        const double channels = std::nearbyint(v[2].Number());
        PlayCommand record{&ExecutePlay, s, uint32_t(std::nearbyint(v[0].Number())), float(v[1].Number()),
                           uint32_t(channels < 0 ? 0 : channels), 0};
        p->system->AppendCommand(&record, sizeof record);
        return;
    }
    case PacketPlayer::EVENT_SUBMIT: {
        SubmitCommand record{&ExecuteSubmit, s, static_cast<Packet*>(v[0].AsPointer())};
        p->system->AppendCommand(&record, sizeof record);
        return;
    }
    case PacketPlayer::EVENT_STOP: {
        StopCommand record{&ExecuteStop, s};
        p->system->AppendCommand(&record, sizeof record);
        return;
    }
    // A packet is unfinished while it is pending or queued in the ring. One found in neither place
    // counts as done, which covers empty packets, entries already freed and packets dropped by a
    // stop.
    case PacketPlayer::EVENT_ISPACKETDONE: {
        const auto* packet = static_cast<const Packet*>(v[0].AsPointer());
        bool done = true;
        if (InPending(s, packet)) {
            done = false;
        } else {
            for (const InFlight& e : s->inFlight)
                if (e.state != kFree && e.packet == packet)
                    done = e.state == kPlayed;
        }
        v[1] = Value::Integer(done ? 1 : 0);
        return;
    }
    default: return;
    }
}

uint32_t GetRequestTicks(PlugIn* p) { return reinterpret_cast<Instance*>(p)->service.lastServiceTicks; }

const PlugInMethods kMethods = {&Release, &HandleEvent, &GetRequestTicks, kDefaultPlugInMethods.Destroy};

// Instance already holds one float for the fade, so 6 output channels add 5 more, or 20 bytes.
// Without a spec, or with 0 channels, one channel is assumed.
uint32_t GetSize(const PlugInSpec* spec)
{
    const int channels = spec && spec->outputChannels ? spec->outputChannels : 1;
    return uint32_t(sizeof(Instance) + sizeof(float) * size_t(channels > 1 ? channels - 1 : 0));
}

bool Construct(PlugIn* p, const Value*)
{
    auto* s = reinterpret_cast<Instance*>(p);
    p->methods = &kMethods;
    p->attributes = s->attributes;
    PlugInDescriptor::GetAttributeDefaults(p->descriptor, s->attributes);
    s->pendingHead = s->pendingTail = nullptr;
    ClearInFlight(s);
    s->decoder = nullptr;
    s->rate = 48000.0f;
    s->outputRate = p->system->sampleRate;
    s->format = 1;
    s->samplesPlayed = 0;
    s->scratchSize = 0;
    s->requested = 0;
    s->playState = kIdle;
    s->channels = 1;
    s->capacity = p->outputChannels;
    s->rampOut = 0;
    s->samplesHeld = 0;
    s->serviceRegistered = 0;
    s->service.Init();
    for (int k = 0; k < p->outputChannels; ++k)
        s->Held()[k] = 0.0f;
    s->external = static_cast<External*>(p->system->Alloc(sizeof(External), "PacketPlayer RequestExternal array", 16));
    if (!s->external)
        return false;
    *s->external = External{0, 1};
    // On failure the block is freed here and the pointer cleared, so a later Release would not
    // free it twice.
    if (p->system->SubmitRequest(&s->service, &Service, s, "PacketPlayer", 1, 1) != 0) {
        p->system->Free(s->external);
        s->external = nullptr;
        return false;
    }
    s->serviceRegistered = 1;
    return true;
}

// Only records the pass length for Process and RampOut; no input is requested, since the samples
// come from packets.
int GetInputSamples(PlugIn* p, MixContext*, bool, int wanted)
{
    reinterpret_cast<Instance*>(p)->requested = uint16_t(wanted);
    return 0;
}

// Process calls this only while rampOut is not 0, which keeps the division below valid.
int RampOut(Instance* s, MixContext* c)
{
    const int n = s->rampOut < s->requested ? s->rampOut : s->requested;
    const int channels = s->header.outputChannels;
    for (int k = 0; k < channels && k < kMaxChannels; ++k) {
        float* out = c->current->Channel(k);
        // Dividing by the samples still left keeps the slope the same across passes. From 0.8 with
        // 16 left the step is 0.05; after a pass of 10, 0.3 remains over 6 samples, again 0.05.
        const float step = s->Held()[k] / float(s->rampOut);
        for (int j = 0; j < n; ++j) {
            s->Held()[k] -= step;
            out[j] = s->Held()[k];
        }
    }
    s->rampOut = uint8_t(s->rampOut - n);
    // The pass is only as long as the fade still needs, so it can be shorter than requested.
    c->passSamples = n;
    c->channelCount = uint8_t(channels);
    c->signalSampleRate = s->outputRate;
    if (s->rampOut == 0)
        s->samplesHeld = 0;
    return 1;
}

int Process(PlugIn* p, MixContext* c, bool)
{
    auto* s = reinterpret_cast<Instance*>(p);
    if (s->rampOut && s->samplesHeld)
        return RampOut(s, c);
    if ((s->playState != kPlayRequested && s->playState != kPlaying) || !s->decoder)
        return 0;
    const int channels = s->channels < kMaxChannels ? s->channels : kMaxChannels;
    c->channelCount = uint8_t(channels);
    // Output is at the packets' own rate, not the system's; the fade reports outputRate instead.
    c->signalSampleRate = s->rate;
    int delivered = 0;
    const int wanted = s->requested;
    // Steps over entries that are no longer queued, stopping at writeIndex, where nothing has been
    // written yet.
    for (int guard = 0; guard < kRing && s->inFlight[s->readIndex].state != kQueued && s->readIndex != s->writeIndex;
         ++guard)
        s->readIndex = uint8_t((s->readIndex + 1) % kRing);
    // One pass can span several packets. With 256 wanted and 100 left in the first, 100 are
    // pulled, the entry is marked played, and the next packet supplies 156 from sample 100 on.
    while (delivered < wanted && s->inFlight[s->readIndex].state == kQueued) {
        InFlight& e = s->inFlight[s->readIndex];
        const uint32_t left = s->decoder->Available(e.slot);
        const int n = int(uint32_t(wanted - delivered) < left ? uint32_t(wanted - delivered) : left);
        if (n > 0) {
            BufferDesc view = *c->current;
            // Shifts the start of the view so that this pull lands behind what earlier packets
            // delivered.
            view.samples = c->current->samples + delivered;
            view.capacity = uint8_t(channels);
            const int got = s->decoder->Pull(&view, n);
            delivered += got > 0 ? got : 0;
            s->samplesPlayed += uint32_t(got > 0 ? got : 0);
            e.played += uint32_t(got > 0 ? got : 0);
            // Leaving here prevents an endless loop when the decoder reports samples but delivers
            // none.
            if (got <= 0)
                break;
        }
        // Also reached when nothing was left to pull, so an exhausted entry cannot block the ones
        // behind it.
        if (s->decoder->Available(e.slot) == 0) {
            e.state = kPlayed;
            s->readIndex = uint8_t((s->readIndex + 1) % kRing);
        }
    }
    if (delivered == 0)
        return 0;
    // Keeps the last decoded sample of each channel as the starting level for a fade after stop.
    // held has one float per output channel, hence the second bound.
    for (int k = 0; k < channels && k < p->outputChannels; ++k)
        s->Held()[k] = c->current->Channel(k)[delivered - 1];
    s->samplesHeld = 1;
    // An underrun inside the pass is silence.
    for (int k = 0; k < channels; ++k)
        if (delivered < wanted)
            ClearSamples(c->current->Channel(k) + delivered, wanted - delivered);
    // The full length is reported even after an underrun, while samplesPlayed counted only decoded
    // samples, so the published time stands still during the silence.
    c->passSamples = wanted;
    return 1;
}

// One attribute comes first, then the event parameters in the order HandleEvent indexes v; the
// parameter counts in kEvents, 3 + 0 + 1 + 2, match the six rows after it.
ValueDef gDefs[] = {
    MakeDef(kValueOutput, kValueDouble, 0.0, 0.0, 1e300),     // ATTRIBUTE_GETTIMEPLAYED
    MakeDef(kValueInput, kValueEnum, 1.0, 0.0, 1.0),           // PLAYPARAM_FORMAT
    MakeDef(kValueInput, kValueFloat, 48000.0, 0.0, 192000.0), // PLAYPARAM_SAMPLERATE
    MakeDef(kValueInput, kValueFloat, 1.0, 0.0, 6.0),          // PLAYPARAM_NUMCHANNELS
    MakeDef(kValueInput, kValuePointer, 0.0, 0.0, 0.0),        // SUBMITPARAM_PACKET
    MakeDef(kValueInput, kValuePointer, 0.0, 0.0, 0.0),        // ISPACKETDONEPARAM_PACKET
    MakeDef(kValueOutput, kValueInteger, 0.0, 0.0, 1.0),       // ISPACKETDONEPARAM_ISPACKETDONE
};
const EventDef kEvents[] = {{3, 0}, {0, 0}, {1, 0}, {2, 0}};
const int8_t kChannels[] = {0, kChannelsAny, kChannelsEnd};

} // namespace

PlugInDescriptor gPacketPlayerDescriptor = {
    "PacketPlayer", &GetSize, &Construct, &GetInputSamples, &Process, kChannels, gDefs, kEvents,
    FourCc("PPl0"), PLUGINTYPE_INPUT_SOURCE, 0, 1, 4, {0, 1}, 0,
};

PlugInDescriptor* PacketPlayer::GetDescriptor() { return &gPacketPlayerDescriptor; }

} // namespace zt::audio::core
