#pragma once
// The moment player that sounds: each play request gets a voice of its own, SndPlayer1 ->
// Resample -> Pause -> Pan2D1 -> Send to the master submix, playing the moment's sample from
// the registered sample banks (resident, or streamed through the moment's stream buffer). A
// request is queued with a start time far in the future, so it buffers without sounding, and is
// moved to the present when the moment starts. The sound system installs it at start-up.
#include "game/audio/moments/AudioMoments.h"

#include <cstdint>
#include <string>

namespace zt::audio::core {
struct PlugIn;
struct Voice;
} // namespace zt::audio::core

namespace Sound {

class VoiceMomentPlayer final : public MomentPlayer {
public:
    // Eight moment states, each with at most one request, and room for stopped voices that the
    // audio core has not let go of yet.
    static constexpr int kSlots = 16;
    // The start time of a queued request: 2^51 sample ticks ahead.
    static constexpr double kFarFuture = 2251799813685248.0;
    static constexpr float kPlayerValue = 4.0f;

    VoiceMomentPlayer() = default;
    ~VoiceMomentPlayer() override;
    VoiceMomentPlayer(const VoiceMomentPlayer&) = delete;
    VoiceMomentPlayer& operator=(const VoiceMomentPlayer&) = delete;

    // 0 when the moment is not playable, its sample is in no registered bank, its channel count
    // is not one the panner takes (1, 2, 4, 5, 6), the voice cannot be made or every slot is taken.
    uint32_t Queue(const MomentData& moment, uint32_t bufferId) override;
    bool Buffered(uint32_t handle) override;
    void Start(uint32_t handle) override;
    bool Done(uint32_t handle) override;
    // Resample pitch 1.0; the panner's angle and main level.
    void SetParams(uint32_t handle, float level, float panDegrees) override;
    void SetPaused(uint32_t handle, bool paused) override;
    // Stops the request and destroys its voice.
    void Stop(uint32_t handle) override;

    int Live() const;
    int VoicesMade() const { return mMade; }
    // The voice and plug-in i (0 player .. 4 send) of a request; null when the handle is unknown.
    zt::audio::core::Voice* VoiceOf(uint32_t handle) const;
    zt::audio::core::PlugIn* PlugInOf(uint32_t handle, int i) const;
    int ChannelsOf(uint32_t handle) const;

private:
    struct Slot {
        uint32_t handle = 0;
        zt::audio::core::Voice* voice = nullptr;
        zt::audio::core::PlugIn* plugIns[5] = {};
        float request = 0.0f; // the player's request handle
        int channels = 0;
        std::string streamPath; // kept while the request may read it
        std::string name;
        uint32_t sample = 0; // the moment's sample key in its bank
    };
    Slot* Find(uint32_t handle);
    const Slot* Find(uint32_t handle) const;
    void Release(Slot& slot);
    static void ReportStart(const Slot& slot);

    Slot mSlots[kSlots];
    uint32_t mNext = 0;
    int mMade = 0;
};

// The voice player as the moments' player; RemoveMomentVoices stops its voices and puts the
// built-in silent player back.
void InstallMomentVoices();
void RemoveMomentVoices();
VoiceMomentPlayer* InstalledMomentVoices();

} // namespace Sound
