// The utility classes match their reflection records under the running layout (so stored objects
// load in place), and loading finishes them as the loading rules say: filters come back with
// empty lists (the group table kept), actions with every stored value, the mouse spring without
// a body.
#include <gtest/gtest.h>

#include <cstddef>

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/collide/PackfileTestSupport.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/utilities/actions/hkpMouseSpringAction.h"
#include "physics/utilities/actions/hkpUtilityActions.h"
#include "physics/utilities/collide/hkpUtilityCollisionFilters.h"
#include "physics/utilities/constraint/hkpPoweredChainMapper.h"
#include "physics/utilities/serialize/hkpSerializedDisplayRecords.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Compares the size in the record with the size in the running build. Objects stored one after
// another are found by this size, so a difference would misplace those after the first.
#define UTIL_CHECK_SIZE(C) EXPECT_EQ(C##Class.getObjectSize(), int(sizeof(C))) << #C
// Takes the bare member name, as the record spells it, and adds m_ for the C++ field. A name the
// record lacks would give a null member, which is dereferenced here, so spell it exactly.
#define UTIL_CHECK_MEMBER(C, M) \
    EXPECT_EQ(C##Class.getMemberByName(#M)->getOffset(), int(offsetof(C, m_##M))) << #C "::" #M

namespace {

// Checks sizes and selected members. The offset of a later member depends on the size and
// alignment of those before it, so one check near the end of a type also covers much of what
// precedes it.
TEST(UtilityClassRecords, NativeLayoutsMatchTheRecords)
{
    UTIL_CHECK_SIZE(hkpPairwiseCollisionFilterCollisionPair);
    UTIL_CHECK_MEMBER(hkpPairwiseCollisionFilterCollisionPair, b);
    UTIL_CHECK_SIZE(hkpPairwiseCollisionFilter);
    UTIL_CHECK_MEMBER(hkpPairwiseCollisionFilter, disabledPairs);
    UTIL_CHECK_SIZE(hkpGroupCollisionFilter);
    UTIL_CHECK_MEMBER(hkpGroupCollisionFilter, noGroupCollisionEnabled);
    UTIL_CHECK_MEMBER(hkpGroupCollisionFilter, collisionGroups);
    UTIL_CHECK_SIZE(hkpDisableEntityCollisionFilter);
    UTIL_CHECK_MEMBER(hkpDisableEntityCollisionFilter, disabledEntities);
    UTIL_CHECK_SIZE(hkpConstrainedSystemFilter);
    UTIL_CHECK_MEMBER(hkpConstrainedSystemFilter, otherFilter);

    UTIL_CHECK_SIZE(hkpSpringAction);
    UTIL_CHECK_MEMBER(hkpSpringAction, lastForce);
    UTIL_CHECK_MEMBER(hkpSpringAction, restLength);
    UTIL_CHECK_MEMBER(hkpSpringAction, onExtension);
    UTIL_CHECK_SIZE(hkpDashpotAction);
    UTIL_CHECK_MEMBER(hkpDashpotAction, point);
    UTIL_CHECK_MEMBER(hkpDashpotAction, impulse);
    UTIL_CHECK_SIZE(hkpAngularDashpotAction);
    UTIL_CHECK_MEMBER(hkpAngularDashpotAction, damping);
    UTIL_CHECK_SIZE(hkpReorientAction);
    UTIL_CHECK_MEMBER(hkpReorientAction, rotationAxis);
    UTIL_CHECK_MEMBER(hkpReorientAction, damping);
    UTIL_CHECK_SIZE(hkpMotorAction);
    UTIL_CHECK_MEMBER(hkpMotorAction, active);
    UTIL_CHECK_SIZE(hkpMouseSpringAction);
    UTIL_CHECK_MEMBER(hkpMouseSpringAction, shapeKey);
    UTIL_CHECK_MEMBER(hkpMouseSpringAction, applyCallbacks);

    UTIL_CHECK_SIZE(hkpPoweredChainMapperLinkInfo);
    UTIL_CHECK_MEMBER(hkpPoweredChainMapperLinkInfo, limitConstraint);
    UTIL_CHECK_SIZE(hkpPoweredChainMapperTarget);
    UTIL_CHECK_MEMBER(hkpPoweredChainMapperTarget, infoIndex);
    UTIL_CHECK_SIZE(hkpPoweredChainMapper);
    UTIL_CHECK_MEMBER(hkpPoweredChainMapper, chains);

    UTIL_CHECK_SIZE(hkpSerializedDisplayMarker);
    UTIL_CHECK_MEMBER(hkpSerializedDisplayMarker, transform);
    UTIL_CHECK_SIZE(hkpSerializedDisplayMarkerList);
    UTIL_CHECK_MEMBER(hkpSerializedDisplayMarkerList, markers);
    UTIL_CHECK_SIZE(hkpSerializedDisplayRbTransformsDisplayTransformPair);
    UTIL_CHECK_MEMBER(hkpSerializedDisplayRbTransformsDisplayTransformPair, localToDisplay);
    UTIL_CHECK_SIZE(hkpSerializedDisplayRbTransforms);
    UTIL_CHECK_MEMBER(hkpSerializedDisplayRbTransforms, transforms);
}

// The body is made without a world, so the reference counts below change through the display
// record alone.
TEST(UtilityClassRecords, DisplayRecordsHoldTheirObjectsAndLoadBack)
{
    dynamics_test::Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpRigidBody* body = dynamics_test::makeBody(shape, hkpMotion::MOTION_DYNAMIC);
    {
        // Lives in its own block so that its destructor runs before the count is read again.
        hkpSerializedDisplayRbTransforms transforms;
        hkTransform t;
        t.setIdentity();
        t.setTranslation(hkVector4(1, 2, 3));
        transforms.addTransform(body, t);
        // A null body is ignored: the list still holds one entry afterwards.
        transforms.addTransform(nullptr, t);
        EXPECT_EQ(transforms.m_transforms.getSize(), 1);
        // One reference from creation and one held by the stored entry.
        EXPECT_EQ(body->getReferenceCount(), 2);
    }
    // Destroying the record released its reference, which leaves the one from creation.
    EXPECT_EQ(body->getReferenceCount(), 1);

    hkpSerializedDisplayMarkerList list;
    hkpSerializedDisplayMarker* marker = hkCreateObject<hkpSerializedDisplayMarker>();
    marker->m_transform.setTranslation(hkVector4(4, 5, 6));
    list.addMarker(marker);
    // The list holds the marker from here on, and the write below still reads it through the list.
    marker->removeReference();
    const std::vector<char> file =
        packfile_test::write(&list, hkpSerializedDisplayMarkerListClass, packfile_test::Format::BINARY);
    hkLoader loader;
    auto* loaded = static_cast<hkpSerializedDisplayMarkerList*>(
        packfile_test::load(loader, file, hkpSerializedDisplayMarkerListClass));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->m_markers.getSize(), 1);
    // Component 1 of the translation (4, 5, 6) is the y value, 5.
    EXPECT_EQ(loaded->m_markers[0]->m_transform.getTranslation()(1), 5.0f);
    body->removeReference();
    shape->removeReference();
}

TEST(UtilityClassRecords, LoadedFiltersKeepWhatTheLoadingRulesKeep)
{
    dynamics_test::Env env;
    for (auto format : {packfile_test::Format::BINARY, packfile_test::Format::XML}) {
        hkpGroupCollisionFilter group;
        // Both arguments are bit masks. The 1 is bit 0, so entry 0 receives 6; the 6 is bits 1 and
        // 2, so entries 1 and 2 receive 1.
        group.enableGroupCollisions(1, 6);
        group.m_noGroupCollisionEnabled = false;
        const std::vector<char> file = packfile_test::write(&group, hkpGroupCollisionFilterClass, format);
        hkLoader loader;
        auto* loaded = static_cast<hkpGroupCollisionFilter*>(
            packfile_test::load(loader, file, hkpGroupCollisionFilterClass));
        ASSERT_NE(loaded, nullptr);
        // Entries 0 and 2 are the two sides of the call above, so the check covers both directions
        // of the table.
        EXPECT_EQ(loaded->m_collisionGroups[0], 6u);
        EXPECT_EQ(loaded->m_collisionGroups[2], 1u);
        EXPECT_FALSE(loaded->m_noGroupCollisionEnabled);
        // The type comes back as unknown, unlike the table and the flag, which keep their stored
        // values.
        EXPECT_EQ(loaded->getType(), hkpCollisionFilter::HK_FILTER_UNKNOWN);
        // Groups 1 and 2 meet through bit 1 of entry 0, so both filters must answer alike from the
        // same table.
        EXPECT_EQ(loaded->isCollisionEnabled(1u, 2u), group.isCollisionEnabled(1u, 2u));
    }

    // Holds no pairs when written; the loaded filter must have a list that can be counted and is
    // empty.
    hkpPairwiseCollisionFilter pairs;
    const std::vector<char> file = packfile_test::write(&pairs, hkpPairwiseCollisionFilterClass,
                                                        packfile_test::Format::BINARY);
    hkLoader loader;
    auto* loaded =
        static_cast<hkpPairwiseCollisionFilter*>(packfile_test::load(loader, file, hkpPairwiseCollisionFilterClass));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->countDisabledPairs(), 0);
}

