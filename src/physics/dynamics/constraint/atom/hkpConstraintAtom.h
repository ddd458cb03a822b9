#pragma once
// Constraint atoms: the small records a constraint is described by (take these local frames,
// hold the pivots together, limit this angle, ...). Atoms are plain records without virtual
// functions, stored by value one after another and walked by their 16-bit type. Atoms without
// pointers keep their stored byte layout; the bridge, motor and modifier atoms hold pointers and
// are laid out natively (pointers 8 bytes, naturally aligned), so a walk steps them by sizeof.
#include <cstddef>
#include <cstdint>

#include "physics/base/math/hkTransform.h"
#include "physics/dynamics/constraint/hkpConstraintInstance.h"

class hkpConstraintData;
class hkpConstraintMotor;
struct hkpJacobianBuildInput;

struct hkpConstraintAtom {
    enum AtomType : uint16_t {
        TYPE_INVALID = 0,
        TYPE_BRIDGE = 1,
        TYPE_SET_LOCAL_TRANSFORMS = 2,
        TYPE_SET_LOCAL_TRANSLATIONS = 3,
        TYPE_SET_LOCAL_ROTATIONS = 4,
        TYPE_BALL_SOCKET = 5,
        TYPE_STIFF_SPRING = 6,
        TYPE_LIN = 7,
        TYPE_LIN_SOFT = 8,
        TYPE_LIN_LIMIT = 9,
        TYPE_LIN_FRICTION = 10,
        TYPE_LIN_MOTOR = 11,
        TYPE_2D_ANG = 12,
        TYPE_ANG = 13,
        TYPE_ANG_LIMIT = 14,
        TYPE_TWIST_LIMIT = 15,
        TYPE_CONE_LIMIT = 16,
        TYPE_ANG_FRICTION = 17,
        TYPE_ANG_MOTOR = 18,
        TYPE_RAGDOLL_MOTOR = 19,
        TYPE_PULLEY = 20,
        TYPE_OVERWRITE_PIVOT = 21,
        TYPE_CONTACT = 22,
        TYPE_MODIFIER_SOFT_CONTACT = 23,
        TYPE_MODIFIER_MASS_CHANGER = 24,
        TYPE_MODIFIER_VISCOUS_SURFACE = 25,
        TYPE_MODIFIER_MOVING_SURFACE = 26,
        TYPE_MODIFIER_IGNORE_CONSTRAINT = 27,
        TYPE_MAX = 28,
    };
    enum CallbackRequest : int {
        CALLBACK_REQUEST_NONE = 0,
        CALLBACK_REQUEST_NEW_CONTACT_POINT = 1,
        CALLBACK_REQUEST_SETUP_PPU_ONLY = 2,
        CALLBACK_REQUEST_SETUP_CALLBACK = 4,
    };

    uint16_t m_type;

    // Types above 22 are modifiers; 22 or less ends a modifier chain.
    bool isModifierType() const { return m_type > TYPE_CONTACT; }
    // The bytes an atom of this type occupies in a list (its native size); 0 for types that have
    // no fixed size (padding, contact, past the enumeration).
    static int getAtomSize(int type);
    // Steps over the zero bytes a list puts before an aligned atom: to the next non-zero type
    // (or end). Gaps are whole 16-bit words, since every atom starts 2-byte aligned; the native
    // pointer-holding atoms may need 8-byte gaps as well as the 16-byte ones of stored lists.
    static const uint8_t* skipPadding(const uint8_t* p, const uint8_t* end);
};

// A constraint whose data builds its own jacobians.
using hkpBuildJacobianFunc = void (*)(hkpConstraintData* data, const hkpJacobianBuildInput& in, uint8_t** schemaOut);

struct hkpBridgeConstraintAtom {
    // Makes this a bridge to the data's own jacobian build (its buildJacobian).
    void init(hkpConstraintData* data);

    uint16_t m_type;
    hkpBuildJacobianFunc m_buildJacobianFunc;  // not stored in files: set again after loading
    hkpConstraintData* m_constraintData;
};
static_assert(sizeof(hkpBridgeConstraintAtom) == 24 && offsetof(hkpBridgeConstraintAtom, m_constraintData) == 16,
              "bridge atom (native)");

struct alignas(16) hkpSetLocalTransformsConstraintAtom {
    uint16_t m_type;
    hkTransform m_transformA;  // constraint frame in body A's space: axes and pivot
    hkTransform m_transformB;
};
static_assert(sizeof(hkpSetLocalTransformsConstraintAtom) == 144 &&
                  offsetof(hkpSetLocalTransformsConstraintAtom, m_transformB) == 80,
              "set local transforms atom");

