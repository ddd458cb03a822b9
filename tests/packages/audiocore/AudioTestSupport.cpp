/*
 * Implements a plug-in that follows a ProbeScript supplied by the test and writes what happens to
 * it back into that script. The descriptor leads to the size and construct functions; construct
 * installs the method table and takes the script pointer from the first value, and later callbacks
 * reach the script through the instance. The script must therefore outlive the instance.
 */
#include "AudioTestSupport.h"

namespace audiotest {
namespace {

// header must stay the first member, because the callbacks receive a PlugIn pointer and cast it to
// the whole instance.
struct ProbeInstance {
    PlugIn header;
    ProbeScript* script;
};

void ProbeRelease(PlugIn* p)
{
    ++reinterpret_cast<ProbeInstance*>(p)->script->releases;
}
void ProbeEvent(PlugIn* p, int index, Value*)
{
    reinterpret_cast<ProbeInstance*>(p)->script->lastEvent = index;
}
uint32_t ProbeTicks(PlugIn*)
{
    return 0;
}
void ProbeDestroy(PlugIn* p, uint32_t)
{
    ++reinterpret_cast<ProbeInstance*>(p)->script->destroys;
    // With the default methods back in place, later calls through the table no longer reach the
    // script.
    p->methods = &kDefaultPlugInMethods;
}
const PlugInMethods kProbeMethods = {&ProbeRelease, &ProbeEvent, &ProbeTicks, &ProbeDestroy};

uint32_t ProbeSize(const PlugInSpec*)
{
    return sizeof(ProbeInstance);
}

bool ProbeConstruct(PlugIn* p, const Value* values)
{
    auto* self = reinterpret_cast<ProbeInstance*>(p);
    p->methods = &kProbeMethods;
    self->script = static_cast<ProbeScript*>(values[0].AsPointer());
    if (self->script->tail != 0.0f)
        p->SetTailLength(self->script->tail);
    return !self->script->failConstruct;
}

int ProbeProcess(PlugIn* p, MixContext* c, bool restart)
{
    ProbeScript* s = reinterpret_cast<ProbeInstance*>(p)->script;
    ++s->calls;
    s->restarts += restart;
    if (s->log)
        s->log->push_back(s->id);
    // The offset is added before the recording below, so the copies include it. An outputChannels
    // of 0 is treated as one channel.
    if (s->add != 0.0f) {
        int channels = p->outputChannels ? p->outputChannels : 1;
        for (int k = 0; k < channels; ++k)
            for (int i = 0; i < kFrameSamples; ++i)
                c->current->Channel(k)[i] += s->add;
        c->channelCount = uint8_t(channels);
        c->passSamples = kFrameSamples;
    }
    s->firstChannel.assign(c->current->Channel(0), c->current->Channel(0) + kFrameSamples);
    s->channelCount = c->channelCount;
    s->signalRate = c->signalSampleRate;
    s->channels.clear();
    for (int k = 0; k < c->channelCount; ++k)
        s->channels.emplace_back(c->current->Channel(k), c->current->Channel(k) + kFrameSamples);
    return s->result;
}

ValueDef gProbeDefs[] = {MakeDef(kValueInput, kValuePointer, 0, 0, 0)};
const EventDef gProbeEvents[] = {{0, 0}};

} // namespace

PlugInDescriptor gProbeDescriptor = {
    "Probe", &ProbeSize, &ProbeConstruct, nullptr, &ProbeProcess, nullptr, gProbeDefs, gProbeEvents,
    FourCc("Prb0"), PLUGINTYPE_STANDARD, 1, 0, 1, {0, 0}, 0,
};

} // namespace audiotest
