#pragma once
// The jacobian schema stream: self-describing records written back to back into an island's
// schema area by the jacobian builders and read many times per step by the solver. Byte 0 of
// every record is its type; the first 32-bit word is shared between that byte and a float.
// Every record is a multiple of 16 bytes and starts 16-byte aligned.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "physics/base/math/hkVector4.h"

class hkpConstraintInstance;

namespace hkpJacobianSchema {

enum SchemaType : int8_t {
    SCHEMA_END = 0,
    SCHEMA_HEADER = 1,
    SCHEMA_GOTO = 2,
    SCHEMA_SKIP_RESULTS = 3,
    SCHEMA_1D_BILATERAL = 5,
    SCHEMA_1D_BILATERAL_USER_TAU = 6,
    SCHEMA_1D_LINEAR_LIMIT = 7,
    SCHEMA_1D_FRICTION = 8,
    SCHEMA_1D_LINEAR_MOTOR = 9,
    SCHEMA_1D_PULLEY = 10,
    SCHEMA_1D_ANGULAR = 11,
    SCHEMA_1D_ANGULAR_LIMIT = 12,
    SCHEMA_1D_ANGULAR_FRICTION = 13,
    SCHEMA_1D_ANGULAR_MOTOR = 14,
    SCHEMA_SINGLE_CONTACT = 15,
    SCHEMA_SINGLE_CONTACT_B = 16,
    SCHEMA_SINGLE_CONTACT_MAX_IMPULSE = 17,
    SCHEMA_SINGLE_CONTACT_MAX_IMPULSE_B = 18,
    SCHEMA_PAIR_CONTACT = 19,
    SCHEMA_PAIR_CONTACT_B = 20,
    SCHEMA_2D_FRICTION = 21,
    SCHEMA_3D_FRICTION = 22,
    SCHEMA_SET_MASS = 23,
    SCHEMA_ADD_VELOCITY = 24,
    SCHEMA_STIFF_SPRING_CHAIN = 26,
    SCHEMA_BALL_SOCKET_CHAIN = 27,
    SCHEMA_POWERED_CHAIN = 28,
};

// Per-type size in bytes and element-temp count (255: not a fixed figure; 0 past the codes).
extern const uint8_t schemaSizeTable[32];
extern const uint8_t schemaTempCountTable[32];

// 2^-23, added to every first word before its low byte becomes the type code (a zero first
// component then reads back as a small normal number) and to every row diagonal.
constexpr float FIRST_WORD_BIAS = 1.1920929e-7f;

inline int8_t typeOf(const void* schema)
{
    return *static_cast<const int8_t*>(schema);
}

// The float at offset 0 is already stored: add 2^-23 in double precision and put the type code
// into byte 0 (the float's least significant mantissa byte).
inline void encodeFirstWord(void* schema, int8_t type)
{
    float f;
    std::memcpy(&f, schema, 4);
    f = float(double(f) + double(FIRST_WORD_BIAS));
    std::memcpy(schema, &f, 4);
    std::memcpy(schema, &type, 1);
}

// One linear row: linear direction (w: rhs), angular part of A (w: effMass), angular part of B
// (w: invJacDiag unless the record's type says otherwise).
struct alignas(16) LinearRow {
    hkVector4 m_linear;
    hkVector4 m_angularA;
    hkVector4 m_angularB;

    float getRhs() const { return m_linear.v[3]; }
    float getEffMass() const { return m_angularA.v[3]; }
    float getInvJacDiag() const { return m_angularB.v[3]; }
};
static_assert(sizeof(LinearRow) == 48, "linear row");

// One angular row: angular part of A (w: effMass), angular part of B (w: rhs).
struct alignas(16) AngularRow {
    hkVector4 m_angularA;
    hkVector4 m_angularB;

