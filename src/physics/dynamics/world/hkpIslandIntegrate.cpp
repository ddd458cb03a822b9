/*
 * Steps one island on the calling thread, from its constraints to its moved bodies.
 * integrateIslandWithSolver carves accumulators, jacobian stream and solver temporaries out of the
 * thread's stack memory, then runs callbacks, builds jacobians, solves, exports, integrates and
 * refreshes the bounding boxes. The parts meet through each entity's m_solverData, the byte offset
 * of its accumulator, which has to be set before a callback or build looks it up. The small
 * functions in hkpIslandIntegrate expose the callback and build steps for one constraint at a
 * time.
 */
#include "physics/dynamics/world/hkpIslandIntegrate.h"

#include <cstring>

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/dynamics/collide/hkpSimpleContactConstraintData.h"
#include "physics/dynamics/constraint/hkpConstraintData.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/motion/hkRigidMotionUtil.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/dynamics/world/hkpWorldOperationUtil.h"
#include "physics/solver/hkpJacobianBuilder.h"
#include "physics/solver/hkpJacobianSchema.h"
#include "physics/solver/hkpSolve.h"
#include "physics/solver/hkpSolverExport.h"

namespace {

int roundUp16(int n)
{
    return (n + 15) & ~15;
}

// The schema write cursor, with the split point of a stream that continues in a second block.
struct SchemaCursor {
    // The split is tested only between constraints, so one constraint's records never straddle the
    // two blocks. The first block must therefore keep room behind limit for the largest constraint
    // and the goto record.
    uint8_t* at = nullptr;
    uint8_t* limit = nullptr;        // null: no split
    uint8_t* continuation = nullptr; // where the stream goes on after the goto record

    void beforeConstraint()
    {
        if (limit && at >= limit) {
            hkpJacobianSchema::Goto g{};
            g.m_type = uint8_t(hkpJacobianSchema::SCHEMA_GOTO);
            // The offset counts bytes from the goto record itself, not from its end or from the
            // stream's start.
            g.m_offset = int32_t(continuation - at);
            std::memcpy(at, &g, sizeof(g));
            at = continuation;
            // The stream jumps once; without this reset a second block at a higher address would
            // pass the test again.
            limit = nullptr;
        }
    }
};

// m_solverData is a byte offset, so the third entity of an island has 384 and accumulator index 3.
// Offset 0 leads to accumulator 0, the fixed body's.
void pointBuildInputAt(hkpJacobianBuildInput& in, const hkpConstraintInternal& rec, hkpBodyAccumulator* accumulators)
{
    hkpEntity* a = rec.m_entities[0];
    hkpEntity* b = rec.m_entities[1];
    in.m_accumulatorA = reinterpret_cast<const hkpBodyAccumulator*>(reinterpret_cast<uint8_t*>(accumulators) +
                                                                    a->m_solverData);
    in.m_accumulatorB = reinterpret_cast<const hkpBodyAccumulator*>(reinterpret_cast<uint8_t*>(accumulators) +
                                                                    b->m_solverData);
    in.m_transformA = &a->getMotion()->getMotionState()->m_transform;
    in.m_transformB = &b->getMotion()->getMotionState()->m_transform;
    in.m_constraintInstance = rec.m_constraint;
    in.m_runtime = rec.m_runtime;
    in.m_runtimeCopy = rec.m_runtime;
    in.m_accumulatorIndexA = uint32_t(uint16_t(a->m_solverData / 128));
    in.m_accumulatorIndexB = uint32_t(uint16_t(b->m_solverData / 128));
}

// A record that requests neither callback returns before the build input is touched, so buildOne
// can't rely on this call and points the input itself.
void runCallbacks(hkpJacobianBuildInput& in, const hkpConstraintInternal& rec, hkpBodyAccumulator* accumulators)
{
    const uint8_t request = rec.m_callbackRequest;
    if (!(request & (hkpConstraintAtom::CALLBACK_REQUEST_NEW_CONTACT_POINT |
                     hkpConstraintAtom::CALLBACK_REQUEST_SETUP_CALLBACK))) {
        return;
    }
    pointBuildInputAt(in, rec, accumulators);
    hkpConstraintData* data = rec.m_constraint->m_data;
    if (request & hkpConstraintAtom::CALLBACK_REQUEST_NEW_CONTACT_POINT) {
        if (data && data->getType() == hkpConstraintData::CONSTRAINT_TYPE_CONTACT) {
            hkpSimpleContactConstraintData::confirmNewPoints(static_cast<hkpSimpleContactConstraintData*>(data), in);
        }
    }
    if ((request & hkpConstraintAtom::CALLBACK_REQUEST_SETUP_CALLBACK) && data) {
        data->setupCallback(in);
    }
}

void buildOne(hkpJacobianBuildInput& in, const hkpConstraintInternal& rec, hkpBodyAccumulator* accumulators,
              SchemaCursor& cursor)
{
    cursor.beforeConstraint();
    pointBuildInputAt(in, rec, accumulators);
    const auto* first = static_cast<const hkpConstraintAtom*>(rec.m_atoms);
    if (first && first->m_type == hkpConstraintAtom::TYPE_CONTACT) {
        hkpJacobianBuilder::buildContactJacobians(reinterpret_cast<const hkpSimpleContactConstraintAtom*>(first), in,
                                                  true, cursor.at);
    } else {
        hkpJacobianBuilder::buildFromAtoms(rec.m_atoms, rec.m_atomsSize, in, cursor.at);
    }
}

} // namespace