struct alignas(16) hkpSetLocalTranslationsConstraintAtom {
    uint16_t m_type;
    hkVector4 m_translationA;
    hkVector4 m_translationB;
};
static_assert(sizeof(hkpSetLocalTranslationsConstraintAtom) == 48 &&
                  offsetof(hkpSetLocalTranslationsConstraintAtom, m_translationB) == 32,
              "set local translations atom");

struct alignas(16) hkpSetLocalRotationsConstraintAtom {
    uint16_t m_type;
    hkRotation m_rotationA;
    hkRotation m_rotationB;
};
static_assert(sizeof(hkpSetLocalRotationsConstraintAtom) == 112 &&
                  offsetof(hkpSetLocalRotationsConstraintAtom, m_rotationB) == 64,
              "set local rotations atom");

struct hkpBallSocketConstraintAtom {
    uint16_t m_type;
};
static_assert(sizeof(hkpBallSocketConstraintAtom) == 2, "ball socket atom");

struct hkpStiffSpringConstraintAtom {
    uint16_t m_type;
    float m_length;
};
static_assert(sizeof(hkpStiffSpringConstraintAtom) == 8 && offsetof(hkpStiffSpringConstraintAtom, m_length) == 4,
              "stiff spring atom");

struct hkpLinConstraintAtom {
    uint16_t m_type;
    uint8_t m_axisIndex;
};
static_assert(sizeof(hkpLinConstraintAtom) == 4, "lin atom");

struct hkpLinSoftConstraintAtom {
    uint16_t m_type;
    uint8_t m_axisIndex;
    float m_tau;
    float m_damping;
};
static_assert(sizeof(hkpLinSoftConstraintAtom) == 12 && offsetof(hkpLinSoftConstraintAtom, m_damping) == 8,
              "lin soft atom");

struct hkpLinLimitConstraintAtom {
    uint16_t m_type;
    uint8_t m_axisIndex;
    float m_min;
    float m_max;
};
static_assert(sizeof(hkpLinLimitConstraintAtom) == 12 && offsetof(hkpLinLimitConstraintAtom, m_max) == 8,
              "lin limit atom");

struct hkpLinFrictionConstraintAtom {
    uint16_t m_type;
    uint8_t m_isEnabled;
    uint8_t m_frictionAxis;
    float m_maxFrictionForce;
};
static_assert(sizeof(hkpLinFrictionConstraintAtom) == 8 &&
                  offsetof(hkpLinFrictionConstraintAtom, m_maxFrictionForce) == 4,
              "lin friction atom");

struct hkpLinMotorConstraintAtom {
    uint16_t m_type;
    uint8_t m_isEnabled;
    uint8_t m_motorAxis;
    int16_t m_initializedOffset;
    int16_t m_previousTargetPositionOffset;
    float m_targetPosition;
    hkpConstraintMotor* m_motor;
};
static_assert(sizeof(hkpLinMotorConstraintAtom) == 24 && offsetof(hkpLinMotorConstraintAtom, m_targetPosition) == 8 &&
                  offsetof(hkpLinMotorConstraintAtom, m_motor) == 16,
              "lin motor atom (native)");

struct hkp2dAngConstraintAtom {
    uint16_t m_type;
    uint8_t m_freeRotationAxis;
};
static_assert(sizeof(hkp2dAngConstraintAtom) == 4, "2d ang atom");

struct hkpAngConstraintAtom {
    uint16_t m_type;
    uint8_t m_firstConstrainedAxis;
    uint8_t m_numConstrainedAxes;
};
static_assert(sizeof(hkpAngConstraintAtom) == 4, "ang atom");

struct hkpAngLimitConstraintAtom {
    uint16_t m_type;
    uint8_t m_isEnabled;
    uint8_t m_limitAxis;
    float m_minAngle;
    float m_maxAngle;
    float m_angularLimitsTauFactor;
};
static_assert(sizeof(hkpAngLimitConstraintAtom) == 16 &&
                  offsetof(hkpAngLimitConstraintAtom, m_angularLimitsTauFactor) == 12,
              "ang limit atom");

struct hkpTwistLimitConstraintAtom {
    uint16_t m_type;
    uint8_t m_isEnabled;
    uint8_t m_twistAxis;
    uint8_t m_refAxis;
    float m_minAngle;
    float m_maxAngle;
    float m_angularLimitsTauFactor;
};
static_assert(sizeof(hkpTwistLimitConstraintAtom) == 20 && offsetof(hkpTwistLimitConstraintAtom, m_minAngle) == 8,
              "twist limit atom");

