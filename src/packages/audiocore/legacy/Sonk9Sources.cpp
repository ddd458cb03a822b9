// Voice sources: the last stage of a voice chain, chosen by codec and playing mode from a table
// of constructors. Streamed sources take their channel's packets from the stream packet queue
// and report what they produced so the channel can account for played time.
#include "packages/audiocore/legacy/Sonk9Internal.h"
#include "packages/audiocore/legacy/Sonk9GranuleDecoder.h"
#include "packages/audiocore/legacy/Sonk9MpegDecoder.h"
#include "packages/audiocore/legacy/Sonk9SpeechDecoder.h"
#include "packages/audiocore/legacy/Sonk9XaDecoder.h"

#include <cstring>
#include <new>
#include <algorithm>
#include <vector>

namespace Sonk9 {

namespace {

constexpr int kModeOneShot = 0;
constexpr int kModeLooped = 1;
constexpr int kModeStreamed = 2;

// What every streamed source keeps.
struct StreamedSource {
    Stage header;
    int stream;
    int member;
    const uint8_t* packet;  // null: the packet holds silence
    uint32_t packetBytes;
    uint32_t packetSamples;
    uint32_t position;
    int32_t produced;       // since the last report
};

void InitStreamed(StreamedSource* s, const SourceCreation& c)
{
    VoiceRecord* v = GetVoice(c.voice);
    int master = (v && v->master >= 0) ? v->master : c.voice;
    s->stream = FindStreamOfSound(master);
    s->member = MemberIndex(c.voice);
    s->packet = nullptr;
    s->packetSamples = 0;
    s->position = 0;
    s->produced = 0;
}

// Reports the previous call's samples, then fills `output` from successive packets through
// `decode`, which writes up to n samples of the current packet and returns how many it wrote;
// `onPacket` sees each packet as it is fetched.
template <typename Decode, typename OnPacket>
int RunStreamed(StreamedSource* s, int count, float* output, Decode decode, OnPacket onPacket)
{
    if (s->produced > 0) {
        ReportConsumed(s->stream, s->member, s->produced);
        s->produced = 0;
    }
    int done = 0;
    while (done < count) {
        if (s->position >= s->packetSamples) {
            uint32_t samples = 0;
            bool continuation = false;
            uint32_t bytes = 0;
            void* data = FetchPacket(s->stream, s->member, &samples, &continuation, &bytes);
            if (!data) {
                if (done > 0)
                    std::memset(output + done, 0, sizeof(float) * static_cast<size_t>(count - done));
                break;
            }
            s->packet = data == reinterpret_cast<void*>(intptr_t{-1}) ? nullptr : static_cast<const uint8_t*>(data);
            s->packetBytes = s->packet ? bytes : 0;
            s->packetSamples = samples;
            s->position = 0;
            onPacket(s, continuation);
            continue;
        }
        uint32_t want = static_cast<uint32_t>(count - done);
        uint32_t left = s->packetSamples - s->position;
        uint32_t n = want < left ? want : left;
        uint32_t got = decode(s, output + done, n);
        s->position += got;
        done += static_cast<int>(got);
        if (got < n)
            s->position = s->packetSamples; // the packet gave what it had
    }
    s->produced += done;
    return done;
}

// ---- 16-bit PCM ----

int PcmStreamedProcess(Stage* stage, int count, float*, float* output, int)
{
    auto* s = reinterpret_cast<StreamedSource*>(stage);
    return RunStreamed(s, count, output, [](StreamedSource* src, float* out, uint32_t n) {
        if (!src->packet) {
            std::memset(out, 0, sizeof(float) * n);
            return n;
        }
        // A packet shorter than its count gives what it holds.
        uint64_t readable = src->packetBytes / 2;
        if (src->position >= readable)
            return uint32_t{0};
        if (src->position + n > readable)
            n = static_cast<uint32_t>(readable - src->position);
        const uint8_t* p = src->packet + static_cast<size_t>(src->position) * 2;
        for (uint32_t i = 0; i < n; ++i)
            out[i] = static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(p[2 * i] | (p[2 * i + 1] << 8))));
        return n;
    }, [](StreamedSource*, bool) {});
}

uint32_t StreamedPosition(Stage* stage)
{
    return reinterpret_cast<StreamedSource*>(stage)->position;
}

