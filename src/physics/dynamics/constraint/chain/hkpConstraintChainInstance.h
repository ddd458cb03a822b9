#pragma once
// A chain instance: the ordered bodies of a constraint chain. Its action, attached to all of them,
// keeps the chain's bodies in one simulation island; a world that holds the chain holds the
// action too.
#include "physics/base/container/hkArray.h"
#include "physics/dynamics/action/hkpAction.h"
#include "physics/dynamics/constraint/hkpConstraintInstance.h"

class hkpConstraintChainData;
class hkpConstraintChainInstance;

class hkpConstraintChainInstanceAction : public hkpAction {
public:
    explicit hkpConstraintChainInstanceAction(hkpConstraintChainInstance* chain) : m_constraintInstance(chain) {}
    explicit hkpConstraintChainInstanceAction(hkFinishLoadedObjectFlag f) : hkpAction(f) {}

    // The chain needs no work of its own per step: the action only binds the bodies together.
    void applyActionStep(const hkStepInfo&) override {}
    void collectEntities(hkArray<hkpEntity*>& entitiesOut) override;
    void onEntityRemoved(hkpEntity* entity) override;

    // Not counted: the chain holds the action, not the other way round.
    hkpConstraintChainInstance* m_constraintInstance;
};

class hkpConstraintChainInstance : public hkpConstraintInstance {
public:
    explicit hkpConstraintChainInstance(hkpConstraintChainData* data);
    // Finishing a chain loaded in place: its stored bodies and action are kept.
    explicit hkpConstraintChainInstance(hkFinishLoadedObjectFlag f) : hkpConstraintInstance(f), m_chainedEntities(f) {}
    ~hkpConstraintChainInstance() override;

    InstanceType getType() const override { return TYPE_CHAIN; }
    // Appends the next body of the chain (counted); the first two also fill the entity pair.
    void addEntity(hkpEntity* entity);
    // A chained body leaves the world: the chain's action leaves it and the chain leaves its
    // island.
    void onEntityRemoved(hkpEntity* entity) override;

    hkpConstraintChainInstanceAction* getAction() const { return m_action; }
    // A new chain (reference count 1) sharing this chain's data and priority over the given
    // bodies, in order; null, with a report, when their count differs from this chain's.
    hkpConstraintChainInstance* cloneChain(const hkArray<hkpEntity*>& newEntities) const;

    hkArray<hkpEntity*> m_chainedEntities;
    hkpConstraintChainInstanceAction* m_action;
};
