/*
 * Carves one scratch block into accumulators, builder data, two schema streams and their element
 * temps, then grows a time-of-impact solve inside it. setup comes first; addEntities must place
 * both bodies of a constraint before addConstraints builds its schemas, and the two room checks
 * belong before the matching add. solve and solveForced then walk the streams against the shared
 * accumulators. The streams grow by moving write positions forward, so a later add appends behind
 * what was already solved and a new-only solve can start there.
 */
#include "physics/dynamics/world/hkpToiSolverMemory.h"

#include <algorithm>
#include <cstring>

#include "physics/dynamics/constraint/hkpConstraintInstance.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/world/hkpIslandIntegrate.h"
#include "physics/solver/hkpSolve.h"

namespace {

uint8_t* roundDown16(uint8_t* p)
{
    return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(15));
}

uint8_t* roundUp16(uint8_t* p)
{
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 15) & ~uintptr_t(15));
}

constexpr int kTerminator = 4;

} // namespace

void hkpToiSolverMemory::setup(const hkpStepTimes& stepInfo, const hkpSolverInfo& solverInfo,
                               hkpJacobianBuildInput& buildInput, void* scratch, int size)
{
    m_stepInfo = &stepInfo;
    m_solverInfo = &solverInfo;
    m_buildInput = &buildInput;
    uint8_t* base = static_cast<uint8_t*>(scratch);
    // A negative size counts as 0 and a null block gives s = 0, which leaves each region empty, so
    // both room checks answer false. A size of 100 is used as 96.
    const int64_t s = scratch ? int64_t(std::max(size, 0) & ~15) : 0;
    uint8_t* const blockEnd = base + s;
    // The region ends, each rounded down to 16 and never past the block.
    auto endAt = [&](uint8_t* from, int64_t bytes) { return std::min(roundDown16(from + bytes), blockEnd); };

    m_accStart = std::min(roundUp16(base), blockEnd);
    m_accWrite = m_accStart;
    // Worked split for an aligned block of 64000 bytes: accumulators 10000, builder data 4000,
    // normal schemas 24000, forced schemas 16000, and 10000 bytes of temps. That is 2500 floats,
    // 1500 for the normal stream and 1000 for the forced one.
    m_accEnd = std::max(endAt(m_accStart, s * 10 / 64), m_accStart);
    m_accumulators = reinterpret_cast<hkpBodyAccumulator*>(m_accStart);

    uint8_t* builder = m_accEnd;
    uint8_t* builderEnd = std::max(endAt(builder, s * 4 / 64), builder);
    m_builderData = reinterpret_cast<hkVector4*>(builder);
    m_builderEnd = reinterpret_cast<hkVector4*>(builderEnd);

    uint8_t* normal = builderEnd;
    uint8_t* normalEnd = std::max(endAt(normal, int64_t(double(s) * 40.0 * 0.6 / 64.0)), normal);
    uint8_t* forced = normalEnd;
    uint8_t* forcedEnd = std::max(endAt(forced, int64_t(double(s) * 40.0 * 0.4 / 64.0)), forced);

    // The solver walks each stream's temps in step with its schemas, so each stream keeps its
    // own run of temps.
    float* temps = reinterpret_cast<float*>(forcedEnd);
    const int64_t tempCount = (blockEnd - forcedEnd) / 4;
    float* tempsSplit = temps + tempCount * 6 / 10;
    float* tempsEnd = temps + tempCount;

    m_normal = SchemaList{normal, normal, normal, normalEnd, temps, temps, temps, temps, tempsSplit};
    m_forced = SchemaList{forced, forced, forced, forcedEnd, tempsSplit, tempsSplit, tempsSplit, tempsSplit, tempsEnd};
    terminate(m_normal);
    terminate(m_forced);
}

