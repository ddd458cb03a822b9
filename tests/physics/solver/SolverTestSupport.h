#pragma once
// Shared pieces of the solver tests: a 16-byte aligned schema stream that records are appended
// to, hand-made accumulators, solver parameters without slow-body damping, and an error recorder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "physics/base/system/hkError.h"
#include "physics/solver/hkpBodyAccumulator.h"
#include "physics/solver/hkpJacobianSchema.h"
#include "physics/solver/hkpSolverInfo.h"

namespace solver_test {

using namespace hkpJacobianSchema;

// A schema area: records appended back to back, each encoded with its type code.
struct Stream {
    std::vector<hkVector4> words = std::vector<hkVector4>(4096);
    size_t used = 0;  // bytes

    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(words.data()); }
    uint8_t* at(size_t offset) { return bytes() + offset; }

    template <class T>
    T* add(const T& record, int8_t type)
    {
        static_assert(sizeof(T) % 16 == 0, "records are multiples of 16 bytes");
        uint8_t* p = bytes() + used;
        std::memcpy(p, &record, sizeof(T));
        encodeFirstWord(p, type);
        used += sizeof(T);
        return reinterpret_cast<T*>(p);
    }
    void header(int indexA, int indexB)
    {
        Header h{};
        h.m_type = SCHEMA_HEADER;
        h.m_resultsStriding = 8;
        h.m_accumulatorIndexA = uint16_t(indexA);
        h.m_accumulatorIndexB = uint16_t(indexB);
        h.m_headerIndex = NO_HEADER_ENTRY;
        std::memcpy(bytes() + used, &h, sizeof(h));
        used += sizeof(h);
    }
    void end()
    {
        std::memset(bytes() + used, 0, 16);
        used += 16;
    }
};

inline hkVector4 vec(float x, float y, float z, float w = 0.0f)
{
    return hkVector4(x, y, z, w);
}

inline const hkVector4 kZero = vec(0, 0, 0);
inline const hkVector4 kX = vec(1, 0, 0);

inline LinearRow linearRow(const hkVector4& lin, float rhs, const hkVector4& angA, float effMass, const hkVector4& angB,
                           float wB)
{
    LinearRow r;
    r.m_linear = lin;
    r.m_linear.v[3] = rhs;
    r.m_angularA = angA;
    r.m_angularA.v[3] = effMass;
    r.m_angularB = angB;
    r.m_angularB.v[3] = wB;
    return r;
}

inline AngularRow angularRow(const hkVector4& angA, float effMass, const hkVector4& angB, float rhs)
{
    AngularRow r;
    r.m_angularA = angA;
    r.m_angularA.v[3] = effMass;
    r.m_angularB = angB;
    r.m_angularB.v[3] = rhs;
    return r;
}

// Accumulator 0 is the fixed body; the others are dynamic with the given inverse masses and
// rotationIsIdentity set and zero sum velocities (as after the prologue); an END record follows.
struct Accumulators {
    std::vector<hkpBodyAccumulator> a;
    explicit Accumulators(int bodies) : a(size_t(bodies) + 2)
    {
        std::memset(static_cast<void*>(a.data()), 0, a.size() * sizeof(hkpBodyAccumulator));
        a[0].setFixed();
        for (int i = 1; i <= bodies; ++i) {
            a[i].m_kind = hkpBodyAccumulator::ACCUMULATOR_DYNAMIC;
            a[i].m_rotationIsIdentity = 1;
            a[i].m_inverseMasses.set(1, 1, 1, 1);
        }
        a[size_t(bodies) + 1].m_kind = hkpBodyAccumulator::ACCUMULATOR_END;
    }
    hkpBodyAccumulator& operator[](int i) { return a[size_t(i)]; }
    hkpBodyAccumulator* data() { return a.data(); }
};

// tau 0.6, damping 1 (so tau / damping = 0.6), four substeps of one microstep, no gravity, and
// deactivation thresholds that neither slow nor stop a moving body.
inline hkpSolverInfo solverInfo()
{
    hkpSolverInfo info;
    std::memset(static_cast<void*>(&info), 0, sizeof(info));
    info.m_one = 1.0f;
    info.setTauAndDamping(0.6f, 1.0f);
    info.m_numSteps = 4;
    info.m_invNumSteps = 0.25f;
    info.m_numMicroSteps = 1;
    info.m_invNumMicroSteps = 1.0f;
    info.m_deltaTime = 1.0f / 240.0f;
    info.m_invDeltaTime = 240.0f;
    for (auto& th : info.m_deactivationInfo) {
        th.m_invLinearVelocityThreshold = 1e30f;
        th.m_invAngularVelocityThreshold = 1e30f;
        th.m_slowVelocityMultiplier = 1.0f;
        th.m_restThreshold = -1.0f;
    }
    return info;
}

class Errors : public hkError {
public:
    std::vector<std::pair<int, int>> reports;  // kind, id
    hkError* previous;
    Errors() : previous(hkError::s_instance) { hkError::s_instance = this; }
    ~Errors() override { hkError::s_instance = previous; }
    int message(int kind, int id, const char*, const char*, int) override
    {
        reports.emplace_back(kind, id);
        return 0;
    }
    void setEnabled(int, bool) override {}
    bool isEnabled(int) override { return true; }
    void enableAll() override {}
    void sectionBegin(int, const char*) override {}
    void sectionEnd() override {}
    bool hasKind(int kind) const
    {
        for (const auto& r : reports) {
            if (r.first == kind) {
                return true;
            }
        }
        return false;
    }
};

} // namespace solver_test

namespace solver_test {

// A build input for the bodies a and b of an accumulator array: 4 substeps of a 1/60 s step,
// tau 0.6, damping 1 (rhsFactor 144).
inline hkpJacobianBuildInput buildInput(Accumulators& acc, int a, int b)
{
    hkpJacobianBuildInput in{};
    in.m_substepDeltaTime = 1.0f / 240.0f;
    in.m_microstepDeltaTime = 1.0f / 240.0f;
    in.m_substepInvDeltaTime = 240.0f;
    in.m_stepDeltaTime = 1.0f / 60.0f;
    in.m_stepInvDeltaTime = 60.0f;
    in.m_invNumSubsteps = 0.25f;
    in.m_invNumSubstepsMicrosteps = 0.25f;
    in.m_tau = 0.6f;
    in.m_damping = 1.0f;
    in.m_dampingCopy = 1.0f;
    in.m_rhsFactor = 0.6f / 1.0f * 240.0f;
    in.m_frictionRhsFactor = 0.3f * 240.0f;
    in.m_accumulatorA = &acc[a];
    in.m_accumulatorB = &acc[b];
    in.m_accumulatorIndexA = uint32_t(a);
    in.m_accumulatorIndexB = uint32_t(b);
    return in;
}

inline float readFloat(const uint8_t* p, int offset)
{
    float f;
    std::memcpy(&f, p + offset, 4);
    return f;
}

// The types of the schemas written from `begin` up to `end`, read through the schema sizes; the
// walk stops after an end marker or a type of no fixed size.
inline std::vector<int> schemaTypes(const uint8_t* begin, const uint8_t* end)
{
    std::vector<int> out;
    for (const uint8_t* p = begin; p < end;) {
        const int t = int8_t(*p);
        out.push_back(t);
        if (t <= 0 || hkpJacobianSchema::schemaSizeTable[t] == 255) {
            break;
        }
        p += hkpJacobianSchema::schemaSizeTable[t];
    }
    return out;
}

} // namespace solver_test