    float getEffMass() const { return m_angularA.v[3]; }
    float getRhs() const { return m_angularB.v[3]; }
};
static_assert(sizeof(AngularRow) == 32, "angular row");

// The record that opens every constraint's schemas. The solver-result pointer and the
// constraint instance live in the per-solve header table; the header keeps the entry's index.
struct alignas(16) Header {
    uint8_t m_type;
    uint8_t m_resultsStriding;
    uint8_t m_unused[2];
    uint16_t m_accumulatorIndexA;
    uint16_t m_accumulatorIndexB;
    uint32_t m_headerIndex;
    uint32_t m_unused2;
};
static_assert(sizeof(Header) == 16 && offsetof(Header, m_accumulatorIndexA) == 4 &&
                  offsetof(Header, m_accumulatorIndexB) == 6 && offsetof(Header, m_headerIndex) == 8,
              "header layout");

// A header whose index is this has no solver results.
constexpr uint32_t NO_HEADER_ENTRY = 0xFFFFFFFFu;

struct alignas(16) Goto {
    uint8_t m_type;
    uint8_t m_unused[3];
    int32_t m_offset;
    uint32_t m_unused2[2];
};
static_assert(sizeof(Goto) == 16 && offsetof(Goto, m_offset) == 4, "goto layout");

struct alignas(16) SkipResults {
    uint8_t m_type;
    uint8_t m_unused[3];
    uint8_t m_numResults;
    uint8_t m_unused2[11];
};
static_assert(sizeof(SkipResults) == 16 && offsetof(SkipResults, m_numResults) == 4, "skip layout");

struct alignas(16) Bilateral {
    LinearRow m_row;
};
static_assert(sizeof(Bilateral) == 48, "bilateral");

struct alignas(16) BilateralUserTau {
    LinearRow m_row;
    float m_tau;
    float m_damping;
    float m_unused[2];
};
static_assert(sizeof(BilateralUserTau) == 64 && offsetof(BilateralUserTau, m_tau) == 48, "user tau");

struct alignas(16) LinearLimit {
    LinearRow m_row;
    float m_minRhs;
    float m_maxRhs;
    float m_unused[2];
};
static_assert(sizeof(LinearLimit) == 64 && offsetof(LinearLimit, m_minRhs) == 48, "linear limit");

struct alignas(16) Friction {
    LinearRow m_row;
    float m_maxImpulse;
    float m_unused[3];
};
static_assert(sizeof(Friction) == 64 && offsetof(Friction, m_maxImpulse) == 48, "friction");

struct alignas(16) LinearMotor {
    LinearRow m_row;
    float m_maxImpulse;
    float m_minImpulse;
    float m_targetVelocity;
    float m_tau;
    float m_damping;
    float m_unused[3];
};
static_assert(sizeof(LinearMotor) == 80 && offsetof(LinearMotor, m_damping) == 64, "linear motor");

struct alignas(16) Pulley {
    hkVector4 m_linearA;   // w: rhs
    hkVector4 m_linearB;   // direction B x leverage
    hkVector4 m_angularA;  // w: effMass
    hkVector4 m_angularB;  // w: 0
};
static_assert(sizeof(Pulley) == 64, "pulley");

struct alignas(16) Angular {
    AngularRow m_row;
};
static_assert(sizeof(Angular) == 32, "angular");

struct alignas(16) AngularLimit {
    AngularRow m_row;
    float m_minRhs;
    float m_maxRhs;
    float m_tauEff;
    float m_unused;
};
static_assert(sizeof(AngularLimit) == 48 && offsetof(AngularLimit, m_minRhs) == 32, "angular limit");

struct alignas(16) AngularFriction {
    AngularRow m_row;
    float m_maxImpulse;
    float m_unused[3];
};
static_assert(sizeof(AngularFriction) == 48 && offsetof(AngularFriction, m_maxImpulse) == 32, "angular friction");

struct alignas(16) AngularMotor {
    AngularRow m_row;
    float m_maxImpulse;
    float m_minImpulse;
    float m_targetVelocity;
    float m_tau;
    float m_damping;
    float m_unused[3];
};
static_assert(sizeof(AngularMotor) == 64 && offsetof(AngularMotor, m_damping) == 48, "angular motor");

// Types 15-18. For the max-impulse kinds the w lane of angularB holds the accumulated bound.
struct alignas(16) SingleContact {
    LinearRow m_row;
};
static_assert(sizeof(SingleContact) == 48, "single contact");

struct alignas(16) PairContact {
    LinearRow m_row0;
    LinearRow m_row1;
    float m_m01;
    float m_unused[3];
};
static_assert(sizeof(PairContact) == 112 && offsetof(PairContact, m_m01) == 96, "pair contact");

// The friction records end with where the export puts the manifold's friction results: a signed
// 32-bit byte offset from the current header's solver-result pointer (the first contact point's
// properties) to the contact atom's friction results, which any pointer size can carry.
constexpr int FRICTION_2D_RESULTS_OFFSET = 104;
constexpr int FRICTION_3D_RESULTS_OFFSET = 140;

struct alignas(16) Friction2d {
    LinearRow m_row0;
    LinearRow m_row1;
    float m_m01;
    float m_maxImpulse;
    int32_t m_frictionResultsOffset;
    float m_unused;
};
static_assert(sizeof(Friction2d) == 112 && offsetof(Friction2d, m_maxImpulse) == 100 &&
                  offsetof(Friction2d, m_frictionResultsOffset) == FRICTION_2D_RESULTS_OFFSET,
              "2d friction");

struct alignas(16) Friction3d {
    LinearRow m_row0;
    LinearRow m_row1;
    AngularRow m_row2;
    float m_m01;
    float m_maxImpulse;
    float m_angularScale;
    int32_t m_frictionResultsOffset;
};
static_assert(sizeof(Friction3d) == 144 && offsetof(Friction3d, m_row2) == 96 &&
                  offsetof(Friction3d, m_angularScale) == 136 &&
                  offsetof(Friction3d, m_frictionResultsOffset) == FRICTION_3D_RESULTS_OFFSET,
              "3d friction");

struct alignas(16) SetMass {
    hkVector4 m_inverseMassesA;
    hkVector4 m_inverseMassesB;
};
static_assert(sizeof(SetMass) == 32, "set mass");

struct alignas(16) AddVelocity {
    hkVector4 m_velocity;
    uint32_t m_bodyB;  // 1: body B, 0: body A
    uint32_t m_unused[3];
};
static_assert(sizeof(AddVelocity) == 32 && offsetof(AddVelocity, m_bodyB) == 16, "add velocity");

} // namespace hkpJacobianSchema

