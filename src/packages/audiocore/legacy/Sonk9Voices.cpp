// Sounds of the legacy library: groups of voices (one per channel) allocated with priorities and
// stealing, pitched together, panned by azimuth over five speakers, and fed from stream packet
// queues whose memory belongs to the stream channel.
#include "packages/audiocore/legacy/Sonk9Internal.h"
#include "packages/audiocore/System.h"

#include <cmath>
#include <cstring>

namespace Sonk9 {

constexpr int kMaxNotifications = 96;

// One entry describes a packet for every channel at once. The data and byte count of channel c sit
// at index c, and each channel walks the ring with its own read position.
struct RingEntry {
    int32_t sequence;
    uint32_t samples; // bit 31: continuation
    void* data[kOutputs];
    uint32_t bytes[kOutputs];
};

// The record sits at the start of the caller's memory, with its ring directly behind it. Counters
// follow packets through their life: submitted, then fetched per channel, then retired once each
// channel has fetched the packet, then released when its memory can go back to the owner.
struct StreamRecord {
    int32_t sound;
    int32_t submitted;
    int32_t released;
    int32_t retired;
    int32_t fetched[kOutputs];
    int16_t readPosition[kOutputs];
    int16_t queued[kOutputs];
    int16_t capacity;
    int8_t reference;
    int16_t releasePosition;
    int16_t writePosition;
    int32_t samplesQueued;
    int32_t samplesInFlight;
    ReleaseHandler release;
    ConsumedHandler consumed;
    void* user;
    StreamFormat format;
    void* timeStretchBuffers[kOutputs];

    RingEntry* Ring() { return reinterpret_cast<RingEntry*>(this + 1); }
};
// Ring() starts at this + 1, so the entries are aligned only if the record's size is a multiple of
// their alignment.
static_assert(sizeof(StreamRecord) % alignof(RingEntry) == 0);

namespace {

// Signed overflow is undefined in C++, so the sum is made in unsigned arithmetic and wraps.
int32_t WrapAdd(int32_t a, uint32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + b);
}

constexpr float kSpeakerAngles[5] = {0.0f, 45.0f, 135.0f, 225.0f, 315.0f};

// Rows are indexed by channel count. An azimuth is a 16-bit turn, so 0x2000 is 45 degrees and
// 0xE000 is 315. Counts 3 and 5 have no layout and give 0 for each channel.
constexpr uint16_t kDefaultAzimuths[7][kOutputs] = {
    {0, 0, 0, 0, 0, 0},
    {0x0000, 0, 0, 0, 0, 0},
    {0xE000, 0x2000, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0},
    {0xE000, 0x2000, 0xA000, 0x6000, 0, 0},
    {0, 0, 0, 0, 0, 0},
    {0xE000, 0x0000, 0x2000, 0xA000, 0x6000, 0x0000},
};

// A consumed notice uses samples and leaves data null; a release notice uses data and leaves
// samples 0.
struct Notification {
    uint16_t kind; // 0 consumed, 1 release
    uint16_t stream;
    int32_t samples;
    void* data;
};

Notification g_notifications[kMaxNotifications];
int g_notificationCount = 0;

// Entry i holds the fraction of 2^((i + 1) / 256) in 1/256 steps. Entry 127 stands for half an
// octave: 256 * 0.4142 floors to 106.
struct CentsTable {
    uint8_t t[256];
    CentsTable()
    {
        for (int i = 0; i < 255; ++i)
            t[i] = static_cast<uint8_t>(std::floor(256.0 * (std::pow(2.0, (i + 1) / 256.0) - 1.0)));
        // The formula would give 256 here, which does not fit in a byte.
        t[255] = 255;
    }
};
const CentsTable g_cents;

float Radians(float degrees)
{
    return 6.2831855f * (0.0027777778f * degrees);
}

// The clamp comes before the cast because converting an out-of-range float to an integer type is
// undefined.
uint8_t Rint255(float v)
{
    float r = std::nearbyint(255.0f * v);
    if (r < 0.0f)
        r = 0.0f;
    if (r > 255.0f)
        r = 255.0f;
    return static_cast<uint8_t>(r);
}

VoiceRecord* Voices()
{
    return State().voices;
}

StreamRecord* StreamAt(int stream)
{
    if (stream < 0 || stream >= kMaxStreams)
        return nullptr;
    return State().streams[stream];
}

// The count is clamped to 1..kOutputs so that loops over it stay inside the per-channel arrays. A
// freshly registered stream has a zeroed format and counts as one channel.
int SoundChannels(const StreamRecord* s)
{
    int n = s->format.channels;
    if (n < 1)
        n = 1;
    if (n > kOutputs)
        n = kOutputs;
    return n;
}

// When the list is full the handlers run inside this call, so they can be entered from FetchPacket
// or ReportConsumed.
void Notify(uint16_t kind, int stream, int32_t samples, void* data)
{
    // A full list is dispatched first so that no notification is lost.
    if (g_notificationCount >= kMaxNotifications)
        DispatchNotifications();
    g_notifications[g_notificationCount++] = {kind, static_cast<uint16_t>(stream), samples, data};
}

// Every member voice of the sound whose master is `master`, in member order.
int Members(int master, int* out)
{
    VoiceRecord& m = Voices()[master];
    int n = m.channelCount ? m.channelCount : 1;
    if (n > kOutputs)
        n = kOutputs;
    for (int i = 0; i < n; ++i)
        out[i] = m.members[i];
    return n;
}

// Ratios are fixed point with 4096 as unity. A base pitch of 0 cents gives 4096, and a pitchScale
// of 8192 then makes effectivePitch 8192, twice the speed. UpdateResampling reads the result, so
// it has to run afterwards.
void UpdatePitch(int master)
{
    VoiceRecord& m = Voices()[master];
    m.pitchRatio = CentsToRatio(m.basePitch);
    m.effectivePitch = static_cast<uint16_t>((static_cast<uint32_t>(m.pitchRatio) * m.pitchScale) >> 12);
}

// The step is 16.16 source samples per output sample. A 24000 Hz sound on a 48000 Hz core gives
// 32768, and unity pitch leaves it there. All members get the same step, which keeps the channels
// together; with no core or a zero rate the step is 0.
void UpdateResampling(int master)
{
    VoiceRecord& m = Voices()[master];
    zt::audio::core::System* core = zt::audio::core::System::GetSingleton();
    uint32_t r = core ? static_cast<uint32_t>(core->sampleRate) : 0;
    uint32_t step = 0;
    if (r)
        step = ((static_cast<uint32_t>(m.sampleRate) << 16) / r) * m.effectivePitch >> 12;
    int members[kOutputs];
    int n = Members(master, members);
    for (int i = 0; i < n; ++i)
        SetResampleStep(members[i], step);
}

} // namespace