struct hkpConeLimitConstraintAtom {
    enum MeasurementMode : uint8_t {
        ZERO_WHEN_VECTORS_ALIGNED = 0,
        ZERO_WHEN_VECTORS_PERPENDICULAR = 1,
    };
    uint16_t m_type;
    uint8_t m_isEnabled;
    uint8_t m_twistAxisInA;
    uint8_t m_refAxisInB;
    uint8_t m_angleMeasurementMode;
    uint8_t m_memOffsetToAngleOffset;  // 0: stabilisation off; else bytes from the atom's result
    float m_minAngle;
    float m_maxAngle;
    float m_angularLimitsTauFactor;
};
static_assert(sizeof(hkpConeLimitConstraintAtom) == 20 &&
                  offsetof(hkpConeLimitConstraintAtom, m_memOffsetToAngleOffset) == 6 &&
                  offsetof(hkpConeLimitConstraintAtom, m_minAngle) == 8,
              "cone limit atom");

struct hkpAngFrictionConstraintAtom {
    uint16_t m_type;
    uint8_t m_isEnabled;
    uint8_t m_firstFrictionAxis;
    uint8_t m_numFrictionAxes;
    float m_maxFrictionTorque;
};
static_assert(sizeof(hkpAngFrictionConstraintAtom) == 12 &&
                  offsetof(hkpAngFrictionConstraintAtom, m_maxFrictionTorque) == 8,
              "ang friction atom");

struct hkpAngMotorConstraintAtom {
    uint16_t m_type;
    uint8_t m_isEnabled;
    uint8_t m_motorAxis;
    int16_t m_initializedOffset;
    int16_t m_previousTargetAngleOffset;
    int16_t m_correspondingAngLimitSolverResultOffset;
    float m_targetAngle;
    hkpConstraintMotor* m_motor;
};
static_assert(sizeof(hkpAngMotorConstraintAtom) == 24 && offsetof(hkpAngMotorConstraintAtom, m_targetAngle) == 12 &&
                  offsetof(hkpAngMotorConstraintAtom, m_motor) == 16,
              "ang motor atom (native)");

struct alignas(16) hkpRagdollMotorConstraintAtom {
    enum { MOTOR_TWIST = 0, MOTOR_PLANE = 1, MOTOR_CONE = 2 };
    uint16_t m_type;
    uint8_t m_isEnabled;
    int16_t m_initializedOffset;
    int16_t m_previousTargetAnglesOffset;
    hkRotation m_targetFrameAinB;
    hkpConstraintMotor* m_motors[3];
};
static_assert(sizeof(hkpRagdollMotorConstraintAtom) == 96 &&
                  offsetof(hkpRagdollMotorConstraintAtom, m_initializedOffset) == 4 &&
                  offsetof(hkpRagdollMotorConstraintAtom, m_targetFrameAinB) == 16 &&
                  offsetof(hkpRagdollMotorConstraintAtom, m_motors) == 64,
              "ragdoll motor atom (native)");

struct alignas(16) hkpPulleyConstraintAtom {
    uint16_t m_type;
    hkVector4 m_fixedPivotAinWorld;
    hkVector4 m_fixedPivotBinWorld;
    float m_ropeLength;
    float m_leverageOnBodyB;
};
static_assert(sizeof(hkpPulleyConstraintAtom) == 64 && offsetof(hkpPulleyConstraintAtom, m_ropeLength) == 48,
              "pulley atom");

struct hkpOverwritePivotConstraintAtom {
    uint16_t m_type;
    uint8_t m_copyToPivotBFromPivotA;
};
static_assert(sizeof(hkpOverwritePivotConstraintAtom) == 4,
              "overwrite pivot atom");

struct hkpSimpleContactConstraintDataInfo {
    uint16_t m_flags;
    uint16_t m_index;
    uint32_t m_data[7];
};
static_assert(sizeof(hkpSimpleContactConstraintDataInfo) == 32, "contact data info");

// Heads a contact constraint's list; its contact points and their properties follow it.
struct alignas(16) hkpSimpleContactConstraintAtom {
    uint16_t m_type;
    uint16_t m_sizeOfAllAtoms;
    uint16_t m_numContactPoints;
    uint16_t m_numReservedContactPoints;
    uint8_t m_numUserDatasForBodyA;
    uint8_t m_numUserDatasForBodyB;
    uint8_t m_contactPointPropertiesStriding;
    uint16_t m_maxNumContactPoints;
    hkpSimpleContactConstraintDataInfo m_info;

    // 4 x (5 + user datas of A + user datas of B).
    void updatePropertiesStriding();
};
static_assert(sizeof(hkpSimpleContactConstraintAtom) == 48 &&
                  offsetof(hkpSimpleContactConstraintAtom, m_contactPointPropertiesStriding) == 10 &&
                  offsetof(hkpSimpleContactConstraintAtom, m_maxNumContactPoints) == 12 &&
                  offsetof(hkpSimpleContactConstraintAtom, m_info) == 16,
              "contact atom");

