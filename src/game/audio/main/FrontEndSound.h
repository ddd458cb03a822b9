#pragma once
// The front end's sounds: one splice of the common effects bank at a time, played on the audio
// core wrapper's output when the front end cues it, its volume following the mixer (the in-game
// or the menu slot).
#include "game/audio/objects/SndBase.h"

#include <cstdint>

namespace Splicer {
class SpliceVoiceSet;
}

class SFXObj_FrontEnd : public SFX_Base {
public:
    // The splice bank the common effects bank is registered as.
    static constexpr int kSpliceBank = 6;

    explicit SFXObj_FrontEnd(const SndTypeInfo* record) : mRecord(record) {}
    ~SFXObj_FrontEnd() override;
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    // Queues the common effects bank (as the common effects object does).
    void RequestAssets() override;
    void ReleaseAssets() override { StopAll(); }
    void ProcessUpdate() override;
    void StopAll() override;

    // Plays splice min(index, 127) of the common bank; 0, or -1 while sound is off or the bank is
    // not loaded.
    virtual int32_t Play(int32_t index);
    // Ends the splice still playing.
    virtual void StopPlaying();

    Splicer::SpliceVoiceSet* Current = nullptr;
    int VolumeSlot = 2;

private:
    void DeleteCurrent();
    const SndTypeInfo* mRecord;
};

namespace FrontEndSound {
SndCreateFunc CreateFor(const char* className);
// The sound graph's cue operation: Play on a front-end object.
void Cue(SndBase* frontEnd, int32_t value);
// Front-end sounds started (run report).
int Played();
} // namespace FrontEndSound
