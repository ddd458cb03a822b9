/*
 * Builds two reverb networks out of audio core voices, wires them together and keeps five sine
 * LFOs moving their parameters. The submix manager creates both networks, links the wall reverb
 * into the world reverb, binds each LFO to one plug-in and only then queues the timer that ticks
 * them. Parameter blocks reach the plug-ins through the two Apply methods, which also retune the
 * LFOs the timer reads. Plug-ins are addressed by their position in a voice's spec list, so the
 * spec arrays, the index numbers in Apply and the LFO target list have to change together.
 * Teardown runs the other way round: the timer is cancelled before the voices it writes to go
 * away.
 */
#include "game/audio/world/ReverbVoices.h"

#include "game/audio/AudioAttributes.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "packages/audiocore/Registry.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"
#include "packages/audiocore/modules/UlmtPlayer.h"
#include "packages/audiocore/plugins/Delay.h"
#include "packages/audiocore/plugins/Gain.h"
#include "packages/audiocore/plugins/Iir2.h"
#include "packages/audiocore/plugins/Pan2D1.h"
#include "packages/audiocore/plugins/ReverbModel1.h"
#include "packages/audiocore/plugins/SubMix.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace core = zt::audio::core;

namespace Sound {

float ReverbLfo::Output() const
{
    // With Centre and Scale both 0.2 and Depth 0.5 the output swings between 0.1 and 0.3. A
    // default record has Period 0, so 0 / 0 gives NaN here and the next line falls back to Centre.
    const float v = Centre + Scale * Depth * std::sin(2.0f * 3.14159265358979f * Phase / Period);
    return std::isfinite(v) ? std::max(0.0f, v) : std::max(0.0f, std::isfinite(Centre) ? Centre : 0.0f);
}

void SetUpReverbLfo(ReverbLfo& lfo, core::PlugIn* target)
{
    // A default record has period 0, so its first set-up takes this branch and gets its target.
    if (lfo.Period != 1.0f) {
        lfo.Period = 1.0f;
        lfo.Phase = 0.0f;
        lfo.Value = 0.0f;
        lfo.Target = target;
        // Every LFO drives attribute 0 of its target; the fresh record made in RetuneReverbLfo has
        // the same number by default.
        lfo.Attribute = 0;
    }
    lfo.Depth = 0.5f;
    lfo.Centre = 0.3f;
    lfo.Scale = 0.3f;
}

void TickReverbLfos(ReverbLfo* lfos, int count, float t)
{
    for (int i = 0; i < count; ++i) {
        ReverbLfo& l = lfos[i];
        // Wraps the phase into one period: phase 1.9 plus a step of 0.2 with period 2 gives 0.1.
        // With an infinite period (rate 0) fmod returns the sum unchanged, and the output stays at
        // Centre because Phase / Period is 0.
        const float phase = std::fmod(l.Phase + t, l.Period);
        // A period of 0 (a rate that was infinite) or a bad step keeps the phase where it was.
        if (std::isfinite(phase))
            l.Phase = phase;
        l.Value = l.Output();
        if (l.Target != nullptr)
            l.Target->SetParameterDeferred(l.Attribute, l.Value);
    }
}

void RetuneReverbLfo(ReverbLfo& lfo, float rate, float depth, float centre, float scale)
{
    // A rate of 0.5 gives a period of 2. The exact comparison below works because the same rate
    // yields the same quotient, so applying an unchanged block again does not restart the sine.
    const float period = 1.0f / rate;
    if (period == lfo.Period) {
        lfo.Depth = depth;
        lfo.Centre = centre;
        lfo.Scale = scale;
        return;
    }
    // The target is the one thing carried over by hand, since assigning a default record clears it
    // and the tick would then write nowhere.
    core::PlugIn* target = lfo.Target;
    lfo = ReverbLfo{};
    lfo.Period = period;
    lfo.Depth = depth;
    lfo.Centre = centre;
    lfo.Scale = scale;
    lfo.Target = target;
}

} // namespace Sound

