#pragma once
// The main state's streaming arbitrator: when it is initialised (at the main state's attach) it
// clears its two flags and asks the moment manager to share the streams as {2, 3} again.
#include "game/audio/objects/SndBase.h"

#include <cstdint>

class SFXCTL_StreamingArbitrator final : public SFXCTL {
public:
    static constexpr uint32_t kTypeCode = 0x80; // slot 0, type index 8

    // The moment manager's stream allocation (set by the moment area; nothing while unset).
    using StreamAdjust = void (*)(int first, int second);
    static void SetMomentStreamAdjust(StreamAdjust adjust);
    static StreamAdjust MomentStreamAdjust();

    // From the audio heap (from the top when `createFlag` is set), fields cleared.
    static AudioMemBase* Create(int createFlag, const SndTypeInfo* record);

    explicit SFXCTL_StreamingArbitrator(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    void RequestAssets() override { InitSFX(); }
    // Clears both flags and asks the moment manager for the allocation {2, 3}.
    void InitSFX() override;
    // The music's claim on the streams: while it holds, the moment manager keeps {1, 2} so one
    // stream buffer is left for the music player; releasing gives the moments {2, 3} again.
    // `flagA` marks the claim, `flagB` keeps the mark it had before.
    void ClaimMusicStreams();
    void ReleaseMusicStreams();
    bool MusicClaimed() const { return flagA != 0; }

    int32_t value = 0;
    uint8_t flagA = 0;
    uint8_t flagB = 0;

private:
    const SndTypeInfo* mRecord;
};
