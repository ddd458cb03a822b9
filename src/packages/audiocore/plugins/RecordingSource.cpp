/*
 * Copies samples out of a caller's script, one block per pass. GetInputSamples notes how many
 * samples the chain wants; Process delivers up to that many and advances the position, which lives
 * in the script and not in the instance.
 */
#include "packages/audiocore/plugins/RecordingSource.h"

#include "packages/audiocore/MixPrimitives.h"
#include "packages/audiocore/Voice.h"

#include <cstring>

namespace zt::audio::core {
namespace {

struct Instance {
    PlugIn header;
    RecordingSourceScript* script;
    int wanted;
};

uint32_t GetSize(const PlugInSpec*)
{
    return sizeof(Instance);
}

bool Construct(PlugIn* p, const Value* values)
{
    auto* self = reinterpret_cast<Instance*>(p);
    self->script = values ? static_cast<RecordingSourceScript*>(values[0].AsPointer()) : nullptr;
    self->wanted = 0;
    // An empty recording may have no samples pointer; a longer one without it is refused here, as
    // Process does not check again.
    if (!self->script || self->script->channels < 1 || self->script->channels > kMaxChannels ||
        self->script->length < 0 || (self->script->length > 0 && !self->script->samples))
        return false;
    return true;
}

int GetInputSamples(PlugIn* p, MixContext*, bool restart, int wanted)
{
    auto* self = reinterpret_cast<Instance*>(p);
    self->wanted = wanted;
    self->script->lastWanted = wanted;
    // A restart is only counted; the position stays where it was.
    if (restart)
        ++self->script->restarts;
    return 0;
}

int Process(PlugIn* p, MixContext* c, bool)
{
    auto* self = reinterpret_cast<Instance*>(p);
    RecordingSourceScript* s = self->script;
    ++s->passes;
    // The end is noticed on the pass after the last samples: a length of 600 at 256 per pass gives
    // 256, 256 and 88, and the fourth pass wraps or stops.
    if (s->position >= s->length) {
        if (s->loop && s->length > 0) {
            s->position = 0;
        } else {
            if (s->releaseAtEnd)
                Voice::Release(p->voice);
            return 0;
        }
    }
    int n = self->wanted;
    if (n > s->perPass)
        n = s->perPass;
    if (n > s->length - s->position)
        n = s->length - s->position;
    // A negative count would turn into a huge size in memcpy.
    if (n < 0)
        n = 0;
    for (int k = 0; k < s->channels; ++k)
        std::memcpy(c->current->Channel(k), s->samples + size_t(k) * s->length + s->position, n * sizeof(float));
    s->position += n;
    c->passSamples = n;
    c->channelCount = uint8_t(s->channels);
    c->signalSampleRate = s->sampleRate > 0.0f ? s->sampleRate : p->system->sampleRate;
    return 1;
}

ValueDef gDefs[] = {MakeDef(kValueInput, kValuePointer, 0.0, 0.0, 0.0)};
const int8_t kChannels[] = {0, kChannelsAny, kChannelsEnd};

} // namespace

PlugInDescriptor gRecordingSourceDescriptor = {
    "RecordingSource", &GetSize, &Construct, &GetInputSamples, &Process, kChannels, gDefs, nullptr,
    FourCc("RcS0"), PLUGINTYPE_INPUT_SOURCE, 1, 0, 0, {0, 0}, 0,
};

} // namespace zt::audio::core
