/*
 * Writes a sine into the scratch buffer and swaps it in as the signal, once a queued command has
 * switched the player on. Play and stop events leave the player's state alone: they append records
 * that carry a handler, and the state changes when that handler runs. For each block
 * GetInputSamples has to come before Process, because it stores the sample count that Process then
 * generates.
 */
#include "packages/audiocore/players/SinePlayer.h"

#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"

#include <cmath>

namespace zt::audio::core {
namespace {

constexpr float kTwoPi = 6.2831855f;

struct Instance {
    PlugIn header;
    Value attributes[1];
    double startTime;
    float phase;
    uint16_t requested;
    uint8_t playing;
};

struct PlayCommand {
    CommandHandler handler;
    Instance* player;
    double startTime;
};
struct StopCommand {
    CommandHandler handler;
    Instance* player;
};

uint32_t ExecutePlay(void* record)
{
    auto* c = static_cast<PlayCommand*>(record);
    c->player->startTime = c->startTime;
    c->player->playing = 1;
    return sizeof(PlayCommand);
}

uint32_t ExecuteStop(void* record)
{
    static_cast<StopCommand*>(record)->player->playing = 0;
    return sizeof(StopCommand);
}

void Release(PlugIn*) {}

// Null parameters on a play event stand for start time 0.0. Indexes other than play and stop are
// ignored.
void HandleEvent(PlugIn* p, int eventIndex, Value* v)
{
    auto* s = reinterpret_cast<Instance*>(p);
    if (eventIndex == SinePlayer::EVENT_PLAY) {
        PlayCommand record{&ExecutePlay, s, v ? v[0].Number() : 0.0};
        p->system->AppendCommand(&record, sizeof record);
    } else if (eventIndex == SinePlayer::EVENT_STOP) {
        StopCommand record{&ExecuteStop, s};
        p->system->AppendCommand(&record, sizeof record);
    }
}

uint32_t GetRequestTicks(PlugIn*) { return 0; }

const PlugInMethods kMethods = {&Release, &HandleEvent, &GetRequestTicks, kDefaultPlugInMethods.Destroy};

uint32_t GetSize(const PlugInSpec*) { return sizeof(Instance); }

bool Construct(PlugIn* p, const Value*)
{
    auto* s = reinterpret_cast<Instance*>(p);
    p->methods = &kMethods;
    p->attributes = s->attributes;
    PlugInDescriptor::GetAttributeDefaults(p->descriptor, s->attributes);
    s->startTime = 0.0;
    s->phase = 0.0f;
    s->requested = 0;
    s->playing = 0;
    return true;
}

int GetInputSamples(PlugIn* p, MixContext*, bool, int wanted)
{
    reinterpret_cast<Instance*>(p)->requested = uint16_t(wanted);
    return 0;
}

int Process(PlugIn* p, MixContext* c, bool)
{
    auto* s = reinterpret_cast<Instance*>(p);
    const float rate = c->mixInfo ? c->mixInfo->sampleRate : p->system->sampleRate;
    const int n = s->requested;
    const int channels = p->outputChannels < kMaxChannels ? p->outputChannels : kMaxChannels;
    // Set before the playing test, so that size, channel count and rate also describe the block of
    // an idle player, which returns 0.
    c->passSamples = n;
    c->channelCount = uint8_t(channels);
    c->signalSampleRate = rate;
    if (!s->playing || rate <= 0.0f)
        return 0;
    float frequency = 0.0f;
    p->GetAttributeFloat(SinePlayer::ATTRIBUTE_SETFREQUENCY, &frequency);
    // Radians per sample: 440 Hz at a rate of 48000 and a rate factor of 1 gives about 0.0576, or
    // roughly 109 samples a cycle.
    const float step = kTwoPi / rate * frequency * c->rateFactor;
    for (int i = 0; i < n; ++i) {
        // Tested per sample, so a start can fall inside a block: with rate 32000, stream time 2.0
        // and start time 2.00390625, samples 0 to 124 are silent and sample 125 is the first one
        // heard.
        const bool started = double(i) / rate + c->streamTime >= s->startTime;
        const float v = started ? std::sin(s->phase) : 0.0f;
        for (int k = 0; k < channels; ++k)
            c->other->Channel(k)[i] = v;
        s->phase += step;
        if (s->phase >= kTwoPi)
            s->phase -= kTwoPi;
    }
    c->SwapBuffers();
    return 1;
}

ValueDef gDefs[] = {MakeDef(kValueInput, kValueFloat, 440.0, 0.0, 96000.0),
                    MakeDef(kValueInput, kValueDouble, 0.0, 0.0, 1e300)};
const EventDef kEvents[] = {{1, 0}, {0, 0}};
const int8_t kChannels[] = {0, kChannelsAny, kChannelsEnd};

} // namespace

PlugInDescriptor gSinePlayerDescriptor = {
    "SinePlayer", &GetSize, &Construct, &GetInputSamples, &Process, kChannels, gDefs, kEvents,
    FourCc("Sin0"), PLUGINTYPE_INPUT_SOURCE, 0, 1, 2, {0, 0}, 0,
};

PlugInDescriptor* SinePlayer::GetDescriptor() { return &gSinePlayerDescriptor; }

} // namespace zt::audio::core
