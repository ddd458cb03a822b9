// Constraint solve: 2,000 bodies in a ring, joined alternately by 1,000 hinges and 1,000 ball
// sockets. One solve builds the accumulators and every constraint's jacobians from its atoms,
// then solves and integrates one 1/60 s step at 4 substeps of one pass each. When Bullet is
// present its sequential-impulse solver solves the same bodies and joints (btHingeConstraint,
// btPoint2PointConstraint) with 4 iterations in the same program, in alternation, building its
// rows and solving them; both start every solve from the same body velocities. The counters give
// microseconds per solve of each side and bullet/ours (above 1: ours is faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/physics/PhysicsBenchSupport.h"
#include "physics/dynamics/constraint/atom/hkpConstraintAtom.h"
#include "physics/solver/hkpJacobianBuilder.h"
#include "physics/solver/hkpSolve.h"

#if NR_BENCH_WITH_BULLET
#include <btBulletDynamicsCommon.h>
#endif

namespace {

constexpr int kBodies = 2000;
constexpr float kDt = 1.0f / 60.0f;
constexpr int kSubsteps = 4;

// Body i sits at (i, 0, 0) turned about x by a small angle; the joint between i and i + 1 has
// its pivot half-way and its hinge axis along z (in each body's own frame).
struct Pose {
    hkTransform t;
    hkVector4 v, w;
};

std::vector<Pose> makePoses()
{
    physics_bench::Rng rng(7);
    std::vector<Pose> poses(kBodies);
    for (int i = 0; i < kBodies; ++i) {
        Pose& p = poses[size_t(i)];
        p.t.setIdentity();
        p.t.m_rotation.setAxisAngle(hkVector4(1, 0, 0, 0), rng.range(-0.05f, 0.05f));
        p.t.m_translation.set(float(i), rng.range(-0.01f, 0.01f), 0, 0);
        p.v.set(rng.range(-1, 1), rng.range(-1, 1), rng.range(-1, 1), 0);
        p.w.set(rng.range(-1, 1), rng.range(-1, 1), rng.range(-1, 1), 0);
    }
    return poses;
}

// How many bodies a solve left with velocities other than the ones it started from (by more
// than 1 mm/s or 1 mrad/s in some component), given each body's world velocities after it.
template <class VelocityOf>
int changedBodies(const std::vector<Pose>& poses, VelocityOf velocityOf)
{
    int changed = 0;
    for (int i = 0; i < kBodies; ++i) {
        float v[3], w[3];
        velocityOf(i, v, w);
        const Pose& p = poses[size_t(i)];
        bool moved = false;
        for (int k = 0; k < 3; ++k) {
            moved |= std::fabs(v[k] - p.v.v[k]) > 1e-3f || std::fabs(w[k] - p.w.v[k]) > 1e-3f;
        }
        changed += moved ? 1 : 0;
    }
    return changed;
}

const hkVector4 kPivotInA(0.5f, 0, 0, 0);
const hkVector4 kPivotInB(-0.5f, 0, 0, 0);

struct alignas(16) HingeAtoms {
    hkpSetLocalTransformsConstraintAtom transforms;
    hkp2dAngConstraintAtom ang;
    hkpBallSocketConstraintAtom ballSocket;
};
struct alignas(16) BallSocketAtoms {
    hkpSetLocalTranslationsConstraintAtom translations;
    hkpBallSocketConstraintAtom ballSocket;
};

struct Ours {
    std::vector<Pose> poses = makePoses();
    HingeAtoms hinge{};
    BallSocketAtoms ballSocket{};
    int hingeLength = 0, ballSocketLength = 0;
    hkpConstraintAtomListInfo hingeInfo, ballSocketInfo;
    std::vector<hkpBodyAccumulator> accumulators = std::vector<hkpBodyAccumulator>(kBodies + 2);
    std::vector<hkVector4> schemas;
    std::vector<float> temps;
    std::vector<hkpSolverResult> results;
    hkpSolverInfo info{};
    hkpJacobianBuildInput input{};