TEST(UtilityClassRecords, LoadedActionsKeepTheirValuesAndTheMouseSpringHasNoBody)
{
    dynamics_test::Env env;
    hkpSpringAction spring;
    // Differs from the default rest length of 1, as the strength below differs from 1000, so a
    // freshly constructed action could not pass for a loaded one.
    spring.m_restLength = 2.5f;
    spring.m_strength = 42.0f;
    spring.m_onExtension = false;
    spring.m_userData = 77;
    spring.m_name = "spring";
    // Serves both loads in this test and is declared outside the block, so it outlives the objects
    // of the first load as well.
    hkLoader loader;
    {
        const std::vector<char> file =
            packfile_test::write(&spring, hkpSpringActionClass, packfile_test::Format::BINARY);
        auto* loaded = static_cast<hkpSpringAction*>(packfile_test::load(loader, file, hkpSpringActionClass));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->m_restLength, 2.5f);
        EXPECT_EQ(loaded->m_strength, 42.0f);
        EXPECT_FALSE(loaded->m_onExtension);
        // Left at its default while the extension flag was cleared, so the two flags cannot have
        // been swapped or merged.
        EXPECT_TRUE(loaded->m_onCompression);
        EXPECT_EQ(loaded->m_userData, 77u);
        // Compares the characters, since the loaded name need not have the same address as the
        // literal.
        EXPECT_STREQ(loaded->m_name, "spring");
        // The action was never added to a world, and loading does not attach it to one.
        EXPECT_EQ(loaded->m_world, nullptr);
    }
    hkpMouseSpringAction mouse;
    // A quarter has an exact binary value, so it can be compared exactly even after passing
    // through XML text.
    mouse.m_springDamping = 0.25f;
    mouse.m_shapeKey = 5;
    mouse.m_userData = 9;
    const std::vector<char> file = packfile_test::write(&mouse, hkpMouseSpringActionClass, packfile_test::Format::XML);
    auto* loaded = static_cast<hkpMouseSpringAction*>(packfile_test::load(loader, file, hkpMouseSpringActionClass));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_entity, nullptr);
    // The 9 written above is dropped, whereas the spring action kept its 77: the mouse spring
    // loses its user data along with its body.
    EXPECT_EQ(loaded->m_userData, 0u);
    EXPECT_EQ(loaded->m_springDamping, 0.25f);
    // The shape key survives although there is no entity for it to refer to.
    EXPECT_EQ(loaded->m_shapeKey, 5u);
    EXPECT_EQ(loaded->m_applyCallbacks.getSize(), 0);
}

} // namespace

#undef UTIL_CHECK_SIZE
#undef UTIL_CHECK_MEMBER
