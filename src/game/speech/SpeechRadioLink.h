#pragma once
// The pursuit radio inside the running game: its lines go to the speech event queues, its voice
// actors come from a pool of fixed size, and its view of the game is read from the AI's pursuits
// and police cars before each task.
#include "game/speech/SpeechFlow.h"
#include "game/speech/SpeechPursuitRadio.h"
#include "game/speech/SpeechRadioWorld.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Speech {

class SpeechEventQueues;

// Lines posted to the queues; the radio's questions answered from the queues and the module view.
class QueueRadio final : public IRadio {
public:
    explicit QueueRadio(SpeechEventQueues& queues) : mQueues(queues) {}
    int Say(RadioVoice* speaker, const char* event, std::initializer_list<uint32_t> words) override;
    bool Busy() const override;
    void FlushScheduled() override;
    void StopCurrent() override {}
    int PlayingId() const override;
    uint32_t PlayingWord(int index) const override;
    bool IsQueued(int speechId) const override;
    void CancelQueued(int speechId) override;
    bool IsRecent(int speechId) const override;
    int HistoryCount(int speechId) const override;
    float Draw() override;
    int32_t Now() const override;
    int LastSpeakingVoiceType() const override;

    int LinesSaid() const { return mSaid; }
    int LinesQueued() const { return mQueued; }

private:
    SpeechEventQueues& mQueues;
    uint32_t mSeed = 0x5EED1234u;
    int mSaid = 0;
    int mQueued = 0;
};

// Reads the first local player's car (with or without a pursuit), the game status, and the AI's
// live pursuits of the player and their police cars into `world`, and links the world to the game
// for what the radio changes in it; false when no pursuit of the player exists. Its source needs
// the AI, which the game program links.
bool GatherRadioWorld(RadioWorld& world, std::vector<const void*>& pursuitKeys);

} // namespace Speech
