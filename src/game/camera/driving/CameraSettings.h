#pragma once
// The driving camera's settings: the `camera` attribute class (one collection per point of view,
// "default" as the fallback) and its record arrays, evaluated against the car's smoothed speed
// and acceleration. Every value is read by key through the bound instance; a missing scalar reads
// 0 or false and a missing or empty array evaluates to 0.
//
// Record arrays:
//   speed range record (16 bytes): speed low (mph), value low, speed high (mph), value high;
//   reaction record (28 bytes): type, input low, value low [normal, split screen], input high,
//     value high [normal, split screen];
//   curve records: the array `<Name>` of Curve values with the array `<Name>Type` of int32 types
//     alongside (a missing type is 0).
#include "game/core/attrib/Instance.h"
#include "game/core/math/bVector.h"

#include <cstdint>

class CameraAnchor;
class Curve;

namespace DriveCamKeys {
uint32_t CameraClass(); // "camera"
constexpr uint32_t kCarVisualsClass = 0xA5B543B7u; // "car_visuals"
uint32_t Key(const char* name);
} // namespace DriveCamKeys

struct CameraSpeedRangeRecord {
    float speedLow, valueLow, speedHigh, valueHigh;
};
static_assert(sizeof(CameraSpeedRangeRecord) == 16);

struct CameraCurveReactionRecord {
    int32_t type;
    float inputLow;
    float valueLow[2];
    float inputHigh;
    float valueHigh[2];
};
static_assert(sizeof(CameraCurveReactionRecord) == 28);

// What the evaluations read besides the records.
struct DriveCamContext {
    float speed = 0.0f;                            // smoothed speed, m/s
    bVector3 acceleration{0.0f, 0.0f, 0.0f};       // the acceleration average
    bVector3 forward{1.0f, 0.0f, 0.0f};            // the car's forward axis
    bool gearEngaged = false;
    int column = 0;                                // split-screen value column
};

class DriveCamSettings {
public:
    DriveCamSettings();
    // Binds the collection of the class (missing: the "default" one); false when neither exists.
    bool Bind(uint32_t collectionKey);
    uint32_t GetCollectionKey() const { return mInstance.GetCollectionKey(); }
    const Attrib::Instance& GetInstance() const { return mInstance; }

    float Float(uint32_t key) const;
    bool Bool(uint32_t key) const;
    // The collection key of a reference attribute (0 when missing).
    uint32_t Reference(uint32_t key) const;

    float EvaluateRange(uint32_t nameKey, const DriveCamContext& c) const;
    float EvaluateReaction(uint32_t nameKey, const DriveCamContext& c) const;
    float EvaluateCurve(uint32_t nameKey, const DriveCamContext& c) const;

    // Fixed members, cached at each Bind.
    float upDuration = 0, eyeDuration = 0, lookAtDuration = 0, fovDuration = 0;
    float sideOffset = 0, verticalDirectionScale = 0, yawOffset = 0;
    bool snapOnSelect = false, lookAhead = false, selectable = false, firstPerson = false;
    bool keepDriftHeight = false, showMirror = false, useAlternatePlacement = false;

private:
    void Cache();
    Attrib::Instance mInstance;
};

// Shared helpers of the attribute readers (missing values read as 0 / false / null).
namespace DriveCamAttrib {
float Float(const Attrib::Instance& i, uint32_t key, uint32_t index = 0);
bool Bool(const Attrib::Instance& i, uint32_t key);
int32_t Int(const Attrib::Instance& i, uint32_t key, uint32_t index = 0);
uint32_t Reference(const Attrib::Instance& i, uint32_t key);
const Curve* CurveAt(const Attrib::Instance& i, uint32_t key, uint32_t index = 0);
uint32_t Length(const Attrib::Instance& i, uint32_t key);
// Binds `i` to the collection of `classKey` (0 or missing: "default").
void BindWithDefault(Attrib::Instance& i, uint32_t classKey, uint32_t collectionKey);
// The upper end of a curve's input range.
float CurveLength(const Curve* c);
float CurveValue(const Curve* c, float x);
} // namespace DriveCamAttrib