// Compares field by field, so padding bytes cannot cause a difference. The timeStretch entries are
// compared as stored, not by what they point to.
bool SameHeaderInfo(const HeaderInfo& a, const HeaderInfo& b)
{
    if (a.basePitch != b.basePitch || a.tag6 != b.tag6 || a.headerVolume != b.headerVolume ||
        a.reserved64 != b.reserved64 || a.tag19 != b.tag19 || a.subFormat != b.subFormat || a.dataBlocks != b.dataBlocks)
        return false;
    for (int i = 0; i < kOutputs; ++i)
        if (a.azimuths[i] != b.azimuths[i] || a.timeStretch[i] != b.timeStretch[i] ||
            a.timeStretchLength[i] != b.timeStretchLength[i])
            return false;
    for (int i = 0; i < 4; ++i)
        if (a.dataBlockOffset[i] != b.dataBlockOffset[i] || a.dataBlockLength[i] != b.dataBlockLength[i])
            return false;
    return true;
}

uint16_t DefaultAzimuth(int channels, int channel)
{
    if (channels < 1 || channels > kOutputs || channel < 0 || channel >= kOutputs)
        return 0;
    return kDefaultAzimuths[channels][channel];
}

// The low byte of a handle is the voice index and the rest is a generation. Comparing the whole
// handle rejects an old one whose voice has since been reused. Member voices other than the master
// hold -1 and are never valid on their own.
bool IsValidHandle(int32_t handle)
{
    Library& L = State();
    if (handle < 0 || !L.voices)
        return false;
    int index = handle & 0xFF;
    if (index >= L.voiceCount)
        return false;
    const VoiceRecord& v = L.voices[index];
    return v.allocated && v.handle == handle;
}

