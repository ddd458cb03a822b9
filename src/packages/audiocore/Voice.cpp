#include "packages/audiocore/Voice.h"

#include "packages/audiocore/MixPrimitives.h"

#include <cstring>
#include <xmmintrin.h>

namespace zt::audio::core {
namespace {

constexpr size_t AlignUp(size_t x, size_t a)
{
    return (x + a - 1) & ~(a - 1);
}

struct VoiceCommand {
    CommandHandler handler;
    Voice* voice;
};

struct PriorityCommand {
    CommandHandler handler;
    Voice* voice;
    float priority;
    uint32_t pad;
};

uint32_t ExecuteAddVoice(void* record)
{
    auto* r = static_cast<VoiceCommand*>(record);
    r->voice->system->AddVoiceToList(r->voice, r->voice->size);
    return sizeof(VoiceCommand);
}

uint32_t ExecuteDestroyVoice(void* record)
{
    Voice::DestroyNow(static_cast<VoiceCommand*>(record)->voice);
    return sizeof(VoiceCommand);
}

uint32_t ExecuteSetPriority(void* record)
{
    auto* r = static_cast<PriorityCommand*>(record);
    r->voice->priority = r->priority;
    return sizeof(PriorityCommand);
}

void ReleaseAndDestroy(PlugIn* instance)
{
    instance->methods->Release(instance);
    instance->methods->Destroy(instance, 0);
}

} // namespace

Voice* Voice::CreateInternal(System* system, uint8_t mixOrder, int count, const PlugInSpec* specs, bool convert)
{
    constexpr int kMaxPlugIns = 64;
    constexpr uint32_t kMaxConstructorValues = 64;
    if (!system || count <= 0 || count > kMaxPlugIns || !specs)
        return nullptr;
    for (int i = 0; i < count; ++i)
        if (!specs[i].descriptor)
            return nullptr;

    // Constructor values as tagged values, one set per plug-in spec.
    Value converted[kMaxPlugIns][kMaxConstructorValues];
    PlugInSpec tagged[kMaxPlugIns];
    for (int i = 0; i < count; ++i) {
        tagged[i] = specs[i];
        const PlugInDescriptor* d = specs[i].descriptor;
        if (convert && specs[i].constructorValues) {
            if (d->constructorCount > kMaxConstructorValues)
                return nullptr;
            const uint8_t* cursor = static_cast<const uint8_t*>(specs[i].constructorValues);
            for (int j = 0; j < d->constructorCount; ++j)
                PlugIn::ConvertAttributeValue(system, &d->valueDefs[j], &cursor, &converted[i][j]);
            tagged[i].constructorValues = converted[i];
        }
    }

    size_t size = AlignUp(sizeof(Voice) + count * sizeof(PlugIn*), 8) + count * sizeof(PlugInRecord);
    size_t offsets[kMaxPlugIns];
    uint32_t sizes[kMaxPlugIns];
    for (int i = 0; i < count; ++i) {
        size = AlignUp(size, 16);
        offsets[i] = size;
        sizes[i] = tagged[i].descriptor->GetSize(&tagged[i]);
        if (sizes[i] < sizeof(PlugIn) || sizes[i] > 0xFFFF)
            return nullptr;
        size += sizes[i];
    }
    uint8_t* block = static_cast<uint8_t*>(system->Alloc(size, nullptr, 16));
    if (!block)
        return nullptr;

    Voice* v = reinterpret_cast<Voice*>(block);
    v->cost = kInitialCost;
    v->history[0] = v->history[1] = kInitialCost;
    v->olderIndex = 0;
    v->system = system;
    v->name = "Unknown";
    v->instances = reinterpret_cast<PlugIn**>(block + sizeof(Voice));
    v->records = reinterpret_cast<PlugInRecord*>(block + AlignUp(sizeof(Voice) + count * sizeof(PlugIn*), 8));
    v->stoppedNext = v->stoppedPrevious = nullptr;
    v->tail = v->silentCount = v->latchedTail = 0.0f;
    v->creationFrame = system->frameCounter;
    v->priority = 100.0f;
    v->lastTicks = 0;
    v->size = uint32_t(size);
    v->plugInCount = uint8_t(count);
    v->primedCount = 0;
    v->state = kVoicePlaying;
    v->mixOrder = mixOrder;
    v->sourceChannels = 0;
    v->sourceRate = 0.0f;
    v->stopReason = kStopNone;
    v->pullIndex = kNoPull;
    for (int i = 0; i < count; ++i)
        v->instances[i] = nullptr;

    for (int i = 0; i < count; ++i) {
        const PlugInDescriptor* d = tagged[i].descriptor;
        if (d->type <= PLUGINTYPE_INPUT_PROCESS)
            v->pullIndex = uint8_t(i);
        PlugIn* p = reinterpret_cast<PlugIn*>(block + offsets[i]);
        std::memset(p, 0, sizeof(PlugIn));
        p->methods = &kDefaultPlugInMethods;
        p->system = system;
        p->voice = v;
        p->descriptor = d;
        p->inputChannels = i == 0 ? 0 : tagged[i - 1].outputChannels;
        p->outputChannels = tagged[i].outputChannels;
        v->records[i].instanceSize = uint16_t(sizes[i]);
        if (!d->Construct(p, static_cast<const Value*>(tagged[i].constructorValues))) {
            ReleaseAndDestroy(p);
            for (int j = 0; j < i; ++j)
                ReleaseAndDestroy(v->instances[j]);
            system->Free(block);
            return nullptr;
        }
        v->instances[i] = p;
        v->records[i].GetInputSamples = d->GetInputSamples;
        v->records[i].Process = d->Process;
    }
    VoiceCommand record{&ExecuteAddVoice, v};
    if (!system->AppendCommand(&record, sizeof record)) {
        for (int j = 0; j < count; ++j)
            ReleaseAndDestroy(v->instances[j]);
        system->Free(block);
        return nullptr;
    }
    return v;
}

Voice* Voice::Create(uint8_t mixOrder, int count, const PlugInSpec* specs, PlugIn*** outInstances, System* system)
{
    Voice* v = CreateInternal(system, mixOrder, count, specs, true);
    if (v && outInstances)
        *outInstances = v->instances;
    return v;
}

void Voice::Destroy(Voice* voice)
{
    VoiceCommand record{&ExecuteDestroyVoice, voice};
    voice->system->AppendCommand(&record, sizeof record);
}

void Voice::SetPriorityDeferred(Voice* voice, float priority)
{
    PriorityCommand record{&ExecuteSetPriority, voice, priority, 0};
    voice->system->AppendCommand(&record, sizeof record);
}

void Voice::Release(Voice* voice)
{
    if (voice->state != kVoicePlaying)
        return;
    voice->state = kVoiceReleasing;
    voice->latchedTail = voice->tail;
}

void Voice::Stop(Voice* voice, uint32_t reason)
{
    if (voice->state == kVoiceStopped)
        return;
    voice->state = kVoiceStopped;
    voice->cost = voice->history[0] = voice->history[1] = 0.0f;
    voice->stopReason = reason;
    voice->lastTicks = 0;
    for (int i = 0; i < voice->plugInCount; ++i)
        voice->instances[i]->ticks = 0;
    voice->system->RemoveVoiceFromList(voice);
    voice->system->LinkStoppedVoice(voice);
}

float Voice::GetTailSeconds() const
{
    return system->sampleRate > 0.0f ? tail / system->sampleRate : 0.0f;
}

void Voice::DestroyNow(Voice* voice)
{
    System* s = voice->system;
    for (int i = 0; i < voice->plugInCount; ++i)
        if (voice->instances[i])
            ReleaseAndDestroy(voice->instances[i]);
    if (!s->RemoveVoiceFromList(voice))
        s->UnlinkStoppedVoice(voice);
    s->Free(voice);
}

// ---- scratch stack and mix context ----

void ScratchStack::Init(System* system, uint8_t* base)
{
    m_system = system;
    m_base = base;
    m_end = base + kBytes;
    m_top = m_end;
}

void* ScratchStack::Take(uint32_t bytes)
{
    uint32_t rounded = (bytes + 15u) & ~15u;
    if (rounded < bytes || rounded > Available())
        return nullptr;
    m_top -= rounded;
    return m_top;
}

void MixContext::Init(System* s)
{
    system = s;
    streamTime = 0.0;
    for (int i = 0; i < 3; ++i)
        descs[i] = BufferDesc{s, buffers[i], 0, uint16_t(kFrameSamples), uint8_t(kMaxChannels)};
    current = &descs[0];
    other = &descs[1];
    accumulation = &descs[2];
    mixInfo = nullptr;
    mixTicks = 0;
    passSamples = kFrameSamples;
    signalSampleRate = 0.0f;
    rateFactor = 1.0f;
    channelCount = 0;
    scratch.Init(s, scratchArea);
    std::memset(buffers, 0, sizeof buffers);
}

// ---- mixer ----

namespace {

// Silence after the source: the chain rings out on silence while the latched tail lasts.
int SilenceStep(Voice* v, PlugIn* instance, MixContext* c, int n)
{
    if (v->tail > v->latchedTail)
        v->latchedTail = v->tail;
    if (v->latchedTail <= v->silentCount) {
        v->primedCount = 0;
        return 0;
    }
    v->silentCount += float(n);
    int channels = instance->outputChannels < kMaxChannels ? instance->outputChannels : kMaxChannels;
    for (int k = 0; k < channels; ++k)
        ClearSamples(c->current->Channel(k), n);
    // The chain after the silent plug-in runs on its channels: the context's count may still be
    // another voice's, whose samples are in the buffers' other channels.
    c->channelCount = uint8_t(channels);
    c->passSamples = n;
    return 1;
}

// Runs plug-ins 0 .. pull index in passes until a frame of 256 samples is assembled.
int PullSection(Voice* v, MixContext* c, double frameTime, float mixRate)
{
    const int pull = v->pullIndex;
    int done = 0;
    bool onePass = false;
    bool firstPass = true;
    int channelsSeen = 0;
    float lastRate = c->signalSampleRate;
    uint8_t lastChannels = c->channelCount;
    constexpr int kMaxAnnouncements = 4;
    int announcements = 0;
    // The format the source itself gave on the last pass (of this voice, kept from its last
    // frame): a change with no samples is an announcement even when rate plug-ins after it hide
    // the change.
    float sourceRate = v->sourceRate;
    uint8_t sourceChannels = v->sourceChannels;
    float lastSourceRate = sourceRate;
    uint8_t lastSourceChannels = sourceChannels;
    auto keepSourceFormat = [&] {
        v->sourceRate = sourceRate;
        v->sourceChannels = sourceChannels;
    };
    // Passes in a row that consumed input without producing output (a plug-in filling an analysis
    // window); bounded so that a plug-in that swallows its input for ever cannot hold the frame.
    constexpr int kMaxSilentPasses = 4096;
    int silentPasses = 0;
    c->streamTime = frameTime;
    while (done < kFrameSamples) {
        c->rateFactor = 1.0f;
        int wanted = kFrameSamples - done;
        int sourceCount = wanted;
        for (int j = pull; j >= 0; --j) {
            PlugIn* p = v->instances[j];
            if (firstPass)
                p->ticks = 0;
            uint32_t t0 = ReadTicks32();
            if (j == 0)
                sourceCount = wanted;
            int r = v->records[j].GetInputSamples
                        ? v->records[j].GetInputSamples(p, c, j > v->primedCount, wanted)
                        : wanted;
            p->ticks += ReadTicks32() - t0;
            if (r > kFrameSamples)
                r = kFrameSamples;
            if (r < 0)
                r = 0;
            wanted = r;
        }
        firstPass = false;

        bool complete = true;
        int last = 1;
        // Whether a plug-in of the section handed samples on to the next one in this pass.
        bool consumed = false;
        for (int j = 0; j <= pull; ++j) {
            PlugIn* p = v->instances[j];
            uint32_t t0 = ReadTicks32();
            int r = v->records[j].Process(p, c, j > v->primedCount);
            p->ticks += ReadTicks32() - t0;
            if (j == 0) {
                if (r != 0)
                    v->silentCount = 0.0f;
                else
                    r = SilenceStep(v, p, c, sourceCount);
                sourceRate = c->signalSampleRate;
                sourceChannels = c->channelCount;
            }
            last = r;
            if (r == 0)
                break;
            if (j < pull && c->passSamples > 0)
                consumed = true;
        }
        int produced = c->passSamples;
        // A source that changes its channel count or rate announces the new format with an empty
        // pass; the chain then runs again within this frame in the new format (a few times at most).
        if (last == 1 && produced == 0 && announcements < kMaxAnnouncements &&
            (sourceRate != lastSourceRate || sourceChannels != lastSourceChannels)) {
            ++announcements;
            lastSourceRate = sourceRate;
            lastSourceChannels = sourceChannels;
            continue;
        }
        lastSourceRate = sourceRate;
        lastSourceChannels = sourceChannels;
        // A pass that produced nothing but consumed input made progress (a plug-in that changes the
        // sample count is still filling): pull again within this frame.
        if (last == 1 && produced <= 0 && consumed && silentPasses < kMaxSilentPasses) {
            ++silentPasses;
            continue;
        }
        silentPasses = 0;
        // A pass that neither produced nor consumed a sample (a source answering 1 with nothing)
        // ends the section as a stopped source would, so the loop always makes progress.
        if (last != 1 || produced <= 0)
            complete = false;
        if (!complete) {
            keepSourceFormat();
            if (done == 0)
                return 0;
            for (int k = 0; k < channelsSeen; ++k)
                ClearSamples(c->accumulation->Channel(k) + done, kFrameSamples - done);
            c->signalSampleRate = lastRate;
            c->channelCount = lastChannels;
            break;
        }
        if (produced > kFrameSamples - done)
            produced = kFrameSamples - done;
        int channels = c->channelCount;
        if (channels > kMaxChannels)
            channels = kMaxChannels;
        if (done == 0 && produced == kFrameSamples) {
            onePass = true;
        } else {
            for (int k = 0; k < channels; ++k)
                std::memcpy(c->accumulation->Channel(k) + done, c->current->Channel(k), produced * sizeof(float));
            // Channels an earlier pass carried but this one does not stay silent for this stretch.
            for (int k = channels; k < channelsSeen; ++k)
                ClearSamples(c->accumulation->Channel(k) + done, produced);
            if (channels > channelsSeen) {
                for (int k = channelsSeen; k < channels; ++k)
                    ClearSamples(c->accumulation->Channel(k), done);
                channelsSeen = channels;
            }
        }
        lastRate = c->signalSampleRate;
        lastChannels = c->channelCount;
        if (mixRate > 0.0f)
            c->streamTime += double(produced) / double(mixRate);
        done += produced;
    }
    if (!onePass) {
        for (int k = 0; k < c->channelCount && k < kMaxChannels; ++k)
            std::memcpy(c->other->Channel(k), c->accumulation->Channel(k), kFrameSamples * sizeof(float));
        c->SwapBuffers();
    }
    keepSourceFormat();
    c->passSamples = kFrameSamples;
    return 1;
}

} // namespace

int Mixer::Process(MixContext* c, MixInfo* info)
{
    uint32_t mixStart = ReadTicks32();
    for (int i = 0; i < 3; ++i) {
        c->descs[i].samples = c->buffers[i];
        c->descs[i].stride = kFrameSamples;
        c->descs[i].capacity = kMaxChannels;
        c->descs[i].cleared = 0;
    }
    c->current = &c->descs[0];
    c->other = &c->descs[1];
    c->accumulation = &c->descs[2];
    c->mixInfo = info;

    int result = 0;
    // The list is read by index: a voice stopped while mixing (a hardware player) leaves it, and
    // the entry after it moves into its place.
    for (uint16_t i = 0; i < info->voiceCount && i < c->system->VoiceCount(); ++i) {
        Voice* v = info->voices[i].voice;
        uint32_t voiceStart = ReadTicks32();
        // Each voice starts from the mix's own format, never from what the voice before it left:
        // a chain that begins with a submix sets only its channel count, and one whose input is
        // silent sets nothing.
        c->rateFactor = 1.0f;
        c->passSamples = kFrameSamples;
        c->signalSampleRate = info->sampleRate;
        c->channelCount = 0;
        int start = 0;
        int r = 1;
        if (v->pullIndex != Voice::kNoPull) {
            r = PullSection(v, c, info->streamTime, info->sampleRate);
            start = v->pullIndex + 1;
        }
        c->streamTime = info->streamTime;
        if (r == 1) {
            for (int j = start; j < v->plugInCount; ++j) {
                PlugIn* p = v->instances[j];
                uint32_t t0 = ReadTicks32();
                r = v->records[j].Process(p, c, j > v->primedCount);
                if (r == 0)
                    r = SilenceStep(v, p, c, kFrameSamples);
                else if (j == 0)
                    v->silentCount = 0.0f;
                p->ticks = ReadTicks32() - t0;
                if (r == 0)
                    break;
            }
        }
        if (r == 1)
            v->primedCount = v->plugInCount;
        uint32_t ticks = ReadTicks32() - voiceStart;
        v->lastTicks = ticks;
        v->cost = (v->history[v->olderIndex] + v->history[v->olderIndex ^ 1] + float(ticks)) * 0.3333333432674408f;
        v->history[v->olderIndex] = float(ticks);
        v->olderIndex ^= 1;
        result = r;
    }
    c->mixTicks = ReadTicks32() - mixStart;
    return result;
}

// ---- buffer operations ----

float* InterleaveChannels(float* destination, const BufferDesc* buffer, int channelCount, int sampleCount)
{
    static const int kOrder6[6] = {0, 2, 1, 5, 3, 4};
    static const int kOrderPlain[4] = {0, 1, 2, 3};
    const int* order;
    switch (channelCount) {
    case 1:
    case 2:
    case 4: order = kOrderPlain; break;
    case 6: order = kOrder6; break;
    default: return destination;
    }
    for (int i = 0; i < sampleCount; ++i)
        for (int k = 0; k < channelCount; ++k)
            *destination++ = buffer->Channel(order[k])[i];
    return destination;
}

void MulFloatBuffer(float* buffer, float factor, int count)
{
    if (UseSse() && (reinterpret_cast<uintptr_t>(buffer) & 15) == 0 && (count & 3) == 0) {
        const __m128 f = _mm_set1_ps(factor);
        for (int i = 0; i < count; i += 4)
            _mm_store_ps(buffer + i, _mm_mul_ps(_mm_load_ps(buffer + i), f));
        return;
    }
    for (int i = 0; i < count; ++i)
        buffer[i] *= factor;
}

} // namespace zt::audio::core
