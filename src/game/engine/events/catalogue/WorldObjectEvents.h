#pragma once
// World object, effect and explosion events: triggers and scripted scenes hide, wake or kill props,
// hide parts, switch collision geometry and modelling, send stimuli, play and stop effects on
// models, spawn explosions, break fragments off models and turn scenery into loose physics objects
// (smackables). The context model is the creation context's model. All are in queue 0.
#include "game/engine/events/catalogue/EventTargets.h"
#include "game/engine/events/targets/WorldEffectTargets.h"

// Whether an explosion of these values may be spawned: radius and speed above 0, a duration
// (radius / speed) of at most 30 seconds and at least two ticks of `tickStep`, and a start radius
// below the radius.
bool ExplosionAllowed(float speed, float radius, float startRadius, float tickStep);
// The kinds an explosion acts on: 1 smackables, 2 vehicles, 4 players.
uint32_t ExplosionAffectedKinds(bool includePlayers, bool excludeVehicles, bool excludeSmackables);

// An event acting on the context model, without record fields.
#define NIGHTRUN_MODEL_EVENT(ClassName)                                                    \
    class ClassName final : public EventSys::Event {                                       \
    public:                                                                                \
        explicit ClassName(HMODEL model) : EventSys::Event(sizeof(ClassName)), fModel(model) {} \
        NIGHTRUN_EVENT(ClassName)                                                          \
        static EventSys::Event* Create(const void* record, const EventSys::DynamicData*);  \
        HMODEL fModel;                                                                     \
    }
NIGHTRUN_MODEL_EVENT(EHideObject);
NIGHTRUN_MODEL_EVENT(EWakeObject);
NIGHTRUN_MODEL_EVENT(EStopObjectEffects);
#undef NIGHTRUN_MODEL_EVENT

// An event acting on the context model with one 32-bit key.
#define NIGHTRUN_MODEL_KEY_EVENT(ClassName, Field)                                         \
    class ClassName final : public EventSys::Event {                                       \
    public:                                                                                \
        ClassName(uint32_t key, HMODEL model) : EventSys::Event(sizeof(ClassName)), Field(key), fModel(model) {} \
        NIGHTRUN_EVENT(ClassName)                                                          \
        static EventSys::Event* Create(const void* record, const EventSys::DynamicData*);  \
        uint32_t Field;                                                                    \
        HMODEL fModel;                                                                     \
    }
NIGHTRUN_MODEL_KEY_EVENT(EHidePart, fPartName);
NIGHTRUN_MODEL_KEY_EVENT(EStopObjectEffect, fID);
#undef NIGHTRUN_MODEL_KEY_EVENT

class EKillObject final : public EventSys::Event {
public:
    EKillObject(HSIMABLE activator, HMODEL model) : EventSys::Event(sizeof(EKillObject)), fActivator(activator), fModel(model) {}
    NIGHTRUN_EVENT(EKillObject)
    NIGHTRUN_EVENT_CREATE
    HSIMABLE fActivator;
    HMODEL fModel; // carried only
};

// Raised by the rigid-body code; no creation function.
class EProcessObjectStimulus final : public EventSys::Event {
public:
    EProcessObjectStimulus(HSIMABLE handle, uint32_t stimulus)
        : EventSys::Event(sizeof(EProcessObjectStimulus)), fHandle(handle), fStimulus(stimulus)
    {
    }
    NIGHTRUN_EVENT(EProcessObjectStimulus)
    HSIMABLE fHandle;
    uint32_t fStimulus;
};

class EEnableCollisionGeometry final : public EventSys::Event {
public:
    EEnableCollisionGeometry(uint32_t name, uint32_t enable, HSIMABLE activator)
        : EventSys::Event(sizeof(EEnableCollisionGeometry)), fName(name), fEnable(enable), fActivator(activator)
    {
    }
    NIGHTRUN_EVENT(EEnableCollisionGeometry)
    NIGHTRUN_EVENT_CREATE
    uint32_t fName;
    uint32_t fEnable;
    HSIMABLE fActivator;
};