namespace {

core::System* SystemOf(ZTAudioCoreWrapper* w) { return w != nullptr ? w->GetSystem() : nullptr; }

// Takes the code as an array so that its length is known at compile time. A missing wrapper,
// registry or plug-in gives null, which MakeVoice turns into a failed voice.
template <size_t N>
const core::PlugInDescriptor* Find(ZTAudioCoreWrapper* w, const char (&fourCc)[N])
{
    core::PlugInRegistry* r = w != nullptr ? w->GetPlugInRegistry() : nullptr;
    return r != nullptr ? r->Find(core::FourCc(fourCc)) : nullptr;
}

// Creates a voice of `count` plug-ins and copies the instances; null when it cannot be made.
core::Voice* MakeVoice(ZTAudioCoreWrapper* w, uint8_t group, int count, const core::PlugInSpec* specs,
                       core::PlugIn** out, const char* debugName)
{
    // Checked before anything is created, so one unknown plug-in fails the voice without touching
    // `out`.
    for (int i = 0; i < count; ++i)
        if (specs[i].descriptor == nullptr)
            return nullptr;
    core::PlugIn** instances = nullptr;
    core::Voice* v = core::Voice::Create(group, count, specs, &instances, SystemOf(w));
    if (v == nullptr || instances == nullptr)
        return nullptr;
    for (int i = 0; i < count; ++i)
        out[i] = instances[i];
    v->name = debugName;
    return v;
}

// The event's payload is the address of the pointer, not the pointer itself. If either end is
// null, nothing is sent.
void Connect(core::PlugIn* send, core::PlugIn* subMix)
{
    if (send != nullptr && subMix != nullptr)
        send->SendEvent(core::EVENT_CONNECTBYPOINTER, &subMix);
}

// A Route's connect: {target SubMix, source channel, first target channel 0, one channel}.
void ConnectRoute(core::PlugIn* route, core::PlugIn* subMix, float sourceChannel)
{
    // The event reads its parameters through an untyped address, so the order and types of these
    // fields are a fixed layout.
    struct RouteConnect {
        core::PlugIn* target;
        float source, first, count;
    } params{subMix, sourceChannel, 0.0f, 1.0f};
    if (route != nullptr && subMix != nullptr)
        route->SendEvent(core::EVENT_CONNECTBYPOINTER, &params);
}

void Set(core::PlugIn* p, int attribute, float value)
{
    if (p != nullptr)
        p->SetParameterDeferred(attribute, value);
}

// Clears the caller's pointer as well, so destroying the same voice twice does nothing the second
// time.
void Destroy(core::Voice*& v)
{
    if (v != nullptr)
        core::Voice::Destroy(v);
    v = nullptr;
}

// The specs pass the address of these pointers and arrays as construction parameters, which is why
// they live at namespace scope rather than inside Init.
const char* const kWorldReverbName = "WorldReverb";
const char* const kDelaySubName = "rvrbdelaysub";
const char* const kFilterSubName = "rvrbdelayfiltsub";
const char* const kWallSubName = "WallReverbSubMix";
const char* const kSplitSubName = "SplitDelaySubMix";
const float kWorldMaxDelay[1] = {vodoWorldVerb::kMaxDelay};
const float kWallMaxDelay[1] = {Sound::kWallDelayLimit};

} // namespace

// ---- the world reverb ----

vodoWorldVerb::~vodoWorldVerb() { DestroyVoices(); }

