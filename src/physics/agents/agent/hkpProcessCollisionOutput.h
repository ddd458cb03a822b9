#pragma once
// What one pair's collide writes in a simulation step: up to 256 points with their ids, and the
// earliest potential time of impact found.
#include <cstdint>

#include "physics/base/math/hkMath.h"
#include "physics/agents/agent/hkpContactPoint.h"

class hkpConstraintOwner;
struct hkpPendingContacts;

// The contact point properties of a time-of-impact event (48 bytes): the narrow phase fills the
// record it offers to addToi, the contact manager may change it, and the accepted record is kept
// with the event. Words 4-7 belong to the contact manager (the narrow phase marks an event it
// offers with 321.0 in word 4).
struct alignas(16) hkpContactPointProperties {
    float m_friction = 0.0f;
    float m_restitution = 0.0f;
    float m_maxImpulse = 0.0f;
    uint32_t m_flags = 0;
    float m_contactMgrWords[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    void* m_userData = nullptr;
    uint64_t m_reserved = 0;
};
static_assert(sizeof(hkpContactPointProperties) == 48, "contact point properties");

struct alignas(16) hkpProcessCollisionOutputToi {
    hkContactPoint m_contactPoint;
    float m_time;
    float m_separatingVelocity;
    hkpGskVertexCache m_gskCache;
    hkpContactPointProperties m_properties;
};

struct alignas(16) hkpProcessCollisionOutput {
    enum : int { MAX_CONTACT_POINTS = 256 };

    explicit hkpProcessCollisionOutput(hkpConstraintOwner* owner = nullptr) : m_constraintOwner(owner) { reset(); }

    // Before each pair is collided.
    void reset()
    {
        m_firstFreeContactPoint = &m_contactPoints[0];
        m_toi.m_time = hkMath::HK_REAL_MAX;
        m_potentialContacts = nullptr;
    }
    int getNumContactPoints() const { return int(m_firstFreeContactPoint - &m_contactPoints[0]); }
    bool isEmpty() const { return m_firstFreeContactPoint == &m_contactPoints[0]; }
    bool hasRoom(int n = 1) const { return getNumContactPoints() + n <= MAX_CONTACT_POINTS; }

    hkpProcessCdPoint* m_firstFreeContactPoint;
    hkpConstraintOwner* m_constraintOwner;
    hkpProcessCdPoint m_contactPoints[MAX_CONTACT_POINTS];
    hkpProcessCollisionOutputToi m_toi;
    hkpPendingContacts* m_potentialContacts;
};