VoiceRecord* GetVoice(int voice)
{
    Library& L = State();
    if (!L.voices || voice < 0 || voice >= L.voiceCount)
        return nullptr;
    return &L.voices[voice];
}

const float* SpeakerGains(int voice)
{
    Library& L = State();
    if (!L.speakerGains || voice < 0 || voice >= L.voiceCount)
        return nullptr;
    return L.speakerGains + voice * kOutputs;
}

// The table has five rows of 256 bytes, one per speaker. The column is the high byte of an
// azimuth.
uint8_t AzimuthGain(int speaker, int column)
{
    Library& L = State();
    if (!L.azimuthTable || speaker < 0 || speaker >= 5 || column < 0 || column > 255)
        return 0;
    return L.azimuthTable[speaker * 256 + column];
}

// Picks the voices first and changes them only when enough were found, so a failed call leaves all
// voices as they were. The range is [first, end). On success it returns the master's index and
// stores the handle.
int AllocateVoices(int count, uint8_t priority, int32_t* handle, int first, int end)
{
    Library& L = State();
    // Adding 256 leaves the low byte free for the voice index. When the value turns negative it
    // restarts at 0, so handles never become negative. The generation advances even if the call
    // fails.
    int32_t generation = static_cast<int32_t>(L.generation + 256u);
    if (generation < 0)
        generation = 0;
    L.generation = static_cast<uint32_t>(generation);
    if (!L.voices || count < 1 || count > kOutputs)
        return kErrNoSlot;
    if (first < 0)
        first = 0;
    if (end > L.voiceCount)
        end = L.voiceCount;
    VoiceRecord* voices = L.voices;
    int picked[kOutputs];
    bool isPicked[256] = {};
    int found = 0;
    // Free voices are taken first, the one with the smallest age each time, which is the one
    // released longest ago. Equal ages go to the lowest index.
    for (int place = 0; place < count; ++place) {
        int best = -1;
        for (int k = first; k < end; ++k) {
            if (voices[k].allocated || isPicked[k])
                continue;
            if (best < 0 || voices[k].age < voices[best].age)
                best = k;
        }
        if (best < 0)
            break;
        isPicked[best] = true;
        picked[found++] = best;
    }
    // No free voice is left, so the rest are stolen. The lowest priority wins and the oldest among
    // equals. With priority 10 and equal stealing off, the limit starts at 9: of voices at 12, 9
    // and 4, the one at 4 is taken. Streamed voices are never stolen.
    while (found < count) {
        int limit = L.config.stealEqualPriority ? priority : priority - 1;
        int best = -1;
        for (int k = first; k < end; ++k) {
            const VoiceRecord& v = voices[k];
            if (isPicked[k] || v.priority >= kStreamedPriority)
                continue;
            if (v.priority < limit) {
                limit = v.priority;
                best = k;
            } else if (v.priority == limit && (best < 0 || v.age < voices[best].age)) {
                best = k;
            }
        }
        if (best < 0)
            break;
        isPicked[best] = true;
        picked[found++] = best;
    }
    if (found < count)
        return kErrNoSlot;
    // Ascending order makes the lowest index the master and gives channels rising voice indices.
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && picked[j - 1] > picked[j]; --j)
            std::swap(picked[j - 1], picked[j]);
    for (int i = 0; i < count; ++i) {
        VoiceRecord& v = voices[picked[i]];
        // Stealing one voice stops the whole sound it belongs to, since a sound cannot go on with
        // a channel missing. StopSound also frees its other members, so a second pick from the
        // same sound arrives here unallocated and is not stopped twice.
        if (v.allocated) {
            int32_t owner = v.master >= 0 ? voices[v.master].handle : v.handle;
            StopSound(owner);
        }
        v.allocated = 1;
        v.age = L.tickCounter;
        v.priority = priority;
    }
    int master = picked[0];
    // With generation 0x300 and master 5 the handle is 0x305.
    int32_t h = master | generation;
    VoiceRecord& m = voices[master];
    m.handle = h;
    // A master of -1 marks the voice as the master itself; the other members store the master's
    // index instead.
    m.master = -1;
    for (int i = 0; i < kOutputs; ++i)
        m.members[i] = -1;
    m.members[0] = static_cast<int16_t>(master);
    m.channelCount = static_cast<uint8_t>(count);
    for (int i = 1; i < count; ++i) {
        VoiceRecord& v = voices[picked[i]];
        m.members[i] = static_cast<int16_t>(picked[i]);
        v.handle = -1;
        v.master = static_cast<int16_t>(master);
    }
    *handle = h;
    return master;
}

