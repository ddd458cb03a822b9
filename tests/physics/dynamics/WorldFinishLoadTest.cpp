// The world's reflection record maps onto the world class member by member, lays out for 4-byte
// pointers to the stored size, and a world image finished in place through its type info has
// empty, not-owned island and listener lists, one reference, the world's table and a disabled
// thread check, with every other stored member as it was.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkStructureLayout.h"
#include "physics/base/reflection/hkTypeInfoRegistry.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/world/hkpWorld.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

struct WorldFinishMemberCase {
    const char* name;
    int nativeOffset;
    int storedOffset;
};

#define NR_WORLD_MEMBER(M, STORED) {#M, int(offsetof(hkpWorld, m_##M)), STORED}

// Every member of the record, in the record's order.
const WorldFinishMemberCase kWorldFinishMembers[] = {
    NR_WORLD_MEMBER(simulation, 8),
    NR_WORLD_MEMBER(gravity, 16),
    NR_WORLD_MEMBER(fixedIsland, 32),
    NR_WORLD_MEMBER(fixedRigidBody, 36),
    NR_WORLD_MEMBER(activeSimulationIslands, 40),
    NR_WORLD_MEMBER(inactiveSimulationIslands, 52),
    NR_WORLD_MEMBER(dirtySimulationIslands, 64),
    NR_WORLD_MEMBER(maintenanceMgr, 76),
    NR_WORLD_MEMBER(memoryWatchDog, 80),
    NR_WORLD_MEMBER(broadPhase, 84),
    NR_WORLD_MEMBER(broadPhaseDispatcher, 88),
    NR_WORLD_MEMBER(phantomBroadPhaseListener, 92),
    NR_WORLD_MEMBER(entityEntityBroadPhaseListener, 96),
    NR_WORLD_MEMBER(broadPhaseBorderListener, 100),
    NR_WORLD_MEMBER(multithreadedSimulationJobData, 104),
    NR_WORLD_MEMBER(collisionInput, 108),
    NR_WORLD_MEMBER(collisionFilter, 112),
    NR_WORLD_MEMBER(collisionDispatcher, 116),
    NR_WORLD_MEMBER(convexListFilter, 120),
    NR_WORLD_MEMBER(pendingOperations, 124),
    NR_WORLD_MEMBER(pendingOperationsCount, 128),
    NR_WORLD_MEMBER(criticalOperationsLockCount, 132),
    NR_WORLD_MEMBER(criticalOperationsLockCountForPhantoms, 136),
    NR_WORLD_MEMBER(blockExecutingPendingOperations, 140),
    NR_WORLD_MEMBER(criticalOperationsAllowed, 141),
    NR_WORLD_MEMBER(pendingOperationQueues, 144),
    NR_WORLD_MEMBER(pendingOperationQueueCount, 148),
    NR_WORLD_MEMBER(multiThreadCheck, 152),
    NR_WORLD_MEMBER(processActionsInSingleThread, 160),
    NR_WORLD_MEMBER(minDesiredIslandSize, 164),
    NR_WORLD_MEMBER(modifyConstraintCriticalSection, 168),
    NR_WORLD_MEMBER(worldLock, 172),
    NR_WORLD_MEMBER(islandDirtyListCriticalSection, 176),
    NR_WORLD_MEMBER(propertyMasterLock, 180),
    NR_WORLD_MEMBER(wantSimulationIslands, 184),
    NR_WORLD_MEMBER(snapCollisionToConvexEdgeThreshold, 188),
    NR_WORLD_MEMBER(snapCollisionToConcaveEdgeThreshold, 192),
    NR_WORLD_MEMBER(enableToiWeldRejection, 196),
    NR_WORLD_MEMBER(wantDeactivation, 197),
    NR_WORLD_MEMBER(shouldActivateOnRigidBodyTransformChange, 198),
    NR_WORLD_MEMBER(deactivationReferenceDistance, 200),
    NR_WORLD_MEMBER(toiCollisionResponseRotateNormal, 204),
    NR_WORLD_MEMBER(processToisMultithreaded, 208),
    NR_WORLD_MEMBER(maxSectorsPerCollideTask, 212),
    NR_WORLD_MEMBER(maxEntriesPerToiCollideTask, 216),
    NR_WORLD_MEMBER(simulationType, 220),
    NR_WORLD_MEMBER(lastEntityUid, 224),
    NR_WORLD_MEMBER(phantoms, 228),
    NR_WORLD_MEMBER(actionListeners, 240),
    NR_WORLD_MEMBER(entityListeners, 252),
    NR_WORLD_MEMBER(phantomListeners, 264),
    NR_WORLD_MEMBER(constraintListeners, 276),
    NR_WORLD_MEMBER(worldDeletionListeners, 288),
    NR_WORLD_MEMBER(islandActivationListeners, 300),
    NR_WORLD_MEMBER(worldPostSimulationListeners, 312),
    NR_WORLD_MEMBER(worldPostIntegrateListeners, 324),
    NR_WORLD_MEMBER(worldPostCollideListeners, 336),
    NR_WORLD_MEMBER(islandPostIntegrateListeners, 348),
    NR_WORLD_MEMBER(islandPostCollideListeners, 360),
    NR_WORLD_MEMBER(collisionListeners, 372),
    NR_WORLD_MEMBER(contactImpulseLimitBreachedListeners, 384),
    NR_WORLD_MEMBER(broadPhaseBorder, 396),
    NR_WORLD_MEMBER(dynamicsStepInfo, 400),
    NR_WORLD_MEMBER(broadPhaseExtents, 720),
    NR_WORLD_MEMBER(broadPhaseNumMarkers, 752),
    NR_WORLD_MEMBER(sizeOfToiEventQueue, 756),
    NR_WORLD_MEMBER(broadPhaseQuerySize, 760),
    NR_WORLD_MEMBER(broadPhaseUpdateSize, 764),
    NR_WORLD_MEMBER(contactPointGeneration, 768),
};

