#pragma once
// The base of every sound object and controller of the sound object graph. A state owns two
// lists of them; objects hold voices and play sound, controllers compute parameters the objects
// and the dynamic mixer use. The thirteen virtual operations run in the order the state and the
// sound system's frame give them: controllers before objects, `UpdateParams` then
// `UpdateMixInputs` before the mixer, `ProcessUpdate` after it.
#include "game/audio/AudioMemory.h"
#include "game/audio/objects/SndTypeInfo.h"

#include <cstdint>

namespace Tabrel {
struct DMixIO;
}
namespace zt::audio::core {
struct Voice;
}
class CSTATE_Base;

// Names the owner of asset requests; owns nothing.
class SndAssetRefHolder {
public:
    explicit SndAssetRefHolder(const char* tag) : tag(tag) {}
    virtual ~SndAssetRefHolder() = default;
    const char* tag;
};

// A voice an object keeps with one word of its own (a parameter handle or a flag).
struct SndVoicePair {
    zt::audio::core::Voice* voice = nullptr;
    uint32_t value = 0;
};

class SndBase : public AudioMemBase {
public:
    static const SndTypeInfo kTypeInfo; // code 0xFFFFFFFF, no parent, no create function

    SndBase();
    // Withdraws every pending asset request naming this object.
    ~SndBase() override;

    virtual const SndTypeInfo& GetStaticTypeInfo() const { return kTypeInfo; }
    virtual const char* GetClassName() const { return GetStaticTypeInfo().name; }
    // The type index of the i-th controller the object needs; -1 after the last.
    virtual int GetControllerType(int i) { (void)i; return -1; }
    virtual void AttachController(SndBase* controller) { (void)controller; }
    virtual void BindState(CSTATE_Base* state);
    // Default: InitSFX at once. Objects that need assets queue them and return.
    virtual void RequestAssets() { InitSFX(); }
    // Default: clears the state's waiting flag when none of its requests is pending; sets the
    // ready word of the bound output block.
    virtual void InitSFX();
    virtual void ReleaseAssets() {}
    virtual void UpdateParams(float dt) { (void)dt; }
    virtual void ProcessUpdate() {}
    virtual void StopAll() {}
    virtual void UpdateMixInputs() {}

    // Builds an asset request (bank -1, the state's car context as extra word) and hands it to the
    // asset manager. The requester is this object, or null when the state's car context is null
    // and the object belongs to manager slot 1. The entry index, or -1.
    int32_t QueueAsset(const char* assetName, int32_t folder, int32_t assetType, int32_t category, bool fromTop);
    // Queues the voice's destruction under the audio-core lock and clears both words.
    static void DestroyVoice(SndVoicePair& pair);

    // The object's manager slot (bits 16-23 of its id).
    int ManagerSlot() const { return static_cast<int>((id >> 16) & 0xFF); }
    int TypeIndex() const { return SoundId::TypeIndex(id); }

    // The current frame's time step and the running time, set by the sound system's frame update;
    // every construction resets both.
    static float FrameTime;
    static float RunningTime;
    // Where a sound starting now lands, for the run's report: the seconds the clock device has
    // played when one plays (`*onOutput` true), else the sound clock's running time.
    static double ReportSeconds(bool* onOutput);
    // Whether the run's report may list one more entry of a bounded list: `listed` counts the
    // entries asked for so far; past `limit` of them the next prints "sound: further <what> are
    // not listed" and it and every later one are left out.
    static bool ReportListed(int& listed, int limit, const char* what);

    SndBase* next = nullptr;
    uint8_t ready = 0;
    SndAssetRefHolder holder{"SndBase"};
    Tabrel::DMixIO* mixIO = nullptr;
    CSTATE_Base* state = nullptr;
    CSTATE_Base* carState = nullptr;
    uint32_t id = 0;
};

// Sound objects.
class SFX_Base : public SndBase {
public:
    ~SFX_Base() override = default;
};
// Base of the per-car and most other sound objects.
class CARSFX : public SFX_Base {
};
// Controllers.
class SFXCTL : public SndBase {
public:
    static const SndTypeInfo kTypeInfo; // code 0xFFFFFFFF, parent SndBase
    ~SFXCTL() override = default;
    const SndTypeInfo& GetStaticTypeInfo() const override { return kTypeInfo; }
    void InitSFX() override {}
};