void PcmStreamedConstruct(Stage* instance, const SourceCreation& c)
{
    auto* s = reinterpret_cast<StreamedSource*>(instance);
    instance->process = &PcmStreamedProcess;
    instance->destroy = nullptr;
    InitStreamed(s, c);
    if (c.positionQuery)
        *c.positionQuery = &StreamedPosition;
}

// ---- ADPCM ----

struct AdpcmStreamedSource {
    StreamedSource base;
    XaDecoder* decoder;
    uint8_t subFormat;
};

int AdpcmStreamedProcess(Stage* stage, int count, float*, float* output, int)
{
    auto* s = reinterpret_cast<AdpcmStreamedSource*>(stage);
    return RunStreamed(
        &s->base, count, output,
        [s](StreamedSource* src, float* out, uint32_t n) -> uint32_t {
            if (!src->packet || !s->decoder) {
                std::memset(out, 0, sizeof(float) * n);
                return n;
            }
            float* p = out;
            return static_cast<uint32_t>(s->decoder->Decode(&p, static_cast<int>(n)));
        },
        [s](StreamedSource* src, bool) {
            XaDecoder* d = s->decoder;
            if (!d || !src->packet || d->remaining > 0)
                return;
            const uint8_t* data = src->packet;
            uint32_t bytes = src->packetBytes;
            if (s->subFormat <= 1) {
                // Two history samples (x[n-1], x[n-2]) head the packet.
                if (bytes < 4) {
                    src->position = src->packetSamples;
                    return;
                }
                d->history1 = static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(data[0] | data[1] << 8)));
                d->history2 = static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(data[2] | data[3] << 8)));
                data += 4;
                bytes -= 4;
            }
            d->Arm(data, bytes, static_cast<int32_t>(src->packetSamples));
            d->armedWord = src->packetSamples * 4;
        });
}

void AdpcmStreamedDestroy(Stage* stage)
{
    auto* s = reinterpret_cast<AdpcmStreamedSource*>(stage);
    if (s->decoder) {
        s->decoder->~XaDecoder();
        FreeStage(s->decoder);
        s->decoder = nullptr;
    }
}

void AdpcmStreamedConstruct(Stage* instance, const SourceCreation& c)
{
    auto* s = reinterpret_cast<AdpcmStreamedSource*>(instance);
    instance->process = &AdpcmStreamedProcess;
    instance->destroy = &AdpcmStreamedDestroy;
    InitStreamed(&s->base, c);
    s->subFormat = c.subFormat;
    void* memory = AllocStage(sizeof(XaDecoder), "New Dummy ID");
    s->decoder = memory ? new (memory) XaDecoder() : nullptr;
    if (c.positionQuery)
        *c.positionQuery = &StreamedPosition;
}

// ---- speech ----

struct SpeechStreamedSource {
    StreamedSource base;
    SpeechDecoder* decoder;
    uint8_t subFormat;
};

int SpeechStreamedProcess(Stage* stage, int count, float*, float* output, int)
{
    auto* s = reinterpret_cast<SpeechStreamedSource*>(stage);
    return RunStreamed(
        &s->base, count, output,
        [s](StreamedSource* src, float* out, uint32_t n) -> uint32_t {
            if (!src->packet || !s->decoder) {
                std::memset(out, 0, sizeof(float) * n);
                return n;
            }
            float* p = out;
            return static_cast<uint32_t>(s->decoder->Deliver(&p, static_cast<int>(n)));
        },
        [s](StreamedSource* src, bool continuation) {
            SpeechDecoder* d = s->decoder;
            if (!d || !src->packet)
                return;
            d->headerFlag = continuation ? 0 : 1;
            d->patchFraming = s->subFormat > 1 ? 1 : 0;
            if (!continuation)
                d->frameLeft = 0;
            if (src->packetBytes < 1) {
                src->position = src->packetSamples;
                return;
            }
            // The packet's first byte is not part of the coded data.
            d->Setup(src->packet + 1, src->packetBytes - 1, src->packetSamples * 4,
                     static_cast<int32_t>(src->packetSamples));
        });
}

void SpeechStreamedDestroy(Stage* stage)
{
    auto* s = reinterpret_cast<SpeechStreamedSource*>(stage);
    if (s->decoder) {
        s->decoder->~SpeechDecoder();
        FreeStage(s->decoder);
        s->decoder = nullptr;
    }
}

