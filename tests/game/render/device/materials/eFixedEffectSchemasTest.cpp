// The start-up schemas of the fixed-effect owners: their schemas, scopes, named containers (scope
// in slot 2), handles and effect lookups, and the skid strip's side vector.
#include "game/render/device/cGlobalScope.h"
#include "game/render/device/draw/cEffect.h"
#include "game/render/device/materials/eFixedEffectSchemas.h"
#include "game/render/device/materials/eMaterialServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

TEST(FixedEffectSchemas, MotionBlurHasThreeScopesInNamedContainers)
{
    cEffect blur;
    blur.name = "motionblur";
    cEffectTechnique t;
    t.name = "motionblur";
    blur.techniques.push_back(t);
    // The effect is registered before the schema is built, because the build looks it up by name
    // and stores pointers to it and its technique. The technique is already in the vector, which
    // must not grow afterwards or its address would change.
    eRegisterEffect(&blur);
    eMotionBlurObject owner;
    BuildMotionBlurSchema(&owner);
    ASSERT_TRUE(owner.schema);
    EXPECT_STREQ(owner.schema->DebugName(), "Motion Blur Schema");
    EXPECT_EQ(std::string(owner.containers[0]->name), "Motion Blur Scope Container 1");
    EXPECT_EQ(std::string(owner.containers[2]->name), "Motion Blur Scope Container 3");
    EXPECT_NE(owner.scopes[0], owner.scopes[1]);
    EXPECT_NE(owner.scopes[1], owner.scopes[2]);
    for (int i = 0; i < 3; ++i) {
        // Each container holds its own scope, while the three scopes share one schema. The
        // neighbouring slots stay null.
        EXPECT_EQ(owner.containers[i]->slots[2], owner.scopes[i]);
        EXPECT_EQ(owner.containers[i]->slots[0], nullptr);
        EXPECT_EQ(owner.containers[i]->slots[3], nullptr);
        EXPECT_EQ(owner.sampler[i].kind, kScopeSampler);
        EXPECT_EQ(owner.scopes[i]->schema, owner.schema.Get());
    }
    EXPECT_EQ(owner.effect, &blur);
    EXPECT_EQ(owner.technique, &blur.techniques[0]);
    ReleaseFixedEffectOwner(&owner);
    // The registry holds the address of a local effect, so it has to be taken out before the test
    // returns. The owner, which points into it, is released first.
    eUnregisterEffect(&blur);
}

TEST(FixedEffectSchemas, TwoSkidManagersGetTheirOwnSchemaScopeAndContainer)
{
    eSkidManagerEffect a, b;
    BuildSkidManagerSchema(&a);
    BuildSkidManagerSchema(&b);
    ASSERT_TRUE(a.schema);
    ASSERT_TRUE(b.schema);
    EXPECT_NE(a.schema.Get(), b.schema.Get());
    EXPECT_NE(a.scope, b.scope);
    EXPECT_NE(a.container, b.container);
    EXPECT_STREQ(a.schema->DebugName(), "XSkidManager Effect Schema");
    EXPECT_EQ(std::string(b.container->name), "XSkidManager Effect Scope Container");
    EXPECT_EQ(a.worldViewProj.kind, kScopeVector);
    // A matrix is a vector parameter that spans four registers.
    EXPECT_EQ(a.schema->Entries()[a.worldViewProj.index].registers, 4u);
    // A handle remembers the schema it was looked up in, so the handles of one manager belong to
    // its own schema.
    EXPECT_EQ(b.diffuse.schema, static_cast<const ::cScopeSchema*>(b.schema.Get()));
    // A missing effect does not stop the build: schema, scope and container exist, and the effect
    // and technique pointers stay null.
    EXPECT_EQ(a.effect, nullptr) << "\"rk3_worlddecal\" is not loaded";
    EXPECT_EQ(a.technique, nullptr);
    ReleaseFixedEffectOwner(&a);
    ReleaseFixedEffectOwner(&b);
}

TEST(FixedEffectSchemas, MirrorAndDebugPolyKeepTheirHandles)
{
    eRearViewMirrorObject mirror;
    BuildRearViewMirrorSchema(&mirror);
    EXPECT_TRUE(mirror.miscMap1.IsSet());
    EXPECT_TRUE(mirror.opacity.IsSet());
    EXPECT_NE(mirror.miscMap1.index, mirror.opacity.index);
    EXPECT_EQ(std::string(mirror.container->name), "Rear View Mirror Scope Container");
    eDebugPolyRenderer debug;
    // The handle starts out unset, so the index 3 found after the build was put there by the
    // build.
    EXPECT_FALSE(debug.volumeMap.IsSet());
    BuildDebugPolySchema(&debug);
    EXPECT_EQ(debug.volumeMap.index, 3u);
    EXPECT_EQ(debug.diffuse.index, 0u);
    EXPECT_STREQ(debug.schema->DebugName(), "Debug Poly Schema");
    ReleaseFixedEffectOwner(&mirror);
    ReleaseFixedEffectOwner(&debug);
}

TEST(FixedEffectSchemas, SkidSideIsPerpendicularToTheStripAndTheView)
{
    // Points 64 bytes apart, positions in floats 8..10.
    float points[3][16] = {};
    // The strip runs along x and the camera sits above its start on z, so strip and view
    // directions both lie in the xz plane and the side must point along y.
    for (int i = 0; i < 3; ++i) {
        points[i][8] = float(i);
        points[i][9] = 0.0f;
        points[i][10] = 0.0f;
    }
    const bVector3 camera{0.0f, 0.0f, 10.0f};
    for (uint32_t i = 0; i < 3; ++i) {
        const bVector3 side = SkidStripSide(points, 3, 64, i, camera);
        // The absolute value is taken because the sign depends on the order of the cross product,
        // and either side is perpendicular.
        EXPECT_NEAR(std::fabs(side.y), 1.0f, 1e-5f) << i;
        EXPECT_NEAR(side.x, 0.0f, 1e-5f);
    }
    // A single point has no direction to be perpendicular to, so the result falls back to (1, 0,
    // 0). An index equal to the point count gets the same fallback.
    const bVector3 none = SkidStripSide(points, 1, 64, 0, camera);
    EXPECT_EQ(none.x, 1.0f);
    EXPECT_EQ(SkidStripSide(points, 3, 64, 3, camera).x, 1.0f) << "past the strip";
}

} // namespace
