#pragma once
// The forced-induction controller of the player's and the AI racers' cars: a turbo spool cycle
// over the engine controller's shaped engine speed, throttle and load (a delay before the spool,
// the spool curve, the load drop and the blow-off size when the throttle lifts), from the
// car's turbo record.
#include "game/audio/car/SoundEvent.h"
#include "game/audio/objects/SndBase.h"

#include <cstdint>

class QvX_CarState;
class SFXCTL_Engine;

class SFXCTL_Induction : public SFXCTL {
public:
    static constexpr uint8_t kSpooling = 0x1, kPreSpool = 0x2, kSpoolPhase = 0x4, kSpoolEnded = 0x8;
    // Turbo record attributes (element 0 is the redline value where two are given).
    static constexpr uint32_t kDelay = 0xd95629c1, kBlowOff = 0x232b3c07, kLoad = 0xb6697892, kThrottleMin = 0xd074cd56,
                              kSpoolTime = 0x66ea31d4, kRpmMin = 0x3392ffdb;

    explicit SFXCTL_Induction(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    int GetControllerType(int i) override { return i == 0 ? 1 : -1; }
    void AttachController(SndBase* controller) override;
    void InitSFX() override;
    void UpdateParams(float dt) override;

    SFXCTL_Engine* Engine = nullptr;
    uint8_t Flags = 0;
    float Spool = 0;
    float DelayAtIdle = 0, DelayAtRedline = 0, BlowOffSmall = 0, BlowOffLarge = 0, LoadOn = 0, LoadOff = 0,
          ThrottleMin = 0, SpoolTimeAtIdle = 0, SpoolTimeAtRedline = 0, RpmMin = 0;
    int32_t Stage = 0;
    int32_t BlowOff = 0;
    uint32_t SpoolStart = 0, StageStart = 0;
    float Delay = 0, SpoolTime = 0;
    float PeakSpool = 0, LoadDrop = 0;

private:
    QvX_CarState* Car() const;
    const SndTypeInfo* mRecord;
};

// The turbo sound of the player's and the AI racers' cars: one "FX_BLOWER" event whose 24-word
// block follows the spool cycle, the engine and the object's mixer outputs every frame.
class SFXOBJ_Induction : public CARSFX {
public:
    static constexpr int kWords = 24;
    // Turbo record: two level values, and the levels of the two blower layers (elements 0, 1).
    static constexpr uint32_t kParamA = 0x10217fd2, kParamB = 0x29ad5138, kLevels = 0x6821abff;

    explicit SFXOBJ_Induction(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    int GetControllerType(int i) override;
    void AttachController(SndBase* controller) override;
    void RequestAssets() override;
    void InitSFX() override;
    void UpdateParams(float dt) override;
    void ProcessUpdate() override;
    void ReleaseAssets() override { BlowerEvent.Release(); }
    void StopAll() override;

    // The number a blower bank name carries: the last two characters before its four-character
    // extension, read as a decimal number (0 when there are none).
    static int32_t BankNumber(const char* name);
    // The block's words 1..24 from the current state (word 0 is the instance).
    void WriteBlock(uint32_t* words) const;

    bool Ready = false;
    Sound::SoundEvent BlowerEvent;
    int32_t TurboIndex = 0;
    int32_t TurboParamA = 0, TurboParamB = 0, TurboLevel = 0, TurboLevel2 = 0;
    struct Bank {
        uint32_t key = 0;
        const char* name = "INVALID_STRING";
    } TurboBank;
    SFXCTL_Induction* Controller = nullptr;
    SFXCTL_Engine* Engine = nullptr;
    SndBase* PositionController = nullptr;

private:
    QvX_CarState* Car() const;
    uint16_t Out(int slot) const;
    const SndTypeInfo* mRecord;
};

namespace InductionSound {
// The create function of "SFXCTL_Induction" and "SFXOBJ_Induction", or null.
SndCreateFunc CreateFor(const char* className);
// Spool cycles that reached the spool phase, over every induction controller.
int SpoolCycles();
// "FX_BLOWER" events started.
int BlowersStarted();
} // namespace InductionSound
