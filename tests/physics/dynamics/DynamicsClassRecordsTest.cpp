// The reflection records of the dynamics classes, laid out for 4-byte pointers, give the sizes
// and offsets of their stored form.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkStructureLayout.h"
#include "physics/dynamics/DynamicsTestSupport.h"

namespace {

// Deep copies of a record and every record it reaches, so the layout leaves the running ones
// alone.
struct Copies {
    std::deque<hkClass> classes;
    std::deque<std::vector<hkClassMember>> members;
    std::map<const hkClass*, hkClass*> byOriginal;

    hkClass* copy(const hkClass* c)
    {
        if (!c) {
            return nullptr;
        }
        auto it = byOriginal.find(c);
        if (it != byOriginal.end()) {
            return it->second;
        }
        classes.push_back(*c);
        hkClass* k = &classes.back();
        byOriginal[c] = k;
        members.emplace_back(c->m_declaredMembers, c->m_declaredMembers + c->m_numDeclaredMembers);
        std::vector<hkClassMember>& ms = members.back();
        k->m_declaredMembers = ms.data();
        k->m_parent = copy(c->m_parent);
        for (hkClassMember& m : ms) {
            m.m_class = copy(m.m_class);
        }
        return k;
    }
};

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
    Copies copies;
    hkClass* entity = copies.copy(&hkpEntityClass);
    hkClass* motion = copies.copy(&hkpMotionClass);
    hkClass* cinfo = copies.copy(&hkpWorldCinfoClass);
    hkClass* worldObject = copies.copy(&hkpWorldObjectClass);
    hkStructureLayout layout(hkStructureLayout::Rules4101);
    hkStructureLayout::LayoutDoneMap done;
    for (hkClass& c : copies.classes) {
        layout.computeMemberOffsetsIfNeeded(c, done);
    }
    EXPECT_EQ(worldObject->getObjectSize(), 128);
    EXPECT_EQ(entity->getObjectSize(), 512);
    EXPECT_EQ(motion->getObjectSize(), 288);
    EXPECT_EQ(cinfo->getObjectSize(), 208);
    EXPECT_EQ(copies.byOriginal.at(&hkpMaxSizeMotionClass)->getObjectSize(), 288);
    EXPECT_EQ(entity->getNumDeclaredMembers(), 17);
    EXPECT_EQ(motion->getNumDeclaredMembers(), 11);
    EXPECT_EQ(cinfo->getNumDeclaredMembers(), 42);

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
