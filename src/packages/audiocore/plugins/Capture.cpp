/*
 * Taps the signal of a voice without changing it: one plug-in writes it to an AIFF file, another
 * hands it to a client callback as 16-bit samples, and two more simply pass it on. In both
 * recorders Process converts a frame into a buffer and a service function, submitted as a request,
 * takes the buffer from there, with silence standing in when no new frame has arrived. Start and
 * stop events are queued as command records, so files, buffers and requests are set up when the
 * commands execute. Release ends a recording before it frees the buffer that the service function
 * reads.
 */
#include "packages/audiocore/plugins/Capture.h"

#include "packages/audiocore/MixPrimitives.h"
#include "packages/audiocore/Request.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"
#include "packages/audiocore/plugins/SubMix.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace zt::audio::core {

namespace {

// The negated comparison is also true for NaN, which becomes 0 instead of reaching the integer
// cast. The scale is symmetric, so -1 gives -32767, and the cast truncates: 0.5 gives 16383.
int16_t ToInt16(float x)
{
    if (!(x >= -1.0f))
        x = x != x ? 0.0f : -1.0f;
    if (x > 1.0f)
        x = 1.0f;
    return int16_t(x * 32767.0f);
}

// AIFF stores numbers with the most significant byte first, whatever the machine's own order:
// 0x1234 is written as 12 34.
void Be16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void Be32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

int Channels(const PlugIn* p) { return p->outputChannels < kMaxChannels ? p->outputChannels : kMaxChannels; }

} // namespace

// ---- AiffWriter ----

void AiffWriter::WriteHeader(uint8_t h[kHeaderBytes], int channels, uint32_t frames, uint32_t sampleRate)
{
    std::memset(h, 0, kHeaderBytes);
    // Sound bytes at two per sample. The samples begin at byte 82, and the FORM size leaves out
    // its own first 8 bytes, hence 74 + sound. For 2 channels and 256 frames, sound is 1024, the
    // FORM size 1098 and the SSND size 1032, which counts that chunk's two 4-byte fields.
    const uint32_t sound = uint32_t(channels) * frames * 2;
    std::memcpy(h, "FORM", 4);
    Be32(h + 4, 74 + sound);
    std::memcpy(h + 8, "AIFF", 4);
    std::memcpy(h + 12, "COMM", 4);
    Be32(h + 16, 18);
    Be16(h + 20, uint16_t(channels));
    Be32(h + 22, frames);
    Be16(h + 26, 16);
    // The rate as an 80-bit extended number: sign and biased exponent, then a 64-bit mantissa
    // with its integer bit.
    if (sampleRate) {
        // Finds the highest set bit, then shifts it to the top of the mantissa. For 48000 e is 15,
        // the exponent field 16398 and the mantissa starts with BB80 hex. A rate of 0 has no set
        // bit and the loop would not end, so it is skipped and the field keeps its zeros.
        int e = 31;
        while (!(sampleRate & (1u << e)))
            --e;
        Be16(h + 28, uint16_t(16383 + e));
        const uint64_t mantissa = uint64_t(sampleRate) << (63 - e);
        Be32(h + 30, uint32_t(mantissa >> 32));
        Be32(h + 34, uint32_t(mantissa));
    }
    std::memcpy(h + 38, "INST", 4);
    Be32(h + 42, 20);
    h[46] = 60;  // base note
    h[47] = 0;   // detune
    h[48] = 0;   // low note
    h[49] = 127; // high note
    h[50] = 0;   // low velocity
    h[51] = 127; // high velocity
    std::memcpy(h + 66, "SSND", 4);
    Be32(h + 70, sound + 8);
}