void SpeechStreamedConstruct(Stage* instance, const SourceCreation& c)
{
    auto* s = reinterpret_cast<SpeechStreamedSource*>(instance);
    instance->process = &SpeechStreamedProcess;
    instance->destroy = &SpeechStreamedDestroy;
    InitStreamed(&s->base, c);
    s->subFormat = c.subFormat;
    void* memory = AllocStage(sizeof(SpeechDecoder), "New Dummy ID");
    s->decoder = memory ? new (memory) SpeechDecoder() : nullptr;
    if (s->decoder)
        s->decoder->patchFraming = 1;
    if (c.positionQuery)
        *c.positionQuery = &StreamedPosition;
}

// ---- MPEG audio (codec 16) and layer-3 granule units (codec 23) ----

// Decoder state that the two members of a stereo sound share: member 0 decodes both channels
// and leaves the second in the buffer, member 1 copies it from there.
template <class Decoder>
struct SharedDecodeState {
    Decoder* decoder;
    std::vector<float>* buffer;
    uint16_t position[2];
    int references;
    // Member 0's state, for the member built right after it.
    static inline SharedDecodeState* pending = nullptr;
};

template <class Decoder>
struct SharedStreamedSource {
    StreamedSource base;
    SharedDecodeState<Decoder>* state;
    bool decodes; // member 0 of a shared state, or a member with a state of its own
};

// What one decoding call gave: samples written to the outputs, packet samples consumed, and
// whether the packet has nothing more to give.
struct Delivery {
    int written;
    uint32_t consumed;
    bool packetDone;
};

// The two decoders differ in how they are armed, how they fill the second output and what they
// report back; everything else about a shared streamed source is the same.
void ArmPacket(MpegDecoder& d, const uint8_t* packet, uint32_t bytes, uint32_t samples)
{
    // Armed with the packet's own length, so no frame is read past it.
    d.SetPacket(packet, static_cast<int32_t>(bytes), static_cast<int32_t>(samples));
}

void ArmPacket(GranuleDecoder& d, const uint8_t* packet, uint32_t bytes, uint32_t samples)
{
    // Armed with the packet's own length (the sample limit governs within it).
    d.Arm(packet, static_cast<int32_t>(bytes), static_cast<int32_t>(samples));
}

Delivery Deliver(MpegDecoder& d, float* first, float* second, int n)
{
    // A stereo stream without a sharing member drops its second channel into a discard array.
    // Every call gets one: the decoder learns its channel count from the first frame it decodes,
    // which may have two channels although the sound was started with one.
    thread_local std::vector<float> discard;
    if (!second) {
        if (discard.size() < size_t(n))
            discard.resize(size_t(n));
        second = discard.data();
    }
    float* outs[2] = {first, second};
    int delivered = d.Deliver(outs, n);
    int written = d.lastWritten;
    return {written, uint32_t(delivered > 0 ? delivered : 0), written < n || delivered <= 0};
}

Delivery Deliver(GranuleDecoder& d, float* first, float* second, int n)
{
    float* outs[2] = {first, second ? second : first};
    int got = d.Deliver(outs, n);
    return {got, uint32_t(n), got < n};
}

// Packet samples the decoder skipped while member 0 decoded, which member 1 accounts for too.
uint32_t TakeDropped(MpegDecoder& d)
{
    uint32_t dropped = uint32_t(d.droppedLast);
    d.droppedLast = 0;
    return dropped;
}

uint32_t TakeDropped(GranuleDecoder&) { return 0; }

template <class Decoder>
void ReleaseSharedState(SharedDecodeState<Decoder>* st)
{
    if (!st || --st->references > 0)
        return;
    if (SharedDecodeState<Decoder>::pending == st)
        SharedDecodeState<Decoder>::pending = nullptr;
    if (st->decoder) {
        st->decoder->~Decoder();
        FreeStage(st->decoder);
    }
    delete st->buffer;
    st->~SharedDecodeState<Decoder>();
    CoreFree(st);
}