    Ours()
    {
        hinge.transforms.m_type = hkpConstraintAtom::TYPE_SET_LOCAL_TRANSFORMS;
        hinge.transforms.m_transformA.setIdentity();
        hinge.transforms.m_transformB.setIdentity();
        // Columns: the free axis 2 is z in both bodies.
        hinge.transforms.m_transformA.m_translation = kPivotInA;
        hinge.transforms.m_transformB.m_translation = kPivotInB;
        hinge.ang.m_type = hkpConstraintAtom::TYPE_2D_ANG;
        hinge.ang.m_freeRotationAxis = 2;
        hinge.ballSocket.m_type = hkpConstraintAtom::TYPE_BALL_SOCKET;
        hingeLength = int(offsetof(HingeAtoms, ballSocket) + 2);
        ballSocket.translations.m_type = hkpConstraintAtom::TYPE_SET_LOCAL_TRANSLATIONS;
        ballSocket.translations.m_translationA = kPivotInA;
        ballSocket.translations.m_translationB = kPivotInB;
        ballSocket.ballSocket.m_type = hkpConstraintAtom::TYPE_BALL_SOCKET;
        ballSocketLength = int(offsetof(BallSocketAtoms, ballSocket) + 2);
        hkpCollectAtomInfo(&hinge, hingeLength, hingeInfo);
        hkpCollectAtomInfo(&ballSocket, ballSocketLength, ballSocketInfo);
        const int n = kBodies / 2;
        schemas.resize(size_t(n * (hingeInfo.m_sizeOfSchemas + ballSocketInfo.m_sizeOfSchemas) + 16) / 16);
        temps.resize(size_t(n * (hingeInfo.m_numSolverElemTemps + ballSocketInfo.m_numSolverElemTemps)));
        results.resize(size_t(n * (hingeInfo.m_numSolverResults + ballSocketInfo.m_numSolverResults)));

        std::memset(static_cast<void*>(&info), 0, sizeof(info));
        info.m_one = 1.0f;
        info.setTauAndDamping(0.6f, 1.0f);
        info.m_numSteps = kSubsteps;
        info.m_invNumSteps = 1.0f / kSubsteps;
        info.m_numMicroSteps = 1;
        info.m_invNumMicroSteps = 1.0f;
        info.m_deltaTime = kDt / kSubsteps;
        info.m_invDeltaTime = kSubsteps / kDt;
        for (auto& th : info.m_deactivationInfo) {
            th.m_invLinearVelocityThreshold = 1.0f / 0.1f;
            th.m_invAngularVelocityThreshold = 1.0f / 0.1f;
            th.m_slowVelocityMultiplier = 0.99f;
            th.m_restThreshold = 0.1f;
        }
        const hkpStepTimes times{0.0f, kDt, kDt, 1.0f / kDt};
        input.set(info, times);
    }

    // Accumulators as the island integration builds them: box-inertia bodies of mass 1.
    void buildAccumulators()
    {
        accumulators[0].setFixed();
        for (int i = 0; i < kBodies; ++i) {
            const Pose& p = poses[size_t(i)];
            hkpBodyAccumulator& a = accumulators[size_t(i) + 1];
            a.m_kind = hkpBodyAccumulator::ACCUMULATOR_DYNAMIC;
            a.m_rotationIsIdentity = 0;
            a.m_deactivationClass = 2;
            hkMatrix3 t;
            t.setTransposeOf(p.t.m_rotation);
            a.m_worldToBody[0] = t.m_col0;
            a.m_worldToBody[1] = t.m_col1;
            a.m_worldToBody[2] = t.m_col2;
            a.m_linearVelocity = p.v;
            a.m_angularVelocity.setRotatedDir(t, p.w);
            a.m_inverseMasses.set(6.0f, 6.0f, 6.0f, 1.0f);
            a.m_centreOfMass = p.t.m_translation;
        }
        accumulators[size_t(kBodies) + 1].m_kind = hkpBodyAccumulator::ACCUMULATOR_END;
    }

    float solve()
    {
        buildAccumulators();
        uint8_t* cursor = reinterpret_cast<uint8_t*>(schemas.data());
        hkpSolverResult* result = results.data();
        for (int i = 0; i < kBodies; ++i) {
            const int j = (i + 1) % kBodies;
            input.m_accumulatorA = &accumulators[size_t(i) + 1];
            input.m_accumulatorB = &accumulators[size_t(j) + 1];
            input.m_accumulatorIndexA = uint32_t(i + 1);
            input.m_accumulatorIndexB = uint32_t(j + 1);
            input.m_transformA = &poses[size_t(i)].t;
            input.m_transformB = &poses[size_t(j)].t;
            input.m_runtime = result;
            input.m_runtimeCopy = result;
            if (i % 2 == 0) {
                hkpJacobianBuilder::buildFromAtoms(&hinge, hingeLength, input, cursor);
                result += hingeInfo.m_numSolverResults;
            } else {
                hkpJacobianBuilder::buildFromAtoms(&ballSocket, ballSocketLength, input, cursor);
                result += ballSocketInfo.m_numSolverResults;
            }
        }
        std::memset(cursor, 0, 16);
        std::fill(temps.begin(), temps.end(), 0.0f);
        hkSolveAndIntegrateSubsteps(info, schemas.data(), accumulators.data(), temps.data());
        return accumulators[1].m_linearVelocity.v[0];
    }

