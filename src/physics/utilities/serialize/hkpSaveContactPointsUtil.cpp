/*
 * Saves the contact points of live body pairs as records in a physics system and puts them back
 * into a world that has the same pairs. Saving walks agent entries from islands, entities or a
 * given list; saveEntry copies the entry image, the contact lists and, through saveTrack, the
 * nested tracks. Loading finds the live entry of each record's two bodies, and restoreRecord
 * checks the record before it replaces the agent's bytes, the nested tracks and the points.
 * Loading creates no pairs: a record without a live entry is passed over.
 */
#include "physics/utilities/serialize/hkpSaveContactPointsUtil.h"

#include <cstring>
#include <new>
#include <utility>

#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/agents/nn/hkpAgent1nTrack.h"
#include "physics/agents/nn/hkpAgentNnTrack.h"
#include "physics/agents/stream/hkpHierarchyAgent3.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/collide/shape/hkpShape.h"
#include "physics/dynamics/collide/hkpDynamicsContactMgr.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/entity/hkpEntityCallbackUtil.h"
#include "physics/dynamics/system/hkpPhysicsSystem.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/dynamics/world/hkpWorldOperationUtil.h"
#include "physics/utilities/serialize/hkpPhysicsSystemWithContacts.h"
#include "physics/utilities/serialize/hkpSaveContactPointsEndianUtil.h"
#include "physics/utilities/serialize/hkpSerializedAgentNnEntry.h"

