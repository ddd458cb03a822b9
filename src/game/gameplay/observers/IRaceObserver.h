#pragma once
// A race observer: watches a race that is decided by something other than the finish line (the
// lead of an outrun or a highway battle, the rounds of cops and robbers) on top of the race status.
// The race-observer registry creates the observer of the event's race type, forwards the race
// status's notifications to it and deletes it when the scripts declare the race done.
class IRaceObserver {
public:
    virtual void OnEventBegin() = 0;
    virtual void OnEventEnd() = 0;
    // Every frame, from the end of the race status's update.
    virtual void Update(float seconds) = 0;
    // The race status begins the race.
    virtual void OnRaceStart() = 0;
    virtual void Reserved() = 0;
    // The script function Game.FinalizeScores.
    virtual void OnFinalizeScores() = 0;
    // A new round begins (the cops-and-robbers observer calls it itself).
    virtual void OnRoundStart() = 0;
    // The race is done (first pass of Game.RaceDone).
    virtual void OnRaceDone() = 0;
    virtual ~IRaceObserver() = default;
};