#undef NR_WORLD_MEMBER

constexpr int kWorldFinishMemberCount = int(sizeof(kWorldFinishMembers) / sizeof(kWorldFinishMembers[0]));

TEST(WorldRecord, MapsOntoTheClassMemberByMember)
{
    ASSERT_EQ(hkpWorldClass.getNumDeclaredMembers(), kWorldFinishMemberCount);
    EXPECT_EQ(hkpWorldClass.getObjectSize(), int(sizeof(hkpWorld)));
    EXPECT_EQ(hkpWorldClass.getParent(), &hkReferencedObjectClass);
    for (int i = 0; i < kWorldFinishMemberCount; ++i) {
        const WorldFinishMemberCase& c = kWorldFinishMembers[i];
        const hkClassMember& m = hkpWorldClass.getDeclaredMember(i);
        EXPECT_STREQ(m.getName(), c.name) << i;
        EXPECT_EQ(m.getOffset(), c.nativeOffset) << c.name;
    }
    // The step times and solver parameters fill the whole step-info block.
    const hkClassMember* stepInfo = hkpWorldClass.getMemberByName("dynamicsStepInfo");
    ASSERT_NE(stepInfo, nullptr);
    EXPECT_EQ(stepInfo->getSizeInBytes(), int(sizeof(hkpWorldDynamicsStepInfo)));
}

TEST(WorldRecord, FourBytePointerLayoutGivesTheStoredOffsets)
{
    dynamics_test::Env env;
    dynamics_test::RecordCopies copies;
    hkClass* world = copies.copy(&hkpWorldClass);
    hkStructureLayout layout(hkStructureLayout::Rules4101);
    hkStructureLayout::LayoutDoneMap done;
    for (hkClass& c : copies.classes) {
        layout.computeMemberOffsetsIfNeeded(c, done);
    }
    EXPECT_EQ(world->getObjectSize(), 784);
    for (const WorldFinishMemberCase& c : kWorldFinishMembers) {
        const hkClassMember* m = world->getMemberByName(c.name);
        ASSERT_NE(m, nullptr) << c.name;
        EXPECT_EQ(m->getOffset(), c.storedOffset) << c.name;
    }
}

} // namespace

#pragma GCC diagnostic pop

namespace {

// The three island lists and the thirteen listener lists: every stored array but the phantoms.
bool worldFinishIsEmptiedList(const hkClassMember& m)
{
    return m.getType() == hkClassMember::TYPE_ARRAY && std::strcmp(m.getName(), "phantoms") != 0;
}

// A world image holding a pattern in every stored byte, bools of 1, a phantom list over storage
// of its own and full island and listener lists: finishing it in place through the type info
// empties exactly the lists, counts one reference, installs the world's table and disables the
// thread check, and every other member keeps its bytes.
TEST(WorldFinishLoad, FinishedImageHasTheLoadedState)
{
    dynamics_test::Env env;
    const hkTypeInfo* info = hkBuiltinClasses::getTypeInfo("hkpWorld");
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->m_finishLoadedObjectFunction, nullptr);
    ASSERT_NE(info->m_cleanupLoadedObjectFunction, nullptr);

