#pragma once
// Contact modifiers: small atoms put in front of one pair's contact constraint to change how the
// solver treats it (the bodies' masses as this contact sees them, a soft contact, a moving or
// viscous surface). Each takes the pair's contact manager; a manager without a contact
// constraint is left alone. Disabling and enabling a whole constraint lives with the constraint
// instance (hkpConstraintEnabling.h).
class hkpContactMgr;
class hkpEntity;
class hkpSimulationIsland;
struct hkVector4;

namespace hkpResponseModifier {

// The entity is seen with its inverse masses scaled by factorForEntity, the other body by
// factorForOther.
void setMassChangerModifier(hkpContactMgr* manager, hkpEntity* entity, hkpSimulationIsland* island,
                            float factorForEntity, float factorForOther);
// A contact that pushes bodies apart by tau of its error per step, at most maxAcceleration.
void setSoftContactModifier(hkpContactMgr* manager, hkpSimulationIsland* island, float tau, float maxAcceleration);
// The entity's surface moves at the velocity (a conveyor belt).
void setSurfaceVelocity(hkpContactMgr* manager, hkpEntity* entity, hkpSimulationIsland* island,
                        const hkVector4& velocity);
void clearSurfaceVelocity(hkpContactMgr* manager, hkpSimulationIsland* island);
void setSurfaceViscosity(hkpContactMgr* manager, hkpSimulationIsland* island);

} // namespace hkpResponseModifier