template <class Decoder>
int SharedStreamedProcess(Stage* stage, int count, float*, float* output, int)
{
    auto* s = reinterpret_cast<SharedStreamedSource<Decoder>*>(stage);
    StreamedSource* src = &s->base;
    SharedDecodeState<Decoder>* st = s->state;
    if (src->produced > 0) {
        ReportConsumed(src->stream, src->member, src->produced);
        src->produced = 0;
    }
    int done = 0;
    while (done < count && st && st->decoder) {
        if (src->position >= src->packetSamples) {
            uint32_t samples = 0, bytes = 0;
            bool continuation = false;
            void* data = FetchPacket(src->stream, src->member, &samples, &continuation, &bytes);
            if (!data)
                break;
            src->packet = data == reinterpret_cast<void*>(intptr_t{-1}) ? nullptr : static_cast<const uint8_t*>(data);
            src->packetSamples = samples;
            src->position = 0;
            if (s->decodes && src->packet) {
                if (!continuation)
                    st->decoder->Restart();
                ArmPacket(*st->decoder, src->packet, bytes, samples);
            }
            continue;
        }
        int n = static_cast<int>(std::min<uint32_t>(src->packetSamples - src->position, uint32_t(count - done)));
        if (s->decodes) {
            float* second = nullptr;
            bool shared = st->references > 1 || SharedDecodeState<Decoder>::pending == st;
            if (shared) {
                size_t need = size_t(st->position[0]) + size_t(n);
                if (st->buffer->size() < need)
                    st->buffer->resize(std::max(need, st->buffer->size() * 2));
                second = st->buffer->data() + st->position[0];
            }
            Delivery got = Deliver(*st->decoder, output + done, second, n);
            if (shared)
                st->position[0] = uint16_t(st->position[0] + got.written);
            done += got.written;
            src->position += got.consumed;
            if (got.packetDone)
                src->position = src->packetSamples; // the packet gave what it had
        } else {
            int available = st->position[0] - st->position[1];
            int k = std::min(n, available);
            if (k <= 0)
                break;
            std::memcpy(output + done, st->buffer->data() + st->position[1], sizeof(float) * size_t(k));
            st->position[1] = uint16_t(st->position[1] + k);
            done += k;
            src->position += uint32_t(k) + TakeDropped(*st->decoder);
        }
        if (st->position[0] == st->position[1])
            st->position[0] = st->position[1] = 0;
    }
    if (done > 0 && done < count)
        std::memset(output + done, 0, sizeof(float) * size_t(count - done));
    src->produced += done;
    return done;
}

template <class Decoder>
void SharedStreamedDestroy(Stage* stage)
{
    auto* s = reinterpret_cast<SharedStreamedSource<Decoder>*>(stage);
    ReleaseSharedState(s->state);
    s->state = nullptr;
}

// Member 1 of a stereo sound takes the state member 0 just made; any other member makes its own,
// named `allocationName` in the core allocator.
template <class Decoder>
void SharedStreamedConstruct(Stage* instance, const SourceCreation& c, const char* allocationName)
{
    using State = SharedDecodeState<Decoder>;
    auto* s = reinterpret_cast<SharedStreamedSource<Decoder>*>(instance);
    instance->process = &SharedStreamedProcess<Decoder>;
    instance->destroy = &SharedStreamedDestroy<Decoder>;
    InitStreamed(&s->base, c);
    s->state = nullptr;
    if (c.channels == 2 && s->base.member == 1 && State::pending) {
        s->state = State::pending;
        s->state->references = 2;
        s->decodes = false;
        State::pending = nullptr;
    } else {
        void* memory = CoreAlloc(sizeof(State), allocationName, 16);
        void* decoder = AllocStage(sizeof(Decoder), "New Dummy ID");
        auto* buffer = new (std::nothrow) std::vector<float>();
        if (memory && decoder && buffer) {
            s->state = new (memory) State{new (decoder) Decoder(), buffer, {0, 0}, 1};
            s->decodes = true;
            State::pending = c.channels == 2 && s->base.member == 0 ? s->state : nullptr;
        } else {
            CoreFree(memory);
            FreeStage(decoder);
            delete buffer;
        }
    }
    if (c.positionQuery)
        *c.positionQuery = &StreamedPosition;
}

using MpegStreamedSource = SharedStreamedSource<MpegDecoder>;
using GranuleStreamedSource = SharedStreamedSource<GranuleDecoder>;

void MpegStreamedConstruct(Stage* instance, const SourceCreation& c)
{
    SharedStreamedConstruct<MpegDecoder>(instance, c, "mpegdecode");
}

void GranuleStreamedConstruct(Stage* instance, const SourceCreation& c)
{
    SharedStreamedConstruct<GranuleDecoder>(instance, c, "qvlayer3pdecode");
}