namespace {

using Kind = hkpSerializedAgentType;
constexpr int HEADER_ONLY_SIZE = int(sizeof(hkpAgent1nEntry));

Kind kindOf(const hkpCollisionDispatcher& dispatcher, int agentTypeIndex)
{
    if (agentTypeIndex < 0 || agentTypeIndex >= dispatcher.getNumAgent3Types()) {
        return Kind::INVALID_AGENT_TYPE;
    }
    return hkAgent3::getSerializedAgentType(dispatcher.getAgent3Funcs(agentTypeIndex).m_processFunc);
}

// The track an agent of this kind keeps in its data, or null when it has none.
hkpAgent1nTrack* ownTrack(Kind kind, hkpAgentData* data)
{
    // The result points into the entry's own bytes: the track object lies inside the agent data
    // and is not a separate allocation. On saved bytes the pointer may be tested for null, but the
    // track behind it must not be followed, since its members are pointers of the saving process.
    switch (kind) {
    case Kind::CONVEX_LIST_AGENT3: {
        const auto* cache = static_cast<const hkpGskVertexCache*>(data);
        return (cache->m_gskFlags & hkConvexListAgent3::FLAG_GSK_MODE) ? nullptr
                                                                       : hkConvexListAgent3::getChildTrack(data);
    }
    case Kind::LIST_AGENT3:
    case Kind::BV_TREE_AGENT3:
    case Kind::COLLECTION_COLLECTION_AGENT3:
        return static_cast<hkpAgent1nTrack*>(data);
    default:
        return nullptr;
    }
}

// Copies every sector of a live track; every nested entry must be one the records can name,
// and a nested entry with a track of its own becomes a sub-track. False: the pair cannot be
// saved.
bool saveTrack(const hkpCollisionDispatcher& dispatcher, hkpAgent1nTrack& track, hkpSerializedTrack1nInfo& out,
               int depth)
{
    if (depth > hkpSaveContactPointsEndianUtil::MAX_TRACK_DEPTH) {
        return false;
    }
    for (int s = 0; s < track.m_sectors.getSize(); ++s) {
        hkpAgent1nSector* sector = track.m_sectors[s];
        if (!sector || sector->m_bytesAllocated > uint32_t(hkpAgent1nSector::DATA_SIZE) ||
            !out.addSectorCopy(*sector)) {
            return false;
        }
        const int used = int(sector->m_bytesAllocated);
        for (int pos = 0; pos < used;) {
            auto* e = reinterpret_cast<hkpAgent1nEntry*>(sector->m_data + pos);
            const int size = e->m_size;
            // Without the lower bound a size of 0 would repeat the same position for ever; the
            // upper bound keeps the entry within the used bytes.
            if (size < HEADER_ONLY_SIZE || pos + size > used) {
                return false;
            }
            const int command = e->m_streamCommand;
            if (command == COMMAND_DISABLED || command == COMMAND_END) {
                if (size != HEADER_ONLY_SIZE) {
                    return false;
                }
            } else if (command == COMMAND_BRIDGE || command > COMMAND_BRIDGE) {
                // a bridge points at an object agent; other values have no known layout
                return false;
            } else {
                const Kind kind = kindOf(dispatcher, e->m_agentType);
                if (kind == Kind::INVALID_AGENT_TYPE) {
                    return false;
                }
                if (hkpAgent1nTrack* child = ownTrack(kind, hkAgent1nMachine::getAgentData(e))) {
                    // The walk visits entries by rising sector and offset, so sub-tracks are added
                    // in that order too; the byte-order conversion relies on it to match them in a
                    // single pass.
                    hkpSerializedSubTrack1nInfo* sub = out.addSubTrack(s, pos);
                    if (!sub || !saveTrack(dispatcher, *child, *sub, depth + 1)) {
                        return false;
                    }
                }
            }
            pos += size;
        }
    }
    return true;
}

hkpEntity* entityOf(const hkpLinkedCollidable* c)
{
    // A collidable whose broad-phase type is not an entity gives null, so the cast below is done
    // for entities only.
    if (!c || c->m_broadPhaseHandle.m_type != hkpWorldObject::BROAD_PHASE_ENTITY) {
        return nullptr;
    }
    return static_cast<hkpEntity*>(hkpWorldObject::fromCollidable(c));
}

// Builds one record and adds it to the system. Each reason not to save ends quietly: no simple
// contact manager, no points, no memory, or an entry form that cannot be described. The record
// starts with one reference, which is dropped at the end, so a record that was not added goes away
// there.
void saveEntry(const hkpSaveContactPointsOptions& options, const hkpCollisionDispatcher& dispatcher,
               hkpAgentNnEntry* entry, hkpPhysicsSystemWithContacts* system)
{
    auto* mgr = dynamic_cast<hkpSimpleConstraintContactMgr*>(entry->m_contactMgr);
    if (!mgr) {
        return; // no contact constraint, so no contact point to keep
    }
    const hkpSimpleContactConstraintData& contact = mgr->m_contactData;
    const hkpSimpleContactConstraintAtom* atom = contact.m_atom;
    if (!atom || atom->m_numContactPoints == 0) {
        return;
    }

    hkpSerializedAgentNnEntry* record = hkCreateObject<hkpSerializedAgentNnEntry>();
    if (!record) {
        return;
    }
    bool savable = true;
    const int command = entry->m_streamCommand;
    int numEntryBytes = 0;
    if (command == COMMAND_DISABLED || command == COMMAND_END) {
        record->m_agentType = int8_t(Kind::BOX_BOX_AGENT3);
        numEntryBytes = HEADER_ONLY_SIZE;
    } else if (command >= COMMAND_BRIDGE) {
        savable = false; // an object agent behind a bridge, or an entry of no known layout
    } else {
        const Kind kind = kindOf(dispatcher, entry->m_agentType);
        savable = kind != Kind::INVALID_AGENT_TYPE;
        record->m_agentType = int8_t(kind);
        numEntryBytes = hkpSerializedAgentNnEntry::ENTRY_DATA_SIZE;
        if (savable) {
            if (hkpAgent1nTrack* track = ownTrack(kind, entry->getAgentData())) {
                savable = saveTrack(dispatcher, *track, record->m_trackInfo, 0);
            }
        }
    }
    if (savable) {
        // A raw image, live pointers included. Loading takes over only the point count and the
        // bytes from NN_BODY_OFFSET on, so the pointers in front are not carried into a live
        // entry.
        std::memcpy(record->m_nnEntryData, static_cast<const void*>(entry), size_t(numEntryBytes));
        // One byte per contact point id, giving the point's index, or FREE_ID for an unused id.
        // The gaps are copied too, so each id keeps its position.
        const int numIds = contact.m_pointIds.getSize();
        record->m_cpIdMgr.setSize(numIds);
        std::memcpy(record->m_cpIdMgr.begin(), contact.m_pointIds.begin(), size_t(numIds));
        const int n = atom->m_numContactPoints;
        const int stride = atom->m_contactPointPropertiesStriding;
        record->m_propertiesStream.setSize(n * stride);
        std::memcpy(record->m_propertiesStream.begin(), contact.getProperties(0), size_t(n * stride));
        record->m_contactPoints.setSize(n);
        std::memcpy(static_cast<void*>(record->m_contactPoints.begin()), contact.getContactPoints(),
                    sizeof(hkContactPoint) * size_t(n));
        record->m_atom = *atom;

        hkpEntity* a = entityOf(entry->m_collidable[0]);
        hkpEntity* b = entityOf(entry->m_collidable[1]);
        // Ids let a record name bodies without holding them, which needs a matching m_idToEntity
        // when loading. Pointers take a reference each, so the bodies stay alive while the record
        // names them.
        if (options.m_useEntityIds) {
            record->m_useEntityIds = true;
            record->m_bodyAId = options.m_entityToId && a ? options.m_entityToId(a) : hkpSerializedAgentNnEntry::INVALID_ID;
            record->m_bodyBId = options.m_entityToId && b ? options.m_entityToId(b) : hkpSerializedAgentNnEntry::INVALID_ID;
        } else {
            record->m_bodyA = a;
            record->m_bodyB = b;
            if (a) {
                a->addReference();
            }
            if (b) {
                b->addReference();
            }
        }
        system->addContact(record);
    }
    record->removeReference();
}

void saveIslands(const hkpSaveContactPointsOptions& options, const hkpCollisionDispatcher& dispatcher,
                 const hkArray<hkpSimulationIsland*>& islands, hkpPhysicsSystemWithContacts* system)
{
    for (int i = 0; i < islands.getSize(); ++i) {
        hkpAgentNnTrack& track = islands[i]->m_agentTrack;
        const int numEntries = track.getNumEntries();
        for (int e = 0; e < numEntries; ++e) {
            saveEntry(options, dispatcher, track.getEntry(e), system);
        }
    }
}

} // namespace