bool hkpToiSolverMemory::hasRoomForAccumulators(int count) const
{
    // The first call also pays for the fixed body's accumulator. The 16 bytes held back leave room
    // for the end marker: a 10000 byte region has 9984 usable, exactly 78 accumulators, so 77
    // entities fit beside the fixed body.
    const int64_t wanted = int64_t(m_accWrite == m_accStart ? count + 1 : count) * 128;
    const int64_t builderWanted = int64_t(getNumAccumulators() + (m_accWrite == m_accStart ? count + 1 : count)) * 2;
    return int64_t(m_accEnd - m_accWrite) - 16 >= wanted && int64_t(m_builderEnd - m_builderData) >= builderWanted;
}

bool hkpToiSolverMemory::hasRoomForConstraints(hkpConstraintInternal* const* constraints, int count) const
{
    // Needs are summed per stream because free space in one stream cannot serve the other. The
    // forced test must stay the same as in addConstraints, or the room would be checked in the
    // wrong stream.
    int64_t schemas[2] = {0, 0};
    int64_t temps[2] = {0, 0};
    for (int i = 0; i < count; ++i) {
        const hkpConstraintInternal& rec = *constraints[i];
        const int list = rec.m_priority >= hkpConstraintInstance::PRIORITY_TOI_FORCED ? 1 : 0;
        schemas[list] += rec.m_sizeOfSchemas;
        temps[list] += rec.m_numSolverElemTemps;
    }
    const SchemaList* lists[2] = {&m_normal, &m_forced};
    for (int k = 0; k < 2; ++k) {
        const SchemaList& l = *lists[k];
        if (int64_t(l.m_end - l.m_written) < schemas[k] + kTerminator) {
            return false;
        }
        if (int64_t(l.m_tempsEnd - l.m_tempsUsed) < temps[k]) {
            return false;
        }
    }
    return true;
}

hkpBodyAccumulator& hkpToiSolverMemory::accumulatorOf(const hkpEntity* e) const
{
    // m_solverData is a byte offset from the region's start, not an index. Offset 0 is the fixed
    // body's accumulator.
    return *reinterpret_cast<hkpBodyAccumulator*>(m_accStart + e->m_solverData);
}

void hkpToiSolverMemory::clearSums(hkpBodyAccumulator& a)
{
    a.getSumLinearVelocity().setZero4();
    a.getSumAngularVelocity().setZero4();
}

void hkpToiSolverMemory::restoreBuilderData(hkpBodyAccumulator& a) const
{
    // Turns the accumulator's address back into its index: byte offset 384 is accumulator 3, whose
    // kept vectors are 6 and 7.
    const int index = int(reinterpret_cast<uint8_t*>(&a) - m_accStart) / 128;
    a.m_centreOfMass = m_builderData[2 * index];
    a.m_worldToBody[0] = m_builderData[2 * index + 1];
}

void hkpToiSolverMemory::addEntities(hkpEntity* const* entities, int count)
{
    // An empty region gets the fixed body first, so it sits at offset 0 and the entities start at
    // 128.
    if (m_accWrite == m_accStart) {
        m_accumulators[0].setFixed();
        m_builderData[0] = m_accumulators[0].m_centreOfMass;
        m_builderData[1] = m_accumulators[0].m_worldToBody[0];
        m_accWrite += 128;
    }
    const uint32_t first = uint32_t(m_accWrite - m_accStart);
    for (int i = 0; i < count; ++i) {
        entities[i]->m_solverData = first + uint32_t(128 * i);
    }
    auto* out = reinterpret_cast<hkpBodyAccumulator*>(m_accWrite);
    hkpBuildAccumulators(*m_stepInfo, entities, count, out);
    const int firstIndex = int(first / 128);
    for (int i = 0; i < count; ++i) {
        hkpBodyAccumulator& a = out[i];
        // Kept before clearSums overwrites them; restoreBuilderData brings them back when a later
        // constraint needs this body.
        m_builderData[2 * (firstIndex + i)] = a.m_centreOfMass;
        m_builderData[2 * (firstIndex + i) + 1] = a.m_worldToBody[0];
        clearSums(a);
    }
    m_accWrite += 128 * count;
    // The end marker: the kind byte of the record after the last.
    *m_accWrite = hkpBodyAccumulator::ACCUMULATOR_END;
}