bool vodoWorldVerb::Init(ZTAudioCoreWrapper* wrapper)
{
    // Set before the first early return, because DestroyVoices finds the audio core through it.
    owner = wrapper;
    if (SystemOf(wrapper) == nullptr)
        return false;
    Sound::AudioCoreLockGuard lock;
    const core::PlugInDescriptor* sub = Find(wrapper, "Sub0");
    const core::PlugInDescriptor* send = Find(wrapper, "Sen0");
    const core::PlugInDescriptor* route = Find(wrapper, "Rou0");
    const core::PlugInDescriptor* model = Find(wrapper, "RM10");
    const core::PlugInDescriptor* gain = Find(wrapper, "Gai0");
    const core::PlugInDescriptor* del = Find(wrapper, "Del0");
    const core::PlugInDescriptor* hp = Find(wrapper, "HI20");
    const core::PlugInDescriptor* lp = Find(wrapper, "LI20");
    const core::PlugInDescriptor* pan = Find(wrapper, "Pn21");

    // The position in this list is the index into `reverb`, and likewise for the other two lists.
    // The last number follows the channels: one going in, two from the reverberator on, six from
    // the panner on.
    const core::PlugInSpec reverbSpecs[4] = {{&kWorldReverbName, sub, 1}, {nullptr, model, 2}, {nullptr, route, 2}, {nullptr, route, 2}};
    reverbVoice = MakeVoice(wrapper, kReverbGroup, 4, reverbSpecs, reverb, "Reverb Model 1 Sub");
    const core::PlugInSpec delaySpecs[5] = {{&kDelaySubName, sub, 1}, {nullptr, send, 1}, {nullptr, gain, 1},
                                            {kWorldMaxDelay, del, 1}, {nullptr, send, 1}};
    const core::PlugInSpec filterSpecs[6] = {{&kFilterSubName, sub, 1}, {nullptr, hp, 1}, {nullptr, lp, 1},
                                             {nullptr, gain, 1},        {nullptr, pan, 6}, {nullptr, send, 6}};
    static const char* const kDelayNames[2] = {"vodoWorldVerb::mpReverbDelayVoice Left",
                                               "vodoWorldVerb::mpReverbDelayVoice Right"};
    static const char* const kFilterNames[2] = {"vodoWorldVerb::mpReverbFilterVoice Left",
                                                "vodoWorldVerb::mpReverbFilterVoice Right"};
    for (int s = 0; s < 2; ++s) {
        delayVoice[s] = MakeVoice(wrapper, kDelayGroup, 5, delaySpecs, delay[s], kDelayNames[s]);
        filterVoice[s] = MakeVoice(wrapper, kFilterGroup, 6, filterSpecs, filter[s], kFilterNames[s]);
    }
    // All five are tried before the check, so a single teardown covers every mix of made and
    // failed voices.
    if (reverbVoice == nullptr || delayVoice[0] == nullptr || delayVoice[1] == nullptr || filterVoice[0] == nullptr ||
        filterVoice[1] == nullptr) {
        // DestroyVoices takes the audio core lock again while this function holds it, so the guard
        // has to allow nesting on one thread.
        DestroyVoices();
        return false;
    }
    // The two Routes split the stereo reverberator: channel 0 goes to the left delay voice and
    // channel 1 to the right one.
    ConnectRoute(reverb[2], delay[0][0], 0.0f);
    ConnectRoute(reverb[3], delay[1][0], 1.0f);
    core::PlugIn* master = wrapper->GetMasterSubMix();
    for (int s = 0; s < 2; ++s) {
        // This send sits ahead of the delay and the next one behind it, so the filter voice
        // receives both the undelayed and the delayed signal.
        Connect(delay[s][1], filter[s][0]);
        Connect(delay[s][4], filter[s][0]);
        Connect(filter[s][5], master);
    }
    // Starting values that hold until the first Apply writes a block.
    Set(reverb[1], core::ReverbModel1::ATTRIBUTE_SETSPACESIZE, 80.0f);
    Set(reverb[1], core::ReverbModel1::ATTRIBUTE_SETREVERBTIME, 0.01f);
    return true;
}

void vodoWorldVerb::DestroyVoices()
{
    if (SystemOf(owner) != nullptr) {
        Sound::AudioCoreLockGuard lock;
        Destroy(reverbVoice);
        for (int s = 0; s < 2; ++s) {
            Destroy(delayVoice[s]);
            Destroy(filterVoice[s]);
        }
    }
    // The plug-in pointers lead into the voices, so they are dropped with them. A later Apply then
    // returns at its first test, and the destructor may run this again without effect.
    reverbVoice = nullptr;
    delayVoice[0] = delayVoice[1] = filterVoice[0] = filterVoice[1] = nullptr;
    for (core::PlugIn*& p : reverb)
        p = nullptr;
    for (auto& side : delay)
        for (core::PlugIn*& p : side)
            p = nullptr;
    for (auto& side : filter)
        for (core::PlugIn*& p : side)
            p = nullptr;
}