void hkpSaveContactPointsUtil::saveContactPoints(const hkpSaveContactPointsOptions& options, const hkpWorld* world,
                                                 hkpPhysicsSystemWithContacts* system)
{
    if (!world || !system || !world->m_collisionDispatcher) {
        return;
    }
    // Both island lists are needed: contacts of bodies at rest sit in the inactive islands.
    saveIslands(options, *world->m_collisionDispatcher, world->getActiveSimulationIslands(), system);
    saveIslands(options, *world->m_collisionDispatcher, world->getInactiveSimulationIslands(), system);
}

void hkpSaveContactPointsUtil::saveContactPointsOfEntities(const hkpSaveContactPointsOptions& options,
                                                           hkpEntity* const* entities, int numEntities,
                                                           hkpPhysicsSystemWithContacts* system)
{
    if (!entities || numEntities <= 0 || !system) {
        return;
    }
    // Entities that are null or not in a world are skipped, and each one uses the dispatcher of
    // its own world to read its entries.
    for (int i = 0; i < numEntities; ++i) {
        hkpEntity* entity = entities[i];
        if (!entity || !entity->getWorld() || !entity->getWorld()->m_collisionDispatcher) {
            continue;
        }
        const hkpCollisionDispatcher& dispatcher = *entity->getWorld()->m_collisionDispatcher;
        const auto& pairs = entity->getCollidable()->m_collisionEntries;
        for (int p = 0; p < pairs.getSize(); ++p) {
            const hkpEntity* partner = entityOf(pairs[p].m_partner);
            bool done = false;
            // A pair of two listed entities shows up in both collision lists, and the earlier one
            // saves it. For the list A, B with the pair A-B: at A only A is compared with partner
            // B, so it is saved; at B the partner A is found at j = 0 and the pair is skipped. A
            // partner that is no entity never matches.
            for (int j = 0; j <= i && !done; ++j) {
                done = partner && entities[j] == partner;
            }
            if (!done) {
                saveEntry(options, dispatcher, pairs[p].m_agentEntry, system);
            }
        }
    }
}

void hkpSaveContactPointsUtil::saveContactPointsOfAgentEntries(const hkpSaveContactPointsOptions& options,
                                                               hkpAgentNnEntry* const* entries, int numEntries,
                                                               hkpPhysicsSystemWithContacts* system)
{
    if (!entries || numEntries <= 0 || !entries[0] || !system) {
        return;
    }
    // The first entry decides the world, and its dispatcher is used for the rest, so the entries
    // must come from one world. The first entry's first collidable has to be an entity in a world,
    // or nothing is saved.
    const hkpEntity* first = entityOf(entries[0]->m_collidable[0]);
    const hkpWorld* world = first ? first->getWorld() : nullptr;
    if (!world || !world->m_collisionDispatcher) {
        return;
    }
    for (int i = 0; i < numEntries; ++i) {
        if (entries[i]) {
            saveEntry(options, *world->m_collisionDispatcher, entries[i], system);
        }
    }
}

// ---- loading ---------------------------------------------------------------------------------