// Resets the stream's queue state, allocates one voice per channel, fills in the voices, builds
// their source chains and starts them last. The result is the handle or an error code. Clamped
// timeStretchRatio values are written back to the caller's params.
int StartSound(int stream, const StreamFormat& format, const HeaderInfo& header, SoundParams* params)
{
    Library& L = State();
    if (params->timeStretchRatio < 2048)
        params->timeStretchRatio = 2048;
    if (params->timeStretchRatio > 8192)
        params->timeStretchRatio = 8192;
    StreamRecord* s = StreamAt(stream);
    if (!s)
        return kErrNoStream;
    s->format = format;
    s->submitted = s->released = s->retired = 0;
    for (int c = 0; c < kOutputs; ++c) {
        s->fetched[c] = 0;
        s->readPosition[c] = 0;
        s->queued[c] = 0;
        // The stream takes these buffers before voices are sought, and StopStreamSound frees them.
        s->timeStretchBuffers[c] = header.timeStretch[c];
    }
    s->releasePosition = s->writePosition = 0;
    s->samplesQueued = s->samplesInFlight = 0;

    int channels = format.channels;
    if (channels < 1 || channels > kOutputs)
        return kErrNoSlot;
    int32_t handle = -1;
    int master = AllocateVoices(channels, kStreamedPriority, &handle, 0, L.voiceCount);
    if (master < 0) {
        // StreamSound reports this error code from now on, which tells a failed start from a
        // stream that has no sound.
        s->sound = kErrNoSlot;
        return kErrNoSlot;
    }
    s->sound = handle;
    VoiceRecord* voices = L.voices;
    VoiceRecord& m = voices[master];
    int members[kOutputs];
    for (int i = 0; i < channels; ++i)
        members[i] = m.members[i];
    // The reference is the channel with the highest voice index, which after the sorted allocation
    // is the last one. ReportConsumed counts only this channel.
    int reference = 0;
    for (int i = 1; i < channels; ++i)
        if (members[i] > members[reference])
            reference = i;
    s->reference = static_cast<int8_t>(reference);

    m.sampleRate = format.sampleRate;
    m.codec = format.codec;
    m.channelCount = static_cast<uint8_t>(channels);
    if (channels == 1) {
        m.azimuth = params->monoAzimuth;
    } else {
        for (int i = 0; i < channels; ++i)
            voices[members[i]].azimuth = DefaultAzimuth(channels, i);
    }
    m.basePitch = header.basePitch;
    m.pitchScale = params->pitch;
    m.volume = static_cast<float>(params->volume) / 127.0f;
    for (int i = 0; i < channels; ++i) {
        VoiceRecord& v = voices[members[i]];
        // The offset is the header's azimuth relative to the default, modulo a full turn. For the
        // first stereo channel, default 0xE000 and header 0xF000 give 0x1000, and adding it below
        // restores 0xF000. A mono default is 0, so the header's azimuth is added to monoAzimuth.
        m.panOffsets[i] = static_cast<int16_t>(static_cast<uint16_t>(header.azimuths[i] - DefaultAzimuth(channels, i)));
        v.mixVolume = params->mixVolume;
        v.volume = m.volume;
        v.gain = m.volume;
        v.lowFrequencyOnly = i == 5 ? 1 : 0;
        v.codec = format.codec;
        v.sampleRate = format.sampleRate;
        v.channelCount = static_cast<uint8_t>(channels);
        v.azimuth = static_cast<uint16_t>(v.azimuth + static_cast<uint16_t>(m.panOffsets[i]));
    }
    UpdatePitch(master);
    for (int i = 0; i < channels; ++i) {
        CreateSourceChain(members[i], format.codec, false, nullptr, 0, header.timeStretch[i],
                          header.timeStretchLength[i], channels, format.sampleRate, -1, -1, header.subFormat, i);
        SetSpeakerGains(members[i]);
    }
    UpdateResampling(master);
    for (int i = 0; i < channels; ++i)
        SetTimeStretchRatio(members[i], static_cast<float>(params->timeStretchRatio));
    zt::audio::core::System* core = zt::audio::core::System::GetSingleton();
    float half = core ? core->sampleRate * 0.5f : 0.0f;
    // The lowpass cutoff is passed as a fraction of half the sample rate, so 12000 Hz at 48000 Hz
    // becomes 0.5. Without a core it is 1. The highpass cutoff is passed on unscaled.
    for (int i = 0; i < channels; ++i) {
        SetMixerLowpass(members[i], half > 0.0f ? params->lowpassCutoff / half : 1.0f);
        SetMixerHighpass(members[i], params->highpassCutoff);
    }
    // Voices start in a separate loop, once every channel has its chain, gains, step and filters.
    for (int i = 0; i < channels; ++i)
        StartMixerVoice(members[i]);
    return handle;
}