void vodoWorldVerb::Apply(const float (&b)[Sound::kWorldBlockSize], Sound::ReverbLfo* lfos)
{
    if (reverbVoice == nullptr)
        return;
    Sound::AudioCoreLockGuard lock;
    Set(reverb[1], core::ReverbModel1::ATTRIBUTE_SETREVERBTIME, b[0]);
    Set(reverb[1], core::ReverbModel1::ATTRIBUTE_SETSPACESIZE, b[1]);
    Set(reverb[1], core::ReverbModel1::ATTRIBUTE_SETBRIGHTNESS, b[2]);
    // From index 3 to 24 the block holds left/right pairs, so `s` picks the side: for the right
    // side the send gain is b[4], the delay time b[8] and the pan angle b[22].
    for (int s = 0; s < 2; ++s) {
        core::PlugIn* const* d = delay[s];
        core::PlugIn* const* f = filter[s];
        Set(d[1], core::SEND_ATTRIBUTE_SETGAIN, b[3 + s]);
        Set(d[2], core::GAIN_ATTRIBUTE_GAIN, b[5 + s]);
        Set(d[3], core::Delay::ATTRIBUTE_SETDELAYTIME, b[7 + s]);
        Set(d[3], core::Delay::ATTRIBUTE_SETFEEDBACK, b[9 + s]);
        // The send behind the delay stays at unity; the block sets only the level of the send
        // ahead of it.
        Set(d[4], core::SEND_ATTRIBUTE_SETGAIN, 1.0f);
        Set(f[1], core::Iir2::ATTRIBUTE_SETFREQUENCY, b[15 + s]);
        Set(f[2], core::Iir2::ATTRIBUTE_SETFREQUENCY, b[17 + s]);
        Set(f[3], core::GAIN_ATTRIBUTE_GAIN, b[19 + s]);
        Set(f[4], core::Pan2D1::ATTRIBUTE_SETPANANGLE, b[21 + s]);
        Set(f[4], core::Pan2D1::ATTRIBUTE_SETLFELEVEL, b[23 + s]);
        if (lfos != nullptr) {
            // Centre and scale are both the delay time, which makes the depth a fraction of it:
            // 0.2 with depth 0.1 moves between 0.18 and 0.22.
            Sound::RetuneReverbLfo(lfos[Sound::kLfoWorldLeftDelay + s], b[11 + s], b[13 + s], b[7 + s], b[7 + s]);
            // Both pans share one rate and one depth. Depth 0.5 swings the left side over 225 to
            // 315 degrees and the right side over 45 to 135.
            Sound::RetuneReverbLfo(lfos[Sound::kLfoWorldLeftPan + s], b[25], b[26], s == 0 ? 270.0f : 90.0f, 90.0f);
        }
    }
}

// ---- the wall reverb ----

vodoWallVerb::~vodoWallVerb() { DestroyVoices(); }

bool vodoWallVerb::Init(ZTAudioCoreWrapper* wrapper)
{
    owner = wrapper;
    if (SystemOf(wrapper) == nullptr)
        return false;
    Sound::AudioCoreLockGuard lock;
    const core::PlugInDescriptor* sub = Find(wrapper, "Sub0");
    const core::PlugInDescriptor* send = Find(wrapper, "Sen0");
    const core::PlugInDescriptor* route = Find(wrapper, "Rou0");
    const core::PlugInDescriptor* model = Find(wrapper, "RM10");
    const core::PlugInDescriptor* gain = Find(wrapper, "Gai0");
    const core::PlugInDescriptor* del = Find(wrapper, "Del0");
    const core::PlugInDescriptor* hp = Find(wrapper, "HI20");
    const core::PlugInDescriptor* lp = Find(wrapper, "LI20");
    const core::PlugInDescriptor* peak = Find(wrapper, "PI20");
    const core::PlugInDescriptor* pan = Find(wrapper, "Pn21");

    // The three sends stand between the peaking filter and the reverberator, so they pass on the
    // filtered signal without this reverb's tail.
    const core::PlugInSpec wallSpecs[9] = {{&kWallSubName, sub, 1}, {nullptr, peak, 1},  {nullptr, send, 1},
                                           {nullptr, send, 1},      {nullptr, send, 1},  {nullptr, model, 2},
                                           {nullptr, gain, 2},      {nullptr, route, 2}, {nullptr, route, 2}};
    wallVoice = MakeVoice(wrapper, kWallGroup, 9, wallSpecs, wall, "vodoWorldVerb::mpWallVerbSubMix");
    const core::PlugInSpec chainSpecs[7] = {{&kSplitSubName, sub, 1}, {kWallMaxDelay, del, 1}, {nullptr, hp, 1},
                                            {nullptr, lp, 1},         {nullptr, gain, 1},      {nullptr, pan, 6},
                                            {nullptr, send, 6}};
    static const char* const kChainNames[2] = {"World Reverb Left Chain\n", "World Reverb Right Chain\n"};
    for (int s = 0; s < 2; ++s)
        chainVoice[s] = MakeVoice(wrapper, kChainGroup, 7, chainSpecs, chain[s], kChainNames[s]);
    if (wallVoice == nullptr || chainVoice[0] == nullptr || chainVoice[1] == nullptr) {
        DestroyVoices();
        return false;
    }
    // Each reflection chain is fed twice: by one channel of the reverberator through a Route, and
    // by the unreverberated signal through a Send.
    ConnectRoute(wall[7], chain[0][0], 0.0f);
    ConnectRoute(wall[8], chain[1][0], 1.0f);
    Connect(wall[3], chain[0][0]);
    Connect(wall[4], chain[1][0]);
    core::PlugIn* master = wrapper->GetMasterSubMix();
    for (int s = 0; s < 2; ++s)
        Connect(chain[s][6], master);
    Set(wall[5], core::ReverbModel1::ATTRIBUTE_SETSPACESIZE, 80.0f);
    Set(wall[5], core::ReverbModel1::ATTRIBUTE_SETREVERBTIME, 0.01f);
    return true;
}

