#pragma once
// The traffic cars' engine sound: one track-block player fed from one bank of the variant the car
// picks at random from its vehicle's traffic-engine list, one filter voice (sub-mix, low-pass,
// high-pass, pan, send), and a control vector of the car's speed, its speed relative to the
// nearer player's car and a load estimated from the change of its speed.
#include "game/audio/car/BandAidPlayer.h"
#include "game/audio/objects/SndBase.h"
#include "game/core/math/Average.h"

#include <cstdint>

class QvX_CarState;
namespace Attrib {
class Collection;
}
namespace zt::audio::core {
struct PlugIn;
struct Voice;
} // namespace zt::audio::core

class SFXObj_TrafficEngine : public SFX_Base {
public:
    static constexpr uint32_t kVariantClass = 0x81bbfaf1;
    static constexpr uint32_t kBankAttribute = 0x340af6d9;
    static constexpr uint32_t kPoliceEngine = 0xd50b48ba;
    static constexpr float kOpenCutoff = 96000.0f;
    static constexpr const char* kVoiceName = "SFXObj_TrafficEngine::CreateSubmix";

    explicit SFXObj_TrafficEngine(const SndTypeInfo* record);
    ~SFXObj_TrafficEngine() override;
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    int GetControllerType(int i) override { return i == 0 ? 0 : -1; }
    void AttachController(SndBase* controller) override;
    void RequestAssets() override;
    void InitSFX() override;
    void ProcessUpdate() override;
    void StopAll() override;

    // A cutoff output as the filters take it: 24901 and above open the filter (96000).
    static float Cutoff(uint16_t output);
    // The load estimate from the car's speed (miles per hour), first step of every update.
    void EstimateLoad(float speedMph);

    SndBase* PositionController = nullptr;
    zt::audio::core::Voice* EngineVoice = nullptr;
    zt::audio::core::PlugIn* EngineInstances[5] = {};
    const char* BankName = "";
    BandAidPlayer Player;
    Average SpeedAverage{4};
    float Speed = 0, PrevSpeed = 0, Load = 0, PrevLoad = 0, LoadLow = 0, LoadHigh = 0;
    const Attrib::Collection* Variant = nullptr;
    bool Ready = false;
    // The last filter settings (tests, the run report).
    float LastLowPass = 0, LastHighPass = 0, LastVolume = 0;

private:
    QvX_CarState* Car() const;
    uint16_t Out(int slot) const;
    void SetIn(int word, int32_t value);
    const SndTypeInfo* mRecord;
};

namespace TrafficEngineSound {
SndCreateFunc CreateFor(const char* className);
int EnginesReady();
// The sound load stage's preload: the bank of every traffic-engine variant in the attribute
// database, queued without requester or slot category; the number queued.
int QueueAllBanks();
} // namespace TrafficEngineSound
