#pragma once
// The world's border: six flat box phantoms on the faces of the broadphase box. An entity whose
// bounds reach a plate is handled by the border's behaviour (fixed, removed or left alone);
// phantoms and other plates are ignored.
#include "physics/base/object/hkReferencedObject.h"
#include "physics/dynamics/phantom/hkpPhantom.h"
#include "physics/dynamics/world/hkpWorldListeners.h"

class hkpWorld;
class hkpEntity;

class hkpBroadPhaseBorder : public hkReferencedObject,
                            public hkpWorldDeletionListener,
                            public hkpPhantomOverlapListener {
public:
    enum Face : int { POS_X = 0, NEG_X, POS_Y, NEG_Y, POS_Z, NEG_Z, NUM_FACES };

    // Registers with the world's deletion listeners (holding a reference for that registration)
    // and adds the six plates to the world.
    hkpBroadPhaseBorder(hkpWorld* world, int behaviour);
    // Releases the plates still held; does not take them out of a world.
    ~hkpBroadPhaseBorder() override;
    int getAllocationTag() const override { return 13; }

    // An entity reached a plate. Subclasses may handle it themselves.
    virtual void onEntityAtBorder(hkpEntity* entity);
    // Takes the plates out of the world and lets go of the world.
    virtual void detachFromWorld();

    void worldDeletedCallback(hkpWorld* world) override { onWorldDeleted(world); }
    // Unregisters from the world and drops the registration's reference (which may delete the
    // border).
    void onWorldDeleted(hkpWorld* world);

    void onOverlapAdded(hkpOverlapAddedEvent& event) override;
    void onOverlapRemoved(hkpOverlapRemovedEvent&) override {}

    // The flat box of one face of the world box.
    static hkAabb faceBox(int face, const hkVector4& worldMin, const hkVector4& worldMax);

    hkpWorld* m_world;
    hkpAabbPhantom* m_phantoms[NUM_FACES] = {};
    int m_type; // hkpWorldCinfo::BroadPhaseBorderBehaviour
};
