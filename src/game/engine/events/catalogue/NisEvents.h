#pragma once
// In-game scene (NIS) events: starting a scene, and the scene lines that take over, damage, light
// and hand back the scene's cars. The target of a scene line is the activating handle of its
// creation context. Several act in their constructor, at the moment the scene line creates them,
// and do nothing when fired. All are created from data or scripts, in queue 0.
#include "game/engine/events/catalogue/EventTargets.h"

class EPlayNIS final : public EventSys::Event {
public:
    EPlayNIS(uint32_t startMarker, const char* sceneName, const char* sceneType, int32_t playerIdx,
             int32_t cameraTrack, const char* preMovie, const char* postMovie);
    NIGHTRUN_EVENT(EPlayNIS)
    NIGHTRUN_EVENT_CREATE

    uint32_t fStartMarker; // name key
    const char* fSceneName;
    const char* fSceneType; // carried only
    int32_t fPlayerIdx;     // carried only
    int32_t fCameraTrack;
    const char* fPreMovie;
    const char* fPostMovie;
};

// A scene line without record fields.
#define NIGHTRUN_NIS_TARGET_EVENT(ClassName)                                               \
    class ClassName final : public EventSys::Event {                                       \
    public:                                                                                \
        explicit ClassName(HSIMABLE target);                                               \
        NIGHTRUN_EVENT(ClassName)                                                          \
        static EventSys::Event* Create(const void* record, const EventSys::DynamicData*);  \
        HSIMABLE fTarget;                                                                  \
    }
// A scene line with two 32-bit record fields.
#define NIGHTRUN_NIS_TWO_VALUE_EVENT(ClassName, First, Second)                             \
    class ClassName final : public EventSys::Event {                                       \
    public:                                                                                \
        ClassName(int32_t first, int32_t second, HSIMABLE target);                         \
        NIGHTRUN_EVENT(ClassName)                                                          \
        static EventSys::Event* Create(const void* record, const EventSys::DynamicData*);  \
        int32_t First;                                                                     \
        int32_t Second;                                                                    \
        HSIMABLE fTarget;                                                                  \
    }
// A scene line with one 32-bit record field.
#define NIGHTRUN_NIS_ONE_VALUE_EVENT(ClassName, Type, First)                               \
    class ClassName final : public EventSys::Event {                                       \
    public:                                                                                \
        ClassName(Type first, HSIMABLE target);                                            \
        NIGHTRUN_EVENT(ClassName)                                                          \
        static EventSys::Event* Create(const void* record, const EventSys::DynamicData*);  \
        Type First;                                                                        \
        HSIMABLE fTarget;                                                                  \
    }

NIGHTRUN_NIS_TARGET_EVENT(ENISCarDamage);         // constructor: wrecks the car
NIGHTRUN_NIS_TARGET_EVENT(ENISCarDamageReset);    // constructor: repairs the car
NIGHTRUN_NIS_TARGET_EVENT(ENISReleaseCarControl); // firing: hands the car back to its racer
NIGHTRUN_NIS_TWO_VALUE_EVENT(ENISCarWindowDamage, fWindowID, fBreakWindow); // constructor
NIGHTRUN_NIS_TWO_VALUE_EVENT(ENISLights, fCopLights, fHeadLights);          // constructor
NIGHTRUN_NIS_ONE_VALUE_EVENT(ENISNitro, int32_t, fOn);                      // constructor
NIGHTRUN_NIS_ONE_VALUE_EVENT(ENISDetach, float, fSpeed);                    // firing; fSpeed carried only
NIGHTRUN_NIS_ONE_VALUE_EVENT(ENISReattach, int32_t, fRepairDamage);         // firing

#undef NIGHTRUN_NIS_TARGET_EVENT
#undef NIGHTRUN_NIS_TWO_VALUE_EVENT
#undef NIGHTRUN_NIS_ONE_VALUE_EVENT

class ENISCarHidePart final : public EventSys::Event {
public:
    ENISCarHidePart(const char* carPartName, int32_t partState, HSIMABLE target);
    NIGHTRUN_EVENT(ENISCarHidePart)
    NIGHTRUN_EVENT_CREATE
    const char* fCarPartName;
    int32_t fPartState;
    HSIMABLE fTarget;
};

class ENISCarSmokeOverride final : public EventSys::Event {
public:
    ENISCarSmokeOverride(float smokeLevel, float smokeColour, int32_t override, HSIMABLE target);
    NIGHTRUN_EVENT(ENISCarSmokeOverride)
    NIGHTRUN_EVENT_CREATE
    float fSmokeLevel;
    float fSmokeColour;
    int32_t fOverride;
    HSIMABLE fTarget;
};

// True while an in-game scene plays.
bool IsScenePlaying();

namespace EventSys {
extern const EventTypeDescriptor kNisEventTypes[];
extern const uint32_t kNisEventTypeCount;
} // namespace EventSys