// ---- memory-resident sounds (one-shot and looped) ----
//
// The whole sound lies in memory. 16-bit PCM is interleaved frames, each member reading its own
// channel; ADPCM and speech data are planar, channel m being the m-th of `channels` equal parts
// of the data; granule units carry every channel in each unit. Speech in memory is framed (a
// marker byte before every frame, 0xEE announcing a patch after it, the stream header after the
// first marker), so that a frame whose marker would lie at or past the data's end ends the data. Loop points are sample
// indices of one channel: a loop plays [loop start, loop end) again and again once the playing
// reaches loop end (loop start -1 reads as 0). A one-shot sound ends at its data's end: that call
// fills the rest of its output with zeros, the next returns -1.

enum class MemoryKind : uint8_t { Pcm, Adpcm, Speech, Granule };

// The record that holds a granule decoder of a memory sound, named for mono or stereo and
// one-shot or looped in the core allocator.
struct GranuleMemoryState {
    GranuleDecoder* decoder;
};

struct MemorySource {
    Stage header;
    MemoryKind kind;
    bool looped;
    bool ended;
    int channels;
    int member;
    const uint8_t* data;   // this member's plane (PCM: the first frame)
    uint32_t bytes;        // bytes readable at data
    uint32_t total;        // samples per channel; UINT32_MAX while unknown (granule units)
    uint32_t loopStart;
    uint32_t loopEnd;
    uint32_t position;
    XaDecoder* xa;
    SpeechDecoder* speech;
    GranuleMemoryState* granule;
    alignas(16) float other[kMaxBlock]; // a granule unit's channels this member does not play
};

constexpr uint32_t kUnknownLength = UINT32_MAX;

// Samples in ADPCM data, by the unit rule the decoder reads it with: a raw chunk when it starts
// with its mark and is whole, else a block; a partial or marked-but-short unit ends the data.
uint32_t CountAdpcmSamples(const uint8_t* data, uint32_t bytes)
{
    uint64_t samples = 0;
    uint32_t at = 0;
    while (at < bytes) {
        uint32_t left = bytes - at;
        if (data[at] == 0xEE) {
            if (left < 61)
                break;
            at += 61;
        } else {
            if (left < 15)
                break;
            at += 15;
        }
        samples += 28;
    }
    return samples > 0x7FFFFFF0u ? 0x7FFFFFF0u : static_cast<uint32_t>(samples);
}

// Puts the decoder back at the data's start.
void RestartMemoryDecoder(MemorySource* s)
{
    if (s->xa) {
        *s->xa = XaDecoder();
        s->xa->Arm(s->data, s->bytes, static_cast<int32_t>(s->total));
    }
    if (s->speech) {
        *s->speech = SpeechDecoder();
        s->speech->patchFraming = 1;
        s->speech->headerFlag = 1;
        // Delivery is bounded by the frames the data holds, not by a count.
        if (s->data)
            s->speech->Setup(s->data, s->bytes, 0x7FFFFFF0u * 4u, 0x7FFFFFF0);
    }
    if (s->granule && s->granule->decoder) {
        s->granule->decoder->Restart();
        s->granule->decoder->Arm(s->data, static_cast<int32_t>(s->bytes), -1);
    }
}

// Writes up to n (≤ kMaxBlock) samples of this member from the current position; fewer when the
// data runs dry.
uint32_t PullMemory(MemorySource* s, float* out, uint32_t n)
{
    switch (s->kind) {
    case MemoryKind::Pcm: {
        uint32_t left = s->total - s->position;
        if (n > left)
            n = left;
        size_t stride = static_cast<size_t>(s->channels) * 2;
        const uint8_t* p = s->data + static_cast<size_t>(s->position) * stride + static_cast<size_t>(s->member) * 2;
        for (uint32_t i = 0; i < n; ++i, p += stride)
            out[i] = static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))));
        return n;
    }
    case MemoryKind::Adpcm: {
        if (!s->xa)
            return 0;
        float* p = out;
        return static_cast<uint32_t>(s->xa->Decode(&p, static_cast<int>(n)));
    }
    case MemoryKind::Speech: {
        SpeechDecoder* d = s->speech;
        uint32_t got = 0;
        while (d && d->remaining > 0 && got < n) {
            // A frame needs a byte after its marker. (Past the data the bit reader holds zero
            // bits while its read position stays at the end, which puts the marker it finds at
            // the last byte.)
            if (d->frameLeft == 0 && (!d->marker || d->end - d->marker <= 1))
                break;
            // At most to the frame's end, so every frame start passes the test above.
            int k = static_cast<int>(n - got);
            int frame = d->frameLeft > 0 ? d->frameLeft : SpeechDecoder::kFrame;
            if (k > frame)
                k = frame;
            float* p = out + got;
            int r = d->Deliver(&p, k);
            if (r <= 0)
                break;
            got += static_cast<uint32_t>(r);
        }
        return got;
    }
    case MemoryKind::Granule: {
        if (!s->granule || !s->granule->decoder)
            return 0;
        float* outs[2] = {s->other, s->other};
        outs[s->member < 2 ? s->member : 0] = out;
        return static_cast<uint32_t>(s->granule->decoder->Deliver(outs, static_cast<int>(n)));
    }
    }
    return 0;
}