// Works on the master's handle and ends all its members. A second call with the same handle
// returns kErrBadHandle, because the voice is no longer allocated.
int StopSound(int32_t handle)
{
    if (!State().initialised)
        return kErrNotInitialised;
    if (!IsValidHandle(handle))
        return kErrBadHandle;
    int master = handle & 0xFF;
    int members[kOutputs];
    int n = Members(master, members);
    // All mixer voices are stopped before the first record is released.
    for (int i = 0; i < n; ++i)
        if (members[i] >= 0)
            StopMixerVoice(members[i]);
    for (int i = 0; i < n; ++i)
        if (members[i] >= 0)
            ReleaseVoice(members[i]);
    return master;
}

void ReleaseVoice(int voice)
{
    VoiceRecord* v = GetVoice(voice);
    if (!v)
        return;
    v->allocated = 0;
    // The release time lets AllocateVoices reuse the voice that has been free longest.
    v->age = State().tickCounter;
}

// Converts cents to a ratio with 4096 as unity. Whole octaves become shifts and the rest goes
// through the table. For 1800 cents, r becomes 8192, the remaining 600 give x = 127 and t = 106,
// and 362 * 8192 >> 8 is 11584.
uint16_t CentsToRatio(int v)
{
    uint32_t r = 4096;
    if (v >= 1200) {
        int n = v / 1200;
        v -= 1200 * n;
        // From 20 octaves up, 4096 << n no longer fits in 32 bits, so r becomes 0.
        r = n < 20 ? r << n : 0;
    }
    if (v <= -1200) {
        int n = (-1200 - v) / 1200 + 1;
        v += 1200 * n;
        r = n < 32 ? r >> n : 0;
    }
    // 13981 / 65536 is close to 256 / 1200, so x counts 1/256 octaves.
    int x = (v * 13981) >> 16;
    // The shift rounds down, so -1199 cents would give -256; the clamp keeps the index at 1 or
    // more.
    if (x < -255)
        x = -255;
    // A negative x is looked up from the octave below, and the extra bit of shift halves the
    // result. For -600 cents, x is -128, t[128] is 107 and the ratio is 363 * 4096 >> 9 = 2904.
    uint32_t result = x >= 0 ? ((256u + g_cents.t[x]) * r) >> 8 : ((256u + g_cents.t[256 + x]) * r) >> 9;
    return static_cast<uint16_t>(result);
}

// Returns 0 when the pitch is already set and the master's voice index otherwise; that index can
// be 0 too.
int SetSoundPitch(int32_t handle, uint16_t pitchScale)
{
    if (!State().initialised)
        return kErrNotInitialised;
    if (!IsValidHandle(handle))
        return kErrBadHandle;
    int master = handle & 0xFF;
    VoiceRecord& m = Voices()[master];
    if (m.pitchScale == pitchScale)
        return 0;
    m.pitchScale = pitchScale;
    UpdatePitch(master);
    UpdateResampling(master);
    return master;
}

// A low-frequency voice feeds only the last output. Any other voice takes the five speaker gains
// for its azimuth, with table bytes scaled by 1/255, and leaves the last output silent. The mixer
// targets are refreshed at the end, as they depend on these gains.
void SetSpeakerGains(int voice)
{
    Library& L = State();
    VoiceRecord* v = GetVoice(voice);
    if (!v || !L.speakerGains)
        return;
    float* g = L.speakerGains + voice * kOutputs;
    if (v->lowFrequencyOnly) {
        for (int o = 0; o < kOutputs; ++o)
            g[o] = 0.0f;
        g[kOutputs - 1] = 1.0f;
    } else {
        int column = v->azimuth >> 8;
        for (int s = 0; s < 5; ++s)
            g[s] = static_cast<float>(AzimuthGain(s, column) * 0.003921568859368563);
        g[kOutputs - 1] = 0.0f;
    }
    UpdateMixerGains(voice);
}