    // The bodies the last solve changed (the accumulators keep the angular velocity in the
    // body's frame).
    int changed() const
    {
        return changedBodies(poses, [&](int body, float v[3], float w[3]) {
            const hkpBodyAccumulator& a = accumulators[size_t(body) + 1];
            const hkRotation& r = poses[size_t(body)].t.m_rotation;
            for (int k = 0; k < 3; ++k) {
                v[k] = a.m_linearVelocity.v[k];
                w[k] = r(k, 0) * a.m_angularVelocity.v[0] + r(k, 1) * a.m_angularVelocity.v[1] +
                       r(k, 2) * a.m_angularVelocity.v[2];
            }
        });
    }
};

void BM_ConstraintSolve(benchmark::State& state)
{
    physics_bench::ensureThreadMemory();
    static Ours ours;
    float check = 0;
    for (auto _ : state) {
        check += ours.solve();
    }
    benchmark::DoNotOptimize(check);
    state.counters["solves_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConstraintSolve)->Unit(benchmark::kMicrosecond);

#if NR_BENCH_WITH_BULLET
btVector3 bt(const hkVector4& v)
{
    return btVector3(v.v[0], v.v[1], v.v[2]);
}

struct Peer {
    std::vector<Pose> poses = makePoses();
    btBoxShape shape{btVector3(0.5f, 0.5f, 0.5f)};
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<btCollisionObject*> objects;
    std::vector<std::unique_ptr<btTypedConstraint>> joints;
    std::vector<btTypedConstraint*> jointPointers;
    btSequentialImpulseConstraintSolver solver;
    btContactSolverInfo info;

    Peer()
    {
        btVector3 inertia;
        shape.calculateLocalInertia(1.0f, inertia);
        for (int i = 0; i < kBodies; ++i) {
            const Pose& p = poses[size_t(i)];
            btTransform t;
            const hkRotation& r = p.t.m_rotation;
            t.setBasis(btMatrix3x3(r(0, 0), r(0, 1), r(0, 2), r(1, 0), r(1, 1), r(1, 2), r(2, 0), r(2, 1), r(2, 2)));
            t.setOrigin(bt(p.t.m_translation));
            btRigidBody::btRigidBodyConstructionInfo ci(1.0f, nullptr, &shape, inertia);
            ci.m_startWorldTransform = t;
            bodies.push_back(std::make_unique<btRigidBody>(ci));
            objects.push_back(bodies.back().get());
        }
        for (int i = 0; i < kBodies; ++i) {
            btRigidBody& a = *bodies[size_t(i)];
            btRigidBody& b = *bodies[size_t((i + 1) % kBodies)];
            if (i % 2 == 0) {
                joints.push_back(std::make_unique<btHingeConstraint>(a, b, bt(kPivotInA), bt(kPivotInB),
                                                                     btVector3(0, 0, 1), btVector3(0, 0, 1)));
            } else {
                joints.push_back(std::make_unique<btPoint2PointConstraint>(a, b, bt(kPivotInA), bt(kPivotInB)));
            }
            jointPointers.push_back(joints.back().get());
        }
        info.m_numIterations = kSubsteps;
        info.m_timeStep = kDt;
    }

    float solve()
    {
        for (int i = 0; i < kBodies; ++i) {
            bodies[size_t(i)]->setLinearVelocity(bt(poses[size_t(i)].v));
            bodies[size_t(i)]->setAngularVelocity(bt(poses[size_t(i)].w));
        }
        solver.solveGroup(objects.data(), kBodies, nullptr, 0, jointPointers.data(), kBodies, info, nullptr, nullptr);
        return float(bodies[0]->getLinearVelocity().x());
    }

    int changed() const
    {
        return changedBodies(poses, [&](int body, float v[3], float w[3]) {
            const btVector3 lv = bodies[size_t(body)]->getLinearVelocity();
            const btVector3 av = bodies[size_t(body)]->getAngularVelocity();
            for (int k = 0; k < 3; ++k) {
                v[k] = float(lv[k]);
                w[k] = float(av[k]);
            }
        });
    }
};

// Ours and Bullet's on the same bodies and joints in alternation; microseconds per solve of each.
void BM_ConstraintSolveVersusBullet(benchmark::State& state)
{
    physics_bench::ensureThreadMemory();
    static Ours ours;
    static Peer peer;
    double oursSeconds = 0, peerSeconds = 0;
    float check = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        check += ours.solve();
        auto t1 = std::chrono::steady_clock::now();
        check += peer.solve();
        auto t2 = std::chrono::steady_clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        peerSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(check);
    // Every body is jointed to two others and starts with random velocities, so a solve that
    // ran its rows changes every body's velocities; a side that left some as they were skipped
    // its joints (a disabled constraint, a body the solver left out).
    const int oursChanged = ours.changed(), peerChanged = peer.changed();
    state.counters["ours_bodies_changed"] = benchmark::Counter(oursChanged);
    state.counters["bullet_bodies_changed"] = benchmark::Counter(peerChanged);
    if (oursChanged != kBodies || peerChanged != kBodies) {
        state.SkipWithError(oursChanged != kBodies ? "our solve left bodies unchanged"
                                                   : "Bullet's solve left bodies unchanged");
        return;
    }
    const double n = double(state.iterations());
    state.counters["ours_us"] = benchmark::Counter(oursSeconds / n * 1e6);
    state.counters["bullet_us"] = benchmark::Counter(peerSeconds / n * 1e6);
    state.counters["bullet/ours"] = benchmark::Counter(peerSeconds / oursSeconds);
}
BENCHMARK(BM_ConstraintSolveVersusBullet)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