namespace hkpIslandIntegrate {

void pointBuildInput(hkpJacobianBuildInput& in, const hkpConstraintInternal& rec, hkpBodyAccumulator* accumulators)
{
    pointBuildInputAt(in, rec, accumulators);
}

void runConstraintCallbacks(hkpJacobianBuildInput& in, const hkpConstraintInternal& rec,
                            hkpBodyAccumulator* accumulators)
{
    runCallbacks(in, rec, accumulators);
}

// The local cursor has no limit and never writes a goto: the caller's buffer must hold the
// constraint's whole output in one run. Callbacks are not run here.
void buildConstraintJacobians(hkpJacobianBuildInput& in, const hkpConstraintInternal& rec,
                              hkpBodyAccumulator* accumulators, uint8_t*& cursor)
{
    SchemaCursor c;
    c.at = cursor;
    buildOne(in, rec, accumulators, c);
    cursor = c.at;
}

ExportFunc s_exportSolverResults = hkpExportSolverResults;

// The sizes in the island's m_constraintInfo must cover every constraint of the entities, because
// the build loops don't check the end of the stream. Returns what integrateMotions returns.
int integrateIslandWithSolver(const hkpStepTimes& stepTimes, const hkpSolverInfo& solverInfo,
                              const hkpJacobianBuildInput& buildInput, hkpSimulationIsland* island,
                              hkpEntity* const* entities, int count)
{
    hkThreadMemory& tm = hkThreadMemory::getInstance();
    const hkpConstraintInfo& info = island->m_constraintInfo;
    // One accumulator per entity plus the fixed body's, and 16 bytes for the end mark: 10 entities
    // take 11 * 128 + 16 = 1424 bytes.
    const int A = (count + 1) * 128 + 16;
    const int S = info.m_sizeOfSchemas + 16;
    const int T = info.m_numSolverElemTemps * 4 + 8;
    const int maxSchema = info.m_maxSizeOfSchema;

    // 1-2: the main block is as much of the wanted size as the stack area holds (less 16 bytes);
    // what does not fit goes into a second block.
    const hkThreadMemory::Stack& stack = tm.getStack();
    const int freeBytes = stack.current ? int(stack.end - stack.current) : 0;
    int want = A + S + T;
    if (want > freeBytes - 16) {
        // With 1000 bytes free, 984 is rounded down to 976. With none free, want becomes -16, main
        // stays null and everything goes to the second block.
        want = (freeBytes - 16) & ~15;
    }
    uint8_t* main = want > 0 ? static_cast<uint8_t*>(tm.allocateStack(roundUp16(want))) : nullptr;
    uint8_t* second = nullptr;
    int secondBytes = 0;
    const auto takeSecond = [&](int bytes) {
        secondBytes = roundUp16(bytes);
        second = static_cast<uint8_t*>(tm.allocateStack(secondBytes));
        return second;
    };

    uint8_t* accBytes = main;
    // These addresses are provisional: when want was cut, schemas and temps may point past the
    // main block until the branches below move them.
    uint8_t* schemas = main ? main + A : nullptr;
    uint8_t* temps = schemas ? schemas + S : nullptr;
    SchemaCursor cursor;
    if (A + S + T > want) {
        if (A > want) {
            accBytes = takeSecond(A + S + T);
            schemas = accBytes + A;
            temps = schemas + S;
        } else if (A + S <= want) {
            temps = takeSecond(T);
        } else {
            // Here the accumulators fit but the stream does not. With A = 1424, 10000 schema
            // bytes, maxSchema = 992 and want = 8000, limit is main + 6992, which leaves 5568
            // bytes for the stream's start. The second block then gets 11008 - 5568 = 5440 bytes
            // of stream, with the temps behind them.
            const int secondAll = info.m_sizeOfSchemas + maxSchema + 16;
            uint8_t* limit = main + ((want - maxSchema - 16) & ~15);
            uint8_t* block = nullptr;
            // If not even the start of the stream fits behind the accumulators, there is no split
            // and the second block takes all of it.
            if (limit > schemas) {
                const int rest = roundUp16(secondAll - int(limit - schemas));
                block = takeSecond(rest + T);
                const ptrdiff_t jump = block - limit;
                if (jump == ptrdiff_t(int32_t(jump))) {
                    cursor.limit = limit;
                    cursor.continuation = block;
                    temps = block + rest;
                } else {
                    // A goto reaches 2 GB either way: keep the whole stream in the second block.
                    tm.deallocateStack(block);
                    second = nullptr;
                    block = nullptr;
                }
            }
            if (!block) {
                block = takeSecond(roundUp16(secondAll) + T);
                schemas = block;
                temps = block + roundUp16(secondAll);
            }
        }
    }
    hkpBodyAccumulator* accumulators = reinterpret_cast<hkpBodyAccumulator*>(accBytes);

    // 3-5: the fixed body's accumulator, the entities' indices, their accumulators, the temps.
    accumulators[0].setFixed();
    // Slot 0 belongs to the fixed body, so the first entity gets offset 128.
    for (int i = 0; i < count; ++i) {
        const uint32_t offset = uint32_t(128 * (i + 1));
        if (entities[i]->m_solverData != offset) {
            entities[i]->m_solverData = offset;
        }
    }
    hkpBodyAccumulator* end = hkpBuildAccumulators(stepTimes, entities, count, accumulators + 1);
    end->m_kind = hkpBodyAccumulator::ACCUMULATOR_END;
    float* elemTemps = reinterpret_cast<float*>(temps);
    std::memset(elemTemps, 0, size_t(info.m_numSolverElemTemps) * 4);

    // The header table: one entry per header written, at most one per 16 schema bytes.
    hkpJacobianHeaderTable headers;
    // A 10016-byte stream gives 10016 / 16 + 1 = 627 entries.
    headers.m_capacity = uint32_t(S / 16 + 1);
    const int headerBytes = roundUp16(int(headers.m_capacity * sizeof(hkpJacobianHeaderInfo)));
    headers.m_entries = static_cast<hkpJacobianHeaderInfo*>(tm.allocateStack(headerBytes));
    hkpJacobianBuildInput in = buildInput;
    in.m_headerTable = &headers;

    // 6-9: callbacks and jacobians in island order; time-of-impact priorities after all others.
    cursor.at = schemas;
    // Holds pointers into the entities' constraint arrays, which must not be resized before the
    // second loop has run.
    hkInplaceArray<const hkpConstraintInternal*, 256> deferred;
    for (int i = 0; i < count; ++i) {
        for (const hkpConstraintInternal& rec : entities[i]->m_constraintsMaster) {
            runCallbacks(in, rec, accumulators);
            // Only the jacobians of these constraints wait; their callbacks have already run in
            // island order.
            if (rec.m_priority >= hkpConstraintInstance::PRIORITY_TOI_HIGHER) {
                deferred.pushBack(&rec);
            } else {
                buildOne(in, rec, accumulators, cursor);
            }
        }
    }
    for (const hkpConstraintInternal* rec : deferred) {
        buildOne(in, *rec, accumulators, cursor);
    }
    // Sixteen zero bytes close the stream; the extra 16 in S and in secondAll reserve their room.
    std::memset(cursor.at, 0, 16);

    // 10-11: solve, export, integrate.
    hkSolveAndIntegrateSubsteps(solverInfo, schemas, accumulators, elemTemps);
    hkMonitorStream::addValue("MiNumJacobians", float(info.m_numSolverResults));
    hkMonitorStream::addValue("MiNumEntities", float(count));
    s_exportSolverResults(solverInfo, elemTemps, schemas, accumulators, &headers);
    // Skipping the fixed body's slot lines accumulator i up with entities[i].
    const int result =
        hkRigidMotionUtil::integrateMotions(solverInfo, stepTimes, accumulators + 1, entities, count);
    hkpWorld* world = island->m_world;
    // The boxes are computed from the motion states, so this has to follow the integration.
    hkpWorldOps::recalcEntityAabbs(*world->m_collisionInput, entities, count);
    uint32_t breaches;
    // After the solve and export, the stream's first four bytes are read as the number of
    // breaches, with the breach records from byte 16 on. They lie in the stream's own memory, so
    // they must be reported before the blocks are released.
    std::memcpy(&breaches, schemas, 4);
    if (breaches != 0) {
        world->fireContactImpulseLimitBreached(reinterpret_cast<const hkpImpulseLimitBreach*>(schemas + 16),
                                               int(breaches));
    }

    // 12: the blocks go back in reverse order.
    tm.deallocateStack(headers.m_entries);
    if (second) {
        tm.deallocateStack(second);
    }
    if (main) {
        tm.deallocateStack(main);
    }
    return result;
}

} // namespace hkpIslandIntegrate
