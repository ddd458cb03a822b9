// The articulated-body solver's view of a rigid-body system: its main part's body.
#include "game/vehicle/RigidBodyPart.h"
#include "game/vehicle/RigidBodySystem.h"

// Looks the main part up on each call and copies the vector out, so the result does not follow the
// body when it moves on. A system with no main part reports the origin; out is written on both
// paths.
void RigidBodySystem::GetPosition(bVector3* out) const
{
    const RigidBodyPart* main = GetMainPart();
    *out = main != nullptr ? *main->GetPosition() : bVector3{0, 0, 0};
}

void RigidBodySystem::SetPosition(const bVector3& position)
{
    // With no main part the value is dropped, so a GetPosition afterwards still gives zero. The
    // other setters here do the same.
    if (RigidBodyPart* main = GetMainPart())
        main->SetPosition(position);
}

void RigidBodySystem::GetAngularVelocity(bVector3* out) const
{
    if (const RigidBodyPart* main = GetMainPart())
        main->GetAngularVelocity(out);
    else
        *out = bVector3{0, 0, 0};
}

void RigidBodySystem::SetAngularVelocity(const bVector3& velocity)
{
    if (RigidBodyPart* main = GetMainPart())
        main->SetAngularVelocity(velocity);
}

void RigidBodySystem::GetLinearVelocity(bVector3* out) const
{
    const RigidBodyPart* main = GetMainPart();
    *out = main != nullptr ? *main->GetLinearVelocity() : bVector3{0, 0, 0};
}

void RigidBodySystem::SetLinearVelocity(const bVector3& velocity)
{
    if (RigidBodyPart* main = GetMainPart())
        main->SetLinearVelocity(velocity);
}

void RigidBodySystem::GetTransform(bMatrix4* out) const
{
    // The base version is named in full because a plain GetTransform(out) would call this method
    // again without end.
    if (const RigidBodyPart* main = GetMainPart())
        main->GetMatrix(out);
    else
        IDynamicsEntity::GetTransform(out);
}

void RigidBodySystem::SetOrientation(const bMatrix4& rotation)
{
    if (RigidBodyPart* main = GetMainPart())
        main->SetOrientation(rotation);
}

void RigidBodySystem::GetOrientation(bVector4* out) const
{
    // The fallback is the identity rotation, with w last; four zeros would not be a rotation.
    if (const RigidBodyPart* main = GetMainPart())
        main->GetOrientation(out);
    else
        *out = bVector4{0, 0, 0, 1};
}

void RigidBodySystem::SetOrientation(const bVector4& quaternion)
{
    if (RigidBodyPart* main = GetMainPart())
        main->SetOrientation(quaternion);
}

void RigidBodySystem::GetCenterOfMass(bVector3* out) const
{
    const RigidBodyPart* main = GetMainPart();
    *out = main != nullptr ? main->GetBodyCenterOfMass() : bVector3{0, 0, 0};
}
