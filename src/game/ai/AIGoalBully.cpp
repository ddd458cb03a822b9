/*
 * Steers a bully by writing the target offset of its vehicle AI on each update. Update runs the
 * actions first, then the distance timers that switch the mode, then computes the offset for the
 * mode that results. SetMode swaps the candidate actions, while ChoosePullOverSlot gathers the
 * bullies near the target and AssignSlot divides the slots among them. Each bully works out the
 * whole assignment for itself from the racing list and keeps only its own slot, so none is stored
 * or sent to the others.
 */
#include "game/ai/AIGoalBully.h"

#include "game/ai/public/AITarget.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/core/math/bMatrix.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"

#include <cmath>

namespace {

constexpr float kRamCloseDistance = 3.5f;
constexpr float kRamCloseTime = 2.0f;
constexpr float kPullOverNearDistance = 8.0f;
constexpr float kPullOverNearTime = 1.0f;
constexpr float kRamLead = 5.0f;

// The slots by the number of bullies round the target, in the target's frame.
constexpr bVector3 kBullySlots[3][3] = {
    {{0.0f, 0.0f, -4.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
    {{-1.5f, 0.0f, -2.0f}, {1.5f, 0.0f, -2.0f}, {0.0f, 0.0f, 0.0f}},
    {{0.0f, 0.0f, -4.0f}, {1.5f, 0.0f, -2.0f}, {-1.5f, 0.0f, -2.0f}},
};
// The assignments tried, in order; n bullies try the first 1, 2 or 6.
constexpr int kBullyPermutations[6][3] = {{0, 1, 2}, {1, 0, 2}, {0, 2, 1}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
constexpr int kBullyPermutationCount[3] = {1, 2, 6};

constexpr const char* kBullyTailActions[] = {"AIActionPursuitOffRoad", "AIActionChase", "AIActionTooDamaged",
                                             "AIActionGetUnstuck", "AIActionAirborne"};

float BullyDistance(const bVector3& a, const bVector3& b)
{
    const bVector3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Writes the position only on success; callers preset their variable and test the result.
bool BullyPosition(ISimable* s, bVector3* out)
{
    IRigidBody* body = s != nullptr ? s->GetRigidBody() : nullptr;
    if (body == nullptr || body->GetPosition() == nullptr)
        return false;
    *out = *body->GetPosition();
    return true;
}

// The rotation of the matrix applied to a vector of its frame (rows right, up, forward).
bVector3 BullyLocalToWorld(const bMatrix4& m, const bVector3& v)
{
    return bVector3{v.x * m.v0.x + v.y * m.v1.x + v.z * m.v2.x, v.x * m.v0.y + v.y * m.v1.y + v.z * m.v2.y,
                    v.x * m.v0.z + v.y * m.v1.z + v.z * m.v2.z};
}

// Takes the dot product with each row, which undoes BullyLocalToWorld as long as the rows are
// perpendicular and of unit length. With a forward row of (1, 0, 0), the world vector (5, 0, 0)
// becomes (0, 0, 5).
bVector3 BullyWorldToLocal(const bMatrix4& m, const bVector3& v)
{
    return bVector3{v.x * m.v0.x + v.y * m.v0.y + v.z * m.v0.z, v.x * m.v1.x + v.y * m.v1.y + v.z * m.v1.z,
                    v.x * m.v2.x + v.y * m.v2.y + v.z * m.v2.z};
}

bool BullyDestroyed(IVehicle* vehicle)
{
    // A vehicle without this interface counts as not destroyed.
    IDamageable* damage = nullptr;
    return UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(vehicle), &damage) && damage != nullptr &&
           damage->IsDestroyed();
}

AIGoal* MakeAIGoalBully(AIGoalParams* params) { return new AIGoalBully(params); }
AIGoal::Factory::Prototype gAIGoalBullyPrototype{AIGoalBully::kName, &MakeAIGoalBully};

} // namespace

AIGoalBully::AIGoalBully(AIGoalParams* params) : AIGoal(params, kName)
{
    ClearActions();
    // The list is filled here directly because mMode already is kRam, so SetMode(kRam) would
    // return without adding anything.
    AddAction("AIActionRam");
    for (const char* name : kBullyTailActions)
        AddAction(name);
    ChooseAction(0.0f);
}

AIGoalBully::~AIGoalBully() = default;

void AIGoalBully::SetMode(int32_t mode)
{
    // Returning here keeps the running action and the timers; a rebuild would restart both.
    if (mode == mMode)
        return;
    mMode = mode;
    ClearActions();
    // Only the timer of the mode being entered restarts. Any value other than kRam gets the
    // pull-over actions.
    if (mode == kRam) {
        mCloseTime = 0.0f;
        AddAction("AIActionRam");
    } else {
        mPullOverTime = 0.0f;
        AddAction("AIActionPullOver");
    }
    for (const char* name : kBullyTailActions)
        AddAction(name);
    // ClearActions left no current action, and the base update has already run when Update calls
    // this, so one is chosen now rather than at the next update.
    ChooseAction(0.0f);
}

void AIGoalBully::Update(float dt)
{
    // 1.
    AIGoal::Update(dt);
    // 2.
    IVehicle* vehicle = FindSibling<IVehicle>(GetOwner());
    IVehicleAI* ai = vehicle != nullptr ? vehicle->GetVehicleAI() : nullptr;
    if (ai == nullptr || BullyDestroyed(vehicle))
        return;
    bVector3* offset = ai->GetTargetOffset();
    // 3.
    AITarget* target = ai->GetTarget();
    if (target == nullptr || !target->IsValid()) {
        // Without a valid target an old slot or ram point has no meaning, so the offset is zeroed.
        // The mode and its timers stay as they are.
        if (offset != nullptr)
            *offset = bVector3{0.0f, 0.0f, 0.0f};
        return;
    }
    // 4.
    bVector3 own{0.0f, 0.0f, 0.0f};
    if (!BullyPosition(GetOwner(), &own))
        return;
    const bVector3 toTarget = target->GetPosition() - own;
    const float d = BullyDistance(target->GetPosition(), own);
    if (d > kBullyRange)
        mLostTarget = true;
    // 5.
    if (mMode == kPullOver) {
        // This time must be unbroken: 0.6 s at 7 m followed by one update at 9 m starts again from
        // 0.
        mPullOverTime = d < kPullOverNearDistance ? mPullOverTime + dt : 0.0f;
        if (mLostTarget || mPullOverTime > kPullOverNearTime)
            SetMode(kRam);
    } else {
        // Unlike the pull-over time, this one adds up over several approaches: 1.2 s close, a
        // retreat and another 0.9 s make 2.1 s, which is enough to switch.
        if (d < kRamCloseDistance)
            mCloseTime += dt;
        if (mCloseTime > kRamCloseTime) {
            // The flag starts true and stays set once the target was out of range. Left set here,
            // it would send the bully back to ramming at the next update.
            mLostTarget = false;
            SetMode(kPullOver);
        }
    }
    if (offset == nullptr)
        return;
    // 6.
    ISimable* object = target->GetTargetVehicle();
    IRigidBody* body = object != nullptr ? object->GetRigidBody() : nullptr;
    bVector3 result{0.0f, 0.0f, 0.0f};
    // Tests the mode after the switch above, so the offset already suits the new mode in the same
    // update.
    if (mMode == kRam) {
        // A distance of 0 gives no direction and would divide by zero below; the offset then stays
        // zero.
        if (body != nullptr && d > 0.0f) {
            bMatrix4 m;
            body->GetMatrix(&m);
            // Scales the approach vector to 5 m and turns it into the target's frame. At 20 m the
            // factor is 0.25, so (0, 0, 20) becomes (0, 0, 5) for a target with an identity
            // rotation, a point on its far side.
            result = BullyWorldToLocal(m, toTarget * (kRamLead / d));
        }
    } else if (d < kBullyRange) {
        result = ChoosePullOverSlot();
    }
    *offset = result;
}

bVector3 AIGoalBully::ChoosePullOverSlot() const
{
    const bVector3 zero{0.0f, 0.0f, 0.0f};
    IVehicle* vehicle = FindSibling<IVehicle>(GetOwner());
    IVehicleAI* ownAI = vehicle != nullptr ? vehicle->GetVehicleAI() : nullptr;
    AITarget* target = ownAI != nullptr ? ownAI->GetTarget() : nullptr;
    ISimable* object = target != nullptr ? target->GetTargetVehicle() : nullptr;
    IRigidBody* body = object != nullptr ? object->GetRigidBody() : nullptr;
    if (body == nullptr)
        return zero;
    uint32_t goalKey = 0;
    GetName(&goalKey);
    // 1: the bullies of this kind round the target, in list order.
    const bVector3 targetPosition = target->GetPosition();
    bVector3 positions[kMaxBullies];
    int found = 0, ownIndex = -1;
    const int listed = VehicleList::Count(VEHICLE_LIST_RACING);
    // Stops at three bullies. An owner that comes later in the list is not found, and its offset
    // is then zero.
    for (int i = 0; i < listed && found < kMaxBullies; ++i) {
        IVehicle* other = VehicleList::At(VEHICLE_LIST_RACING, i);
        IVehicleAI* ai = other != nullptr ? other->GetVehicleAI() : nullptr;
        if (ai == nullptr)
            continue;
        uint32_t key = 0;
        ai->GetGoalKey(&key);
        bVector3 at{0.0f, 0.0f, 0.0f};
        // The owner passes through the same tests as the others, so it too must be nearer than 20
        // m to be counted.
        if (key != goalKey || !BullyPosition(other->GetSimable(), &at) || BullyDistance(at, targetPosition) >= kBullyRange)
            continue;
        // An index into positions, not into the racing list, because skipped vehicles leave no gap
        // there.
        if (ai == ownAI)
            ownIndex = found;
        positions[found++] = at;
    }
    // 2-4.
    if (ownIndex < 0)
        return zero;
    bMatrix4 m;
    body->GetMatrix(&m);
    return AssignSlot(positions, found, ownIndex, targetPosition, m);
}

bVector3 AIGoalBully::AssignSlot(const bVector3* positions, int count, int ownIndex, const bVector3& targetPosition,
                                 const bMatrix4& targetMatrix)
{
    if (count < 1 || count > kMaxBullies || ownIndex < 0 || ownIndex >= count)
        return bVector3{0.0f, 0.0f, 0.0f};
    const bVector3* table = kBullySlots[count - 1];
    bVector3 world[kMaxBullies];
    // Turns the slots into world points, as the positions are in world space. Only the first count
    // entries of the row are used; the zero entries after them are padding.
    for (int s = 0; s < count; ++s)
        world[s] = BullyLocalToWorld(targetMatrix, table[s]) + targetPosition;
    int best = 0;
    float bestSum = 0.0f;
    for (int p = 0; p < kBullyPermutationCount[count - 1]; ++p) {
        float sum = 0.0f;
        // Entry j of a permutation is the slot of bully j. With an unrotated target at the origin
        // and bullies at x = 2 and x = -2, both at z = -2, the first order sums to 3.5 + 3.5 = 7
        // and the second to 0.5 + 0.5 = 1, so bully 0 gets slot 1 at x = 1.5.
        for (int j = 0; j < count; ++j)
            sum += BullyDistance(positions[j], world[kBullyPermutations[p][j]]);
        // The first permutation sets the sum to beat. A tie keeps the earlier one, so bullies
        // working from the same positions in the same order agree on the result.
        if (p == 0 || sum < bestSum) {
            best = p;
            bestSum = sum;
        }
    }
    // Returns the table entry rather than the world point, since the offset is given in the
    // target's frame.
    return table[kBullyPermutations[best][ownIndex]];
}
