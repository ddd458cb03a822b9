#pragma once
// Forced induction: a turbocharger or supercharger owned by the engine. Each tick it works out
// how far the unit has spooled, the torque gain the engine multiplies its torque by
// (× (1 + gain)) and a smoothed boost pressure for sound and display. Read by other behaviours
// through IInductable.
#include "game/core/attrib/Instance.h"
#include "game/engine/events/targets/UcomInterface.h"

#include <cstdint>

// The unit's attribute record (class "forced_induction").
struct InductionRecord {
    // 0 none, 1 spooling unit, 2 throttle-driven unit that fades near the red line, 3 rpm-driven
    // unit, 4 throttle-driven unit without fade.
    int32_t type = 0;
    float boost = 0.0f;          // full boost pressure
    float spoolTime = 0.0f;      // s for the spooling unit to spool from 0 to 1
    bool throttleResponse = false; // the rpm-driven unit follows the throttle between the bounds
    bool blowOff = false;        // blows off below 0.4 throttle
    float spoolStart = 0.0f;     // fraction of the red line where the rpm-driven unit starts
    float throttleMin = 0.0f, throttleMax = 0.0f;
};

// The unit the car_tuning record's ForcedInductionRef names, or the class's default record when
// the reference does not resolve; an all-zero record (type 0) without either.
InductionRecord ReadInductionRecord(const Attrib::Instance& carTuning);

class IInductable : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IInductable)
    virtual int32_t GetInductionType() const = 0;
    virtual float GetSpool() const = 0;
    virtual float GetBoostPressure() const = 0;
    virtual float GetMaxBoost() const = 0;
    virtual bool HasBlowOff() const = 0;
    virtual bool HasThrottleResponse() const = 0;
    virtual float GetTorqueGain() const = 0;
    virtual float GetResponse() const = 0;
    virtual bool IsBlowingOff() const = 0;
    virtual bool IsSpooled() const = 0;
};

class ForcedInduction {
public:
    ForcedInduction() = default;
    explicit ForcedInduction(const InductionRecord& r) : record(r), type(r.type) {}
    virtual ~ForcedInduction() = default;

    void SetRecord(const InductionRecord& r) { record = r; }
    const InductionRecord& GetRecord() const { return record; }

    // One tick: red line R and idle I (rpm), the displayed rpm r, the throttle t, and the
    // torque gains at low rpm and at the red line.
    void Update(float redLine, float idleRpm, float rpm, float throttle, float dt, float boostLow, float boostHigh);

    int32_t GetType() const { return type; }
    float GetSpool() const { return spool; }
    float GetPressure() const { return pressure; }
    float GetTorqueGain() const { return torqueGain; }
    float GetResponse() const { return response; }
    bool IsBlowingOff() const { return blowOff; }
    bool IsSpooled() const { return spooled; }

private:
    InductionRecord record;
    float response = 0.0f;
    bool blowOff = false;
    bool spooled = false;
    float torqueGain = 0.0f;
    float spool = 0.0f;
    float pressure = 0.0f;
    int32_t type = 0;
};