// Back to the loop start: PCM seeks; coded data decodes again from its start and drops the
// samples before the loop.
void RewindToLoop(MemorySource* s)
{
    if (s->kind == MemoryKind::Pcm) {
        s->position = s->loopStart;
        return;
    }
    RestartMemoryDecoder(s);
    s->position = 0;
    while (s->position < s->loopStart) {
        uint32_t n = std::min<uint32_t>(s->loopStart - s->position, kMaxBlock);
        uint32_t got = PullMemory(s, s->other, n);
        s->position += got;
        if (got < n) {
            // The data ends before the loop start: nothing can loop.
            s->looped = false;
            s->total = s->position;
            return;
        }
    }
}

int MemoryProcess(Stage* stage, int count, float*, float* output, int)
{
    auto* s = reinterpret_cast<MemorySource*>(stage);
    if (s->ended)
        return -1;
    uint32_t done = 0;
    uint32_t wanted = count > 0 ? static_cast<uint32_t>(count) : 0;
    while (done < wanted) {
        uint32_t end = s->looped ? s->loopEnd : s->total;
        if (s->position >= end) {
            if (s->looped) {
                RewindToLoop(s);
                continue;
            }
            s->ended = true;
            break;
        }
        uint32_t n = std::min<uint32_t>({wanted - done, end - s->position, kMaxBlock});
        uint32_t got = PullMemory(s, output + done, n);
        s->position += got;
        done += got;
        if (got < n) {
            // The data ends here: its true length is known now.
            s->total = s->position;
            if (s->looped && s->loopEnd > s->total)
                s->loopEnd = s->total;
            if (s->looped && s->loopEnd <= s->loopStart)
                s->looped = false;
        }
    }
    if (done == 0 && s->ended)
        return -1;
    if (done < wanted)
        std::memset(output + done, 0, sizeof(float) * (wanted - done));
    return static_cast<int>(done);
}

uint32_t MemoryPosition(Stage* stage)
{
    return reinterpret_cast<MemorySource*>(stage)->position;
}

void MemoryDestroy(Stage* stage)
{
    auto* s = reinterpret_cast<MemorySource*>(stage);
    if (s->xa) {
        s->xa->~XaDecoder();
        FreeStage(s->xa);
        s->xa = nullptr;
    }
    if (s->speech) {
        s->speech->~SpeechDecoder();
        FreeStage(s->speech);
        s->speech = nullptr;
    }
    if (s->granule) {
        if (s->granule->decoder) {
            s->granule->decoder->~GranuleDecoder();
            FreeStage(s->granule->decoder);
        }
        CoreFree(s->granule);
        s->granule = nullptr;
    }
}

// The fields every memory source shares; the loop is kept only when it holds samples.
void InitMemory(MemorySource* s, const SourceCreation& c, MemoryKind kind, bool looped)
{
    s->header.process = &MemoryProcess;
    s->header.destroy = &MemoryDestroy;
    s->kind = kind;
    s->ended = false;
    s->channels = c.channels > 0 ? c.channels : 1;
    s->member = s->header.member;
    if (s->member >= s->channels)
        s->member = 0;
    s->data = static_cast<const uint8_t*>(c.data);
    s->bytes = c.data ? c.length : 0;
    s->total = 0;
    s->position = 0;
    s->xa = nullptr;
    s->speech = nullptr;
    s->granule = nullptr;
    s->looped = looped;
    s->loopStart = c.loopStart > 0 ? static_cast<uint32_t>(c.loopStart) : 0;
    s->loopEnd = c.loopEnd > 0 ? static_cast<uint32_t>(c.loopEnd) : 0;
    if (c.positionQuery)
        *c.positionQuery = &MemoryPosition;
}

