// Impact elements: the damage amounts a box gives the particles inside it, spheres that only
// count, full particles left alone, the elements a hit leaves against the world and against
// objects, and the fixed room of the lists.
#include "game/damage/ImpactVolumes.h"

#include "game/damage/AttachPart.h"
#include "game/damage/ImpactResponse.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Places a few particles and elements by hand and checks what Apply makes of them, then checks the
// elements that a hit creates. Apply takes particles, a counter and the lattice's placement, and
// returns how many particles it counted inside the elements. Boxes can raise a particle's damage
// as well, while spheres only count. The last test goes the other way: BreakPartsOnImpact turns an
// ImpactRecord into the boxes and spheres that Apply works from.
LatticeParticle Particle(float x, float y, float z, float damage = 0.0f)
{
    LatticeParticle p{};
    p.position[0] = x, p.position[1] = y, p.position[2] = z;
    p.damage = damage;
    return p;
}

// size is the full edge length, so this box reaches 0.5 to each side of its centre.
ImpactBox UnitBoxAt(float z, float strength)
{
    ImpactBox box;
    box.centre[2] = z;
    box.size[0] = box.size[1] = box.size[2] = 1.0f;
    box.strength = strength;
    return box;
}

} // namespace

TEST(ImpactVolumes, ABoxAtTenMetresPerSecondSetsThenRaisesTheDamageAmount)
{
    ImpactVolumes volumes;
    ASSERT_TRUE(volumes.AddBox(UnitBoxAt(0.0f, 10.0f)));
    LatticeParticle p[3] = {Particle(0.1f, 0.0f, 0.2f), Particle(0.0f, 0.0f, 0.6f), Particle(0.0f, 0.0f, 0.0f, 1.0f)};
    uint32_t counter = 5;
    EXPECT_EQ(volumes.Apply(p, 3, counter, IdentityMatrix()), 1);
    EXPECT_EQ(counter, 6u);
    // About 0.334 and 0.0715. From no damage the first call gives e; the second adds s to it,
    // about 0.405 in all. Both fit taking the larger of e and the old amount plus s.
    const float e = (10.0f - 0.44703f) * 0.0349529f, s = (10.0f - 0.44703f) * 0.0074815592f;
    EXPECT_NEAR(p[0].damage, 0.334f, 5e-4f); // e > s
    EXPECT_FLOAT_EQ(p[0].damage, e);
    EXPECT_EQ(p[1].damage, 0.0f);            // outside: half the size is 0.5
    EXPECT_EQ(p[2].damage, 1.0f);            // full: neither counted nor changed
    volumes.Apply(p, 3, counter, IdentityMatrix());
    EXPECT_NEAR(p[0].damage, 0.334f + 0.0715f, 5e-4f);
    EXPECT_FLOAT_EQ(p[0].damage, e + s);
}

TEST(ImpactVolumes, SpheresCountWithoutDamagingAndPlacementMovesTheParticles)
{
    ImpactVolumes volumes;
    ImpactSphere sphere;
    sphere.centre[0] = 5.0f;
    sphere.radius = 0.5f;
    sphere.strength = 30.0f;
    volumes.AddSphere(sphere);
    LatticeParticle p[1] = {Particle(0.0f, 0.0f, 0.0f)};
    uint32_t counter = 0;
    // The particle is 5 from the sphere's centre and the radius is 0.5, so nothing is counted.
    EXPECT_EQ(volumes.Apply(p, 1, counter, IdentityMatrix()), 0);
    bMatrix4 moved = IdentityMatrix();
    moved.At(3, 0) = 4.8f; // the lattice placed 4.8 m along x
    // The placement is applied to the particle before the test: at x = 4.8 it is 0.2 from the
    // centre.
    EXPECT_EQ(volumes.Apply(p, 1, counter, moved), 1);
    EXPECT_EQ(p[0].damage, 0.0f);
    // A box below walking speed does nothing to the amount but still counts.
    volumes.Clear();
    // 0.3 is less than the 0.44703 taken off the strength, so the amount would come out negative;
    // damage must stay at 0 and not drop below it.
    volumes.AddBox(UnitBoxAt(0.0f, 0.3f));
    EXPECT_EQ(volumes.Apply(p, 1, counter, IdentityMatrix()), 1);
    EXPECT_EQ(p[0].damage, 0.0f);
}

