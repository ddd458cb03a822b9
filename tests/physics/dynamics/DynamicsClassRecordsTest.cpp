// The reflection records of the dynamics classes, laid out for 4-byte pointers, give the sizes
// and offsets of their stored form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkStructureLayout.h"
#include "physics/dynamics/DynamicsTestSupport.h"

namespace {

// Looks only at members the class declares itself, so an inherited member has to be asked for on
// the class that declares it. An unknown name gives -1, which matches no expected offset and so
// fails the comparison.
int offsetOf(const hkClass& c, const char* name)
{
    for (int i = 0; i < c.getNumDeclaredMembers(); ++i) {
        if (std::string(c.getDeclaredMember(i).getName()) == name) {
            return c.getDeclaredMember(i).getOffset();
        }
    }
    return -1;
}

TEST(DynamicsClassRecords, FourBytePointerLayoutGivesTheStoredSizesAndOffsets)
{
    dynamics_test::Env env;
    dynamics_test::RecordCopies copies;
    // Each copy also brings in the parents and member classes it reaches, and a class already
    // reached is handed back as the same copy, so the order of these four calls does not matter.
    hkClass* entity = copies.copy(&hkpEntityClass);
    hkClass* motion = copies.copy(&hkpMotionClass);
    hkClass* cinfo = copies.copy(&hkpWorldCinfoClass);
    hkClass* worldObject = copies.copy(&hkpWorldObjectClass);
    hkStructureLayout layout(hkStructureLayout::Rules4101);
    hkStructureLayout::LayoutDoneMap done;
    // The loop covers the reached classes as well as the four named ones, with one done map shared
    // by all the calls.
    for (hkClass& c : copies.classes) {
        layout.computeMemberOffsetsIfNeeded(c, done);
    }
    EXPECT_EQ(worldObject->getObjectSize(), 128);
    EXPECT_EQ(entity->getObjectSize(), 512);
    EXPECT_EQ(motion->getObjectSize(), 288);
    EXPECT_EQ(cinfo->getObjectSize(), 208);
    // This class is not copied by name above. It is in the map only if another record led to it,
    // and at() throws if none did.
    EXPECT_EQ(copies.byOriginal.at(&hkpMaxSizeMotionClass)->getObjectSize(), 288);
    EXPECT_EQ(entity->getNumDeclaredMembers(), 17);
    EXPECT_EQ(motion->getNumDeclaredMembers(), 11);
    EXPECT_EQ(cinfo->getNumDeclaredMembers(), 42);

    // The offsets fit the sizes above: the entity's material starts at 128, where the 128 bytes of
    // the world object end, and its 288-byte motion at 208 ends at 496, before actions at 504.
    struct Expect {
        const hkClass* klass;
        const char* member;
        int offset;
    } expects[] = {
        {worldObject, "collidable", 16},   {worldObject, "multiThreadCheck", 104}, {worldObject, "properties", 116},
        {entity, "material", 128},         {entity, "constraintsMaster", 152},     {entity, "simulationIsland", 184},
        {entity, "uid", 192},              {entity, "motion", 208},                {entity, "actions", 504},
        {motion, "motionState", 16},       {motion, "inertiaAndMassInv", 192},     {motion, "savedMotion", 280},
        {motion, "savedQualityTypeIndex", 284},
        {cinfo, "gravity", 16},            {cinfo, "broadPhaseWorldAabb", 48},     {cinfo, "solverIterations", 124},
        {cinfo, "enableDeprecatedWelding", 145}, {cinfo, "minDesiredIslandSize", 192},
        {cinfo, "frameMarkerPsiSnap", 200},
    };
    for (const Expect& e : expects) {
        EXPECT_EQ(offsetOf(*e.klass, e.member), e.offset) << e.klass->getName() << "::" << e.member;
    }
}

} // namespace