// Kept apart from Init because it needs the world reverb's SubMix, which exists only after that
// reverb has been built.
void vodoWallVerb::ConnectToWorld(core::PlugIn* worldSubMix)
{
    if (wallVoice == nullptr)
        return;
    Sound::AudioCoreLockGuard lock;
    Connect(wall[2], worldSubMix);
}

void vodoWallVerb::DestroyVoices()
{
    if (SystemOf(owner) != nullptr) {
        Sound::AudioCoreLockGuard lock;
        Destroy(wallVoice);
        Destroy(chainVoice[0]);
        Destroy(chainVoice[1]);
    }
    wallVoice = chainVoice[0] = chainVoice[1] = nullptr;
    for (core::PlugIn*& p : wall)
        p = nullptr;
    for (auto& side : chain)
        for (core::PlugIn*& p : side)
            p = nullptr;
}

void vodoWallVerb::Apply(float (&b)[Sound::kWallBlockSize], Sound::ReverbLfo* lfos)
{
    if (wallVoice == nullptr)
        return;
    Sound::AudioCoreLockGuard lock;
    Set(wall[1], core::Iir2::ATTRIBUTE_SETFREQUENCY, b[2]);
    Set(wall[1], core::Iir2::ATTRIBUTE_SETGAIN, b[4]);
    Set(wall[1], core::Iir2::ATTRIBUTE_SETQ, b[3]);
    Set(wall[2], core::SEND_ATTRIBUTE_SETGAIN, b[0]);
    Set(wall[3], core::SEND_ATTRIBUTE_SETGAIN, b[1]);
    Set(wall[4], core::SEND_ATTRIBUTE_SETGAIN, b[1]);
    Set(wall[5], core::ReverbModel1::ATTRIBUTE_SETREVERBTIME, b[9]);
    Set(wall[5], core::ReverbModel1::ATTRIBUTE_SETSPACESIZE, b[7]);
    Set(wall[5], core::ReverbModel1::ATTRIBUTE_SETBRIGHTNESS, b[8]);
    Set(wall[6], core::GAIN_ATTRIBUTE_GAIN, b[10]);
    for (int s = 0; s < 2; ++s) {
        // The left chain starts at 22 and the right at 27, so the right gain, b[30], is the last
        // element of the block.
        const int at = 22 + 5 * s;
        // The delay plug-ins were built with this same limit as their maximum. The cap is written
        // back, so the caller sees it: 0.6 becomes 0.45.
        if (b[at] > Sound::kWallDelayLimit)
            b[at] = Sound::kWallDelayLimit;
        core::PlugIn* const* c = chain[s];
        Set(c[1], core::Delay::ATTRIBUTE_SETDELAYTIME, b[at]);
        Set(c[1], core::Delay::ATTRIBUTE_SETFEEDBACK, 0.0f);
        Set(c[2], core::Iir2::ATTRIBUTE_SETFREQUENCY, b[at + 1]);
        Set(c[3], core::Iir2::ATTRIBUTE_SETFREQUENCY, b[at + 2]);
        Set(c[4], core::GAIN_ATTRIBUTE_GAIN, b[at + 3]);
        Set(c[5], core::Pan2D1::ATTRIBUTE_SETPANANGLE, s == 0 ? kLeftPan : kRightPan);
    }
    // The negated comparison also catches NaN, which a plain `<` would let through into the LFO's
    // centre and scale.
    if (!(b[2] >= Sound::kPeakingFloor))
        b[2] = Sound::kPeakingFloor;
    if (lfos != nullptr)
        Sound::RetuneReverbLfo(lfos[Sound::kLfoWallPeaking], b[5], b[6], b[2], b[2]);
}

