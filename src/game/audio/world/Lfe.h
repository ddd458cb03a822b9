#pragma once
// The low-frequency rumble of the main state: one sample of the misc-effects bank ("miscfx.sbr")
// on a voice of its own (player, resample, gain, and a route into the master submix's channel 5,
// the LFE channel), started when the mixer raises its level above 0 and stopped when it falls
// back to 0.
#include "game/audio/objects/SndBase.h"

#include <cstdint>

namespace zt::audio::core {
struct PlugIn;
struct Voice;
}

namespace Sound {

// Where the rumble's sample comes from: its id (attribute 0x412210a2 of the sound system's
// record) and the bank image it is looked up in (the loaded "miscfx.sbr").
class LfeSource {
public:
    static constexpr uint32_t kSampleAttribute = 0x412210a2u;
    virtual ~LfeSource() = default;
    // 0 when the record or the attribute is missing.
    virtual uint32_t SampleId();
    // The loaded bank's image, or null while it is not in.
    virtual const uint8_t* BankImage();
};
LfeSource& GetLfeSource();
// Installs `source` (null: the built-in one); returns the previous one.
LfeSource* SetLfeSource(LfeSource* source);

} // namespace Sound

class SFXObj_Lfe : public SndBase {
public:
    static constexpr const char* kBank = "miscfx.sbr";
    static constexpr int32_t kBankFolder = 18;
    static constexpr int32_t kBankType = 6;
    static constexpr int kLfeChannel = 5;

    explicit SFXObj_Lfe(const SndTypeInfo* record) : mRecord(record) {}
    ~SFXObj_Lfe() override;
    SFXObj_Lfe(const SFXObj_Lfe&) = delete;
    SFXObj_Lfe& operator=(const SFXObj_Lfe&) = delete;
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    // Queues the misc-effects bank; InitSFX runs once it is in (at once when it cannot be queued).
    void RequestAssets() override;
    // Finds the sample and builds its voice.
    void InitSFX() override;
    // Level = mixer output 1 / 32767: the gain follows it; rising above 0 starts the sample,
    // returning to 0 stops it.
    void ProcessUpdate() override;
    // Stops the sample and releases the voice.
    void StopAll() override;

    bool Found() const { return mHeader != nullptr; }
    zt::audio::core::Voice* GetVoice() const { return mVoice; }
    zt::audio::core::PlugIn* PlugInAt(int i) const { return i >= 0 && i < 4 ? mPlugIns[i] : nullptr; }
    uint8_t Active = 0;
    uint8_t WasActive = 0;
    // Voices built and rumbles started over the run (run report).
    static int VoicesBuilt();
    static int Started();

private:
    void ReleaseVoice();

    const SndTypeInfo* mRecord;
    const uint8_t* mHeader = nullptr;
    uint32_t mHeaderBytes = 0;
    zt::audio::core::Voice* mVoice = nullptr;
    zt::audio::core::PlugIn* mPlugIns[4] = {};
    float mRequest = -1.0f;
};

namespace LfeSound {
// The create function of "SFXObj_Lfe", or null.
SndCreateFunc CreateFor(const char* className);
} // namespace LfeSound