namespace {

constexpr int NN_BODY_OFFSET = 40; // the first byte after the pointers of a native top-level entry
constexpr int NN_SAVED_SIZE = hkpAgentNnEntry::SAVED_SIZE;

class hkEntitySelectorAll : public hkpSaveContactPointsUtil::EntitySelector {
public:
    bool isEntityOk(const hkpEntity*) override { return true; }
};

class hkEntitySelectorListed : public hkpSaveContactPointsUtil::EntitySelector {
public:
    // Keeps the caller's array without copying it, so the array must last as long as the selector.
    hkEntitySelectorListed(hkpEntity* const* entities, int count) : m_entities(entities), m_count(count) {}
    bool isEntityOk(const hkpEntity* entity) override
    {
        for (int i = 0; i < m_count; ++i) {
            if (m_entities[i] == entity) {
                return true;
            }
        }
        return false;
    }

private:
    hkpEntity* const* m_entities;
    int m_count;
};

int agentDataOffset(int command)
{
    // The TIM forms store a separating normal ahead of the agent's data, which therefore starts
    // later.
    return command == COMMAND_AGENT_TIM || command == COMMAND_AGENT_TIM_FLIPPED ? hkpAgentNnEntry::TIM_DATA_OFFSET
                                                                                : hkpAgentNnEntry::DATA_OFFSET;
}

// Whether a saved track can be rebuilt: every sector well formed, every nested agent one the
// dispatcher knows, and every nested agent that owns a track matched by exactly one sub-track.
bool checkSavedTrack(const hkpCollisionDispatcher& dispatcher, const hkpSerializedTrack1nInfo& info, int depth)
{
    // A track needs at least one sector to be rebuilt; an empty saved list is refused.
    if (depth > hkpSaveContactPointsEndianUtil::MAX_TRACK_DEPTH || info.m_sectors.getSize() == 0) {
        return false;
    }
    int matched = 0;
    const int numSectors = info.m_sectors.getSize();
    for (int s = 0; s < numSectors; ++s) {
        hkpAgent1nSector* sector = info.m_sectors[s];
        // The last argument marks the final sector of the track. This check comes first because
        // the walk below steps by the entry sizes without bounds tests of its own.
        if (!sector || !hkAgent1nMachine::checkSavedSector(sector, int(sizeof(hkpAgent1nSector)),
                                                           dispatcher.getNumAgent3Types(), s + 1 == numSectors)) {
            return false;
        }
        const int used = int(sector->m_bytesAllocated);
        for (int pos = 0; pos < used;) {
            auto* e = reinterpret_cast<hkpAgent1nEntry*>(sector->m_data + pos);
            if (e->m_streamCommand >= COMMAND_AGENT && e->m_streamCommand <= COMMAND_AGENT_TIM_FLIPPED) {
                const Kind kind = kindOf(dispatcher, e->m_agentType);
                if (kind == Kind::INVALID_AGENT_TYPE) {
                    return false;
                }
                // Only asks whether the agent keeps a track; the saved pointer values inside it
                // are not read.
                if (ownTrack(kind, hkAgent1nMachine::getAgentData(e))) {
                    const hkpSerializedSubTrack1nInfo* sub = nullptr;
                    for (int k = 0; k < info.m_subTracks.getSize(); ++k) {
                        const hkpSerializedSubTrack1nInfo* t = info.m_subTracks[k];
                        if (t && t->m_sectorIndex == s && t->m_offsetInSector == pos) {
                            sub = t;
                        }
                    }
                    if (!sub || !checkSavedTrack(dispatcher, *sub, depth + 1)) {
                        return false;
                    }
                    ++matched;
                }
            }
            pos += e->m_size;
        }
    }
    // Catches sub-tracks that are null, belong to no entry or share a position: with one owning
    // entry and two records, 1 is not 2. buildTrack depends on this, since it follows each
    // sub-track's position without testing it.
    return matched == info.m_subTracks.getSize();
}

void freeBuiltTrack(const hkpCollisionDispatcher& dispatcher, hkpAgent1nTrack& track, bool nestedValid);

// Fresh sectors holding the saved bytes, nested tracks rebuilt in place. The saved track has
// passed checkSavedTrack. False without memory (the track is then left empty and valid).
bool buildTrack(const hkpCollisionDispatcher& dispatcher, const hkpSerializedTrack1nInfo& info, hkpAgent1nTrack& track)
{
    // Placement new, since the storage may be raw entry bytes holding a saved track. Running a
    // destructor or an assignment on them would act on pointers from the saving process.
    new (&track) hkpAgent1nTrack();
    hkThreadMemory* mem = hkThreadMemory::getInstancePtr();
    for (int s = 0; s < info.m_sectors.getSize(); ++s) {
        // Size and memory class must be the same as in freeBuiltTrack's deallocateBlock.
        void* p = mem ? mem->allocateBlock(hkpAgent1nSector::SECTOR_SIZE, HK_MEMORY_CLASS_COLLIDE) : nullptr;
        if (!p) {
            // False, because the nested tracks still hold saved pointers at this stage and must
            // not be walked.
            freeBuiltTrack(dispatcher, track, false);
            return false;
        }
        std::memcpy(p, info.m_sectors[s], sizeof(hkpAgent1nSector));
        track.m_sectors.pushBack(static_cast<hkpAgent1nSector*>(p));
    }
    // Nested tracks: first every one emptied (their saved bytes are another world's pointers),
    // then each rebuilt from its record.
    for (int s = 0; s < track.m_sectors.getSize(); ++s) {
        hkpAgent1nSector* sector = track.m_sectors[s];
        for (uint8_t* p = sector->getBegin(); p < sector->getEnd(); p += reinterpret_cast<hkpAgent1nEntry*>(p)->m_size) {
            auto* e = reinterpret_cast<hkpAgent1nEntry*>(p);
            if (e->m_streamCommand >= COMMAND_AGENT && e->m_streamCommand <= COMMAND_AGENT_TIM_FLIPPED) {
                if (hkpAgent1nTrack* child = ownTrack(kindOf(dispatcher, e->m_agentType), hkAgent1nMachine::getAgentData(e))) {
                    // After this pass each nested track is at least a valid empty one, so a
                    // failure below can free the whole tree.
                    new (child) hkpAgent1nTrack();
                }
            }
        }
    }
    for (int k = 0; k < info.m_subTracks.getSize(); ++k) {
        const hkpSerializedSubTrack1nInfo* sub = info.m_subTracks[k];
        // Needs no tests for null or range: checkSavedTrack has matched each sub-track to an
        // owning entry, and the sectors were copied in the same order.
        auto* e = reinterpret_cast<hkpAgent1nEntry*>(track.m_sectors[sub->m_sectorIndex]->m_data + sub->m_offsetInSector);
        hkpAgent1nTrack* child = ownTrack(kindOf(dispatcher, e->m_agentType), hkAgent1nMachine::getAgentData(e));
        if (!buildTrack(dispatcher, *sub, *child)) {
            // The failed child is already empty and the later ones were not yet filled, so freeing
            // with nestedValid copes with a half-built track.
            freeBuiltTrack(dispatcher, track, true);
            return false;
        }
    }
    return true;
}

// Gives back a track rebuilt by buildTrack and leaves it empty; with nestedValid the nested
// tracks (each empty or rebuilt) go too. Its entries hold no contact points yet, so nothing is
// reported to a contact manager.
void freeBuiltTrack(const hkpCollisionDispatcher& dispatcher, hkpAgent1nTrack& track, bool nestedValid)
{
    for (int s = 0; s < track.m_sectors.getSize(); ++s) {
        hkpAgent1nSector* sector = track.m_sectors[s];
        // Children go first, because their track objects lie in the bytes of the sector that is
        // given back afterwards.
        if (nestedValid) {
            for (uint8_t* p = sector->getBegin(); p < sector->getEnd();
                 p += reinterpret_cast<hkpAgent1nEntry*>(p)->m_size) {
                auto* e = reinterpret_cast<hkpAgent1nEntry*>(p);
                if (e->m_streamCommand >= COMMAND_AGENT && e->m_streamCommand <= COMMAND_AGENT_TIM_FLIPPED) {
                    if (hkpAgent1nTrack* child =
                            ownTrack(kindOf(dispatcher, e->m_agentType), hkAgent1nMachine::getAgentData(e))) {
                        freeBuiltTrack(dispatcher, *child, true);
                        // Matches the placement new; the memory itself belongs to the sector.
                        child->~hkpAgent1nTrack();
                    }
                }
            }
        }
        hkThreadMemory::getInstance().deallocateBlock(sector, hkpAgent1nSector::SECTOR_SIZE, HK_MEMORY_CLASS_COLLIDE);
    }
    track.m_sectors.clear();
}

// The record's contact list against the live pair's: same user-data counts, consistent sizes
// and a point-id table naming each point once.
bool checkSavedContacts(const hkpSerializedAgentNnEntry& r, const hkpSimpleContactConstraintData& live)
{
    const hkpSimpleContactConstraintAtom& a = r.m_atom;
    const int n = a.m_numContactPoints;
    // The property bytes are later copied in one block, so the layouts must agree exactly: same
    // user-data counts and striding. The number of points must fit what the live atom can hold.
    if (a.m_numUserDatasForBodyA != live.m_atom->m_numUserDatasForBodyA ||
        a.m_numUserDatasForBodyB != live.m_atom->m_numUserDatasForBodyB ||
        a.m_contactPointPropertiesStriding != live.m_atom->m_contactPointPropertiesStriding ||
        n > live.m_atom->m_maxNumContactPoints || r.m_contactPoints.getSize() != n ||
        r.m_propertiesStream.getSize() != n * a.m_contactPointPropertiesStriding ||
        r.m_cpIdMgr.getSize() > hkpSimpleContactConstraintData::FREE_ID) {
        return false;
    }
    // The id table must name each point exactly once. For n = 2, the table 1, FREE_ID, 0 passes;
    // 0, 0 fails at the repeated index; a lone 0 fails at the end, since 1 point of 2 is named.
    bool seen[256] = {};
    int used = 0;
    for (int i = 0; i < r.m_cpIdMgr.getSize(); ++i) {
        const int index = r.m_cpIdMgr[i];
        if (index == hkpSimpleContactConstraintData::FREE_ID) {
            continue;
        }
        if (index >= n || seen[index]) {
            return false;
        }
        seen[index] = true;
        ++used;
    }
    return used == n;
}

void fireRestoredEvents(const hkpLoadContactPointsOptions& options, hkpWorld* world, hkpAgentNnEntry* entry,
                        hkpSimpleConstraintContactMgr* mgr)
{
    hkpSimpleContactConstraintData& data = mgr->m_contactData;
    hkpEntity* a = mgr->m_constraint.m_entities[0];
    hkpEntity* b = mgr->m_constraint.m_entities[1];
    const hkpCdBody* bodyA = options.m_passCollidables ? entry->m_collidable[0] : nullptr;
    const hkpCdBody* bodyB = options.m_passCollidables ? entry->m_collidable[1] : nullptr;
    // Runs over ids, not point indices: listeners get the id, and findPoint and findProperties
    // turn it into the point.
    for (int id = 0; id < data.m_pointIds.getSize(); ++id) {
        if (data.m_pointIds[id] == hkpSimpleContactConstraintData::FREE_ID) {
            continue;
        }
        if (options.m_fireContactPointAdded) {
            hkpContactAddedEvent event;
            event.m_bodyA = bodyA;
            event.m_bodyB = bodyB;
            event.m_contactPoint = data.findPoint(id);
            event.m_properties = data.findProperties(id);
            event.m_contactMgr = mgr;
            event.m_pointId = uint16_t(id);
            world->fireContactPointAdded(event);
            hkpEntityCallbackUtil::fireContactPointAdded(a, event);
            hkpEntityCallbackUtil::fireContactPointAdded(b, event);
        }
        // Fetched after the added callbacks have run, so the flags tested here are the ones they
        // left. A point still flagged as new gets no confirmed event.
        hkpContactProperties* props = data.findProperties(id);
        if (options.m_fireContactPointConfirmed && props &&
            !(props->m_contactFlags & hkpContactProperties::CONTACT_IS_NEW)) {
            hkpContactConfirmedEvent event;
            event.m_collidableA = options.m_passCollidables ? entry->m_collidable[0] : nullptr;
            event.m_collidableB = options.m_passCollidables ? entry->m_collidable[1] : nullptr;
            event.m_contactPoint = data.findPoint(id);
            event.m_properties = props;
            event.m_contactData = &data;
            world->fireContactPointConfirmed(event);
            hkpEntityCallbackUtil::fireContactPointConfirmed(a, event);
            hkpEntityCallbackUtil::fireContactPointConfirmed(b, event);
        }
    }
}

// Writes one record back into the pair's existing agent entry.
bool restoreRecord(const hkpLoadContactPointsOptions& options, hkpWorld* world, hkpSerializedAgentNnEntry& r,
                   hkpEntity* bodyA, hkpEntity* bodyB, hkpAgentNnEntry* entry)
{
    // Order matters: the tests of the record come before the live pair is changed, apart from the
    // merging of two islands. Until the agent is destroyed, false therefore leaves the pair's
    // contacts as they were; afterwards only a failed buildTrack returns false, with the pair left
    // without points.
    const hkpCollisionDispatcher& dispatcher = *world->m_collisionDispatcher;
    const int command = entry->m_streamCommand;
    if (command < COMMAND_AGENT || command > COMMAND_AGENT_TIM_FLIPPED) {
        return false;
    }
    const Kind kind = kindOf(dispatcher, entry->m_agentType);
    auto* mgr = dynamic_cast<hkpSimpleConstraintContactMgr*>(entry->m_contactMgr);
    if (kind == Kind::INVALID_AGENT_TYPE || int8_t(kind) != r.m_agentType || !mgr) {
        return false;
    }
    // The saved entry must be an image of this build's agent of the same form.
    const uint8_t* saved = r.m_nnEntryData;
    // Command and type byte have to be equal, not just the kind: the command fixes where the
    // agent's data starts, and the bytes are pasted over the live ones unchanged.
    if (!hkAgentNnMachine::checkSavedEntry(saved, NN_SAVED_SIZE, dispatcher) || saved[0] != command ||
        saved[1] != entry->m_agentType) {
        return false;
    }
    const int dataOffset = agentDataOffset(command);
    // ownTrack only reads the saved bytes here
    auto* savedData = const_cast<uint8_t*>(saved + dataOffset);
    // Decided from the saved bytes, because they will replace the live ones; a live convex list
    // agent may be in the other mode at present.
    const bool hasTrack = ownTrack(kind, savedData) != nullptr;
    if (hasTrack && !checkSavedTrack(dispatcher, r.m_trackInfo, 0)) {
        return false;
    }
    // The live entry may hold the two bodies the other way round from the record. The saved agent
    // data depends on the order, so the live pair is turned, not the data.
    const bool swapped = hkpWorldObject::fromCollidable(entry->m_collidable[0]) != bodyA;
    hkpSimpleContactConstraintData& contact = mgr->m_contactData;
    if (swapped) {
        if (contact.m_atom->m_numUserDatasForBodyA != contact.m_atom->m_numUserDatasForBodyB) {
            return false; // the live list's layout follows the pair's order
        }
        // The agent must serve the pair in the record's order too (a list agent, say, reads its
        // second body as the list).
        const int typeA = entry->m_collidable[1]->m_shape->getType();
        const int typeB = entry->m_collidable[0]->m_shape->getType();
        // The types are taken crosswise, as the pair will stand after turning. Either setting of
        // the last argument may give the live agent's index.
        if (dispatcher.getAgent3Index(typeA, typeB, false) != entry->m_agentType &&
            dispatcher.getAgent3Index(typeA, typeB, true) != entry->m_agentType) {
            return false;
        }
    }
    if (!checkSavedContacts(r, contact)) {
        return false;
    }

    // The island of the contact: B's, or A's when B is fixed; two moving bodies share one.
    if (!bodyA->isFixed() && !bodyB->isFixed() && bodyA->getSimulationIsland() != bodyB->getSimulationIsland()) {
        hkpWorldOps::mergeIslandsOfEntities(world, bodyA, bodyB);
    }
    hkpSimulationIsland* island = bodyB->isFixed() ? bodyA->getSimulationIsland() : bodyB->getSimulationIsland();
    // Points and constraint are added through this island, and swapCollidables works on its track,
    // so the entry must be one that this track holds.
    if (!island || !hkAgentNnMachine::holdsEntry(island->m_agentTrack, entry)) {
        return false;
    }

    // The agent gives back its points and whatever it owns; its bytes are then replaced.
    const auto& funcs = dispatcher.getAgent3Funcs(entry->m_agentType);
    if (funcs.m_destroyFunc) {
        funcs.m_destroyFunc(entry, entry->getAgentData(), mgr, *island, &dispatcher);
    }
    hkArray<hkContactPointId> leftover;
    // Ids are gathered first and removed afterwards, so the removals do not disturb the table
    // while it is being read. The live list is then empty and can be filled from index 0.
    mgr->collectPointIds(leftover);
    for (int i = 0; i < leftover.getSize(); ++i) {
        mgr->removeContactPoint(leftover[i], island);
    }

    if (swapped) {
        // the entry and its track's record of it turn round together (the track holds it)
        hkAgentNnMachine::swapCollidables(island->m_agentTrack, entry);
        std::swap(mgr->m_constraint.m_entities[0], mgr->m_constraint.m_entities[1]);
        // A constraint still in the world keeps its record in the master's list: the record's
        // pair turns round with it and names the same master from the other side.
        if (hkpConstraintInternal* internal = mgr->m_constraint.m_internal) {
            std::swap(internal->m_entities[0], internal->m_entities[1]);
            // The index follows the same entity to its new place: master 0 becomes 1 - 0 = 1.
            internal->m_whoIsMaster = uint8_t(1 - internal->m_whoIsMaster);
        }
    }

    auto* bytes = reinterpret_cast<uint8_t*>(entry);
    // The first 40 bytes stay live: they hold this world's pointers and the header. For a TIM
    // entry the copy includes the separating-normal fields, which start at byte 40.
    std::memcpy(bytes + NN_BODY_OFFSET, saved + NN_BODY_OFFSET, sizeof(hkpAgentNnEntry) - NN_BODY_OFFSET);
    // Part of the header that was not copied, so it is set on its own from byte 2 of the image.
    entry->m_numContactPoints = saved[2];
    if (hasTrack) {
        hkpAgent1nTrack* track = ownTrack(kind, entry->getAgentData());
        if (!buildTrack(dispatcher, r.m_trackInfo, *track)) {
            // buildTrack leaves a track without sectors when it fails, so the track is initialised
            // afresh, and the count is cleared to match the emptied contact list.
            hkAgent1nMachine::init(*track);
            entry->m_numContactPoints = 0;
            return false;
        }
    }

    const int n = r.m_atom.m_numContactPoints;
    if (n > 0) {
        // A constraint without an owner is entered with the island before points are added; one
        // that is still owned keeps its place.
        if (!mgr->m_constraint.m_owner) {
            island->addConstraintToOwner(&mgr->m_constraint);
        }
        // Called n times only to grow the point and property lists; the returned pointers are not
        // used, and the contents come from the block copies below. checkSavedContacts has made
        // sure that n fits.
        for (int i = 0; i < n; ++i) {
            hkContactPoint* cp;
            hkpContactProperties* props;
            contact.allocateContactPoint(island, &cp, &props);
        }
        std::memcpy(static_cast<void*>(contact.getContactPoints()), r.m_contactPoints.begin(),
                    sizeof(hkContactPoint) * size_t(n));
        std::memcpy(static_cast<void*>(contact.getProperties(0)), r.m_propertiesStream.begin(),
                    size_t(r.m_propertiesStream.getSize()));
        contact.m_atom->m_info = r.m_atom.m_info;
        if (options.m_clearUserData) {
            for (int i = 0; i < n; ++i) {
                contact.getProperties(i)->m_userData = 0;
            }
        }
    }
    // Replaces the ids handed out by the allocations with the saved table, free ids included. The
    // restored agent data names its points by these ids, so both must come from the same record.
    contact.m_pointIds.setSize(r.m_cpIdMgr.getSize());
    if (r.m_cpIdMgr.getSize() > 0) {
        std::memcpy(contact.m_pointIds.begin(), r.m_cpIdMgr.begin(), size_t(r.m_cpIdMgr.getSize()));
    }
    // Fired last, when callbacks can look up each restored point.
    fireRestoredEvents(options, world, entry, mgr);
    return true;
}

} // namespace