void UpdateMixerGains(int voice)
{
    Library& L = State();
    VoiceRecord* v = GetVoice(voice);
    MixerVoice* mv = GetMixerVoice(voice);
    if (!v || !mv || !L.speakerGains)
        return;
    // The constant is 1/127, so a mixVolume of 127 with gain 1 passes the speaker gains unchanged.
    float g = static_cast<float>(v->mixVolume * v->gain * 0.007874015718698502);
    const float* speaker = L.speakerGains + voice * kOutputs;
    for (int o = 0; o < kOutputs; ++o)
        mv->targetGains[o] = g * speaker[o];
    mv->gainsChanged = 1;
}

// Fills a gain for each speaker and each of 256 directions, 1.40625 degrees apart. Between two
// neighbouring speakers the gains follow sine and cosine, so their squares add up to a constant
// and loudness holds while a sound moves. Speakers beyond the configured count stay at 0.
void BuildAzimuthTable()
{
    Library& L = State();
    if (!L.azimuthTable)
        return;
    int n = L.config.speakers;
    if (n < 1)
        n = 1;
    if (n > 5)
        n = 5;
    std::memset(L.azimuthTable, 0, 5 * 256);
    const float* A = kSpeakerAngles;
    const float halfPi = 1.5707964f;
    for (int i = 0; i < 256; ++i) {
        float f = static_cast<float>(i * 256) * 0.0054931640625f;
        if (n == 1) {
            L.azimuthTable[i] = 127;
            continue;
        }
        for (int j = 0; j + 1 < n; ++j) {
            if (A[j] <= f && f <= A[j + 1]) {
                // t runs from a quarter turn at speaker j down to 0 at the next one. Column 16 is
                // 22.5 degrees, midway between speakers 0 and 1, and both get about 180. On a
                // shared angle both pairs give that speaker full gain, so writing it twice does no
                // harm.
                float t = (Radians(f) - Radians(A[j + 1])) / (Radians(A[j]) - Radians(A[j + 1])) * halfPi;
                L.azimuthTable[j * 256 + i] = Rint255(Sin(t));
                L.azimuthTable[(j + 1) * 256 + i] = Rint255(Cos(t));
            }
        }
        // Past the last speaker the arc closes back to speaker 0 at 360 degrees. With five
        // speakers the span is 45 degrees, and 337.5 gives both about 180.
        if (f >= A[n - 1]) {
            float span = Radians(360.0f - A[n - 1]);
            float t = (Radians(f - 360.0f) + span) / span * halfPi;
            L.azimuthTable[i] = Rint255(Sin(t));
            L.azimuthTable[(n - 1) * 256 + i] = Rint255(Cos(t));
        }
    }
}

void UpdateVoices()
{
    // This count is the clock for voice ages. Voices started or released between two calls share
    // an age, and the lower index then wins.
    ++State().tickCounter;
}

// ---- stream packet queues ----

uint32_t StreamMemSize(int packets)
{
    if (packets < 0)
        packets = 0;
    // One slot always stays unused, so room for 8 waiting packets needs packets = 9.
    return static_cast<uint32_t>(sizeof(StreamRecord) + sizeof(RingEntry) * static_cast<size_t>(packets));
}

