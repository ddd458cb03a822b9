#pragma once
// Copies the live collision state of pairs of bodies (agent entries, contact points and their
// properties) out of a world into serialisable records (hkpSerializedAgentNnEntry) collected in
// an hkpPhysicsSystemWithContacts. Saving reads the world's islands and agents: call it while the
// world is not stepping.
class hkpWorld;
class hkpEntity;
class hkpPhysicsSystemWithContacts;
struct hkpAgentNnEntry;

struct hkpSaveContactPointsOptions {
    // Records name their bodies by entityToId's answer instead of holding them.
    bool m_useEntityIds = false;
    unsigned long (*m_entityToId)(const hkpEntity* entity) = nullptr;
};

struct hkpLoadContactPointsOptions {
    // A record that cannot be restored is released and the last record takes its place.
    bool m_removeFailedEntries = true;
    // The user-data word of every restored point's properties is set to 0.
    bool m_clearUserData = false;
    // Finds the body of a record saved with entity ids (null: that record is skipped).
    hkpEntity* (*m_idToEntity)(unsigned long id) = nullptr;
    bool m_fireContactPointAdded = false;
    bool m_fireContactPointConfirmed = false;
    // The events name the pair's collidables; otherwise none.
    bool m_passCollidables = false;
};

// Loading writes the records back into the agents of another world built from the same bodies:
// a record is restored only into an existing agent entry of the same agent type and of this
// build's layout; its contact points and point ids replace the pair's. The world's pending
// operations are held back for the whole call.
class hkpSaveContactPointsUtil {
public:
    class EntitySelector {
    public:
        virtual ~EntitySelector() = default;
        virtual bool isEntityOk(const hkpEntity* entity) = 0;
    };

    // Every pair of the world's active islands, then of its inactive islands.
    static void saveContactPoints(const hkpSaveContactPointsOptions& options, const hkpWorld* world,
                                  hkpPhysicsSystemWithContacts* system);
    // The pairs of the given entities, each pair once.
    static void saveContactPointsOfEntities(const hkpSaveContactPointsOptions& options, hkpEntity* const* entities,
                                            int numEntities, hkpPhysicsSystemWithContacts* system);
    // The given agent entries, with the world of the first entry's first body.
    static void saveContactPointsOfAgentEntries(const hkpSaveContactPointsOptions& options,
                                                hkpAgentNnEntry* const* entries, int numEntries,
                                                hkpPhysicsSystemWithContacts* system);

    // Every record whose bodies are in the world.
    static void loadContactPoints(const hkpLoadContactPointsOptions& options, hkpPhysicsSystemWithContacts* system,
                                  hkpWorld* world);
    // The records naming one of the given entities, into the first entity's world.
    static void loadContactPointsOfEntities(const hkpLoadContactPointsOptions& options,
                                            hkpPhysicsSystemWithContacts* system, hkpEntity* const* entities,
                                            int numEntities);

    // Lets hkpPhysicsData save and load the contact points of whole worlds through this utility.
    static void installPhysicsDataHooks();

private:
    static void loadWithSelector(const hkpLoadContactPointsOptions& options, hkpPhysicsSystemWithContacts* system,
                                 hkpWorld* world, EntitySelector& selector);
};