    alignas(16) static unsigned char image[sizeof(hkpWorld)];
    std::memset(image, 0x5A, sizeof(image));
    hkpWorld* w = reinterpret_cast<hkpWorld*>(image);
    const uint16_t memSize = 0x1234;
    // The image is raw bytes, not an object yet: the field's place comes from offsetof (which the
    // compilers support for this class, though it is not standard-layout).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    std::memcpy(image + offsetof(hkReferencedObject, memSizeAndFlags), &memSize, sizeof(memSize));
#pragma GCC diagnostic pop
    for (int i = 0; i < hkpWorldClass.getNumDeclaredMembers(); ++i) {
        const hkClassMember& m = hkpWorldClass.getDeclaredMember(i);
        if (m.getType() == hkClassMember::TYPE_BOOL) {
            image[m.getOffset()] = 1;
        }
        if (m.getType() == hkClassMember::TYPE_ARRAY) {
            // A list of three entries in storage the array owns.
            static void* entries[3] = {};
            void* data = entries;
            const int32_t size = 3;
            const int32_t capacity = 4;
            std::memcpy(image + m.getOffset(), &data, sizeof(data));
            std::memcpy(image + m.getOffset() + sizeof(void*), &size, sizeof(size));
            std::memcpy(image + m.getOffset() + sizeof(void*) + 4, &capacity, sizeof(capacity));
        }
    }
    alignas(16) static unsigned char before[sizeof(hkpWorld)];
    std::memcpy(before, image, sizeof(image));

    info->m_finishLoadedObjectFunction(image);

    EXPECT_EQ(w->referenceCount, 1);
    EXPECT_EQ(w->memSizeAndFlags, memSize);
    EXPECT_EQ(hkVtableOf(w), info->getVtable());
    {
        hkpWorld live(dynamics_test::discreteInfo());
        EXPECT_EQ(hkVtableOf(w), hkVtableOf(&live));
    }
    EXPECT_EQ(w->m_multiThreadCheck.m_threadId, hkMultiThreadCheck::DISABLED);
    EXPECT_EQ(w->m_multiThreadCheck.m_markCount, 0);
    EXPECT_FALSE(w->m_multiThreadCheck.isCheckingEnabled());

    int emptied = 0;
    for (int i = 0; i < hkpWorldClass.getNumDeclaredMembers(); ++i) {
        const hkClassMember& m = hkpWorldClass.getDeclaredMember(i);
        const std::string name = m.getName();
        if (name == "multiThreadCheck") {
            continue;
        }
        if (worldFinishIsEmptiedList(m)) {
            ++emptied;
            void* data;
            int32_t size;
            uint32_t capacityAndFlags;
            std::memcpy(&data, image + m.getOffset(), sizeof(data));
            std::memcpy(&size, image + m.getOffset() + sizeof(void*), sizeof(size));
            std::memcpy(&capacityAndFlags, image + m.getOffset() + sizeof(void*) + 4, sizeof(capacityAndFlags));
            EXPECT_EQ(data, nullptr) << name;
            EXPECT_EQ(size, 0) << name;
            EXPECT_EQ(capacityAndFlags, uint32_t(hkArrayUtil::DONT_DEALLOCATE_FLAG)) << name;
            continue;
        }
        const int bytes = m.getSizeInBytes();
        ASSERT_GT(bytes, 0) << name;
        EXPECT_EQ(std::memcmp(image + m.getOffset(), before + m.getOffset(), size_t(bytes)), 0) << name;
    }
    EXPECT_EQ(emptied, 16);
    EXPECT_EQ(w->m_phantoms.getSize(), 3);
    EXPECT_TRUE(w->m_wantDeactivation);
    // The image is not a world of its own: its pointers are the pattern, so it is never torn down.
}

} // namespace

namespace {

// A loaded world holds none of the helpers a built world tears down (islands, broadphase,
// dispatcher, locks, operation queue are never stored and load as null): cleaning it up after
// a load must neither touch them nor release the loaded objects it names.
TEST(WorldFinishLoad, CleanupOfALoadedWorldReleasesNothing)
{
    dynamics_test::Env env;
    const hkTypeInfo* info = hkBuiltinClasses::getTypeInfo("hkpWorld");
    ASSERT_NE(info, nullptr);
    alignas(16) static unsigned char zeroed[sizeof(hkpWorld)];
    std::memset(zeroed, 0, sizeof(zeroed));
    info->m_finishLoadedObjectFunction(zeroed);
    hkpWorld* w = reinterpret_cast<hkpWorld*>(zeroed);
    ASSERT_EQ(w->m_fixedIsland, nullptr);
    alignas(16) static unsigned char finished[sizeof(hkpWorld)];
    std::memcpy(finished, zeroed, sizeof(zeroed));
    info->m_cleanupLoadedObjectFunction(zeroed);
    EXPECT_EQ(std::memcmp(finished, zeroed, sizeof(zeroed)), 0);
    EXPECT_TRUE(env.errors.reports.empty());
}

} // namespace