void hkpSaveContactPointsUtil::loadWithSelector(const hkpLoadContactPointsOptions& options,
                                                hkpPhysicsSystemWithContacts* system, hkpWorld* world,
                                                EntitySelector& selector)
{
    if (!system || !world || !world->m_collisionDispatcher) {
        return;
    }
    world->lockCriticalOperations();
    // Backwards, so that removing record i leaves the indices still to come unchanged.
    for (int i = system->m_contacts.getSize() - 1; i >= 0; --i) {
        hkpSerializedAgentNnEntry* r = system->m_contacts[i];
        if (!r) {
            continue;
        }
        hkpEntity* a = r->m_bodyA;
        hkpEntity* b = r->m_bodyB;
        if (r->m_useEntityIds) {
            // The record's ids mean nothing without the caller's mapping; if it is missing, both
            // bodies are null and the record is skipped.
            a = options.m_idToEntity ? options.m_idToEntity(r->m_bodyAId) : nullptr;
            b = options.m_idToEntity ? options.m_idToEntity(r->m_bodyBId) : nullptr;
        }
        // One accepted body is enough: with only A listed, the contact A-B is still restored.
        if (!a || !b || a->getWorld() != world || b->getWorld() != world ||
            (!selector.isEntityOk(a) && !selector.isEntityOk(b))) {
            continue;
        }
        hkpAgentNnEntry* entry = hkAgentNnMachine::findAgent(*a->getCollidable(), *b->getCollidable());
        if (!entry) {
            continue;
        }
        // A foreign record is converted in place before restoreRecord reads its blocks; a native
        // one skips the conversion.
        bool ok = r->isNativeByteOrder() || hkpSaveContactPointsEndianUtil::swapEndianType(*world->m_collisionDispatcher, *r);
        ok = ok && restoreRecord(options, world, *r, a, b, entry);
        // Only records that were tried and refused are removed; those skipped above, for instance
        // for a missing pair, stay in the system.
        if (!ok && options.m_removeFailedEntries) {
            system->removeContact(i);
        }
    }
    world->unlockCriticalOperations();
}