// What a header's index names: where the first following row's solver result goes (null: no
// results) and the constraint the rows belong to. One entry per header, filled while building.
struct hkpJacobianHeaderInfo {
    void* m_solverResults;
    hkpConstraintInstance* m_constraintInstance;
};

struct hkpJacobianHeaderTable {
    hkpJacobianHeaderInfo* m_entries = nullptr;
    uint32_t m_numEntries = 0;
    uint32_t m_capacity = 0;
    // The index of m_entries[0]: builders working on separate parts of one stream fill separate
    // parts of one table, each writing the whole table's indices into its headers.
    uint32_t m_indexBase = 0;

    // The new entry's index; NO_HEADER_ENTRY (with a report) when the table is full.
    uint32_t add(void* solverResults, hkpConstraintInstance* instance);
    // Takes back the entry of a header that is being replaced (only the last entry can be).
    void dropLast(uint32_t index)
    {
        if (index != hkpJacobianSchema::NO_HEADER_ENTRY && index + 1 == m_indexBase + m_numEntries) {
            --m_numEntries;
        }
    }
    const hkpJacobianHeaderInfo* get(uint32_t index) const
    {
        return index >= m_indexBase && index - m_indexBase < m_numEntries ? &m_entries[index - m_indexBase] : nullptr;
    }
};

// What a solver result holds: the impulse applied during the step and what the export leaves
// for the next step's builders.
struct hkpSolverResult {
    float m_impulse;
    float m_residual;
};
static_assert(sizeof(hkpSolverResult) == 8, "solver results lie 8 bytes apart");
