#pragma once
// BandAidPlayer: a track block that plays its sources. Each audible source gets a voice of the
// audio core that sends into the player's `Output` sub-mix: a granular voice (granular player,
// resampler, send) for granular engine data, a sample voice (sample player, resampler, send) for
// plain samples. A voice is created in the frame its source becomes audible and destroyed in the
// frame it falls silent. At most 12 sources have voice records (a block with more is refused).
#include "game/audio/car/TrackBlock.h"

#include <cstddef>
#include <cstdint>

namespace zt::audio::core {
struct PlugIn;
struct Voice;
} // namespace zt::audio::core

class BandAidPlayer : public TMIX::TrackBlock {
public:
    static constexpr int kVoiceRecords = TMIX::kMaxSources;
    static constexpr const char* kGranularVoiceName = "BandAidMorvaneVoice";
    static constexpr const char* kSampleVoiceName = "BandAidSndPlayerVoice";
    // The source voices mix before the sub-mix voices they send into.
    static constexpr uint8_t kVoiceMixOrder = 40;

    struct VoiceRecord {
        zt::audio::core::PlugIn* first = nullptr;  // the granular or sample player
        zt::audio::core::PlugIn* second = nullptr; // the resampler
        zt::audio::core::PlugIn* send = nullptr;
        zt::audio::core::Voice* voice = nullptr;
        bool live = false; // a voice exists for the source (also for a test's recorded voice)
    };

    BandAidPlayer() = default;
    ~BandAidPlayer() override;

    // Appends the source to the source places (16; later ones are dropped).
    void AddSource(const TMIX::BlockTables::Source& source, int index) override;
    // Destroys every voice and forgets all sources.
    void Reset() override;

    // Resets, then decodes the file (`registerBlock`: through the track-block registry, which
    // numbers it among the players of the same block). False when the data is refused.
    bool SetData(const uint8_t* bytes, size_t size, bool registerBlock);
    // Unregisters the player (destroying the registry with the last one).
    void Unregister();
    // Evaluates the block, then drives the voices under the audio-core lock: for each source,
    // level b = value x `MasterVolume`; b > 0 creates its voice if needed and sets the granular
    // speed (the selected control value) and spread (`secondControl`), or the sample's pitch, the
    // resampler's ratio and the send level; b <= 0 destroys the voice.
    void Render(float pitchFactor, float secondControl);

    int SourceCount() const { return mSourceCount; }
    const TMIX::BlockTables::Source* SourceAt(int i) const { return i >= 0 && i < mSourceCount ? mSources[i] : nullptr; }
    const VoiceRecord& Record(int i) const { return mRecords[i < 0 || i >= kVoiceRecords ? 0 : i]; }
    int LiveVoices() const;
    // Voices created and destroyed over the player's life.
    int VoicesCreated() const { return mCreated; }
    int VoicesDestroyed() const { return mDestroyed; }
    // The lowest and highest engine speed of the granular sources' data (0 when none).
    float LowestGrainRpm() const;
    float HighestGrainRpm() const;

    zt::audio::core::PlugIn* Output = nullptr;
    float MasterVolume = 1.0f;
    int ControlIndex = 0;
    int ControlElement = 0;

protected:
    // The audio-core side of one source's voice (tests record instead). `CreateVoice` fills the
    // record and answers whether a voice now exists.
    virtual bool CreateVoice(VoiceRecord& record, const TMIX::BlockTables::Source& source);
    virtual void DriveVoice(VoiceRecord& record, const TMIX::BlockTables::Source& source, float control,
                            float secondControl, float ratio, float level);
    virtual void DestroyVoice(VoiceRecord& record);

private:
    void DestroyAll();
    const TMIX::BlockTables::Source* mSources[TMIX::kMaxSourcePlaces] = {};
    int mSourceCount = 0;
    VoiceRecord mRecords[kVoiceRecords];
    int mCreated = 0;
    int mDestroyed = 0;
};