// Clamps the loop to the data's length, dropping a loop that holds nothing.
void SettleLoop(MemorySource* s)
{
    if (!s->looped)
        return;
    if (s->total != kUnknownLength && s->loopEnd > s->total)
        s->loopEnd = s->total;
    if (s->loopEnd <= s->loopStart)
        s->looped = false;
}

void PcmMemoryConstruct(Stage* instance, const SourceCreation& c, bool looped)
{
    auto* s = reinterpret_cast<MemorySource*>(instance);
    InitMemory(s, c, MemoryKind::Pcm, looped);
    s->total = s->bytes / (static_cast<uint32_t>(s->channels) * 2);
    SettleLoop(s);
}
void PcmOneShotConstruct(Stage* i, const SourceCreation& c) { PcmMemoryConstruct(i, c, false); }
void PcmLoopedConstruct(Stage* i, const SourceCreation& c) { PcmMemoryConstruct(i, c, true); }

void AdpcmMemoryConstruct(Stage* instance, const SourceCreation& c, bool looped)
{
    auto* s = reinterpret_cast<MemorySource*>(instance);
    InitMemory(s, c, MemoryKind::Adpcm, looped);
    uint32_t plane = s->bytes / static_cast<uint32_t>(s->channels);
    s->data = s->data ? s->data + static_cast<size_t>(plane) * static_cast<size_t>(s->member) : nullptr;
    s->bytes = s->data ? plane : 0;
    s->total = s->data ? CountAdpcmSamples(s->data, s->bytes) : 0;
    void* memory = AllocStage(sizeof(XaDecoder), "New Dummy ID");
    s->xa = memory ? new (memory) XaDecoder() : nullptr;
    if (!s->xa)
        s->total = 0;
    RestartMemoryDecoder(s);
    SettleLoop(s);
}
void AdpcmOneShotConstruct(Stage* i, const SourceCreation& c) { AdpcmMemoryConstruct(i, c, false); }
void AdpcmLoopedConstruct(Stage* i, const SourceCreation& c) { AdpcmMemoryConstruct(i, c, true); }

void SpeechMemoryConstruct(Stage* instance, const SourceCreation& c, bool looped)
{
    auto* s = reinterpret_cast<MemorySource*>(instance);
    InitMemory(s, c, MemoryKind::Speech, looped);
    uint32_t plane = s->bytes / static_cast<uint32_t>(s->channels);
    s->data = s->data && plane > 0 ? s->data + static_cast<size_t>(plane) * static_cast<size_t>(s->member) : nullptr;
    s->bytes = s->data ? plane : 0;
    s->total = s->data ? kUnknownLength : 0;
    void* memory = AllocStage(sizeof(SpeechDecoder), "New Dummy ID");
    s->speech = memory ? new (memory) SpeechDecoder() : nullptr;
    if (!s->speech)
        s->total = 0;
    RestartMemoryDecoder(s);
    SettleLoop(s);
}
void SpeechOneShotConstruct(Stage* i, const SourceCreation& c) { SpeechMemoryConstruct(i, c, false); }
void SpeechLoopedConstruct(Stage* i, const SourceCreation& c) { SpeechMemoryConstruct(i, c, true); }

// Each member of a granule-unit sound runs its own decoder over the whole data and keeps its
// channel.
void GranuleMemoryConstruct(Stage* instance, const SourceCreation& c, bool looped)
{
    auto* s = reinterpret_cast<MemorySource*>(instance);
    InitMemory(s, c, MemoryKind::Granule, looped);
    s->total = kUnknownLength;
    const char* name = s->channels == 2 ? (looped ? "StereoLoopedQvLayer3Decode" : "StereoQvLayer3Decode")
                                        : (looped ? "LoopQvLayer3Decode" : "MonoQvLayer3Decode");
    void* record = CoreAlloc(sizeof(GranuleMemoryState), name, 16);
    void* decoder = AllocStage(sizeof(GranuleDecoder), "New Dummy ID");
    if (record && decoder && s->data) {
        s->granule = new (record) GranuleMemoryState{new (decoder) GranuleDecoder()};
        RestartMemoryDecoder(s);
    } else {
        CoreFree(record);
        FreeStage(decoder);
        s->total = 0;
    }
    SettleLoop(s);
}
void GranuleOneShotConstruct(Stage* i, const SourceCreation& c) { GranuleMemoryConstruct(i, c, false); }
void GranuleLoopedConstruct(Stage* i, const SourceCreation& c) { GranuleMemoryConstruct(i, c, true); }

} // namespace

