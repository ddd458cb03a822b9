#pragma once
// The two global reverbs as voices of the audio core, built once with the submix manager:
// - the world reverb: a mono-in, stereo-out reverberator ("WorldReverb") whose two channels feed a
//   left and a right delay voice, each feeding its side's filter voice (high-pass, low-pass, gain,
//   panner) that sends to the master submix;
// - the wall reverb ("WallReverbSubMix"): a peaking filter, three sends (to the world reverb and
//   to the two reflection chains), a reverberator and a gain whose channels feed the left and right
//   reflection chains (delay, high-pass, low-pass, gain, panner, send to the master).
// Five sine LFOs, ticked by the audio core's "LFO Timer" request, move the world delays, the world
// filter pans and the wall peaking filter. A parameter block is written into the voices with
// deferred attribute writes under the audio core lock.
#include <cstdint>

namespace zt::audio::core {
struct PlugIn;
struct Voice;
} // namespace zt::audio::core
class ZTAudioCoreWrapper;

namespace Sound {

// One LFO: output = max(0, Centre + Scale * Depth * sin(2 pi Phase / Period)), written to
// `Attribute` of `Target` on every tick.
struct ReverbLfo {
    float Period = 0.0f;
    float Phase = 0.0f;
    float Depth = 0.0f;
    float Centre = 0.0f;
    float Scale = 0.0f;
    float Value = 0.0f;
    zt::audio::core::PlugIn* Target = nullptr;
    int32_t Attribute = 0;

    float Output() const;
};

// The LFOs in the submix manager's order.
enum ReverbLfoIndex : int {
    kLfoWorldLeftDelay = 0,
    kLfoWorldRightDelay = 1,
    kLfoWorldLeftPan = 2,
    kLfoWorldRightPan = 3,
    kLfoWallPeaking = 4,
    kReverbLfoCount = 5,
};

// Set-up of a record for its target: a record whose period is exactly 1.0 only takes depth 0.5,
// centre 0.3 and scale 0.3; any other is reset to period 1.0, phase 0, those values, output 0.
void SetUpReverbLfo(ReverbLfo& lfo, zt::audio::core::PlugIn* target);
// One tick of elapsed time t for every record in order (phase, output, deferred write).
void TickReverbLfos(ReverbLfo* lfos, int count, float t);
// A new record {1 / rate, phase 0, depth, centre, scale}: with the same period only depth, centre
// and scale change (the phase runs on), otherwise the whole record is replaced.
void RetuneReverbLfo(ReverbLfo& lfo, float rate, float depth, float centre, float scale);

constexpr int kWorldBlockSize = 27;
constexpr int kWallBlockSize = 31;
constexpr float kWallDelayLimit = 0.45f;
constexpr float kPeakingFloor = 0.00001f;

} // namespace Sound

// The world reverb's five voices and their plug-in instances.
class vodoWorldVerb {
public:
    enum : uint8_t { kReverbGroup = 203, kDelayGroup = 204, kFilterGroup = 205 };
    static constexpr float kMaxDelay = 0.46f;

    virtual ~vodoWorldVerb();
    // Builds and connects the voices (under the audio core lock); false when one cannot be made
    // (the voices made so far are destroyed).
    bool Init(ZTAudioCoreWrapper* wrapper);
    void DestroyVoices();
    // Writes a world block into the voices and retunes LFOs 1-4 of `lfos`.
    void Apply(const float (&block)[Sound::kWorldBlockSize], Sound::ReverbLfo* lfos);

    zt::audio::core::PlugIn* SubMix() const { return reverb[0]; }

    ZTAudioCoreWrapper* owner = nullptr;
    zt::audio::core::Voice* reverbVoice = nullptr;
    zt::audio::core::Voice* delayVoice[2] = {};
    zt::audio::core::Voice* filterVoice[2] = {};
    // SubMix, ReverbModel1, Route, Route.
    zt::audio::core::PlugIn* reverb[4] = {};
    // SubMix, Send, Gain, Delay, Send (left, right).
    zt::audio::core::PlugIn* delay[2][5] = {};
    // SubMix, HighPassIir2, LowPassIir2, Gain, Pan2D1, Send (left, right).
    zt::audio::core::PlugIn* filter[2][6] = {};
};

// The wall reverb's three voices and their plug-in instances.
class vodoWallVerb {
public:
    enum : uint8_t { kWallGroup = 210, kChainGroup = 212 };
    static constexpr float kLeftPan = 300.0f;
    static constexpr float kRightPan = 60.0f;

    virtual ~vodoWallVerb();
    bool Init(ZTAudioCoreWrapper* wrapper);
    void DestroyVoices();
    // Connects the first Send to the world reverb's SubMix.
    void ConnectToWorld(zt::audio::core::PlugIn* worldSubMix);
    // Writes a wall block into the voices (capping both reflection delays at 0.45 s in the block,
    // then raising the peaking frequency in the block to at least 0.00001) and retunes LFO 5.
    void Apply(float (&block)[Sound::kWallBlockSize], Sound::ReverbLfo* lfos);

    ZTAudioCoreWrapper* owner = nullptr;
    zt::audio::core::Voice* wallVoice = nullptr;
    zt::audio::core::Voice* chainVoice[2] = {};
    // SubMix, PeakingIir2, Send, Send, Send, ReverbModel1, Gain, Route, Route.
    zt::audio::core::PlugIn* wall[9] = {};
    // SubMix, Delay, HighPassIir2, LowPassIir2, Gain, Pan2D1, Send (left, right).
    zt::audio::core::PlugIn* chain[2][7] = {};
};
