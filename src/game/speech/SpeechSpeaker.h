#pragma once
// What the speech queues ask of the voice actor that says a line.
namespace Speech {

class ISpeaker {
public:
    virtual ~ISpeaker() = default;
    // The actor's voice type (1 the dispatcher, 11 the moment voice-over, cops 2 and up).
    virtual int GetVoiceType() const = 0;
    virtual float GetDistanceToSuspect() const = 0;
    // False while the actor is out of service: its lines are refused.
    virtual bool IsInService() const = 0;
    // Whether the actor's vehicle is pursuing the suspect.
    virtual bool IsPursuing() const = 0;
    // Whether the actor is in close contact with the suspect now (lines that need a speaking
    // actor wait for it).
    virtual bool IsInContact() const = 0;
};

} // namespace Speech
