#pragma once
// The working memory of one time-of-impact solve, laid over the scratch block the resource
// manager grants: body accumulators, the two vectors of each accumulator that the solve reuses
// as its velocity sums (kept aside for the jacobian builders), two schema streams (constraints of
// the forced priority apart from all others, so they can be solved again on their own) and the
// element temps of each stream. Fixed fractions of the block go to each region; nothing is
// allocated while the solve grows.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/solver/hkpBodyAccumulator.h"
#include "physics/solver/hkpSolverInfo.h"

class hkpEntity;
struct hkpConstraintInternal;

// One constraint in the solve: where its schemas start (in the stream of its priority) and the
// smaller allowed penetration depth of its two bodies.
struct hkpToiConstraintRecord {
    hkpConstraintInternal* m_internal;
    const uint8_t* m_schemas;
    float m_minAllowedPenetrationDepth;
    uint8_t m_forced;
};

class hkpToiSolverMemory {
public:
    // A schema stream: built up to `written`, solved (new only) up to `solved`. Its element
    // temps run in step with it.
    struct SchemaList {
        uint8_t* m_start = nullptr;
        uint8_t* m_solved = nullptr;
        uint8_t* m_written = nullptr;
        uint8_t* m_end = nullptr;
        float* m_tempsStart = nullptr;
        float* m_tempsSolved = nullptr;  // the temps position of m_solved
        float* m_tempsUsed = nullptr;
        float* m_tempsCleared = nullptr;
        float* m_tempsEnd = nullptr;
        bool isEmpty() const { return m_written == m_start; }
    };

    // Lays the regions over the block: of its size rounded down to 16 (s), accumulators take
    // s * 10 / 64, builder data s * 4 / 64, normal schemas s * 40 * 0.6 / 64, forced schemas
    // s * 40 * 0.4 / 64 (each end rounded down to 16) and element temps the rest, split between
    // the two streams in the same proportion. The records are referenced, not copied.
    void setup(const hkpStepTimes& stepInfo, const hkpSolverInfo& solverInfo, hkpJacobianBuildInput& buildInput,
               void* scratch, int size);

    // (accumulator end - write position - 16) >= (count, plus the fixed body's when nothing was
    // written yet) x 128.
    bool hasRoomForAccumulators(int count) const;
    // Room for the schemas of the constraints in the streams of their priorities (each keeping
    // four bytes for its terminating word) and for their element temps.
    bool hasRoomForConstraints(hkpConstraintInternal* const* constraints, int count) const;
    // Gives each entity its accumulator offset, builds the accumulators (the fixed body's first
    // when the region is empty), keeps their two sum vectors aside and clears them, and writes
    // the end marker after the last. The caller checked the room.
    void addEntities(hkpEntity* const* entities, int count);
    // Builds the constraints' jacobians into the streams of their priorities (callbacks run
    // first when their records ask), appends one record each and terminates both streams. The
    // bodies' accumulators must have been added. The caller checked the room.
    void addConstraints(hkpConstraintInternal* const* constraints, int count,
                        hkArray<hkpToiConstraintRecord>& recordsOut);
    // Clears the element temps used since the last solve and runs one pass over the normal
    // stream, then one over the forced stream: from where each was solved up to (new only) or
    // from its start, to where it is written.
    void solve(bool newOnly);
    // One pass over the forced stream alone.
    void solveForced();

    hkpBodyAccumulator* getAccumulators() const { return m_accumulators; }
    // The accumulator of an entity added to this memory.
    hkpBodyAccumulator& accumulatorOf(const hkpEntity* e) const;
    int getNumAccumulators() const { return int(m_accWrite - m_accStart) / 128; }
    const SchemaList& getNormal() const { return m_normal; }
    const SchemaList& getForced() const { return m_forced; }
    const hkpSolverInfo& getSolverInfo() const { return *m_solverInfo; }
    const hkpStepTimes& getStepInfo() const { return *m_stepInfo; }

private:
    void restoreBuilderData(hkpBodyAccumulator& a) const;
    static void clearSums(hkpBodyAccumulator& a);
    static void terminate(SchemaList& list);
    void clearTemps(SchemaList& list);
    void pass(SchemaList& list, bool newOnly);

    const hkpStepTimes* m_stepInfo = nullptr;
    const hkpSolverInfo* m_solverInfo = nullptr;
    hkpJacobianBuildInput* m_buildInput = nullptr;
    uint8_t* m_accStart = nullptr;
    uint8_t* m_accWrite = nullptr;
    uint8_t* m_accEnd = nullptr;
    hkpBodyAccumulator* m_accumulators = nullptr;
    hkVector4* m_builderData = nullptr;  // two vectors per accumulator
    hkVector4* m_builderEnd = nullptr;
    SchemaList m_normal;
    SchemaList m_forced;
};
