/*
 * Steps a small world until bodies rest on a floor, saves its contacts into a system and compares
 * each record with the live agent entry and contact data it came from. The same world then serves
 * to test saving by entity list, with ids in place of bodies, and by single agent entry. The last
 * test changes command bytes in live entries to see that such pairs are left out. Each test
 * releases its system before the world is destroyed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "physics/collide/agent/hkpAgentRegisterUtil.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/collide/hkpDynamicsContactMgr.h"
#include "physics/dynamics/world/hkpWorldCinfo.h"
#include "physics/utilities/serialize/hkpPhysicsSystemWithContacts.h"
#include "physics/utilities/serialize/hkpSaveContactPointsEndianUtil.h"
#include "physics/utilities/serialize/hkpSaveContactPointsUtil.h"
#include "physics/utilities/serialize/hkpSerializedAgentNnEntry.h"

namespace {

// A box resting on a fixed floor, and a list of two boxes on the same floor far away from it.
struct RestingPairsWorld {
    // Declared first, so it is set up before the shapes are created and torn down after the
    // destructor body has released them.
    dynamics_test::Env env;
    hkpBoxShape* box = hkCreateObject<hkpBoxShape>(hkVector4(0.5f, 0.5f, 0.5f), 0.05f);
    hkpBoxShape* floorShape = hkCreateObject<hkpBoxShape>(hkVector4(20.0f, 0.5f, 20.0f), 0.05f);
    hkpListShape* list = nullptr;
    hkpWorld* world = nullptr;
    hkpRigidBody* floor = nullptr;
    hkpRigidBody* cube = nullptr;
    hkpRigidBody* pair = nullptr;

    explicit RestingPairsWorld(bool touching = true)
    {
        hkpWorldCinfo info = dynamics_test::discreteInfo();
        info.m_gravity.set(0, -9.8f, 0);
        world = new hkpWorld(info);
        // Registered before the bodies are added, so the dispatcher knows the agents when the
        // first pairs are set up.
        hkpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
        // Both children are the same box without a transform, so they lie in the same place. That
        // is enough to give the pair a list agent with a track.
        const hkpShape* children[2] = {box, box};
        list = hkCreateObject<hkpListShape>(children, 2);
        floor = dynamics_test::addBodyAt(world, floorShape, hkVector4(0, -0.5f, 0), hkpMotion::MOTION_FIXED);
        // The floor is 0.5 in half height and centred at -0.5, so its top is at 0. A box centred
        // at 0.5 just touches it, while at 6.0 there is a gap of 5.5.
        const float y = touching ? 0.5f : 6.0f;
        cube = dynamics_test::addBodyAt(world, box, hkVector4(-5.0f, y, 0));
        pair = dynamics_test::addBodyAt(world, list, hkVector4(5.0f, y, 0));
        // Twenty steps let contact points form and settle. Without contact one step is enough to
        // run collision detection.
        for (int i = 0; i < (touching ? 20 : 1); ++i) {
            world->stepDeltaTime(dynamics_test::kDt);
        }
    }
    ~RestingPairsWorld()
    {
        // The world goes first because its bodies use the shapes. After that the references from
        // creation are dropped.
        delete world;
        list->removeReference();
        box->removeReference();
        floorShape->removeReference();
    }
};

// Accepts the bodies in either order, since the order in a record follows the live entry. Records
// saved with entity ids hold null bodies and are not found this way.
const hkpSerializedAgentNnEntry* recordOf(const hkpPhysicsSystemWithContacts& s, const hkpEntity* a, const hkpEntity* b)
{
    for (const hkpSerializedAgentNnEntry* r : s.getContacts()) {
        if ((r->m_bodyA == a && r->m_bodyB == b) || (r->m_bodyA == b && r->m_bodyB == a)) {
            return r;
        }
    }
    return nullptr;
}

// Returns the world's own entry, not a copy, so a write through it changes the simulation.
hkpAgentNnEntry* liveEntry(hkpEntity* a, hkpEntity* b)
{
    return hkAgentNnMachine::findAgent(*a->getCollidable(), *b->getCollidable());
}

TEST(SaveContactPoints, RestingPairsAreSavedWithTheirAgentsPointsAndProperties)
{
    RestingPairsWorld w;
    hkpPhysicsSystemWithContacts* system = hkCreateObject<hkpPhysicsSystemWithContacts>();
    // Taken before saving, so the later checks can show that the cube's one record adds one
    // reference.
    const int cubeRefs = w.cube->getReferenceCount();
    hkpSaveContactPointsUtil::saveContactPoints(hkpSaveContactPointsOptions{}, w.world, system);
    ASSERT_EQ(system->getContacts().getSize(), 2);
    EXPECT_TRUE(system->hasContacts());
    // A system with contacts cannot be cloned, and the call reports this with null.
    EXPECT_EQ(system->clone(), nullptr);
    EXPECT_EQ(w.cube->getReferenceCount(), cubeRefs + 1);

    struct Expect {
        hkpEntity* body;
        hkpSerializedAgentType type;
    };
    for (const Expect& e : {Expect{w.cube, hkpSerializedAgentType::BOX_BOX_AGENT3},
                            Expect{w.pair, hkpSerializedAgentType::LIST_AGENT3}}) {
        SCOPED_TRACE(int(e.type));
        const hkpSerializedAgentNnEntry* r = recordOf(*system, w.floor, e.body);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->m_agentType, int8_t(e.type));
        EXPECT_FALSE(r->m_useEntityIds);
        EXPECT_TRUE(r->isNativeByteOrder());
        hkpAgentNnEntry* live = liveEntry(w.floor, e.body);
        ASSERT_NE(live, nullptr);
        EXPECT_EQ(r->m_bodyA, hkpWorldObject::fromCollidable(live->m_collidable[0]));
        // The entry is saved as raw bytes, pointers included, and compared before any conversion
        // has touched it.
        EXPECT_EQ(std::memcmp(r->m_nnEntryData, live, sizeof(r->m_nnEntryData)), 0);

        auto* mgr = dynamic_cast<hkpSimpleConstraintContactMgr*>(live->m_contactMgr);
        ASSERT_NE(mgr, nullptr);
        const hkpSimpleContactConstraintData& data = mgr->m_contactData;
        const int n = data.getNumContactPoints();
        // With no points the size and byte comparisons below would hold without proving anything.
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::memcmp(&r->m_atom, data.m_atom, sizeof(r->m_atom)), 0);
        ASSERT_EQ(r->m_contactPoints.getSize(), n);
        EXPECT_EQ(std::memcmp(r->m_contactPoints.begin(), data.getContactPoints(), sizeof(hkContactPoint) * n), 0);
        // The stream holds one property record per point, so its length is the point count times
        // the stride.
        ASSERT_EQ(r->m_propertiesStream.getSize(), n * data.getStride());
        EXPECT_EQ(std::memcmp(r->m_propertiesStream.begin(), data.getProperties(0), size_t(n * data.getStride())), 0);
        ASSERT_EQ(r->m_cpIdMgr.getSize(), data.m_pointIds.getSize());
        EXPECT_EQ(std::memcmp(r->m_cpIdMgr.begin(), data.m_pointIds.begin(), size_t(r->m_cpIdMgr.getSize())), 0);
    }

    // The list agent's track is copied sector by sector.
    const hkpSerializedAgentNnEntry* listRecord = recordOf(*system, w.floor, w.pair);
    hkpAgentNnEntry* live = liveEntry(w.floor, w.pair);
    // A list agent keeps its track directly in the entry's data, which is why the track has to be
    // saved next to the entry bytes.
    const auto* track = static_cast<const hkpAgent1nTrack*>(live->getAgentData());
    ASSERT_EQ(listRecord->m_trackInfo.m_sectors.getSize(), track->m_sectors.getSize());
    for (int s = 0; s < track->m_sectors.getSize(); ++s) {
        EXPECT_EQ(std::memcmp(listRecord->m_trackInfo.m_sectors[s], track->m_sectors[s], sizeof(hkpAgent1nSector)), 0);
    }
    // The children are plain boxes whose entries own no track, so nothing is nested.
    EXPECT_EQ(listRecord->m_trackInfo.m_subTracks.getSize(), 0);

    // A saved record turned round twice is the record it was.
    hkpSerializedAgentNnEntry* copy = const_cast<hkpSerializedAgentNnEntry*>(listRecord);
    std::vector<uint8_t> before(copy->m_nnEntryData, copy->m_nnEntryData + sizeof(copy->m_nnEntryData));
    // The conversion works in place, so this pointer still names the same sector when the bytes
    // are read again afterwards.
    const auto* s0 = reinterpret_cast<const uint8_t*>(copy->m_trackInfo.m_sectors[0]);
    before.insert(before.end(), s0, s0 + sizeof(hkpAgent1nSector));
    ASSERT_TRUE(hkpSaveContactPointsEndianUtil::swapEndianType(*w.world->m_collisionDispatcher, *copy));
    ASSERT_TRUE(hkpSaveContactPointsEndianUtil::swapEndianType(*w.world->m_collisionDispatcher, *copy));
    std::vector<uint8_t> after(copy->m_nnEntryData, copy->m_nnEntryData + sizeof(copy->m_nnEntryData));
    after.insert(after.end(), s0, s0 + sizeof(hkpAgent1nSector));
    EXPECT_EQ(before, after);

    // This may destroy the record behind listRecord and copy, so neither is used from here on.
    system->removeContact(0);
    EXPECT_EQ(system->getContacts().getSize(), 1);
    system->removeContact(5); // out of range: ignored
    EXPECT_EQ(system->getContacts().getSize(), 1);
    system->removeReference();
    EXPECT_EQ(w.cube->getReferenceCount(), cubeRefs); // the records gave their bodies back
}

TEST(SaveContactPoints, WorldWithoutContactsAddsNoRecord)
{
    RestingPairsWorld w(false);
    hkpPhysicsSystemWithContacts* system = hkCreateObject<hkpPhysicsSystemWithContacts>();
    hkpSaveContactPointsUtil::saveContactPoints(hkpSaveContactPointsOptions{}, w.world, system);
    // The pairs are too far apart to have contact points, so the system stays empty.
    EXPECT_EQ(system->getContacts().getSize(), 0);
    system->removeReference();
}

// The offset makes an id differ from the raw user data: the floor's 7 becomes 1007, which shows
// that this function supplied the id.
unsigned long saveTestEntityId(const hkpEntity* e)
{
    return static_cast<unsigned long>(e->m_userData) + 1000ul;
}

TEST(SaveContactPoints, EntitiesSaveEachPairOnceAndIdsReplaceBodies)
{
    RestingPairsWorld w;
    w.floor->m_userData = 7;
    w.cube->m_userData = 8;
    const int floorRefs = w.floor->getReferenceCount();
    hkpSaveContactPointsOptions options;
    options.m_useEntityIds = true;
    // With m_useEntityIds set, the ids come from this function and the body pointers stay null.
    options.m_entityToId = saveTestEntityId;
    hkpPhysicsSystemWithContacts* system = hkCreateObject<hkpPhysicsSystemWithContacts>();
    hkpEntity* entities[2] = {w.floor, w.cube};
    hkpSaveContactPointsUtil::saveContactPointsOfEntities(options, entities, 2, system);
    // floor-cube and floor-list from the floor; the cube's only pair is the floor's, already saved
    ASSERT_EQ(system->getContacts().getSize(), 2);
    for (const hkpSerializedAgentNnEntry* r : system->getContacts()) {
        EXPECT_TRUE(r->m_useEntityIds);
        EXPECT_EQ(r->m_bodyA, nullptr);
        EXPECT_EQ(r->m_bodyB, nullptr);
        // The floor belongs to both pairs but may stand on either side, so both ids are tested.
        EXPECT_TRUE(r->m_bodyAId == 1007ul || r->m_bodyBId == 1007ul);
    }
    // Checked while the system is still alive: records that hold ids take no reference to the
    // bodies.
    EXPECT_EQ(w.floor->getReferenceCount(), floorRefs);
    system->removeReference();

    hkpPhysicsSystemWithContacts* one = hkCreateObject<hkpPhysicsSystemWithContacts>();
    hkpAgentNnEntry* entry = liveEntry(w.floor, w.cube);
    // Saves one given entry with default options, without going through a world or a list of
    // entities.
    hkpSaveContactPointsUtil::saveContactPointsOfAgentEntries(hkpSaveContactPointsOptions{}, &entry, 1, one);
    ASSERT_EQ(one->getContacts().getSize(), 1);
    EXPECT_EQ(one->getContacts()[0]->m_agentType, int8_t(hkpSerializedAgentType::BOX_BOX_AGENT3));
    one->removeReference();
}

// Entries the records cannot name are left out: a bridge or a command of 7 or more at the top,
// and a list agent whose track holds such an entry. The live bytes are put back afterwards.
TEST(SaveContactPoints, EntriesOfUnknownCommandsAreNotSaved)
{
    RestingPairsWorld w;
    hkpAgentNnEntry* cubeEntry = liveEntry(w.floor, w.cube);
    hkpAgentNnEntry* listEntry = liveEntry(w.floor, w.pair);
    ASSERT_NE(cubeEntry, nullptr);
    ASSERT_NE(listEntry, nullptr);
    // Saves a single entry into a new system and returns the number of records, 1 or 0, so that no
    // call sees the result of an earlier one.
    auto savedCount = [&](hkpAgentNnEntry* entry) {
        hkpPhysicsSystemWithContacts* system = hkCreateObject<hkpPhysicsSystemWithContacts>();
        hkpSaveContactPointsUtil::saveContactPointsOfAgentEntries(hkpSaveContactPointsOptions{}, &entry, 1, system);
        const int n = system->getContacts().getSize();
        system->removeReference();
        return n;
    };
    // Shows that the unchanged entry is saved, so a later 0 comes from the changed command alone.
    ASSERT_EQ(savedCount(cubeEntry), 1);
    const uint8_t command = cubeEntry->m_streamCommand;
    for (const uint8_t unknown : {uint8_t(COMMAND_BRIDGE), uint8_t(7), uint8_t(200)}) {
        SCOPED_TRACE(int(unknown));
        cubeEntry->m_streamCommand = unknown;
        EXPECT_EQ(savedCount(cubeEntry), 0);
    }
    cubeEntry->m_streamCommand = command;

    ASSERT_EQ(savedCount(listEntry), 1);
    auto* track = static_cast<hkpAgent1nTrack*>(listEntry->getAgentData());
    ASSERT_GT(track->m_sectors.getSize(), 0);
    // A reference to the first byte of the first sector, which is the command of the first nested
    // entry. Writing to it changes the live track.
    uint8_t& nested = track->m_sectors[0]->m_data[0];
    const uint8_t nestedCommand = nested;
    // Makes sure a real agent entry lies here before its command is replaced.
    ASSERT_GE(nestedCommand, uint8_t(COMMAND_AGENT));
    for (const uint8_t unknown : {uint8_t(7), uint8_t(9)}) {
        SCOPED_TRACE(int(unknown));
        nested = unknown;
        EXPECT_EQ(savedCount(listEntry), 0) << "one nested entry of no known layout spoils the pair";
    }
    nested = nestedCommand;
    // With the byte restored the pair is saved again, so the refused attempts left the entry and
    // its track usable.
    EXPECT_EQ(savedCount(listEntry), 1);
}

} // namespace