void hkpSaveContactPointsUtil::loadContactPoints(const hkpLoadContactPointsOptions& options,
                                                 hkpPhysicsSystemWithContacts* system, hkpWorld* world)
{
    hkEntitySelectorAll all;
    loadWithSelector(options, system, world, all);
}

void hkpSaveContactPointsUtil::loadContactPointsOfEntities(const hkpLoadContactPointsOptions& options,
                                                           hkpPhysicsSystemWithContacts* system,
                                                           hkpEntity* const* entities, int numEntities)
{
    if (!entities || numEntities <= 0 || !entities[0]) {
        return;
    }
    hkEntitySelectorListed listed(entities, numEntities);
    // The first entity decides the world. Contacts of listed entities in another world are skipped
    // by loadWithSelector, and nothing is loaded when the first entity is in no world.
    loadWithSelector(options, system, entities[0]->getWorld(), listed);
}

namespace {
// Every contact point of the world, saved without entity ids.
hkpPhysicsSystem* saveWorldContacts(const hkpWorld* world)
{
    // The creation reference passes to the caller. Null comes back if the system could not be
    // created.
    hkpPhysicsSystemWithContacts* system = hkCreateObject<hkpPhysicsSystemWithContacts>();
    if (system) {
        hkpSaveContactPointsUtil::saveContactPoints(hkpSaveContactPointsOptions{}, world, system);
    }
    return system;
}

// A rebuilt world's contacts: user data kept, both callbacks fired without collidables, and the
// data's records left in place whatever happens to them.
void loadWorldContacts(hkpPhysicsSystem* system, hkpWorld* world)
{
    auto* withContacts = dynamic_cast<hkpPhysicsSystemWithContacts*>(system);
    if (!withContacts) {
        return;
    }
    hkpLoadContactPointsOptions options;
    options.m_removeFailedEntries = false;
    options.m_clearUserData = false;
    options.m_fireContactPointAdded = true;
    options.m_fireContactPointConfirmed = true;
    options.m_passCollidables = false;
    hkpSaveContactPointsUtil::loadContactPoints(options, withContacts, world);
}
} // namespace

// Lets physics data save and load contacts through two static function pointers, so the hooks lead
// here only after this has run. Calling it again stores the same pointers.
void hkpSaveContactPointsUtil::installPhysicsDataHooks()
{
    hkpPhysicsData::s_contactHooks.m_saveContactPoints = &saveWorldContacts;
    hkpPhysicsData::s_contactHooks.m_loadContactPoints = &loadWorldContacts;
}
