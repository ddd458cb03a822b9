#pragma once
// The game's handling of a new contact between two rigid-body systems, or between a system and a
// barrier, before the physics solve it: each side's response hooks change its effective mass
// properties for the contact, the impulse is estimated from the masses and normal speeds, and a
// collision event (at most one per pair and physics step) is queued for the owners' listeners.
#include "game/core/math/bVector.h"

#include <cstdint>

class RigidBodyPart;

// What the collision listener knows of one contact point.
struct ContactRecord {
    uint32_t surfaceA = 0, surfaceB = 0;
    bVector3 normal{0, 0, 0}; // toward side A
    bVector3 position{0, 0, 0};
    RigidBodyPart* partA = nullptr;
    RigidBodyPart* partB = nullptr; // null for a barrier
    // The physics step in which this record last reported (-1: never); the pair of bodies reports
    // once per step whichever of its records comes first.
    int64_t lastReportedStep = -1;
    // Set by the immovable test when a hit broke an anchored side away.
    uint8_t brokeAwayA = 0, brokeAwayB = 0;
};

// Kind word bits of the collision event.
enum : uint32_t {
    kContactKindObject = 1,
    kContactKindBarrier = 2,
    kContactKindGround = 3,
    kContactAImmovable = 0x08,
    kContactABrokeAway = 0x10,
    kContactBImmovable = 0x20,
    kContactBBrokeAway = 0x40,
    kContactKindMark = 0x80,
};

// A system against another system. False when the record lacks a part or a system.
bool HandleObjectContact(ContactRecord& record);
// A system against a barrier.
bool HandleBarrierContact(ContactRecord& record);
// A body that goes is forgotten by the per-step pair reports (its address may be reused).
void ForgetContactPairReports(const RigidBodyPart* part);
// A system's impact on the ground with normal speed a := −(n · v) and impulse J: the collision
// event of kind 3 (the caller decides whether the impact is hard enough).
void PostGroundContactEvent(const ContactRecord& record, float normalSpeed, float impulse);