TEST(ImpactVolumes, TheListsKeepTheirRoom)
{
    ImpactVolumes volumes;
    for (std::size_t i = 0; i < ImpactVolumes::kCapacity; ++i) {
        ASSERT_TRUE(volumes.AddBox(ImpactBox{}));
        ASSERT_TRUE(volumes.AddSphere(ImpactSphere{}));
    }
    // Read once the list is full: the refused add must neither grow the list nor move it, so the
    // pointer has to stay the same.
    const ImpactBox* first = volumes.Boxes().data();
    EXPECT_FALSE(volumes.AddBox(ImpactBox{}));
    EXPECT_FALSE(volumes.AddSphere(ImpactSphere{}));
    EXPECT_EQ(volumes.Boxes().size(), ImpactVolumes::kCapacity);
    EXPECT_EQ(volumes.Boxes().data(), first);
}

TEST(ImpactVolumes, SignedDistanceToABox)
{
    ImpactBox box = UnitBoxAt(0.0f, 1.0f);
    // With half a size of 0.5, the first point is 0.4 inside the nearest face and so negative. The
    // second is 1.5 - 0.5 = 1 outside. The third is 1 outside on both x and y, which makes the
    // distance to the edge sqrt(2).
    const float inside[3] = {0.0f, 0.0f, 0.1f}, beside[3] = {0.0f, 0.0f, 1.5f}, corner[3] = {1.5f, 1.5f, 0.0f};
    EXPECT_FLOAT_EQ(SignedDistanceToBox(box, inside), -0.4f);
    EXPECT_FLOAT_EQ(SignedDistanceToBox(box, beside), 1.0f);
    EXPECT_NEAR(SignedDistanceToBox(box, corner), std::sqrt(2.0f), 1e-6f);
}

TEST(ImpactVolumes, HitsLeaveElementsByKindAndSurface)
{
    // About 0.098 at the 20 m/s used below; it is added to each half extent or radius, so a full
    // size grows by twice that.
    const float grow = 0.44f * 20.0f / 89.406f;
    struct Case {
        uint32_t kind;
        uint8_t surfaceA, surfaceB;
        bool object;
        int boxes, spheres;
    } cases[] = {
        {2, 1, 1, false, 1, 0}, // a wall of box surface
        {2, 2, 1, false, 0, 0}, // a world surface of the other kind leaves nothing
        {1, 1, 1, false, 1, 0}, // another car's box
        {1, 1, 2, true, 0, 1},  // a round object
        {3, 1, 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        ImpactRecord r;
        r.kind = c.kind;
        // 12 and 16 are the sides of a right triangle with hypotenuse 20.
        r.relativeVelocity[0] = 12.0f, r.relativeVelocity[2] = 16.0f; // 20 m/s
        r.sideVector[0][1] = 300.0f, r.sideVector[1][1] = 200.0f;
        r.surfaceKind[0] = c.surfaceA, r.surfaceKind[1] = c.surfaceB;
        r.otherBox.centre[2] = 3.0f;
        r.otherBox.half[0] = 1.0f, r.otherBox.half[1] = 0.5f, r.otherBox.half[2] = 2.0f;
        r.otherRadius = 0.25f;
        r.otherIsObject = c.object;
        r.otherObjectValue = 250.0f;
        // A new set for each case, so the counts come from this hit alone.
        ImpactVolumes volumes;
        BreakPartsOnImpact(r, true, volumes);
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " surfaces " << int(c.surfaceA) << int(c.surfaceB));
        // ASSERT, because the checks below index element 0 of the lists.
        ASSERT_EQ(int(volumes.Boxes().size()), c.boxes);
        ASSERT_EQ(int(volumes.Spheres().size()), c.spheres);
        // The lengths of the two side vectors, 300 and 200, add up to 500, so the strength is 20 +
        // 10 = 30.
        const float strength = 20.0f + 0.02f * 500.0f;
        if (c.boxes) {
            const ImpactBox& b = volumes.Boxes()[0];
            EXPECT_FLOAT_EQ(b.centre[2], 3.0f);
            EXPECT_FLOAT_EQ(b.strength, strength);
            if (c.kind == 2) {
                EXPECT_FLOAT_EQ(b.size[0], 15.0f);
                EXPECT_FLOAT_EQ(b.size[1], 1.5f);
                EXPECT_FLOAT_EQ(b.size[2], 2.0f * (0.5f + grow));
                EXPECT_EQ(b.kindValue, 5000.0f);
            } else {
                EXPECT_FLOAT_EQ(b.size[0], 2.0f * (1.0f + grow));
                EXPECT_FLOAT_EQ(b.size[2], 2.0f * (2.0f + grow));
                EXPECT_EQ(b.kindValue, 1.0f);
            }
        }
        if (c.spheres) {
            const ImpactSphere& s = volumes.Spheres()[0];
            EXPECT_FLOAT_EQ(s.radius, 0.25f + grow);
            // 30 * 0.5 = 15.
            EXPECT_FLOAT_EQ(s.strength, strength * 0.5f); // an object of value 250 counts half
            EXPECT_EQ(s.flag, 1u);
        }
    }
}
