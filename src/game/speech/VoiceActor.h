#pragma once
// A speaker on the police radio: its voice type, vehicle figures and state, and one operation per
// kind of line. A line builds its parameter block (the speaker's voice type first, then the
// line's figures) and posts its speech event to the queues.
//
// The base actor holds the fields, accessors, reset and the lines every actor has, and the
// vehicle-report speed class; the police-car, helicopter, dispatcher and moment actors derive from
// it (VoiceActors.h).
#include "game/speech/SpeechSpeaker.h"

#include <cstdint>
#include <initializer_list>

namespace Speech {

class SpeechEventQueues;

// What the lines read of the speech activity.
struct VoiceLineContext {
    bool activityExists = false;
    bool escalated = false;   // heat or pursuit length past the tuning's thresholds (E = 2)
    bool variantFlag = false; // the activity's flag 0x800 (V = 2)
    uint32_t infractionBits = 0;
    float recordFigure = 0.0f; // the player's record figure, 0..100
};

constexpr int kVoiceTypeDispatcher = 1;
constexpr int kVoiceTypeHelicopter = 2;
constexpr int kVoiceTypeMoment = 11;

class VoiceActor : public ISpeaker {
public:
    VoiceActor(SpeechEventQueues& queues, const VoiceLineContext& context, int voiceType);
    // A deleted actor leaves every queued event first (they play on without a speaker).
    ~VoiceActor() override;

    // Lines every actor has; each returns the post's result.
    int Acknowledge();          // "Acknowledge": id, 1, damaged ? 2 : 1
    int AcknowledgeEscalated(); // "Acknowledge": id, E = 2 ? 1 : 2, damaged ? 2 : 1
    int StaticInterrupt();      // one byte
    int InterruptRam();
    int InterruptRamHigh();
    int Interrupt(int variant); // 1 or 2
    int DriverHistory();
    int HeatJump(int n); // only while the activity exists

    int GetVoiceType() const override { return mVoiceType; }
    float GetDistanceToSuspect() const override { return mDistance; }
    bool IsInService() const override { return mInService != 0; }
    bool IsPursuing() const override { return mPursuing != 0; }
    bool IsInContact() const override { return mInContact != 0; }

    uint32_t GetVehicle() const { return mOwner; }
    void SetVehicle(uint32_t handle) { mOwner = handle; }
    int AreaCode() const { return mAreaCode; }
    int UnitNumber() const { return mUnitNumber; }
    void SetAreaCode(int code) { mAreaCode = code; }
    void SetUnitNumber(int number) { mUnitNumber = number; }
    void SetVoiceType(int type) { mVoiceType = type; }
    void SetPosition(const float position[3]);
    const float* GetPosition() const { return mPosition; }
    void SetSpeed(float mph) { mSpeed = mph; }
    float Speed() const { return mSpeed; }
    void SetDistanceToSuspect(float metres) { mDistance = metres; }
    float Health() const { return mHealth; }
    void SetHealth(float health) { mHealth = health; }
    bool IsEngaged() const { return mEngaged != 0; }
    void SetEngaged(bool engaged) { mEngaged = engaged; }
    bool IsDamaged() const { return mDamaged != 0; }
    void SetDamaged(bool damaged) { mDamaged = damaged; }
    void SetInContact(bool contact) { mInContact = contact; }
    void SetInService(bool inService) { mInService = inService; }
    // The pursuit query of the actor's vehicle, kept current by the cop-list upkeep.
    void SetPursuing(bool pursuing) { mPursuing = pursuing; }
    int UnitCode() const { return 2; }
    // Position, speed, distance, health and flags cleared; in service again.
    void Reset();

    // E and V of the parameter conventions, and the infraction class I.
    int Escalation() const { return mContext.escalated ? 2 : 1; }
    int Variant() const { return mContext.variantFlag ? 2 : 1; }
    int InfractionClass() const;

protected:
    // Posts `event` with the voice type followed by `words`.
    int Say(const char* event, std::initializer_list<uint32_t> words);

    SpeechEventQueues& mQueues;
    const VoiceLineContext& mContext;
    int mVoiceType;
    uint32_t mOwner = 0;
    int mAreaCode = 0;
    int mUnitNumber = 0;
    float mPosition[3] = {};
    float mSpeed = 0.0f;
    float mDistance = 0.0f;
    float mHealth = 1.0f; // intact until the vehicle's damage says otherwise
    uint8_t mDamaged = 0;
    uint8_t mEngaged = 0;
    uint8_t mInContact = 0;
    uint8_t mInService = 1;
    uint8_t mPursuing = 0;
};

// The vehicle report's speed class of a speed in miles per hour: 1 below 100 (unit 1), else 2
// shifted left by one less than the number of thresholds 100, 120, ..., 300 it reaches (2 to
// 2048). In metric units the speed is converted first and the unit is 4, else 2; a draw above 0.5
// (`randomBelowOne`) replaces the unit by 1.
int VehicleSpeedClass(float mph, bool metric, float randomBelowOne, int* unit);

} // namespace Speech