// What an atom list reports: the first four figures are the island's totals' (schema bytes, the
// largest single schema block, solver results, element temps), then the list itself.
struct hkpConstraintAtomListInfo : public hkpConstraintInfo {
    const void* m_atoms = nullptr;
    int m_sizeOfAllAtoms = 0;
};

// Modifiers sit on top of a constraint instance's own list; `child` is the next modifier or the
// first atom of the list, `childSize` that list's length in bytes.
struct alignas(16) hkpModifierConstraintAtom {
    uint16_t m_type;
    uint8_t m_padding[14];
    uint16_t m_modifierAtomSize;
    uint16_t m_childSize;
    hkpConstraintAtom* m_child;

    // Adds this modifier's share to an instance's info and returns its callback request.
    int addToConstraintInfo(hkpConstraintInfo& info) const;
    // addToConstraintInfo for every modifier from the first, OR of their requests.
    static int addChainToConstraintInfo(const hkpModifierConstraintAtom* first, hkpConstraintInfo& info);
    // The constraint's own list below all modifiers (and its length).
    const hkpConstraintAtom* getConstraintAtoms(int& sizeOut) const;
};
static_assert(sizeof(hkpModifierConstraintAtom) == 32, "modifier base (native, child at 24)");

struct hkpSoftContactModifierConstraintAtom : public hkpModifierConstraintAtom {
    float m_tau;
    float m_maxAcceleration;
};
static_assert(sizeof(hkpSoftContactModifierConstraintAtom) == 48, "soft contact modifier");

struct hkpMassChangerModifierConstraintAtom : public hkpModifierConstraintAtom {
    float m_factorA;
    float m_factorB;
    float m_pad16[2];
};
static_assert(sizeof(hkpMassChangerModifierConstraintAtom) == 48, "mass changer modifier");

struct hkpViscousSurfaceModifierConstraintAtom : public hkpModifierConstraintAtom {
};
static_assert(sizeof(hkpViscousSurfaceModifierConstraintAtom) == 32, "viscous surface modifier");

struct hkpMovingSurfaceModifierConstraintAtom : public hkpModifierConstraintAtom {
    hkVector4 m_velocity;
};
static_assert(sizeof(hkpMovingSurfaceModifierConstraintAtom) == 48, "moving surface modifier");

struct hkpIgnoreModifierConstraintAtom : public hkpModifierConstraintAtom {
    // Takes the constraint's own list's figures out of the instance's info (a contact or bridge
    // list stays counted).
    void removeChildInfo(hkpConstraintInfo& info) const;
};
static_assert(sizeof(hkpIgnoreModifierConstraintAtom) == 32, "ignore modifier");

// Fills the figures of an atom list (a contact list, a bridge, or a sequence of types 2-20). A
// walk that meets an atom it cannot step over (a contact atom inside a list, a type past the
// enumeration) stops there and reports.
void hkpCollectAtomInfo(const void* atoms, int sizeOfAllAtoms, hkpConstraintAtomListInfo& infoOut);

// The per-point velocity and mass records the modifiers' collision-response callbacks see: a
// velocity is eight floats (linear, angular); a mass is an inverse mass and a 3x3 inverse
// world inertia.
struct hkpModifierResponseVelocity {
    hkVector4 m_linearVelocity;
    hkVector4 m_angularVelocity;
};
struct hkpModifierResponseMass {
    float m_inverseMass;
    hkMatrix3 m_inverseInertiaWorld;
};
// What a soft contact saves at the response's begin for its end: the caller keeps it for the
// one response (there are no shared buffers, so responses may interleave).
struct hkpModifierResponseSaved {
    hkpModifierResponseVelocity m_velocityA;
    hkpModifierResponseVelocity m_velocityB;
};
// The collision-response callbacks of one modifier (outermost first at begin). `normal` is the
// contact point's normal.
void hkpModifierCollisionResponseBegin(const hkpModifierConstraintAtom& modifier, const hkVector4& normal,
                                       hkpModifierResponseMass& massA, hkpModifierResponseVelocity& velocityA,
                                       hkpModifierResponseMass& massB, hkpModifierResponseVelocity& velocityB,
                                       hkpModifierResponseSaved& saved);
void hkpModifierCollisionResponseEnd(const hkpModifierConstraintAtom& modifier, const hkVector4& normal,
                                     hkpModifierResponseVelocity& velocityA, hkpModifierResponseVelocity& velocityB,
                                     const hkpModifierResponseSaved& saved);