// The caller keeps owning the memory, which must stay valid while the stream is registered because
// the record lives in it. The slot search and the store happen under the core lock. Ring entries
// are not cleared, since SubmitPacket writes each before it is read.
int RegisterStream(ReleaseHandler release, ConsumedHandler consumed, void* user, void* memory, uint32_t size)
{
    Library& L = State();
    if (!L.initialised)
        return kErrNotInitialised;
    if (!memory || size < sizeof(StreamRecord) ||
        reinterpret_cast<uintptr_t>(memory) % alignof(StreamRecord) != 0)
        return kErrNoSlot;
    CoreLock();
    int slot = -1;
    int channels = L.config.channels ? L.config.channels : 1;
    if (channels > kMaxStreams)
        channels = kMaxStreams;
    for (int i = 0; i < channels; ++i) {
        if (!L.streams[i]) {
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        CoreUnlock();
        return kErrNoSlot;
    }
    auto* s = static_cast<StreamRecord*>(memory);
    std::memset(s, 0, sizeof(StreamRecord));
    uint32_t capacity = (size - static_cast<uint32_t>(sizeof(StreamRecord))) / sizeof(RingEntry);
    // Ring positions are 16-bit, so the capacity is capped at 0x7FFF however large the memory is.
    s->capacity = static_cast<int16_t>(capacity > 0x7FFF ? 0x7FFF : capacity);
    s->release = release;
    s->consumed = consumed;
    s->user = user;
    s->sound = -1;
    L.streams[slot] = s;
    CoreUnlock();
    return slot;
}

void UnregisterStream(int stream)
{
    if (stream < 0 || stream >= kMaxStreams)
        return;
    // Only the slot is cleared; the memory is not touched. Notifications still waiting for this
    // stream are dropped when dispatched, unless the slot has been registered again by then.
    State().streams[stream] = nullptr;
}

int32_t StreamSound(int stream)
{
    StreamRecord* s = StreamAt(stream);
    return s ? s->sound : -1;
}

int SubmitPacket(int stream, const Packet& packet)
{
    if (!State().initialised)
        return kErrNotInitialised;
    StreamRecord* s = StreamAt(stream);
    if (!s)
        return kErrNoStream;
    int channels = SoundChannels(s);
    // Every channel is checked before anything changes, so a refused packet leaves no trace. The
    // spare slot protects the packet last fetched: with capacity 4, packet 0 fetched and 1 to 3
    // waiting, slot 0 still holds the pointer needed for its release.
    for (int c = 0; c < channels; ++c)
        if (s->queued[c] >= s->capacity - 1)
            return kErrQueueFull;
    RingEntry& e = s->Ring()[s->writePosition];
    e.sequence = s->submitted;
    e.samples = packet.samples;
    for (int c = 0; c < kOutputs; ++c) {
        e.data[c] = packet.data[c];
        e.bytes[c] = packet.bytes[c];
    }
    for (int c = 0; c < channels; ++c)
        ++s->queued[c];
    // Counts come from stream data: they add up modulo 2^32 rather than overflow.
    s->samplesQueued = WrapAdd(s->samplesQueued, packet.samples & 0x7FFFFFFFu);
    if (++s->writePosition >= s->capacity)
        s->writePosition = 0;
    // Returns the packet's sequence number, counted from 0 at each StartSound.
    return s->submitted++;
}

int FreePacketSlots(int stream)
{
    StreamRecord* s = StreamAt(stream);
    if (!s)
        return 0;
    int largest = 0;
    // The channel furthest behind decides, as a packet's slot is shared by all channels.
    for (int c = 0; c < SoundChannels(s); ++c)
        if (s->queued[c] > largest)
            largest = s->queued[c];
    return s->capacity - largest - 1;
}

int32_t BufferedSamples(int stream)
{
    StreamRecord* s = StreamAt(stream);
    // Counts samples submitted but not yet reported as consumed, both waiting and in flight.
    return s ? WrapAdd(s->samplesQueued, static_cast<uint32_t>(s->samplesInFlight)) : 0;
}

// Gives one channel its next packet, and moves the shared counters when the slowest channel
// catches up. Null means nothing is queued, and the outputs are then left alone.
void* FetchPacket(int stream, int channel, uint32_t* count, bool* continuation, uint32_t* bytes)
{
    StreamRecord* s = StreamAt(stream);
    int channels = s ? SoundChannels(s) : 0;
    if (!s || channel < 0 || channel >= channels)
        return nullptr;
    bool allFetchedPastRelease = true;
    for (int c = 0; c < channels; ++c)
        allFetchedPastRelease = allFetchedPastRelease && s->fetched[c] > s->released;
    // A packet is released at the first fetch after all channels have taken it, not at the last
    // channel's own fetch. In stereo, packet 0 is released when either channel comes back for
    // another. This precedes the empty check, so the final packet is released too.
    if (allFetchedPastRelease) {
        // One notice per packet, identified by channel 0's data pointer.
        if (s->release)
            Notify(1, stream, 0, s->Ring()[s->releasePosition].data[0]);
        if (++s->releasePosition >= s->capacity)
            s->releasePosition = 0;
        ++s->released;
    }
    if (s->queued[channel] <= 0)
        return nullptr;
    RingEntry& e = s->Ring()[s->readPosition[channel]];
    uint32_t samples = e.samples & 0x7FFFFFFFu;
    *count = samples;
    *continuation = (e.samples & 0x80000000u) != 0;
    if (++s->readPosition[channel] >= s->capacity)
        s->readPosition[channel] = 0;
    ++s->fetched[channel];
    bool allFetchedPastRetire = true;
    for (int c = 0; c < channels; ++c)
        allFetchedPastRetire = allFetchedPastRetire && s->fetched[c] > s->retired;
    // The last channel to fetch this packet moves its samples from queued to in flight, so they
    // are counted once however many channels there are.
    if (allFetchedPastRetire) {
        ++s->retired;
        s->samplesQueued = WrapAdd(s->samplesQueued, 0u - samples);
        s->samplesInFlight = WrapAdd(s->samplesInFlight, samples);
    }
    --s->queued[channel];
    if (bytes)
        *bytes = e.bytes[channel];
    void* data = e.data[channel];
    // A packet without data for this channel returns an address of -1, so that null keeps meaning
    // an empty queue.
    return data ? data : reinterpret_cast<void*>(intptr_t{-1});
}

void ReportConsumed(int stream, int channel, int32_t samples)
{
    StreamRecord* s = StreamAt(stream);
    // Only the reference channel counts. Otherwise a stereo packet of 1000 samples would subtract
    // 2000 from samplesInFlight.
    if (!s || channel != s->reference)
        return;
    s->samplesInFlight = WrapAdd(s->samplesInFlight, 0u - static_cast<uint32_t>(samples));
    if (s->consumed)
        Notify(0, stream, samples, nullptr);
}

void DispatchNotifications()
{
    Library& L = State();
    // Handlers may queue more; those wait for the next dispatch.
    Notification pending[kMaxNotifications];
    int n = g_notificationCount;
    std::memcpy(pending, g_notifications, sizeof(Notification) * static_cast<size_t>(n));
    // The count is cleared before any handler runs, so new notices go into the emptied list and
    // not over the copied ones.
    g_notificationCount = 0;
    for (int i = 0; i < n; ++i) {
        const Notification& note = pending[i];
        // The stream is looked up for each notice because an earlier handler may have unregistered
        // it.
        StreamRecord* s = note.stream < kMaxStreams ? L.streams[note.stream] : nullptr;
        if (!s)
            continue;
        if (note.kind == 0 && s->consumed)
            s->consumed(note.stream, note.samples, s->user);
        else if (note.kind == 1 && s->release)
            s->release(note.data, s->user);
    }
}

int StopStreamSound(int stream)
{
    if (!State().initialised)
        return kErrNotInitialised;
    StreamRecord* s = StreamAt(stream);
    if (!s)
        return kErrNoStream;
    int32_t sound = s->sound;
    // The result is ignored: the sound may have ended already, or never have started.
    StopSound(sound);
    // Waiting notices are delivered while the stream still records its sound.
    DispatchNotifications();
    // A negative value is an error code from a failed start and is kept.
    if (sound >= 0)
        s->sound = -1;
    // The buffers were taken when the sound started, also when it found no voices.
    for (void*& buffer : s->timeStretchBuffers) {
        // The voices' source chains were given these buffers, so they are freed only after
        // StopSound. Nulling the pointer prevents a second free by a later call.
        CoreFree(buffer);
        buffer = nullptr;
    }
    return 0;
}

int FindStreamOfSound(int master)
{
    Library& L = State();
    for (int i = 0; i < kMaxStreams; ++i) {
        StreamRecord* s = L.streams[i];
        // The low byte alone would also match an old handle whose voice now plays another sound,
        // so validity is checked first.
        if (s && IsValidHandle(s->sound) && (s->sound & 0xFF) == master)
            return i;
    }
    return -1;
}

int MemberIndex(int voice)
{
    VoiceRecord* v = GetVoice(voice);
    if (!v || v->master < 0)
        return 0;
    VoiceRecord* m = GetVoice(v->master);
    if (!m)
        return 0;
    // The search starts at 1 because entry 0 is the master, which already returned 0 above. An
    // unknown voice also gives 0.
    for (int i = 1; i < kOutputs; ++i)
        if (m->members[i] == voice)
            return i;
    return 0;
}

} // namespace Sonk9
