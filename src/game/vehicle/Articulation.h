#pragma once
// The game's own articulated-body solver: pairs of bodies linked outside the physics SDK (a
// trailer on a truck's fifth wheel, a fragment on the body it broke from). A joint ties a point of
// one body to a point of another; its constraints limit the turn of one body against the other
// about one axis. After every physics step the solver puts each joint's two points together again,
// turns the bodies toward each other, cancels the relative velocity of the joint points and
// enforces the limits. Bodies are seen only through Dynamics::IEntity; the SDK is never called.
//
// Angles inside the solver are in turns (1 turn = 360 degrees).
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/VehicleInterfaces.h"

#include <cstdint>
#include <vector>

struct scgBounds;

namespace Dynamics::Articulation {

// One end of a joint: a point in its entity's body space. A pinned lever's body is neither moved
// nor turned by the joint.
struct Lever {
    bVector3 localPoint{0, 0, 0};
    IEntity* entity = nullptr;
    uint8_t pinned = 0;
};

struct Joint;

// A limit on the turn of the other lever's body about the y axis of a frame fixed to the own
// lever's body; the allowed range is -minimum .. maximum turns.
struct Constraint {
    enum Type : int32_t {
        kPlain = 0,        // the limit as measured
        kWithoutX = 1,     // after removing the turn about the frame's x axis
        kWithoutXAndZ = 2, // after removing the turns about x and z
    };
    bVector4 reference{0, 0, 0, 1}; // orientation of the frame in the own body (quaternion)
    bVector3 maximumNormal{0, 0, 0};
    bVector3 maximumArm{0, 0, 0};
    bVector3 minimumNormal{0, 0, 0};
    bVector3 minimumArm{0, 0, 0};
    Lever* own = nullptr;
    Lever* other = nullptr;
    bVector3 axisPoint{0, 0, 0};
    float maximum = 0.0f;
    float minimum = 0.0f;
    float enabled = 1.0f;
    int32_t type = kPlain;
};

struct Joint {
    Lever a;
    Lever b;
    int32_t id = 0;
    std::vector<Constraint*> constraints;
    ~Joint();
};

// Flags of CreateJoint: bit 0 pins lever B, bit 1 pins lever A.
enum : uint32_t { kPinB = 1, kPinA = 2 };

// Makes a joint between the two entities' body-space points, after removing every joint either
// entity already has. Ids run 1, 5, 9, ...; 0 means failure (a null entity).
int32_t CreateJoint(IEntity* a, const bVector3& pointA, IEntity* b, const bVector3& pointB, uint32_t flags);
// A limit of the turn about the frame's y axis (degrees; the allowed range is -minimum ..
// maximum) for the joint `id`; the own lever is the one whose entity is `entity` (lever B when it
// is neither). The frame is `reference` (rows 0-2) in the own body; `axisPoint` is the arm the
// other body's angle is measured along. Null when no joint has the id.
Constraint* AddConstraint(int32_t id, IEntity* entity, const bMatrix4& reference, float maximumDegrees,
                          float minimumDegrees, const bVector3& axisPoint, int32_t type);
Joint* FindJoint(int32_t id);
// Destroys every joint that has `entity` on either lever, with its constraints.
void RemoveJoints(IEntity* entity);
bool IsJointed(const IEntity* entity);
// Solves every joint in creation order (once per physics step).
void SolveAll();
// The joints in creation order.
const std::vector<Joint*>& GetJoints();
// Destroys every joint and starts the ids again at 1 (tests).
void ResetForTests();

// Joins two collision models at their mount nodes named `nameA` and `nameB` (a female joint node
// on A, a male one on B, both children of the models' roots) and adds a symmetric limit for each
// pair of limit nodes under the two mounts. The mounts' positions go to `outA` and `outB` when
// given. False when either entity or mount is missing.
bool AttachByMountPoints(IEntity* a, const scgBounds* modelA, uint32_t nameA, IEntity* b, const scgBounds* modelB,
                         uint32_t nameB, bVector3* outA, bVector3* outB, uint32_t flags);

} // namespace Dynamics::Articulation

namespace Dynamics {
// atan2(y, x) in turns, and in degrees.
float AngleInTurns(float y, float x);
float AngleInDegrees(float y, float x);
// Scales q to unit length and returns its former length (a zero quaternion stays zero).
float NormalizeQuaternion(bVector4* q);
// R * diag(1/d) * R^T for the body rotation R (rows 0-2 of `rotation` are the body axes); a
// diagonal element of 1e-6 or less is taken as it is instead of inverted.
bMatrix4 WorldInverseInertia(const bVector3& diagonal, const bMatrix4& rotation);
} // namespace Dynamics
