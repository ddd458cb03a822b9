#pragma once
// The main state's global controllers and its common one-shot object. `SFXCTL_MasterVol` turns
// the option volumes and the view (movie, slow motion, front-end screens) into mixer inputs,
// `SFXCTL_GameState` mirrors the sound system's mixer game-state bits, `SFXCTL_GameFlow` the game
// flow (event and mission kinds, pursuit, cinematic, online, audio quality) and takes scripted
// "MSetMixerInput" overrides; `SFX_Common` plays the misc sounds other subsystems ask for on the
// port "Snd" as moments and pulses one mixer input per misc sound for exactly one mix.
#include "game/audio/objects/SndBase.h"

#include <cstdint>

namespace Pellian {
struct Message;
}

class SFXCTL_MasterVol : public SFXCTL {
public:
    // Data-layer ids: the master volume and the option of each of the words 0-5.
    static constexpr int32_t kMasterVolume = 5006;
    static constexpr int32_t kOptionIds[6] = {5010, 5012, 5008, 5014, 5018, 5018};
    static constexpr int32_t kDataFlag = 3016;

    explicit SFXCTL_MasterVol(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    void UpdateParams(float dt) override;

    // trunc((1 - option x curve(master)) x 32767) for one option word.
    static int32_t OptionWord(float master, float option);

private:
    const SndTypeInfo* mRecord;
};

class SFXCTL_GameState : public SFXCTL {
public:
    explicit SFXCTL_GameState(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    void UpdateMixInputs() override;

private:
    const SndTypeInfo* mRecord;
};

class SFXCTL_GameFlow : public SFXCTL {
public:
    explicit SFXCTL_GameFlow(const SndTypeInfo* record);
    ~SFXCTL_GameFlow() override;
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    void UpdateMixInputs() override;
    void OnSetMixerInput(const Pellian::Message& message);

    uint32_t Handler = 0;

private:
    const SndTypeInfo* mRecord;
};

class SFX_Common : public SFX_Base {
public:
    static constexpr uint32_t kCommonBankAttribute = 0xC6C89912;
    static constexpr int kKinds = 11;
    // Moment keys of the misc-sound kinds (kind 3 plays a second moment, kKind3Second).
    static constexpr uint32_t kMomentKeys[kKinds] = {0xBC056BBC, 0x11FE219B, 0x090047F6, 0x4E6F0C23,
                                                     0x027FAF47, 0xD5FBBAF4, 0x73F74D38, 0x6C3A84FE,
                                                     0x2D8ACB81, 0x36A99331, 0xB404537A};
    static constexpr uint32_t kKind3Second = 0x3D335B7F;

    explicit SFX_Common(const SndTypeInfo* record);
    ~SFX_Common() override;
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    void RequestAssets() override;
    void ProcessUpdate() override;
    void OnMiscSound(const Pellian::Message& message);
    // The common effects bank's asset name: the text of the name key the sound system's record
    // holds under kCommonBankAttribute ("" when absent).
    static const char* CommonBankName();
    // The misc sound of kind `kind` (what the message handler does with its payload).
    void PlayMisc(uint32_t kind);

    uint32_t Handler = 0;
    uint32_t LastKind0Ticks = 0; // game time in 1/4000 s

private:
    const SndTypeInfo* mRecord;
};

namespace GlobalSound {
// The create function of "SFXCTL_MasterVol", "SFXCTL_GameState", "SFXCTL_GameFlow" and
// "SFX_Common", or null.
SndCreateFunc CreateFor(const char* className);
// Misc sounds heard by the common objects (for the run report).
int MiscSoundsHeard();
// The current game time in ticks of 1/4000 s, as the sound objects keep it.
uint32_t NowTicks();
} // namespace GlobalSound