// ---- the submix manager ----

namespace {

void TickLfos(void* data, float timeStep)
{
    // `data` is the manager passed to SubmitRequest, so the manager must stay alive while the
    // request is queued.
    auto* manager = static_cast<vodoSubMixMgr*>(data);
    ++manager->lfoTicks;
    Sound::TickReverbLfos(manager->lfos, Sound::kReverbLfoCount, timeStep);
}

} // namespace

// The request is initialised here because ReleaseReverbs asks whether it is queued even if
// SetUpReverbs never ran.
vodoSubMixMgr::vodoSubMixMgr(ZTAudioCoreWrapper* wrapper) : wrapper(wrapper) { lfoRequest.Init(); }

vodoSubMixMgr::~vodoSubMixMgr() { ReleaseReverbs(); }

bool vodoSubMixMgr::SetUpReverbs()
{
    core::System* system = SystemOf(wrapper);
    // A second call builds nothing and reports success if the reverbs already exist.
    if (system == nullptr || worldVerb != nullptr)
        return worldVerb != nullptr;
    auto* world = new (std::nothrow) vodoWorldVerb();
    auto* wallReverb = new (std::nothrow) vodoWallVerb();
    if (world == nullptr || wallReverb == nullptr || !world->Init(wrapper) || !wallReverb->Init(wrapper)) {
        // Deleting a null pointer is harmless, and each destructor destroys whatever voices its
        // Init managed to make.
        delete world;
        delete wallReverb;
        return false;
    }
    worldVerb = world;
    wallVerb = wallReverb;
    wallVerb->ConnectToWorld(worldVerb->SubMix());
    // The order has to match ReverbLfoIndex, since Apply picks records by those numbers: the two
    // delays, the two panners, then the peaking filter.
    core::PlugIn* const targets[Sound::kReverbLfoCount] = {worldVerb->delay[0][3], worldVerb->delay[1][3],
                                                           worldVerb->filter[0][4], worldVerb->filter[1][4],
                                                           wallVerb->wall[1]};
    // Held over the whole binding so that the records are complete before the timer can tick them.
    Sound::AudioCoreLockGuard lock;
    for (int i = 0; i < Sound::kReverbLfoCount; ++i)
        Sound::SetUpReverbLfo(lfos[i], targets[i]);
    system->SubmitRequest(&lfoRequest, &TickLfos, this, "LFO Timer", 0, 0);
    Ulmt::SetReverbSubMix(worldVerb->SubMix());
    return true;
}

void vodoSubMixMgr::ReleaseReverbs()
{
    core::System* system = SystemOf(wrapper);
    if (system != nullptr) {
        Sound::AudioCoreLockGuard lock;
        // Cleared only if it is still this manager's SubMix, so one registered by someone else
        // stays in place.
        if (worldVerb != nullptr && Ulmt::ReverbSubMix() == worldVerb->SubMix())
            Ulmt::SetReverbSubMix(nullptr);
        // Must come before the deletes below, because a tick writes into plug-ins that belong to
        // these voices.
        if (lfoRequest.IsQueued())
            system->CancelRequest(&lfoRequest);
    }
    delete worldVerb;
    delete wallVerb;
    worldVerb = nullptr;
    wallVerb = nullptr;
}