void InstallCodecCallbacks()
{
    State().sources[CodecSlot(23) * 3 + kModeOneShot] = {&GranuleOneShotConstruct, sizeof(MemorySource)};
    State().sources[CodecSlot(23) * 3 + kModeLooped] = {&GranuleLoopedConstruct, sizeof(MemorySource)};
    State().sources[CodecSlot(23) * 3 + kModeStreamed] = {&GranuleStreamedConstruct, sizeof(GranuleStreamedSource)};
}

void InstallStreamCallback()
{
    State().sources[CodecSlot(16) * 3 + kModeStreamed] = {&MpegStreamedConstruct, sizeof(MpegStreamedSource)};
}

int CodecSlot(int codec)
{
    switch (codec) {
    case 8: return 0;
    case 10: return 1;
    case 4: return 2;
    case 22: return 3;
    case 16: return 4;
    case 23: return 5;
    default: return -1;
    }
}

void FillBuiltInSources(SourceEntry* table)
{
    table[CodecSlot(8) * 3 + kModeOneShot] = {&PcmOneShotConstruct, sizeof(MemorySource)};
    table[CodecSlot(8) * 3 + kModeLooped] = {&PcmLoopedConstruct, sizeof(MemorySource)};
    table[CodecSlot(10) * 3 + kModeOneShot] = {&AdpcmOneShotConstruct, sizeof(MemorySource)};
    table[CodecSlot(10) * 3 + kModeLooped] = {&AdpcmLoopedConstruct, sizeof(MemorySource)};
    for (int codec : {4, 22}) {
        table[CodecSlot(codec) * 3 + kModeOneShot] = {&SpeechOneShotConstruct, sizeof(MemorySource)};
        table[CodecSlot(codec) * 3 + kModeLooped] = {&SpeechLoopedConstruct, sizeof(MemorySource)};
    }
    table[CodecSlot(8) * 3 + kModeStreamed] = {&PcmStreamedConstruct, sizeof(StreamedSource)};
    table[CodecSlot(10) * 3 + kModeStreamed] = {&AdpcmStreamedConstruct, sizeof(AdpcmStreamedSource)};
    table[CodecSlot(4) * 3 + kModeStreamed] = {&SpeechStreamedConstruct, sizeof(SpeechStreamedSource)};
    table[CodecSlot(22) * 3 + kModeStreamed] = {&SpeechStreamedConstruct, sizeof(SpeechStreamedSource)};
}

bool CreateSourceChain(int voice, int codec, bool looped, const void* data, uint32_t length,
                       const uint8_t* timeStretch, uint32_t timeStretchLength, int channels, int sampleRate,
                       int loopStart, int loopEnd, uint8_t subFormat, int member)
{
    (void)looped;
    MixerVoice* mv = GetMixerVoice(voice);
    if (!mv)
        return false;
    mv->head = nullptr;
    mv->source = mv->timeStretch = mv->resampler = mv->lowpass = mv->highpass = nullptr;
    mv->positionQuery = nullptr;
    int mode = data ? (loopEnd >= 0 ? kModeLooped : kModeOneShot) : kModeStreamed;
    int slot = CodecSlot(codec);
    bool built = false;
    if (slot >= 0) {
        const SourceEntry& entry = State().sources[slot * 3 + mode];
        if (entry.construct) {
            auto* stage = static_cast<Stage*>(AllocStage(entry.size, "Mixer Decoder Instance Data"));
            if (stage) {
                std::memset(stage, 0, entry.size);
                stage->order = kOrderSource;
                stage->member = static_cast<uint8_t>(member);
                SourceCreation creation{data,         length, channels, sampleRate, loopStart, loopEnd, voice,
                                        CpuFeatures(), subFormat, &mv->positionQuery};
                entry.construct(stage, creation);
                InsertStage(&mv->head, stage);
                mv->source = stage;
                built = true;
            }
        }
    }
    if (timeStretch) {
        VoiceRecord* v = GetVoice(voice);
        int master = (v && v->master >= 0) ? v->master : voice;
        AddTimeStretchStage(voice, timeStretch, timeStretchLength, data ? -1 : FindStreamOfSound(master));
    }
    mv->state = kMixerChainBuilt;
    return built;
}

} // namespace Sonk9