void hkpToiSolverMemory::terminate(SchemaList& list)
{
    // m_written does not move past the zeros, so the next constraint built overwrites them and the
    // stream stays continuous. Up to 16 bytes are zeroed, fewer when less is left, and nothing is
    // written below 4.
    if (list.m_end - list.m_written >= kTerminator) {
        std::memset(list.m_written, 0, size_t(std::min<ptrdiff_t>(16, list.m_end - list.m_written)));
    }
}

void hkpToiSolverMemory::addConstraints(hkpConstraintInternal* const* constraints, int count,
                                        hkArray<hkpToiConstraintRecord>& recordsOut)
{
    hkpJacobianBuildInput& in = *m_buildInput;
    for (int i = 0; i < count; ++i) {
        hkpConstraintInternal& rec = *constraints[i];
        hkpBodyAccumulator& a = accumulatorOf(rec.m_entities[0]);
        hkpBodyAccumulator& b = accumulatorOf(rec.m_entities[1]);
        // The jacobian builders need the body data that the velocity sums have replaced, so it is
        // put back for both bodies and the sums are cleared again after the build.
        restoreBuilderData(a);
        restoreBuilderData(b);
        const bool forced = rec.m_priority >= hkpConstraintInstance::PRIORITY_TOI_FORCED;
        SchemaList& list = forced ? m_forced : m_normal;
        hkpToiConstraintRecord& r = recordsOut.expandOne();
        r.m_internal = &rec;
        r.m_schemas = list.m_written;
        r.m_minAllowedPenetrationDepth = std::min(rec.m_entities[0]->m_collidable.m_allowedPenetrationDepth,
                                                  rec.m_entities[1]->m_collidable.m_allowedPenetrationDepth);
        r.m_forced = forced ? 1 : 0;
        hkpIslandIntegrate::runConstraintCallbacks(in, rec, m_accumulators);
        hkpIslandIntegrate::buildConstraintJacobians(in, rec, m_accumulators, list.m_written);
        if (list.m_written == r.m_schemas) {
            r.m_schemas = nullptr; // nothing built: no rows to check
        }
        // Advances by the count that hasRoomForConstraints summed, which keeps the temps in step
        // with the schemas.
        list.m_tempsUsed += rec.m_numSolverElemTemps;
        clearSums(a);
        clearSums(b);
    }
    terminate(m_normal);
    terminate(m_forced);
}

void hkpToiSolverMemory::clearTemps(SchemaList& list)
{
    // Clears just the temps added since the last clear; those of constraints solved before keep
    // their values for the next pass.
    if (list.m_tempsUsed > list.m_tempsCleared) {
        std::memset(list.m_tempsCleared, 0, size_t(list.m_tempsUsed - list.m_tempsCleared) * 4);
        list.m_tempsCleared = list.m_tempsUsed;
    }
}

void hkpToiSolverMemory::pass(SchemaList& list, bool newOnly)
{
    uint8_t* from = newOnly ? list.m_solved : list.m_start;
    float* temps = newOnly ? list.m_tempsSolved : list.m_tempsStart;
    // With nothing to solve the pass is skipped. Either kind of pass ends with the solved marks at
    // the write position, so a new-only solve after solveForced does not repeat the forced
    // constraints.
    if (from < list.m_written) {
        hkSolveSinglePass(*m_solverInfo, from, m_accumulators, temps);
    }
    list.m_solved = list.m_written;
    list.m_tempsSolved = list.m_tempsUsed;
}

void hkpToiSolverMemory::solve(bool newOnly)
{
    clearTemps(m_normal);
    clearTemps(m_forced);
    pass(m_normal, newOnly);
    pass(m_forced, newOnly);
}

void hkpToiSolverMemory::solveForced()
{
    clearTemps(m_forced);
    pass(m_forced, false);
}
