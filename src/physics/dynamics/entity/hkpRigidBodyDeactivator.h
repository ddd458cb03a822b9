#pragma once
// The deactivator classes kept for stored objects. No operation of the dynamics core creates or
// consults them: a body's deactivation lives in its motion.
#include "physics/base/math/hkQuaternion.h"
#include "physics/base/object/hkReferencedObject.h"

class hkpEntity;

class hkpEntityDeactivator : public hkReferencedObject {
public:
    hkpEntityDeactivator() = default;
    explicit hkpEntityDeactivator(hkFinishLoadedObjectFlag f) : hkReferencedObject(f) {}
    int getAllocationTag() const override { return 43; }
    virtual bool shouldDeactivateHighFrequency(const hkpEntity* entity) = 0;
    virtual bool shouldDeactivateLowFrequency(const hkpEntity* entity) = 0;
};

class hkpRigidBodyDeactivator : public hkpEntityDeactivator {
public:
    enum DeactivatorType : int8_t {
        DEACTIVATOR_INVALID = 0,
        DEACTIVATOR_NEVER = 1,
        DEACTIVATOR_SPATIAL = 2,
        DEACTIVATOR_MAX_ID = 3,
    };
    hkpRigidBodyDeactivator() = default;
    explicit hkpRigidBodyDeactivator(hkFinishLoadedObjectFlag f) : hkpEntityDeactivator(f) {}
    virtual DeactivatorType getRigidBodyDeactivatorType() const = 0;
};

// Answers true when the body stayed within the thresholds of its last sample.
class hkpSpatialRigidBodyDeactivator : public hkpRigidBodyDeactivator {
public:
    struct Sample {
        hkVector4 m_refPosition;
        hkQuaternion m_refRotation;
    };
    hkpSpatialRigidBodyDeactivator();
    // Finishing a deactivator loaded in place: its samples and thresholds are kept.
    explicit hkpSpatialRigidBodyDeactivator(hkFinishLoadedObjectFlag f) : hkpRigidBodyDeactivator(f) {}

    bool shouldDeactivateHighFrequency(const hkpEntity* entity) override;
    bool shouldDeactivateLowFrequency(const hkpEntity* entity) override;
    DeactivatorType getRigidBodyDeactivatorType() const override { return DEACTIVATOR_SPATIAL; }

    Sample m_highFrequencySample;
    Sample m_lowFrequencySample;
    float m_radiusSqrd;
    float m_minHighFrequencyTranslation;
    float m_minHighFrequencyRotation;
    float m_minLowFrequencyTranslation;
    float m_minLowFrequencyRotation;

private:
    static bool check(Sample& sample, const hkpEntity* entity, float translation, float rotation);
};

class hkpFakeRigidBodyDeactivator : public hkpRigidBodyDeactivator {
public:
    hkpFakeRigidBodyDeactivator() = default;
    explicit hkpFakeRigidBodyDeactivator(hkFinishLoadedObjectFlag f) : hkpRigidBodyDeactivator(f) {}
    bool shouldDeactivateHighFrequency(const hkpEntity*) override { return false; }
    bool shouldDeactivateLowFrequency(const hkpEntity*) override { return false; }
    DeactivatorType getRigidBodyDeactivatorType() const override { return DEACTIVATOR_NEVER; }
};
