#pragma once
// The game-wide conditions the main state's global controllers and common objects read: the
// full-screen movie, the simulation's time scale, the front end's active state, the mission and
// event kinds, an online game, the speech activity's pursuit state and counter, a playing
// cinematic and the audio-core quality setting; and the two things they cause outside the sound
// graph (a moment played at the listener, a misc sound message). The built-in source reads what
// the game offers and answers the neutral value for the rest; tests install their own.
#include <cstdint>

namespace Sound {

class GlobalConditions {
public:
    virtual ~GlobalConditions() = default;

    virtual bool IsMoviePlaying();
    // The simulation system's current time scale (0 without a simulation system).
    virtual float TimeScale();
    // The first of the front-end states 11, 12, 15, 2, 9, 6, 10 the front end reports active
    // (2 counting as 11), 0 when none.
    virtual int FrontEndActiveState() { return 0; }
    virtual bool OnlineGameActive() { return false; }
    // The mission status's mission kind / the game status's event status kind; false when the
    // status does not exist.
    virtual bool MissionKind(int* kind) { (void)kind; return false; }
    virtual bool EventStatusKind(int* kind) { (void)kind; return false; }
    // The speech activity's pursuit state and its misc counter; false / 0 without the activity.
    virtual bool SpeechPursuitState(int* state) { (void)state; return false; }
    virtual int SpeechCounter() { return 0; }
    virtual bool CinematicPlaying() { return false; }
    // The audio-quality setting last applied by the audio-core wrapper.
    virtual int AudioQuality();
    // Queues the moment `key` at listener 0's position through the moment manager.
    virtual void PlayMoment(uint32_t key);
    // Sends "MMiscSound" of `kind` at once to the port "Snd".
    virtual void SendMiscSound(int kind);
};

GlobalConditions& GetGlobalConditions();
// Installs `source` (null: the built-in one); returns the previous one.
GlobalConditions* SetGlobalConditions(GlobalConditions* source);

// Moments played through the built-in PlayMoment (for the run report).
int MomentsQueued();

} // namespace Sound