namespace {

// A non-null file marks a recording in progress. newData is set by AiffProcess and cleared by
// AiffService, and requestStarted records whether there is a request to cancel.
struct AiffInstance {
    PlugIn header;
    Request request;
    FILE* file;
    uint8_t* buffer; // channels x 256 big-endian 16-bit samples
    uint32_t frames;
    uint32_t sampleRate;
    uint8_t newData;
    uint8_t requestStarted;
};

struct AiffStartCommand {
    CommandHandler handler;
    AiffInstance* instance;
    uint32_t length;
    uint32_t pad;
    // the name follows, zero-terminated, the record padded to 8 bytes
};
struct AiffFinishCommand {
    CommandHandler handler;
    AiffInstance* instance;
};

uint32_t AiffBufferBytes(const PlugIn* p) { return uint32_t(Channels(p)) * kFrameSamples * 2; }

void AiffService(void* data, float)
{
    auto* s = static_cast<AiffInstance*>(data);
    if (!s->file)
        return;
    const uint32_t bytes = AiffBufferBytes(&s->header);
    // No frame was converted since the last service, so a frame of silence is written and counted.
    // The file thus grows by one frame per service even while the voice delivers nothing.
    if (!s->newData)
        std::memset(s->buffer, 0, bytes);
    std::fwrite(s->buffer, 1, bytes, s->file);
    s->frames += kFrameSamples;
    s->newData = 0;
}

// The frame count and rate are known only now, so the real header is written over the placeholder
// at the start of the file. Without an open file this does nothing, which lets Release call it
// after a finish event has already run.
void AiffFinish(AiffInstance* s)
{
    if (!s->file)
        return;
    uint8_t h[AiffWriter::kHeaderBytes];
    AiffWriter::WriteHeader(h, Channels(&s->header), s->frames, s->sampleRate);
    std::fseek(s->file, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, s->file);
    std::fclose(s->file);
    s->file = nullptr;
    if (s->requestStarted) {
        s->header.system->CancelRequest(&s->request);
        s->requestStarted = 0;
    }
}

uint32_t ExecuteAiffStart(void* record)
{
    auto* r = static_cast<AiffStartCommand*>(record);
    AiffInstance* s = r->instance;
    // Must equal the size AiffHandleEvent appended, so every path returns it, failures included.
    // With a 24-byte head, a 5-character name and its terminator make 30 bytes, rounded up to 32.
    const uint32_t size = uint32_t((sizeof(AiffStartCommand) + r->length + 1 + 7) & ~size_t(7));
    if (s->file)
        return size; // a second start keeps writing the first file
    s->frames = 0;
    // Zero means not known yet; the first frame AiffProcess handles fills it in.
    s->sampleRate = 0;
    const char* name = reinterpret_cast<const char*>(r + 1);
    s->file = std::fopen(name, "wb");
    if (!s->file)
        return size;
    // Reserves the header's bytes, so that the samples written from here on already lie at their
    // final offset.
    uint8_t placeholder[AiffWriter::kHeaderBytes] = {};
    std::memcpy(placeholder, "PlaceHolder", 11);
    std::fwrite(placeholder, 1, sizeof placeholder, s->file);
    if (s->header.system->SubmitRequest(&s->request, &AiffService, s, "AiffWriter", 0, 1) == 0)
        s->requestStarted = 1;
    return size;
}

uint32_t ExecuteAiffFinish(void* record)
{
    AiffFinish(static_cast<AiffFinishCommand*>(record)->instance);
    return sizeof(AiffFinishCommand);
}

void AiffHandleEvent(PlugIn* p, int eventIndex, Value* params)
{
    auto* s = reinterpret_cast<AiffInstance*>(p);
    if (eventIndex == AiffWriter::EVENT_START) {
        const char* name = params ? params[0].AsString() : nullptr;
        if (!name)
            return;
        // The name is copied into the record with its terminator, because the file is opened only
        // when the command executes and the caller's string may be gone by then. A null or
        // overlong name drops the event without queueing anything.
        const size_t length = std::strlen(name);
        if (length > AiffWriter::kMaxFileName)
            return;
        alignas(8) uint8_t record[sizeof(AiffStartCommand) + AiffWriter::kMaxFileName + 1 + 8] = {};
        AiffStartCommand head{&ExecuteAiffStart, s, uint32_t(length), 0};
        std::memcpy(record, &head, sizeof head);
        std::memcpy(record + sizeof head, name, length + 1);
        p->system->AppendCommand(record, uint32_t((sizeof head + length + 1 + 7) & ~size_t(7)));
        return;
    }
    // Any event other than start ends up here and finishes the file.
    AiffFinishCommand record{&ExecuteAiffFinish, s};
    p->system->AppendCommand(&record, sizeof record);
}

void AiffRelease(PlugIn* p)
{
    auto* s = reinterpret_cast<AiffInstance*>(p);
    AiffFinish(s);
    if (s->buffer) {
        p->system->Free(s->buffer);
        s->buffer = nullptr;
    }
}

uint32_t AiffTicks(PlugIn* p) { return reinterpret_cast<AiffInstance*>(p)->request.lastServiceTicks; }

const PlugInMethods kAiffMethods = {&AiffRelease, &AiffHandleEvent, &AiffTicks, kDefaultPlugInMethods.Destroy};

uint32_t AiffSize(const PlugInSpec*) { return sizeof(AiffInstance); }

bool AiffConstruct(PlugIn* p, const Value*)
{
    auto* s = reinterpret_cast<AiffInstance*>(p);
    p->methods = &kAiffMethods;
    s->request.Init();
    s->file = nullptr;
    s->frames = 0;
    s->sampleRate = 0;
    s->newData = 0;
    s->requestStarted = 0;
    const uint32_t bytes = AiffBufferBytes(p);
    // A channel count of zero still asks for 16 bytes, so the null test below stands for a failed
    // allocation alone.
    s->buffer = static_cast<uint8_t*>(p->system->Alloc(bytes ? bytes : 16, "zt::audio::core::AiffWriter::mpBuf", 16));
    if (!s->buffer)
        return false;
    std::memset(s->buffer, 0, bytes);
    return true;
}

int AiffProcess(PlugIn* p, MixContext* c, bool)
{
    auto* s = reinterpret_cast<AiffInstance*>(p);
    if (!s->file)
        return 1;
    if (s->sampleRate == 0) {
        const float rate = c->mixInfo ? c->mixInfo->sampleRate : p->system->sampleRate;
        s->sampleRate = rate > 0.0f ? uint32_t(rate) : 0u;
    }
    const int channels = Channels(p);
    // Interleaves the channels at two bytes a sample: with two channels, sample 3 of channel 1
    // goes to byte 2 * (3 * 2 + 1) = 14.
    for (int k = 0; k < channels; ++k) {
        const float* in = c->current->Channel(k);
        for (int i = 0; i < kFrameSamples; ++i)
            Be16(s->buffer + 2 * (size_t(i) * channels + k), uint16_t(ToInt16(in[i])));
    }
    s->newData = 1;
    return 1;
}

// ---- SampleCapture ----

struct CaptureInstance {
    PlugIn header;
    Value attributes[1];
    Request request;
    float rate;
    int channels;
    uint32_t format;
    SampleCapture::RecordingCallback callback;
    void* userData;
    uint32_t framesPerMix;
    uint8_t* buffer;
    uint32_t bufferSize;
    uint32_t captured;
    uint32_t step;
    float lastRatio;
    uint32_t fraction;
    uint32_t carried;
    uint8_t requestStarted;
    float carry[6][2]; // per captured channel, the input samples held back
};

struct CaptureStartCommand {
    CommandHandler handler;
    CaptureInstance* instance;
    Value params[5];
};
struct CaptureStopCommand {
    CommandHandler handler;
    CaptureInstance* instance;
};

// Equal to the number of rows in carry; a larger limit would let CaptureProcess write past them.
constexpr int kMaxCaptureChannels = 6;
// 4.0 in 16.16, the largest advance in input samples per output sample.
constexpr uint32_t kMaxStep = 0x40000;

void CaptureService(void* data, float)
{
    auto* s = static_cast<CaptureInstance*>(data);
    if (!s->callback || !s->buffer)
        return;
    // Nothing was captured since the last service, so the callback gets a whole buffer of zeros
    // instead. Setting captured back to 0 afterwards is what allows the next call to notice a
    // missing frame.
    if (s->captured == 0) {
        std::memset(s->buffer, 0, s->bufferSize);
        s->captured = s->bufferSize;
    }
    s->callback(s->buffer, s->captured, s->userData);
    s->captured = 0;
}

// Does nothing when idle, so a stop event followed by Release is harmless to the request. The
// buffer stays allocated until the next start or Release.
void CaptureStop(CaptureInstance* s)
{
    if (!s->callback)
        return;
    s->callback = nullptr;
    if (s->requestStarted) {
        s->header.system->CancelRequest(&s->request);
        s->requestStarted = 0;
    }
    s->attributes[SampleCapture::ATTRIBUTE_ISRECORDING] = Value::Float(0.0f);
}

uint32_t ExecuteCaptureStart(void* record)
{
    auto* r = static_cast<CaptureStartCommand*>(record);
    CaptureInstance* s = r->instance;
    if (s->callback)
        return sizeof(CaptureStartCommand);
    double rate = r->params[SampleCapture::STARTPARAM_SAMPLERATE].Number();
    // Written as a negation so that NaN also ends up at 4000.
    if (!(rate >= 4000.0))
        rate = 4000.0;
    if (rate > 192000.0)
        rate = 192000.0;
    int channels = RoundToInt(r->params[SampleCapture::STARTPARAM_NUMCHANNELS].Number());
    channels = channels < 0 ? 0 : channels > kMaxCaptureChannels ? kMaxCaptureChannels : channels;
    s->rate = float(rate);
    s->channels = channels;
    s->format = SampleCapture::FORMAT_16BIT_INT_LE;
    s->callback = reinterpret_cast<SampleCapture::RecordingCallback>(r->params[SampleCapture::STARTPARAM_RECORDINGCALLBACK].AsPointer());
    s->userData = r->params[SampleCapture::STARTPARAM_USERDATA].AsPointer();
    if (!s->callback)
        return sizeof(CaptureStartCommand);
    const float mixRate = s->header.system->sampleRate;
    // Output frames per mix frame, rounded up so a fractional count still finds room: 44100 from a
    // mix at 48000 gives 235.2, hence 236. One channel then needs 472 bytes, which the rounding to
    // 16 below turns into 480.
    s->framesPerMix = mixRate > 0.0f ? uint32_t(std::ceil(double(s->rate) * kFrameSamples / double(mixRate))) : kFrameSamples;
    // A buffer from an earlier recording is replaced, not leaked.
    if (s->buffer) {
        s->header.system->Free(s->buffer);
        s->buffer = nullptr;
    }
    s->bufferSize = uint32_t((2u * s->framesPerMix * uint32_t(channels) + 15u) & ~15u);
    s->buffer = static_cast<uint8_t*>(
        s->header.system->Alloc(s->bufferSize ? s->bufferSize : 16, "zt::audio::core::SampleCapture::mpBuf", 16));
    if (!s->buffer) {
        s->bufferSize = 0;
        return sizeof(CaptureStartCommand);
    }
    std::memset(s->buffer, 0, s->bufferSize);
    // A new recording must not continue the previous one's position. With carried at 0 the old
    // carry samples are not read, and a lastRatio of 0 makes the first resampled frame compute its
    // step.
    s->fraction = 0;
    s->carried = 0;
    s->lastRatio = 0.0f;
    s->step = 0;
    s->captured = 0;
    if (s->header.system->SubmitRequest(&s->request, &CaptureService, s, "SampleCapture", 1, 1) == 0) {
        s->requestStarted = 1;
        s->attributes[SampleCapture::ATTRIBUTE_ISRECORDING] = Value::Float(1.0f);
    }
    return sizeof(CaptureStartCommand);
}

uint32_t ExecuteCaptureStop(void* record)
{
    CaptureStop(static_cast<CaptureStopCommand*>(record)->instance);
    return sizeof(CaptureStopCommand);
}

void CaptureHandleEvent(PlugIn* p, int eventIndex, Value* params)
{
    auto* s = reinterpret_cast<CaptureInstance*>(p);
    if (eventIndex == SampleCapture::EVENT_START) {
        CaptureStartCommand record{&ExecuteCaptureStart, s, {}};
        // Copies five values, so a caller that passes parameters has to supply them all. The
        // defaults contain a null callback, with which the start command ends without recording.
        if (params)
            std::memcpy(record.params, params, sizeof record.params);
        else
            PlugInDescriptor::GetEventParamDefaults(p->system, p->descriptor, 0, record.params);
        p->system->AppendCommand(&record, sizeof record);
        return;
    }
    CaptureStopCommand record{&ExecuteCaptureStop, s};
    p->system->AppendCommand(&record, sizeof record);
}

void CaptureRelease(PlugIn* p)
{
    auto* s = reinterpret_cast<CaptureInstance*>(p);
    // Cancels the request before the buffer goes, since CaptureService reads from it.
    CaptureStop(s);
    if (s->buffer) {
        p->system->Free(s->buffer);
        s->buffer = nullptr;
    }
}

uint32_t CaptureTicks(PlugIn* p) { return reinterpret_cast<CaptureInstance*>(p)->request.lastServiceTicks; }

const PlugInMethods kCaptureMethods = {&CaptureRelease, &CaptureHandleEvent, &CaptureTicks, kDefaultPlugInMethods.Destroy};

uint32_t CaptureSize(const PlugInSpec*) { return sizeof(CaptureInstance); }

bool CaptureConstruct(PlugIn* p, const Value*)
{
    auto* s = reinterpret_cast<CaptureInstance*>(p);
    p->methods = &kCaptureMethods;
    s->request.Init();
    p->attributes = s->attributes;
    PlugInDescriptor::GetAttributeDefaults(p->descriptor, s->attributes);
    s->callback = nullptr;
    s->userData = nullptr;
    s->buffer = nullptr;
    s->bufferSize = 0;
    s->captured = 0;
    s->requestStarted = 0;
    s->step = 0;
    s->lastRatio = 0.0f;
    s->fraction = 0;
    s->carried = 0;
    std::memset(s->carry, 0, sizeof s->carry);
    return true;
}

int CaptureProcess(PlugIn* p, MixContext* c, bool)
{
    auto* s = reinterpret_cast<CaptureInstance*>(p);
    if (!s->callback || !s->requestStarted || !s->buffer)
        return 1;
    const int have = Channels(p);
    const int want = s->channels;
    // The scratch position is remembered here and restored at the end, which gives back what Take
    // hands out below.
    uint8_t* top = c->scratch.Top();
    // 1. The requested channels (folded or spread by the Send's matrix between standard layouts).
    auto* mapped = static_cast<float*>(c->scratch.Take(uint32_t(sizeof(float) * kFrameSamples * (want ? want : 1))));
    if (!mapped)
        return 1;
    // Channels the input can't fill stay silent, and the routes below add onto these zeros.
    std::memset(mapped, 0, sizeof(float) * kFrameSamples * size_t(want));
    const SendRoute* routes = nullptr;
    const auto standard = [](int n) { return n == 1 || n == 2 || n == 4 || n == 6; };
    if (have != want && standard(have) && standard(want)) {
        const int count = SendRoutes(have, want, &routes);
        for (int r = 0; r < count; ++r) {
            const float* in = c->current->Channel(routes[r].in);
            float* out = mapped + routes[r].out * kFrameSamples;
            for (int i = 0; i < kFrameSamples; ++i)
                out[i] += in[i] * routes[r].gain;
        }
    } else {
        // Layouts without a matrix are copied by index: 3 into 2 drops the third channel, 2 into 3
        // leaves the third silent.
        for (int k = 0; k < want && k < have; ++k)
            std::memcpy(mapped + k * kFrameSamples, c->current->Channel(k), sizeof(float) * kFrameSamples);
    }
    // 2. and 3. The requested rate, by linear interpolation with a 16.16 position, written as
    // 16-bit little-endian interleaved samples, at most the buffer's size.
    const float mixRate = c->mixInfo ? c->mixInfo->sampleRate : p->system->sampleRate;
    const bool resample = mixRate != s->rate;
    uint32_t produced = kFrameSamples;
    const uint32_t total = s->carried + kFrameSamples;
    if (resample) {
        const float ratio = mixRate / s->rate;
        if (ratio != s->lastRatio) {
            const double step = std::nearbyint(double(ratio) * 65536.0);
            s->step = step >= double(kMaxStep) ? kMaxStep : step <= 0.0 ? 0u : uint32_t(step);
            s->lastRatio = ratio;
        }
        // Interpolation reads line[n] and line[n + 1], so the count is chosen to keep n at total -
        // 2 or below. From 48000 to 24000 the step is 2.0: the first frame has total 256 and
        // yields 127, later ones have 258 and yield 128. A step of 0 can't be divided by and gets
        // a fixed count.
        produced = s->step == 0 ? 8192u : uint32_t(((uint64_t(total - 2) << 16) - s->fraction + 65535u) / s->step);
    }
    uint64_t bytes = uint64_t(produced) * uint32_t(want) * 2;
    if (bytes > s->bufferSize)
        bytes = s->bufferSize;
    // The held samples followed by the new frame, so that interpolation runs across the frame
    // boundary without a gap.
    float line[2 + kFrameSamples];
    for (int k = 0; k < want; ++k) {
        const float* frame = mapped + k * kFrameSamples;
        if (resample) {
            for (uint32_t i = 0; i < s->carried; ++i)
                line[i] = s->carry[k][i];
            std::memcpy(line + s->carried, frame, sizeof(float) * kFrameSamples);
        }
        // Each channel starts again from the stored fraction, which is updated only after all of
        // them are done; otherwise the channels would drift apart.
        uint32_t position = s->fraction;
        for (uint32_t j = 0; j < produced; ++j) {
            // Byte offset in the interleaved output: with two channels, frame 10 of channel 1
            // lands at (10 * 2 + 1) * 2 = 42. The loop ends at the first sample that no longer
            // fits into the buffer.
            const uint64_t at = (uint64_t(j) * uint32_t(want) + uint32_t(k)) * 2;
            if (at + 2 > bytes)
                break;
            float v;
            if (resample) {
                // The upper 16 bits pick the sample and the lower 16, scaled by about 1/65536, the
                // way to the next one. Position 0x18000 lies halfway between line[1] and line[2].
                const uint32_t n = position >> 16;
                const float f = float(position & 0xFFFF) * 1.5257999621098861e-05f;
                v = line[n] + (line[n + 1] - line[n]) * f;
                position += s->step;
            } else {
                v = frame[j];
            }
            const uint16_t u = uint16_t(ToInt16(v));
            s->buffer[at] = uint8_t(u);
            s->buffer[at + 1] = uint8_t(u >> 8);
        }
    }
    if (resample) {
        // The input samples not consumed wait for the next frame; the fraction stays.
        const uint64_t end = uint64_t(s->fraction) + uint64_t(produced) * s->step;
        // Whole input samples used up. In the step 2.0 example the first frame ends at 127 * 2 =
        // 254, so samples 254 and 255 are kept and the fraction is 0.
        uint64_t n = end >> 16;
        if (n > total)
            n = total;
        uint32_t keep = uint32_t(total - n);
        if (keep > 2) {
            keep = 2;
            n = total - 2;
        }
        for (int k = 0; k < want; ++k) {
            // Collected in a local pair first, because carry[k] can be both the source and the
            // destination.
            float held[2] = {0.0f, 0.0f};
            for (uint32_t i = 0; i < keep; ++i) {
                const uint64_t from = n + i;
                held[i] = from < s->carried ? s->carry[k][from] : mapped[k * kFrameSamples + int(from - s->carried)];
            }
            s->carry[k][0] = held[0];
            s->carry[k][1] = held[1];
        }
        s->carried = keep;
        s->fraction = uint32_t(end & 0xFFFF);
    }
    s->captured = uint32_t(bytes);
    c->scratch.Restore(top);
    return 1;
}

// ---- WiiRemoteSpeaker and UserMusicArbiter ----

struct RemoteInstance {
    PlugIn header;
    Value attributes[1];
    uint8_t count;
    uint8_t remotes[4];
};

// Turns the low four bits of the selector into a list of remote indexes: 10 (binary 1010) gives
// remotes 1 and 3. A selector with none of these bits set, such as 16, falls back to remote 0, so
// the list is never empty. Null values count as selector 1.
int SelectorRemotes(const Value* values, uint8_t remotes[4])
{
    int selector = values ? RoundToInt(values[WiiRemoteSpeaker::CONSTRUCTORPARAM_REMOTESELECTOR].Number()) : 1;
    selector &= 15;
    int count = 0;
    for (int k = 0; k < 4; ++k)
        if (selector & (1 << k))
            remotes[count++] = uint8_t(k);
    if (count == 0)
        remotes[count++] = 0;
    return count;
}

uint32_t RemoteSize(const PlugInSpec* spec)
{
    uint8_t remotes[4];
    // The instance is cut off after the last remote in use, so its size can be below
    // sizeof(RemoteInstance).
    return uint32_t(offsetof(RemoteInstance, remotes) + size_t(SelectorRemotes(static_cast<const Value*>(spec->constructorValues), remotes)));
}

bool RemoteConstruct(PlugIn* p, const Value* values)
{
    auto* s = reinterpret_cast<RemoteInstance*>(p);
    p->attributes = s->attributes;
    PlugInDescriptor::GetAttributeDefaults(p->descriptor, s->attributes);
    uint8_t remotes[4];
    s->count = uint8_t(SelectorRemotes(values, remotes));
    // Copies just the counted entries, since the block may end right behind them. RemoteSize
    // derived its count by the same function, and the two must stay in step.
    std::memcpy(s->remotes, remotes, s->count);
    return true;
}

int PassOn(PlugIn*, MixContext*, bool) { return 1; }

uint32_t ArbiterSize(const PlugInSpec*) { return sizeof(PlugIn); }
bool ArbiterConstruct(PlugIn* p, const Value*)
{
    p->methods = &kDefaultPlugInMethods;
    return true;
}

ValueDef gAiffDefs[] = {MakeDef(kValueInput, kValueString, 0.0, 0.0, 0.0)};
const EventDef gAiffEvents[2] = {{1, 0}, {0, 0}};
// The attribute comes first, then the five parameters of the start event, whose count
// gCaptureEvents repeats. CaptureHandleEvent takes its defaults from here when an event brings no
// parameters.
ValueDef gCaptureDefs[] = {
    MakeDef(kValueOutput, kValueEnum, 0.0, 0.0, 1.0),
    MakeDef(kValueInput, kValueFloat, 48000.0, 4000.0, 192000.0),
    MakeDef(kValueInput, kValueFloat, 1.0, 0.0, 6.0),
    MakeDef(kValueInput, kValueEnum, 0.0, 0.0, 0.0),
    MakeDef(kValueInput, kValuePointer, 0.0, 0.0, 0.0),
    MakeDef(kValueInput, kValuePointer, 0.0, 0.0, 0.0),
};
const EventDef gCaptureEvents[2] = {{5, 0}, {0, 0}};
ValueDef gRemoteDefs[] = {
    MakeDef(kValueInput, kValueEnum, 1.0, 1.0, 15.0),
    MakeDef(kValueInput, kValueEnum, 0.0, 0.0, 1.0),
};
const int8_t kAnySame[] = {kChannelsAny, kChannelsSameAsInput, kChannelsEnd};

} // namespace

