#include "game/physics/CollisionPrimitive.h"

#include <gtest/gtest.h>

#include <cmath>

using Dynamics::CollisionPrimitive;

namespace {

constexpr float kTol = 1e-4f;
const float kHalfRoot2 = std::sqrt(0.5f);

bMatrix4 Identity()
{
    return {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
}

// A rotation of 45 degrees about z: the x axis goes to (1, 1, 0) / sqrt 2.
bMatrix4 Rot45Z()
{
    return {{kHalfRoot2, kHalfRoot2, 0, 0}, {-kHalfRoot2, kHalfRoot2, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
}

struct Solid {
    int type;
    bVector3 centre;
    bVector3 half; // a sphere's radius is the largest
    bVector3 velocity;
    bool rotated;
};

Solid Box(bVector3 c, bVector3 h, bVector3 v = {0, 0, 0}, bool rotated = false)
{
    return {CollisionPrimitive::kBox, c, h, v, rotated};
}

Solid Sphere(bVector3 c, float r, bVector3 v = {0, 0, 0})
{
    return {CollisionPrimitive::kSphere, c, {r, r, r}, v, false};
}

CollisionPrimitive Make(const Solid& s)
{
    CollisionPrimitive p;
    p.Init(s.rotated ? Rot45Z() : Identity(), s.centre, s.half, s.type, s.velocity);
    return p;
}

struct CollideCase {
    const char* what;
    Solid a;
    Solid b;
    bool outIsA;
    bool hit;
    float depth;
    bVector3 point;
    bVector3 normal;
    int owner;
};

const CollideCase kCases[] = {
    {"spheres 1.5 apart, out A", Sphere({1.5f, 0, 0}, 1), Sphere({0, 0, 0}, 1), true, true, -0.5f, {0.5f, 0, 0},
     {1, 0, 0}, 1},
    {"spheres 1.5 apart, out B", Sphere({1.5f, 0, 0}, 1), Sphere({0, 0, 0}, 1), false, true, -0.5f, {0.5f, 0, 0},
     {-1, 0, 0}, 0},
    {"spheres on one centre, out A", Sphere({2, 3, 4}, 0.5f), Sphere({2, 3, 4}, 2), true, true, -0.5f,
     {2, 3.5f, 4}, {0, -1, 0}, 1},
    {"spheres on one centre, out B", Sphere({2, 3, 4}, 0.5f), Sphere({2, 3, 4}, 2), false, true, -0.5f,
     {2, 3.5f, 4}, {0, 1, 0}, 0},
    {"spheres just touching", Sphere({0, 2, 0}, 1), Sphere({0, 0, 0}, 1), true, false, 0, {}, {}, 0},

    {"sphere resting on a box, out sphere", Sphere({0, 1.5f, 0}, 1), Box({0, 0, 0}, {1, 1, 1}), true, true, -0.5f,
     {0, 1, 0}, {0, 1, 0}, 0},
    {"sphere resting on a box, out box", Sphere({0, 1.5f, 0}, 1), Box({0, 0, 0}, {1, 1, 1}), false, true, -0.5f,
     {0, 1, 0}, {0, -1, 0}, 1},
    {"box first, sphere on it, out box", Box({0, 0, 0}, {1, 1, 1}), Sphere({0, 1.5f, 0}, 1), true, true, -0.5f,
     {0, 1, 0}, {0, -1, 0}, 1},
    {"box first, sphere on it, out sphere", Box({0, 0, 0}, {1, 1, 1}), Sphere({0, 1.5f, 0}, 1), false, true, -0.5f,
     {0, 1, 0}, {0, 1, 0}, 0},
    {"sphere centre inside the box: face contact", Sphere({0, 0.8f, 0}, 0.5f), Box({0, 0, 0}, {1, 1, 1}), true,
     true, -0.7f, {0, 1.5f, 0}, {0, 1, 0}, 0},
    {"sphere exactly touching a face", Sphere({0, 2, 0}, 1), Box({0, 0, 0}, {1, 1, 1}), true, false, 0, {}, {}, 0},
    {"sphere moving in -x meets the +x face", Sphere({1.2f, 0.9f, 0}, 0.5f, {-1, 0, 0}),
     Box({0, 0, 0}, {1, 1, 1}), true, true, -0.3f, {1, 0.9f, 0}, {1, 0, 0}, 0},
    // Rising past the box's lower right edge: the normal is taken where the sphere first
    // touched the edge, (1.3, -1.4) against the edge at (1, -1).
    {"sphere rising past an edge", Sphere({1.3f, 0.5f, 0}, 0.5f, {0, 2, 0}), Box({0, 0, 0}, {1, 1, 1}), true, true,
     -0.2f, {1, -1, 0}, {0.6f, -0.8f, 0}, 0},
    {"sphere against a moving box, relative motion counts", Sphere({1.3f, 0.5f, 0}, 0.5f, {0, 3, 0}),
     Box({0, 0, 0}, {1, 1, 1}, {0, 1, 0}), true, true, -0.2f, {1, -1, 0}, {0.6f, -0.8f, 0}, 0},
    {"flat box against a sphere above it", Sphere({0, 0.3f, 0}, 0.5f), Box({0, 0, 0}, {1, 0, 1}), true, true,
     -0.2f, {0, 0, 0}, {0, 1, 0}, 0},
    // Inside every slab of a flat box, the x face ties with the y face but has no area: the y
    // face is chosen.
    {"flat box: zero-area face never chosen", Sphere({1, 0, 0}, 0.5f), Box({0, 0, 0}, {1, 0, 1}), true, true,
     -0.5f, {1, -0.5f, 0}, {0, -1, 0}, 0},

    {"two boxes 1.5 apart, out first", Box({0, 0, 0}, {1, 1, 1}), Box({1.5f, 0, 0}, {1, 1, 1}), true, true, -0.5f,
     {0.5f, 0, 0}, {-1, 0, 0}, 0},
    {"two boxes 1.5 apart, out second", Box({0, 0, 0}, {1, 1, 1}), Box({1.5f, 0, 0}, {1, 1, 1}), false, true,
     -0.5f, {0.5f, 0, 0}, {1, 0, 0}, 1},
    {"boxes face to face at separation 0", Box({0, 0, 0}, {1, 1, 1}), Box({2, 0, 0}, {1, 1, 1}), true, true, 0.0f,
     {1, 0, 0}, {-1, 0, 0}, 0},
    {"boxes apart", Box({0, 0, 0}, {1, 1, 1}), Box({2.01f, 0, 0}, {1, 1, 1}), true, false, 0, {}, {}, 0},
    // The turned box's face takes the first box's corner (1, 1, 0), 0.106 deep.
    {"corner into a turned box's face", Box({0, 0, 0}, {1, 1, 1}),
     Box({1.05f, 0.8f + kHalfRoot2, 0}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}, true), true, true,
     1.85f * kHalfRoot2 - std::sqrt(2.0f), {1, 1, 0}, {-kHalfRoot2, -kHalfRoot2, 0}, 1},
    // Falling fast, the first box's top face wins; the turned box's lowest edge lies past its
    // side, and the edge rising to the left crosses that side at (1, 0.85), 0.15 below the top.
    {"falling turned box: its edge enters through the side", Box({0, 0, 0}, {1, 1, 1}),
     Box({1.05f, 0.8f + kHalfRoot2, 0}, {0.5f, 0.5f, 0.5f}, {0, -0.5f, 0}, true), true, true, -0.15f,
     {1, 0.85f, 0}, {0, -1, 0}, 0},
    // Overlapping on all six face axes, but the support vertex lies outside the side slab and no
    // edge through it enters the contact face.
    {"corners overlapping past the side", Box({0, 0, 0}, {1, 1, 1}), Box({1.6f, 1.8f, 0}, {1, 1, 1}), true, false,
     0, {}, {}, 0},
};

TEST(CollisionPrimitive, CollideCases)
{
    for (const CollideCase& c : kCases) {
        CollisionPrimitive a = Make(c.a);
        CollisionPrimitive b = Make(c.b);
        CollisionPrimitive* out = c.outIsA ? &a : &b;
        const bool hit = CollisionPrimitive::Collide(a, b, out);
        ASSERT_EQ(hit, c.hit) << c.what;
        if (!hit) {
            continue;
        }
        EXPECT_NEAR(out->fDepth, c.depth, kTol) << c.what;
        EXPECT_NEAR(out->fContactPoint.x, c.point.x, kTol) << c.what;
        EXPECT_NEAR(out->fContactPoint.y, c.point.y, kTol) << c.what;
        EXPECT_NEAR(out->fContactPoint.z, c.point.z, kTol) << c.what;
        EXPECT_NEAR(out->fContactNormal.x, c.normal.x, kTol) << c.what;
        EXPECT_NEAR(out->fContactNormal.y, c.normal.y, kTol) << c.what;
        EXPECT_NEAR(out->fContactNormal.z, c.normal.z, kTol) << c.what;
        EXPECT_EQ(out->fNormalOwner, c.owner) << c.what;
        // The geometry that the test reads stays as it was.
        EXPECT_EQ(out->fType, c.outIsA ? c.a.type : c.b.type) << c.what;
    }
}

TEST(CollisionPrimitive, EmptyOrUnknownTypeNeverMeets)
{
    const Solid sphere = Sphere({0, 0, 0}, 1);
    const Solid box = Box({0, 0, 0}, {1, 1, 1});
    for (const Solid& other : {sphere, box}) {
        CollisionPrimitive empty;
        empty.Init(Identity(), {0, 0, 0}, {1, 1, 1}, 0, {0, 0, 0});
        CollisionPrimitive solid = Make(other);
        solid.fDepth = 5.0f;
        solid.fNormalOwner = 1;
        EXPECT_FALSE(CollisionPrimitive::Collide(empty, solid, &solid));
        EXPECT_EQ(solid.fDepth, CollisionPrimitive::kNoDepth);
        EXPECT_EQ(solid.fNormalOwner, 0);
        EXPECT_FALSE(CollisionPrimitive::Collide(solid, empty, &empty));
        EXPECT_EQ(empty.fDepth, CollisionPrimitive::kNoDepth);

        // A cleared primitive is empty too.
        CollisionPrimitive cleared = Make(other);
        cleared.Clear();
        CollisionPrimitive again = Make(other);
        EXPECT_FALSE(CollisionPrimitive::Collide(cleared, again, &again));

        // A copied record with a type past the known ones is refused, never looked up.
        CollisionPrimitive odd = Make(other);
        odd.fType = 7;
        CollisionPrimitive fine = Make(other);
        EXPECT_FALSE(CollisionPrimitive::Collide(odd, fine, &fine));
        EXPECT_FALSE(CollisionPrimitive::Collide(fine, odd, &fine));
    }
}

TEST(CollisionPrimitive, InitStoresEachKind)
{
    const bMatrix4 rot = Rot45Z();

    CollisionPrimitive box;
    box.fCentre.w = 7.0f;
    box.fContactPoint = {1, 2, 3, 4};
    box.fContactNormal = {5, 6, 7, 8};
    box.fNormalOwner = 1;
    box.fDepth = 3.0f;
    box.Init(rot, {1, 2, 3}, {0.5f, 2, 4}, CollisionPrimitive::kBox, {0.1f, 0.2f, 0.3f});
    EXPECT_EQ(box.fType, CollisionPrimitive::kBox);
    EXPECT_EQ(box.fCentre.x, 1.0f);
    EXPECT_EQ(box.fCentre.z, 3.0f);
    EXPECT_EQ(box.fCentre.w, 7.0f); // a box leaves the fourth component alone
    EXPECT_EQ(box.fAxes[1].x, -kHalfRoot2);
    EXPECT_EQ(box.fScaledAxes[1].x, -kHalfRoot2 * 2.0f);
    EXPECT_EQ(box.fScaledAxes[2].z, 4.0f);
    EXPECT_EQ(box.fHalfExtents[0], 0.5f);
    EXPECT_EQ(box.fVelocity[2], 0.3f);
    // Results reset: fourth components 0, first three kept.
    EXPECT_EQ(box.fContactPoint.x, 1.0f);
    EXPECT_EQ(box.fContactPoint.w, 0.0f);
    EXPECT_EQ(box.fContactNormal.z, 7.0f);
    EXPECT_EQ(box.fContactNormal.w, 0.0f);
    EXPECT_EQ(box.fDepth, CollisionPrimitive::kNoDepth);
    EXPECT_EQ(box.fNormalOwner, 0);

    CollisionPrimitive sphere;
    sphere.Init(rot, {1, 2, 3}, {0.5f, 2, 1}, CollisionPrimitive::kSphere, {0, -1, 0});
    EXPECT_EQ(sphere.fType, CollisionPrimitive::kSphere);
    EXPECT_EQ(sphere.fCentre.w, 1.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sphere.fHalfExtents[i], 2.0f); // the largest half extent
        EXPECT_EQ(sphere.fAxes[i].x, 0.0f);
        EXPECT_EQ(sphere.fAxes[i].w, 1.0f);
        EXPECT_EQ(sphere.fScaledAxes[i].w, 1.0f);
    }
    EXPECT_EQ(sphere.fVelocity[1], -1.0f);

    // Any other type empties the record and stores nothing else.
    CollisionPrimitive other = box;
    other.Init(Identity(), {9, 9, 9}, {9, 9, 9}, 3, {9, 9, 9});
    EXPECT_EQ(other.fType, CollisionPrimitive::kNone);
    EXPECT_EQ(other.fCentre.x, 1.0f);
    EXPECT_EQ(other.fHalfExtents[1], 2.0f);
    EXPECT_EQ(other.fDepth, CollisionPrimitive::kNoDepth);
}

} // namespace
