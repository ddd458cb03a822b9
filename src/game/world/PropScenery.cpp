/*
 * Ties placed props to simulation models and keeps the placement's shown or hidden state in step
 * with who draws the prop. CreateSceneryModel checks limits and assets, then builds a Scenery, or
 * an Animation when the placement has an animation handle. Reset shows the placement and sets the
 * trigger up again; opening the render service, Deactivate and Release hide it. That shown state
 * in turn decides whether IsDormant and GetTransform answer from the placement or from the base.
 * UpdateAnimatedProps drives the registered animations, which write their animator's pose into the
 * placement.
 */
#include "game/world/PropScenery.h"

#include "game/core/math/bQuaternion.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/CollisionChunk.h"
#include "game/physics/scgTypes.h"
#include "game/world/ModelCollisionProxy.h"

#include <algorithm>
#include <vector>

namespace Props {

namespace {
int gScenery = 0;
// Holds plain pointers without owning them; the constructor of Animation adds an entry and its
// destructor takes it out.
std::vector<Animation*> gAnimated;
} // namespace

// ---- Scenery ----

int Scenery::Count() { return gScenery; }

Scenery::Scenery(Placement* placement, const scgBounds* collision, Attrib::Collection* collection, uint32_t renderKey,
                 const PropPartsRecord* parts)
    : BaseModel(renderKey, collision, kRootKey, nullptr, collection, parts, 0, false), ISceneryModel(this),
      fPlacement(placement)
{
    // Runs before the Animation part exists, so an animated prop's trigger is first placed from
    // the pose stored in the placement.
    Reset();
    ++gScenery;
}

Scenery::~Scenery()
{
    if (fPlacement != nullptr) {
        // The back pointer must go before the model does; the placement is then shown, so the prop
        // is drawn as static scenery again.
        fPlacement->model = nullptr;
        ShowPlacement(*fPlacement);
    }
    --gScenery;
}

bool Scenery::GetWorldMatrix(bMatrix4* out) const
{
    const scgBounds* c = GetCollisionBounds();
    if (c == nullptr || fPlacement == nullptr)
        return false;
    const bVector4 q = fPlacement->orientation;
    bQuaternionToMatrix(&q, out);
    // The bounds' offset is in the prop's own frame, so it is turned before it is added. With no
    // rotation, offset (1, 0, 0) at position (10, 0, 5) gives translation (11, 0, 5).
    const bVector3 offset{c->fPosition[0], c->fPosition[1], c->fPosition[2]};
    bVector3 turned;
    bQuaternionRotate(&q, &offset, &turned);
    out->v0.w = out->v1.w = out->v2.w = 0.0f;
    out->v3 = bVector4{fPlacement->position.x + turned.x, fPlacement->position.y + turned.y,
                       fPlacement->position.z + turned.z, 1.0f};
    return true;
}

void Scenery::Reset()
{
    ClearSimulation();
    // From here IsDormant answers false and GetTransform reads the placement instead of the base.
    if (fPlacement != nullptr)
        ShowPlacement(*fPlacement);
    SetServiceState(0, 0.0f);
    fSmackCount = 0;
    const bool sequence = ReadBool(kSequenceWhileIntact);
    const bool untouchable = ReadBool(kNoSmackTrigger);
    bMatrix4 m;
    // A prop without a usable world matrix loses its trigger just like an untouchable one.
    if (!untouchable && GetWorldMatrix(&m))
        UpdateSmackTrigger(m, true);
    else
        DeleteSmackTrigger();
    if (sequence || untouchable)
        StartSequenceFromAttributes();
    if (ReadBool(kCameraAvoidable))
        JoinCameraAvoidList();
    SetAvoidable(ReadBool(kAIAvoidable));
}

void Scenery::Wake()
{
    // Only an intact prop can be woken: no open service, no attached object and not dormant.
    if (!IsServiceClosed() || GetModelSimable() != nullptr || IsDormant())
        return;
    bMatrix4 m;
    GetTransform(&m);
    UpdateSmackTrigger(m, true);
    GetSmackTrigger()->Notify();
    DisarmSmackTrigger();
}

bool Scenery::IsDormant() const
{
    // The base is asked only once the placement is hidden; a shown prop counts as awake.
    if (fPlacement != nullptr && IsPlacementShown(*fPlacement))
        return false;
    return BaseModel::IsDormant();
}

void Scenery::Deactivate()
{
    BaseModel::Deactivate();
    if (fPlacement != nullptr)
        HidePlacement(*fPlacement);
    DisarmSmackTrigger();
}

void Scenery::GetTransform(bMatrix4* out) const
{
    if (fPlacement != nullptr && IsPlacementShown(*fPlacement)) {
        // Identity stands in when there are no collision bounds, so the caller still gets a
        // defined matrix.
        if (!GetWorldMatrix(out))
            *out = bMatrix4{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        return;
    }
    BaseModel::GetTransform(out);
}

void Scenery::Release()
{
    CloseService();
    DetachSimable();
    StopAllEffects();
    DisarmSmackTrigger();
    if (fPlacement != nullptr)
        HidePlacement(*fPlacement);
}

void Scenery::OnSimableAttached()
{
    BaseModel::OnSimableAttached();
    // Release leaves this count alone; Reset sets it back to zero.
    ++fSmackCount;
}

void Scenery::OnServiceOpened()
{
    BaseModel::OnServiceOpened();
    // Without a service nothing else would draw the prop, so the placement then stays visible.
    if (GetService() != nullptr && fPlacement != nullptr)
        HidePlacement(*fPlacement);
}

// ---- Animation ----

Animation::Animation(Placement* placement, const scgBounds* collision, Attrib::Collection* collection,
                     uint32_t renderKey, const PropPartsRecord* parts)
    : Scenery(placement, collision, collection, renderKey, parts)
{
    // A failed read is accepted here: the placement keeps its stored pose and both velocities stay
    // zero.
    ReadAnimator();
    gAnimated.push_back(this);
}

Animation::~Animation() { gAnimated.erase(std::remove(gAnimated.begin(), gAnimated.end(), this), gAnimated.end()); }

bool Animation::ReadAnimator()
{
    if (fPlacement == nullptr || fPlacement->handle == nullptr || fPlacement->handle->animator == nullptr)
        return false;
    bMatrix4 m;
    bVector3 linear, angular;
    if (!fPlacement->handle->animator->GetTransform(&m, &linear, &angular))
        return false;
    // Takes the animator's translation without the bounds' offset, because GetWorldMatrix adds
    // that itself.
    fPlacement->position = bVector3{m.v3.x, m.v3.y, m.v3.z};
    bMatrixToQuaternion(&m, &fPlacement->orientation);
    fLinear = linear;
    fAngular = angular;
    return true;
}

bool Animation::FollowsAnimator() const { return fPlacement != nullptr && !IsDormant() && IsServiceClosed(); }

void Animation::Follow()
{
    // The order matters: a smacked or dormant prop stops before ReadAnimator can overwrite its
    // placement.
    if (!FollowsAnimator() || !ReadAnimator())
        return;
    // The trigger is null for props that have none. GetTransform must follow ReadAnimator to pick
    // up the new pose.
    if (ModelCollisionProxy* trigger = GetSmackTrigger()) {
        bMatrix4 m;
        GetTransform(&m);
        bVector3 h;
        GetHalfExtents(&h);
        trigger->Update(m, h);
    }
}

void Animation::GetLinearVelocity(bVector3* out) const
{
    if (FollowsAnimator())
        *out = fLinear;
    else
        BaseModel::GetLinearVelocity(out);
}

void Animation::GetAngularVelocity(bVector3* out) const
{
    if (FollowsAnimator())
        *out = fAngular;
    else
        BaseModel::GetAngularVelocity(out);
}

void UpdateAnimatedProps()
{
    // Walking a copy keeps the loop valid if a prop registers meanwhile. The copy keeps no prop
    // alive, so none may be destroyed during the walk.
    const std::vector<Animation*> props = gAnimated;
    for (Animation* a : props)
        a->Follow();
}

Scenery* CreateSceneryModel(Placement* placement, Attrib::Collection* collection)
{
    if (placement == nullptr || Scenery::Count() >= Scenery::kMaxScenery || !Sim::Model::CanCreate())
        return nullptr;
    const scgHeader* header = FindCollisionHeader(placement->collisionKey);
    const scgBounds* collision = header != nullptr ? header->fRoot : nullptr;
    if (collision == nullptr || collection == nullptr)
        return nullptr;
    const float* h = collision->fHalfDimensions;
    // Written as a negated test so that NaN is refused along with zero: (0, 0, 0) sums to 0 and
    // fails, (0.5, 0, 0) sums to 0.25 and passes.
    if (!(h[0] * h[0] + h[1] * h[1] + h[2] * h[2] > 0.0f))
        return nullptr;
    // The instance draws the intact prop; a placement naming none the world has gets no model.
    uint32_t renderKey = 0;
    const PropPartsRecord* parts = nullptr;
    if (!Seam<IRenderWorld>::Get().GetSceneryInstanceModel(placement->instance, &renderKey, &parts))
        return nullptr;
    if (renderKey == 0)
        renderKey = BaseModel::kFallbackRenderKey;
    if (placement->handle != nullptr)
        return new Animation(placement, collision, collection, renderKey, parts);
    return new Scenery(placement, collision, collection, renderKey, parts);
}

} // namespace Props