PlugInDescriptor gAiffWriterDescriptor = {
    "AiffWriter", &AiffSize, &AiffConstruct, nullptr, &AiffProcess, kAnySame, gAiffDefs, gAiffEvents,
    FourCc("AiW0"), PLUGINTYPE_STANDARD, 0, 0, 2, {0, 0}, 0,
};
PlugInDescriptor gSampleCaptureDescriptor = {
    "SampleCapture", &CaptureSize, &CaptureConstruct, nullptr, &CaptureProcess, kAnySame, gCaptureDefs, gCaptureEvents,
    FourCc("Scp0"), PLUGINTYPE_STANDARD, 0, 1, 2, {0, 0}, 0,
};
PlugInDescriptor gWiiRemoteSpeakerDescriptor = {
    "WiiRemoteSpeaker", &RemoteSize, &RemoteConstruct, nullptr, &PassOn, kAnySame, gRemoteDefs, nullptr,
    FourCc("Wrs0"), PLUGINTYPE_STANDARD, 1, 1, 0, {0, 0}, 0,
};
PlugInDescriptor gUserMusicArbiterDescriptor = {
    "UserMusicArbiter", &ArbiterSize, &ArbiterConstruct, nullptr, &PassOn, kAnySame, nullptr, nullptr,
    FourCc("Uma0"), PLUGINTYPE_STANDARD, 0, 0, 0, {0, 0}, 0,
};

// The instance must be a WiiRemoteSpeaker, as the cast is not checked. Entries of the caller's
// array beyond the returned count are left as they were.
int WiiRemoteSpeakerRemotes(const PlugIn* instance, uint8_t remotes[4])
{
    const auto* s = reinterpret_cast<const RemoteInstance*>(instance);
    std::memcpy(remotes, s->remotes, s->count);
    return s->count;
}

} // namespace zt::audio::core
