#pragma once
// Drags a point of a body towards a moving target through a critically shaped impulse each step,
// capped at a force relative to the body's mass. Observers registered as apply callbacks hear
// every impulse it applies.
#include "physics/base/container/hkArray.h"
#include "physics/dynamics/action/hkpAction.h"

class hkpRigidBody;
class hkpMouseSpringAction;

typedef void (*hkpMouseSpringApplyCallback)(hkpMouseSpringAction* action, const hkStepInfo& stepInfo,
                                             const hkVector4& impulse);

class hkpMouseSpringAction : public hkpUnaryAction {
public:
    // Defaults: damping 0.5, elasticity 0.3, relative force 250, object damping 0.95.
    explicit hkpMouseSpringAction(hkpRigidBody* body = nullptr);
    hkpMouseSpringAction(const hkVector4& positionInRbLocal, const hkVector4& mousePositionInWorld,
                         float springDamping, float springElasticity, float objectDamping, hkpRigidBody* body,
                         const hkArray<hkpMouseSpringApplyCallback>* applyCallbacks = nullptr);
    // Loading: no entity, no world or island, user value 0, no callbacks; the spring values stay.
    explicit hkpMouseSpringAction(hkFinishLoadedObjectFlag f);

    // Wakes the body first when the target moves by more than 0.001 on any axis.
    void setMousePosition(const hkVector4& position);
    void setMaxRelativeForce(float force) { m_maxRelativeForce = force; }

    void applyActionStep(const hkStepInfo& stepInfo) override;
    void onEntityRemoved(hkpEntity* entity) override;
    hkpAction* cloneAction(const hkArray<hkpEntity*>& newEntities, const hkArray<hkpPhantom*>& newPhantoms) const override;

    hkVector4 m_positionInRbLocal;
    hkVector4 m_mousePositionInWorld;
    float m_springDamping;
    float m_springElasticity;
    float m_maxRelativeForce;
    float m_objectDamping;
    uint32_t m_shapeKey;
    hkArray<hkpMouseSpringApplyCallback> m_applyCallbacks;

private:
    void findShapeKey();
};
