// Random tick lengths through a car's lattices and through a loaded damage system's update: every tick is divided by the sub-step rule,
// velocities are rescaled when the sub-step changes, particles stay finite, and nothing is
// allocated while stepping (every heap allocation of this test program is counted).
#include "game/damage/DamageSubSteps.h"
#include "game/damage/DamageSystem.h"
#include "game/damage/DeformLattice.h"
#include "game/damage/NameKey.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <memory>
#include <random>
#include <vector>

// Every heap allocation of the program is counted.
#include "tests/support/CountingAllocator.h"

namespace {

TEST(LatticeTick, RandomTicksStayFiniteWithoutAllocating)
{
    constexpr int kSide = 16;
    std::vector<float> positions;
    for (int i = 0; i < kSide * kSide; ++i) {
        positions.push_back(0.05f * float(i % kSide));
        positions.push_back(0.0f);
        positions.push_back(0.05f * float(i / kSide));
    }
    std::vector<LatticePolygon> quads;
    for (int y = 0; y + 1 < kSide; ++y)
        for (int x = 0; x + 1 < kSide; ++x) {
            const int a = y * kSide + x;
            quads.push_back({{a, a + 1, a + 1 + kSide, a + kSide}, -1, 0});
        }
    std::vector<LatticeEdgeEntry> edges;
    AddPolygonEdges(quads, edges);
    DamageSettings s;
    s.SetDefaults();
    s.kd = 0.05f;
    s.gravity[1] = -9.8f;
    DeformLattice lattices[3];
    for (DeformLattice& l : lattices) {
        ASSERT_TRUE(l.BuildLattice(reinterpret_cast<const float(*)[3]>(positions.data()), kSide * kSide, quads, edges,
                                   nullptr, 0, s, false));
        l.SnapshotRest();
        l.Particles()[100].position[1] = -0.3f; // a dent
    }
    bMatrix4 t{};
    for (int i = 0; i < 4; ++i)
        t.At(i, i) = 1.0f;

    std::mt19937 rng(5151);
    std::uniform_real_distribution<float> tick(0.001f, 0.2f);
    float previousH = 1.0f / 60.0f;
    int totalSteps = 0;
    {
        const int64_t probe = gAllocations.load();
        int* volatile probeBlock = new int(1);
        delete probeBlock;
        ASSERT_EQ(gAllocations.load(), probe + 1) << "the counting allocator is not in effect";
    }
    const int64_t before = gAllocations.load();
    for (int n = 0; n < 400; ++n) {
        const float dt = tick(rng);
        const float h = DamageSubStepLength(dt);
        const int steps = DamageSubStepCount(dt, h);
        ASSERT_GE(steps, 1);
        ASSERT_NEAR(h * float(steps), dt, 1.0f / 6000.0f + 1e-4f) << dt;
        if (std::fabs(previousH - h) > 1.0f / 6000.0f) {
            for (DeformLattice& l : lattices)
                l.RescaleVelocity(previousH, h);
            previousH = h;
        }
        t.At(3, 0) = 0.01f * float(n % 7);
        for (int k = 0; k < steps; ++k)
            for (DeformLattice& l : lattices) {
                l.Carry(t, 1.0f, 1.0f);
                l.Step(h);
            }
        totalSteps += steps;
        if (n % 50 == 49)
            for (DeformLattice& l : lattices)
                l.RestoreRest();
    }
    EXPECT_EQ(gAllocations.load() - before, 0) << "stepping allocated";
    EXPECT_GT(totalSteps, 400);
    for (const DeformLattice& l : lattices)
        for (int i = 0; i < l.ParticleCount(); ++i)
            for (int c = 0; c < 3; ++c) {
                ASSERT_TRUE(std::isfinite(l.Particles()[i].position[c]));
                ASSERT_TRUE(std::isfinite(l.Particles()[i].previous[c]));
            }
}

// The damage system's own update: each random tick runs the sub-steps of the rule (the lattice
// time advances by their sum), the system time ends exactly at the tick's end, the body lattice
// stays finite while the car drives and turns, and nothing is allocated.
TEST(DamageSystemTick, RandomTicksFollowTheSubStepRuleWithoutAllocating)
{
    constexpr int kSide = 16;
    std::vector<float> positions;
    for (int i = 0; i < kSide * kSide; ++i) {
        positions.push_back(0.1f * float(i % kSide) - 0.75f);
        positions.push_back(0.5f);
        positions.push_back(0.2f * float(i / kSide) - 1.5f);
    }
    std::vector<LatticePolygon> quads;
    for (int y = 0; y + 1 < kSide; ++y)
        for (int x = 0; x + 1 < kSide; ++x) {
            const int a = y * kSide + x;
            quads.push_back({{a, a + 1, a + 1 + kSide, a + kSide}, -1, 0});
        }
    std::vector<LatticeEdgeEntry> edges;
    AddPolygonEdges(quads, edges);
    DamageSettings s;
    s.SetDefaults();
    s.gravity[1] = -9.8f;

    AttachSystemInPhysics system(nullptr);
    AttachPart& body = system.Tree().AddPart(MakeNameKey("BODY"), IdentityMatrix(), kPartHasZones);
    body.lattice = std::make_unique<DeformLattice>();
    ASSERT_TRUE(body.lattice->BuildLattice(reinterpret_cast<const float(*)[3]>(positions.data()), kSide * kSide, quads,
                                           edges, nullptr, 0, s, false));
    body.lattice->SnapshotRest();
    ResetDeformationBox(body);
    // Doors and a spoiler hang on the body: placing the body each sub-step marks them dirty.
    AttachmentRecord hinge;
    hinge.anchorPartKey = MakeNameKey("BODY");
    std::vector<AttachmentRecord> attachments;
    for (const char* name : {"DOOR_LEFT", "DOOR_RIGHT", "SPOILER"}) {
        system.Tree().AddPart(MakeNameKey(name), IdentityMatrix(), kPartHasZones);
        hinge.heldPartKey = MakeNameKey(name);
        attachments.push_back(hinge);
    }
    // The left door swings free on its hinge: the walk limits its particles and the air stream
    // presses on it every sub-step.
    AttachmentRecord& swing = attachments[0];
    swing.anchorParticle = 0;
    swing.extraParticles = {1, 2, 3};
    swing.windDownForce = 2.0f;
    for (float* c : {swing.constraints[0][3], swing.constraints[0][5]})
        c[kAMin] = -0.3f, c[kAMax] = -1.0f, c[kBMin] = 0.3f, c[kBMax] = 1.0f;
    AttachPart& door = system.Tree().Part(1);
    door.lattice = std::make_unique<DeformLattice>();
    const float doorPoints[4][3] = {{-0.9f, 0.5f, 0.5f}, {-0.9f, 0.5f, -0.5f}, {-0.9f, 1.0f, 0.5f}, {-0.9f, 1.0f, -0.5f}};
    ASSERT_TRUE(door.lattice->BuildLattice(doorPoints, 4, {}, {}, nullptr, 0, s, false));
    system.Tree().SetAttachments(attachments);
    system.Tree().BuildTree();
    ASSERT_EQ(body.children.size(), 3u);
    system.FinishLoad();
    system.Tree().SetPartFree(door, true);

    bMatrix4 car = IdentityMatrix();
    system.Update(car, 1.0f / 60.0f, false);
    std::mt19937 rng(5152);
    std::uniform_real_distribution<float> tick(0.001f, 0.2f);
    int64_t allocated = 0;
    float heading = 0.0f;
    for (int n = 0; n < 400; ++n) {
        if (n % 25 == 0) {
            // A damaging hit queues an impact element for the next sub-steps (the hit itself may
            // allocate; the update may not).
            ImpactRecord hit;
            hit.kind = 2;
            hit.relativeVelocity[2] = -8.0f;
            for (int c = 0; c < 3; ++c)
                hit.contact[c] = hit.otherBox.centre[c] = car.At(3, c);
            hit.otherBox.half[0] = hit.otherBox.half[1] = hit.otherBox.half[2] = 0.5f;
            system.ApplyImpact(hit, car);
        }
        const float dt = tick(rng);
        const float h = DamageSubStepLength(dt);
        const int steps = DamageSubStepCount(dt, h);
        const float latticeBefore = system.LatticeTime();
        const float timeBefore = system.SimulationTime();
        heading += 0.02f;
        car.At(0, 0) = std::cos(heading), car.At(0, 2) = -std::sin(heading);
        car.At(2, 0) = std::sin(heading), car.At(2, 2) = std::cos(heading);
        car.At(3, 0) += 20.0f * dt * car.At(2, 0);
        car.At(3, 2) += 20.0f * dt * car.At(2, 2);
        const int64_t before = gAllocations.load();
        system.Update(car, dt, false);
        allocated += gAllocations.load() - before;
        ASSERT_NEAR(system.LatticeTime() - latticeBefore, h * float(steps), 1e-3f) << dt;
        ASSERT_NEAR(system.SubStep(), h, 1.0f / 6000.0f); // kept while within 1/6000 s
        ASSERT_EQ(system.SimulationTime(), timeBefore + dt);
    }
    EXPECT_EQ(allocated, 0) << "the update allocated";
    for (const DeformLattice* l : {body.lattice.get(), door.lattice.get()})
        for (int i = 0; i < l->ParticleCount(); ++i)
            for (int c = 0; c < 3; ++c)
                ASSERT_TRUE(std::isfinite(l->Particles()[i].position[c]));
    EXPECT_TRUE(system.Volumes().Empty());
    // The lattice travelled with the car.
    EXPECT_NEAR(body.lattice->Particles()[0].position[0] - car.At(3, 0), positions[0] * car.At(0, 0) +
                                                                                positions[2] * car.At(2, 0),
                0.5f);
}

} // namespace