class EEnableModeling final : public EventSys::Event {
public:
    EEnableModeling(uint32_t enable, HSIMABLE activator)
        : EventSys::Event(sizeof(EEnableModeling)), fEnable(enable), fActivator(activator)
    {
    }
    NIGHTRUN_EVENT(EEnableModeling)
    NIGHTRUN_EVENT_CREATE
    uint32_t fEnable;
    HSIMABLE fActivator;
};

class EPlayObjectEffect final : public EventSys::Event {
public:
    EPlayObjectEffect(uint32_t effect, uint32_t position, float intensity, uint32_t id, int16_t tracking, int16_t force,
                      HMODEL model, const bVector4& vector2);
    NIGHTRUN_EVENT(EPlayObjectEffect)
    NIGHTRUN_EVENT_CREATE
    uint32_t fEffect;
    uint32_t fPosition; // key of an attach point, or the null key
    float fIntensity;
    uint32_t fID;
    int16_t fTracking;
    int16_t fForce;
    HMODEL fModel;
    bVector4 fVector2; // carried only
};

class ESpawnExplosion final : public EventSys::Event {
public:
    ESpawnExplosion(uint32_t position, float speed, float radius, float startRadius, uint8_t effectThis,
                    uint8_t doesDamage, uint8_t includePlayers, uint8_t excludeVehicles, uint8_t excludeSmackables,
                    HMODEL model);
    NIGHTRUN_EVENT(ESpawnExplosion)
    NIGHTRUN_EVENT_CREATE
    uint32_t fPosition;
    float fSpeed;
    float fRadius;
    float fStartRadius;
    uint8_t fEffectThis;
    uint8_t fDoesDamage;
    uint8_t fIncludePlayers;
    uint8_t fExcludeVehicles;
    uint8_t fExcludeSmackables;
    HMODEL fModel;
};

class ESpawnWorldExplosion final : public EventSys::Event {
public:
    ESpawnWorldExplosion(const bVector3& position, float speed, float radius, float startRadius, uint32_t effectThis,
                         uint32_t doesDamage, uint32_t includePlayers, uint32_t excludeVehicles,
                         uint32_t excludeSmackables);
    NIGHTRUN_EVENT(ESpawnWorldExplosion)
    NIGHTRUN_EVENT_CREATE
    bVector3 fPositionData; // fPositionX, fPositionY, fPositionZ in data axes
    float fSpeed;
    float fRadius;
    float fStartRadius;
    uint32_t fEffectThis;
    uint32_t fDoesDamage;
    uint32_t fIncludePlayers;
    uint32_t fExcludeVehicles;
    uint32_t fExcludeSmackables;
};

class ESpawnFragment final : public EventSys::Event {
public:
    struct Flags {
        uint8_t hideParent, hidePart, force, noPhysics, simplePhysics, removeParentGeometry, collideFlag, altPartSlots;
    };
    ESpawnFragment(uint32_t heirarchyName, uint32_t fragmentModel, uint32_t attributeName, uint32_t jointName,
                   uint32_t detachedCheck, float inheritVelocity, const Flags& flags, HMODEL model,
                   const bVector4& linearVelocity, const bVector4& angularVelocity);
    NIGHTRUN_EVENT(ESpawnFragment)
    NIGHTRUN_EVENT_CREATE
    uint32_t fHeirarchyName;
    uint32_t fFragmentModel;
    uint32_t fAttributeName;
    uint32_t fJointName;
    uint32_t fDetachedCheck;
    float fInheritVelocity;
    Flags fFlags;
    HMODEL fModel;
    bVector4 fLinearVelocity;  // the context's vector2
    bVector4 fAngularVelocity; // the context's vector3
};

class ESpawnSmackable final : public EventSys::Event {
public:
    ESpawnSmackable(const bVector3& position, HMODEL model, const bVector4& orientation, const WTrigger* trigger,
                    HSIMABLE activator);
    NIGHTRUN_EVENT(ESpawnSmackable)
    NIGHTRUN_EVENT_CREATE
    bVector3 fPosition;
    HMODEL fModel;
    bVector4 fOrientation; // rotation quaternion
    const WTrigger* fTrigger;
    HSIMABLE fActivator;
};

namespace EventSys {
extern const EventTypeDescriptor kWorldObjectEventTypes[];
extern const uint32_t kWorldObjectEventTypeCount;
} // namespace EventSys
