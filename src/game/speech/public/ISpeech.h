#pragma once
// What the rest of the game asks of the police-radio speech (the speech activity SoundAI and its
// moment lines). Reached through Seam<ISpeech>; the methods below are the do-nothing default used
// while speech is absent.
#include "game/engine/Seam.h"

#include <cstdint>
#include <string>

class AudioMemBase;
struct SndTypeInfo;
namespace Speech {
struct SpeechMixIO;
}

// What the music logic reads of the speech activity's pursuit tracking each frame.
struct SpeechPursuitView {
    int subState = 2;         // 0 engaged, 1 not engaged, 2 no pursuit, 3 over with cops out
    float playerSpeedMph = 0.0f;
    bool pursuerInView = false; // the current pursuit exists and sees the suspect
    bool heatFlag = false;      // the activity's flag 0x2000
    float secondsSinceEngaged = 0.0f;
    float position[3] = {};
    float heading[3] = {1.0f, 0.0f, 0.0f};
};

class ISpeech {
public:
    static constexpr const char* kSubsystem = "police-radio speech";
    virtual ~ISpeech() = default;

    // The sound system's speech calls (SoundAI::StartSpeech, StopSpeech, Update and
    // FlushScheduledEvents): speech starts in mode 1 (or 3, no game-speech module) when the
    // front-end sound stage is built and when the language changes, stops before every restart,
    // and is updated and its queues pumped once per frame.
    virtual void StartSpeech(int mode) { (void)mode; }
    virtual void StopSpeech() {}
    virtual bool IsSpeechRunning() { return false; }
    virtual void UpdateSpeech(float frameSeconds) { (void)frameSeconds; }
    virtual void FlushScheduledEvents() {}
    // SoundAI: the speech flows pick the requested flow up on their next update (2 is the strategy
    // flow).
    virtual void SetRequestedFlow(int flow) { (void)flow; }
    // SoundAI::ResetFlows: the pursuit, strategy, road-block and observer flows and the speech
    // history start over (the cop manager's full flush).
    virtual void ResetFlows() {}
    // The speech activity's state (1 while the speech system is in its start state) and whether
    // the speech data is loaded.
    virtual int GetSoundAIState() { return 0; }
    virtual bool IsSpeechLoaded() { return false; }
    // The pursuit side of the speech activity; false while it does not exist.
    virtual bool GetPursuitView(SpeechPursuitView* view) { (void)view; return false; }
    // One line on what the police radio did over the run (empty when nothing ran).
    virtual std::string DescribeRun() { return {}; }
    // The names of the lines that started playing since the last call, in order, separated by
    // ", " (empty when the radio said nothing).
    virtual std::string TakeLinesStarted() { return {}; }
    // SoundAI::OnNisStart: the path-finder music message "NisStart".
    virtual void OnNisStart() {}
    // SoundAI::OnSuspectJump: the camera measured a jump of the player's car (its flight time in
    // seconds as the length, its greatest height in metres).
    virtual void OnSuspectJump(float length, float height) { (void)length, (void)height; }
    // The speech of a scripted scene starts playing its lines from `simulationTime` (the
    // simulation clock, s, when the scene's playback starts).
    virtual void StartSceneSpeech(uint32_t sceneKey, float simulationTime) { (void)sceneKey, (void)simulationTime; }
    // Set output: the speech sound object hands the game-speech module its mixer IO when it is set
    // up, and null when it is destroyed.
    virtual void SetSpeechObject(Speech::SpeechMixIO* io) { (void)io; }
    // The creator of the speech sound object "SFXObj_Speech" (null: the plain object).
    using SpeechObjectCreate = AudioMemBase* (*)(int createFlag, const SndTypeInfo* record);
    virtual SpeechObjectCreate SpeechObjectCreator() { return nullptr; }
    // Speech::PlayMoment: a moment voice-over line.
    virtual void PlayMoment(uint32_t momentKey, uint32_t lineIndex, bool flag)
    {
        (void)momentKey, (void)lineIndex, (void)flag;
    }
};
