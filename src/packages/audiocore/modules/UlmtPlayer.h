#pragma once
// Sound slots and the module player. A sound slot is a block in a module instance that names a
// sound table of the module and holds a requested state (stop, play, pause), a selection,
// parameters and optional status outputs. Service 27 turns a slot's requests into calls on a
// player from the module system's current player factory; the built-in factory builds an
// audio core voice ("Ulmt Player") that plays one sample of the module's bank part with pitch,
// two filters, a gain, an optional send to the game's reverb, a 2D panner and a send to the
// master SubMix.
//
// Slot layout (offsets are a contract with the module code): 0x00 image word, 0x04 the sound
// table's resident offset (an address fix-up of the image, kept as written), 0x08 player word,
// 0x0C i8 state, 0x0D i8 previous state, 0x0E u8 parameter count p, 0x0F u8 position outputs,
// 0x11 u8 extra status outputs, 0x14 i32 selection, 0x18 i32 requested state, 0x1C p entries
// of 12 bytes (u8 type, 3 unused, i32 last value sent, i32 value), then 8 bytes of position
// outputs and 32 bytes of extra status outputs when present. The slot's player lives natively
// beside the instance; the player word is not written.
#include <cstdint>

namespace zt::audio::core {
struct PlugIn;
struct PlugInDescriptor;
struct Voice;
class System;
} // namespace zt::audio::core

namespace Ulmt {

struct ModuleInstance;

class IPlayer {
public:
    virtual void Destroy() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void SetParameter(int32_t type, int32_t value) = 0;
    virtual void SetPan(int32_t value, const int32_t* globalValues) = 0;
    // Writes `count` status words: word 0 is 0 once the player ended, words 1 and 2 the remaining
    // and elapsed milliseconds.
    virtual void GetStatus(int32_t count, int32_t* words) = 0;
    virtual ~IPlayer() = default;
};

// Built for each creation: the slot's parameter entries and the sound-table entry's angle bytes
// times 256 (1/65536 of a turn).
struct PlayerParameters {
    uint32_t count;
    const uint8_t* entries;
    int32_t angles[6];
};

class IPlayerFactory {
public:
    virtual IPlayer* Create(const uint8_t* sampleHeader, uint32_t headerBytes, int32_t volumePercent,
                            const int32_t* angles, const char* streamPath, int64_t streamOffset,
                            const PlayerParameters* parameters) = 0;
    virtual void Reset() = 0;
    virtual ~IPlayerFactory() = default;
};

// The built-in factory.
class PlayerFactory : public IPlayerFactory {
public:
    IPlayer* Create(const uint8_t* sampleHeader, uint32_t headerBytes, int32_t volumePercent, const int32_t* angles,
                    const char* streamPath, int64_t streamOffset, const PlayerParameters* parameters) override;
    void Reset() override;
};

// The built-in player: a voice of SndPlayer1, Rechannel, Resample, HighPassIir2, LowPassIir2,
// an optional reverb Send, Gain, Pan2D1 (6 channels) and a Send to the master SubMix.
class Player : public IPlayer {
public:
    static IPlayer* Create(const uint8_t* sampleHeader, uint32_t headerBytes, int32_t volumePercent,
                           const int32_t* angles, const char* streamPath, int64_t streamOffset);
    // Looks up (registering where needed) the plug-ins and decoder the player uses.
    static bool ResolvePlugIns(zt::audio::core::System* system);

    void Destroy() override;
    void Pause() override;
    void Resume() override;
    void SetParameter(int32_t type, int32_t value) override;
    void SetPan(int32_t value, const int32_t* globalValues) override;
    void GetStatus(int32_t count, int32_t* words) override;

    zt::audio::core::Voice* voice = nullptr;
    zt::audio::core::PlugIn* sndPlayer = nullptr;
    zt::audio::core::PlugIn* resample = nullptr;
    zt::audio::core::PlugIn* highPass = nullptr;
    zt::audio::core::PlugIn* lowPass = nullptr;
    zt::audio::core::PlugIn* auxSend = nullptr;
    zt::audio::core::PlugIn* gain = nullptr;
    zt::audio::core::PlugIn* pan = nullptr;
    float resumeRatio = 1.0f;
    float volume = 1.0f;
    float dryGain = 1.0f;
    float auxGain = 0.0f;
    float requestHandle = -1.0f;
    double length = 0.0;
    uint32_t paused = 0;
    uint8_t channels = 0;
    uint8_t sourceAnglesPending = 1;
    float voiceGain = 1.0f; // volume percent x 0.01, applied at the voice's sends

private:
    Player() = default;
    ~Player() override = default;
    void SetGains(float dry, float aux);
    void SetAux(float aux);
};

// Service 27: 0 when the slot has no player, 2 while paused, 1 while playing.
uint32_t SoundSlot(ModuleInstance* instance, uint32_t slotOffset);
IPlayer* CreateSlotPlayer(ModuleInstance* instance, uint32_t slotOffset, const uint8_t* tableEntry);
uint32_t UpdateSlotPlayer(ModuleInstance* instance, uint32_t slotOffset);
void StopSlot(ModuleInstance* instance, uint32_t slotOffset);
void SetPlayerParameter(IPlayer* player, int32_t type, int32_t value);
// The player a slot holds (null when none or when the offset names no sound slot).
IPlayer* SlotPlayer(const ModuleInstance* instance, uint32_t slotOffset);
// Instance teardown: destroys every player the instance's slots hold.
void DestroySlotPlayers(ModuleInstance* instance);

// The current factory (initially the built-in one); null leaves every slot without a player.
IPlayerFactory* CurrentPlayerFactory();
void SetPlayerFactory(IPlayerFactory* factory);
// The module system's reset: resets the current factory and restores the built-in one.
void ResetPlayerFactory(zt::audio::core::System* system, void* object);

// Global values 36 (the reverb SubMix players send to; null: no send) and 37 (the SubMix the
// players mix into; null: the system's master SubMix at the next plug-in resolution). Held
// natively: the module globals are 32-bit.
void SetReverbSubMix(zt::audio::core::PlugIn* subMix);
zt::audio::core::PlugIn* ReverbSubMix();
zt::audio::core::PlugIn* PlayerSubMix();

} // namespace Ulmt
