/*
 * Keeps the chase record of one vehicle and turns its collisions and explosions into cost,
 * statistics and infractions. Think refreshes skill and catch-up, brakes a busted car or tests for
 * a pursuit trigger, then walks the hiding zones and gives the time they leave over to heat
 * cool-down. OnCollision and OnExplosion stamp a struck object with the cause handle registered in
 * the constructor and a time; when that object later causes a contact, the time is read back to
 * judge whether the chain is still fresh. Cost from both goes through AddCostToState, which adds
 * the same amount to this record and to the pursuit. SetHeat and the cool-down in Think both leave
 * the heat alone while it is locked.
 */
#include "game/ai/AIVehiclePerp.h"

#include "game/ai/public/AITarget.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/math/bMath.h"
#include "game/core/math/bRandom.h"
#include "game/core/math/bVector.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/Seam.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/events/targets/WorldEffectTargets.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/physics/PhysicsObject.h"
#include "game/render/public/IRenderWorld.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

UCOM::Object* PerpTable(PhysicsObject* owner)
{
    // The step through Sim::Object names the base path that leads to UCOM::Object. A null owner
    // stays null.
    return owner != nullptr ? static_cast<UCOM::Object*>(static_cast<Sim::Object*>(owner)) : nullptr;
}

// A 32-bit integer attribute of a collection (0 when the collection or the field is absent).
int32_t CollectionInt(uint32_t classKey, uint32_t collectionKey, uint32_t fieldKey)
{
    Attrib::Collection* collection = Attrib::FindCollection(classKey, collectionKey);
    if (collection == nullptr)
        return 0;
    // Starts at zero so that a read which writes nothing still yields 0.
    int32_t out = 0;
    Attrib::Instance(collection, nullptr).Get(fieldKey).ReadElement(0, &out);
    return out;
}

int32_t HeatInt(uint32_t fieldKey)
{
    return CollectionInt(AIVehiclePerp::kHeatClass, AIVehiclePerp::kHeatDefault, fieldKey);
}

int32_t CostOf(const char* collectionName)
{
    return CollectionInt(AIVehiclePerp::kCostClass, Attrib::StringToKey(collectionName), AIVehiclePerp::kCostKey);
}

// A struck world object's cost: the tenth 32-bit field of its attribute layout (0 when its layout
// is shorter or it has none).
constexpr uint32_t kPropCostOffset = 9 * 4;
int32_t PropCostOf(ISimable* object)
{
    const IBody* body = FindSibling<IBody>(object);
    if (body == nullptr)
        return 0;
    const Attrib::Instance& attributes = body->GetAttributes();
    const Attrib::Collection* collection = attributes.GetCollection();
    const Attrib::Class* cls = collection != nullptr ? collection->GetClass() : nullptr;
    const void* layout = attributes.GetLayout();
    // The field starts at byte 36 and is four bytes long, so the layout must hold at least 40
    // bytes before it may be read.
    if (cls == nullptr || layout == nullptr || cls->GetLayoutSize() < kPropCostOffset + 4)
        return 0;
    int32_t cost = 0;
    // Copied bytewise because the layout is untyped memory; this makes no demand on its alignment.
    std::memcpy(&cost, static_cast<const uint8_t*>(layout) + kPropCostOffset, 4);
    return cost;
}

bVector3 RelativeVelocityOf(const Sim::Collision::Info& c)
{
    // The collision record holds these three floats as raw 32-bit words. The bits are
    // reinterpreted, not converted; a numeric cast would give meaningless speeds.
    return bVector3{std::bit_cast<float>(c.unread0[0]), std::bit_cast<float>(c.unread0[1]),
                    std::bit_cast<float>(c.unread0[2])};
}

// Simable kinds.
constexpr int kKindVehicle = 1;
constexpr int kKindWorldObject = 2;
// Contact flags: the first, the second body is static.
constexpr uint32_t kFirstStatic = 0x08u, kSecondStatic = 0x20u;
// Infraction kinds.
constexpr uint32_t kInfractionAssault = 8, kInfractionHitAndRun = 16, kInfractionDamage = 32;

// How long a causality passed on keeps counting (seconds).
constexpr float kCausalityWindow = 2.0f;
// Below this own speed (m/s) a collision with a vehicle counts for nothing.
constexpr float kMinimumHitSpeed = 2.5f;
// A hit is fast above this relative speed (m/s).
constexpr float kFastHit = 4.0f;
// The closing-speed margin (m/s, 10 km/h) of the striker test.
constexpr float kStrikerMargin = 2.777778f;
// The hiding zone's height tolerance (m).
constexpr float kHideHeightTolerance = 1.25f;
// Thinks between two pursuit-trigger zone tests.
constexpr int32_t kPursuitCheckInterval = 10;
// At most this many zones are looked at per query (the zone walk stays bounded).
constexpr int kMaxZonesPerQuery = 64;

} // namespace

int32_t AIPerpScaledCost(int32_t cost, float impactSpeed)
{
    if (cost == 0)
        return 0;
    // Costs move in steps of 50. A cost of 500 gives 10 steps; with a ramp value of 0.55 that is
    // 5.5, truncated to 5, so the result is 250. A cost of 40 gives 0 steps and ends at the
    // minimum of 50.
    const int32_t q = cost / 50;
    const int32_t scaled = int32_t(std::trunc(bRamp(impactSpeed, 4.0f, 30.0f) * float(q))) * 50;
    return scaled > 50 ? scaled : 50;
}

AIVehiclePerp::AIVehiclePerp(const BehaviorParams& params, size_t interfaceCount)
    : AIVehicle(params, kPerpetratorRate, NextThinkOffset(Family::kPerpetrator), 1 + interfaceCount),
      IPerpetrator(PerpTable(params.owner)), fCatchUp(bRandomFloat(1.0f))
{
    // The handle must exist before SetCausality below can hand it to the vehicle; the destructor
    // gives it back.
    fCauseHandle = UCOM::RegisterCause(static_cast<ICause*>(this));
    // The heat already starts at 1, so this call crosses no level and plays no sound. It can raise
    // the persistent flag, though, which is why the flag is cleared after it and not before.
    SetHeat(1.0f);
    fHeatPersistent = false;
    if (ISimable* simable = GetSimable())
        simable->SetCausality(fCauseHandle, 0.0f);
    fHideThreshold = kHideThreshold;
}

AIVehiclePerp::~AIVehiclePerp() { UCOM::UnregisterCause(fCauseHandle); }

bool AIVehiclePerp::IsTimeout(float time) const
{
    (void)time;
    return false;
}

int32_t AIVehiclePerp::MaxHeatLevel() { return HeatInt(kMaxHeatLevelKey); }

bool AIVehiclePerp::IsFirstPlayer()
{
    // Without the null test, a missing own vehicle would compare equal to a missing player vehicle
    // and pass as the first player.
    IVehicle* own = GetVehicle();
    return own != nullptr && PlayerVehicle() == own;
}

// ---- heat ----

void AIVehiclePerp::SetHeat(float heat)
{
    if (fHeatLocked)
        return;
    float h = std::max(heat, 1.0f);
    // The limit is formed in double precision; a missing maximum level keeps the heat at 1, as
    // the heat never drops below 1.
    const int32_t maxLevel = MaxHeatLevel();
    // The fraction keeps the heat just under the next whole level: with a maximum of 5 the limit
    // is 5.999999, so int(heat) never reads 6.
    const float limit = float(double(maxLevel) + 0.999999);
    h = std::max(std::min(h, limit), 1.0f);

    IGameplay& gameplay = Seam<IGameplay>::Get();
    // A latch: once a heat change happens during an activity in event mode 0 and game mode 0 or 1,
    // the flag stays set, and later calls skip the test.
    if (!fHeatPersistent && gameplay.HasCurrentActivity()) {
        IGameStatus* status = gameplay.GameStatus();
        const int mode = gameplay.GetCurrentGameMode();
        if (status != nullptr && status->GetEventMode() == 0 && (mode == 0 || mode == 1))
            fHeatPersistent = true;
    }
    // Compares whole levels, so 2.3 to 2.8 is silent while 2.8 to 3.1 counts as a change. It must
    // run before fHeat is overwritten below.
    if (int(fHeat) != int(h)) {
        IVehicle* player = PlayerVehicle();
        ISimable* simable = player != nullptr ? player->GetSimable() : nullptr;
        IPlayer* owner = simable != nullptr ? simable->GetPlayer() : nullptr;
        if (owner != nullptr && owner->IsLocal())
            Seam<IFrontEnd>::Get().PlayUISound(bStringHash("HUD_HEAT_UP"));
    }
    fHeat = h;
}

void AIVehiclePerp::AddCostToState(int32_t cost)
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    IPursuit* pursuit = GetPursuit();
    if (race == nullptr || pursuit == nullptr)
        return;
    GRaceParameters* parameters = race->GetRaceParameters();
    // Outside play mode 3 the race parameters must exist and be of event kind 2; otherwise the
    // cost is dropped from both totals.
    if (race->GetPlayMode() != 3 && (parameters == nullptr || parameters->GetEventKind() != 2))
        return;
    fCostToState += cost;
    pursuit->AddCostToState(cost);
}

bool AIVehiclePerp::IsRacing() const
{
    if (fRacerInfo == nullptr)
        return false;
    IGameStatus* status = Seam<IGameplay>::Get().GameStatus();
    if (status == nullptr || status->GetEventMode() != 1)
        return false;
    // GetTarget is called through a const_cast because this query is const; nothing is changed
    // here. A target that exists but is not valid does not count as racing.
    const AITarget* target = const_cast<AIVehiclePerp*>(this)->GetTarget();
    return target != nullptr && target->IsValid();
}

bool AIVehiclePerp::FollowsRaceRoute() const
{
    if (IsRacing())
        return true;
    // The leader of a race decided by a lead has no target: the lead rules clear it, so that it
    // runs away instead of chasing. It still races the event's route until it has finished: with
    // the route dropped, a leader spun round by a contact took the road it then faced and raced
    // the loop backwards at full speed.
    if (fRacerInfo == nullptr || fRacerInfo->HasFinishReason())
        return false;
    IGameStatus* status = Seam<IGameplay>::Get().GameStatus();
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    return status != nullptr && status->GetEventMode() == 1 && race != nullptr &&
           (race->IsOutRun() || race->IsHighwayBattle());
}

bool AIVehiclePerp::IsBeingPursued() const
{
    const ISimable* own = const_cast<AIVehiclePerp*>(this)->GetSimable();
    if (own == nullptr)
        return false;
    // Searches the active pursuits for one aimed at this vehicle instead of relying on GetPursuit.
    // An empty list gives false.
    for (int i = 0; i < PursuitList::Count(PURSUIT_ACTIVE); ++i) {
        const IPursuit* pursuit = PursuitList::At(PURSUIT_ACTIVE, i);
        if (pursuit != nullptr && pursuit->IsActive() && pursuit->GetTarget() == own)
            return true;
    }
    return false;
}

bool AIVehiclePerp::GetHidingProgress(float* progress) const
{
    // Progress is reported only after 0.07 s, and the ratio is capped: 0.08 s against a threshold
    // of 0.05 s is 1.6 and comes out as 1. Below that, the output is set to 0, so the caller gets
    // a defined value either way.
    if (fHideTime > 0.07f) {
        *progress = std::min(fHideTime / fHideThreshold, 1.0f);
        return true;
    }
    *progress = 0.0f;
    return false;
}

void AIVehiclePerp::SetRacerInfo(IRacerInfo* info)
{
    // The pointer is only stored; this class never deletes the record. Null is allowed and means
    // the vehicle has no race record.
    fRacerInfo = info;
    RefreshSkill();
}

// Taking the larger value means a short request cannot cut a longer one: with 5 s left, asking for
// 3 keeps 5. Think lets the timer run below zero, and from there any positive request takes effect
// in full.
void AIVehiclePerp::RaiseCooldown(float seconds) { fCooldown = std::max(fCooldown, seconds); }

// ---- tallies ----

bool AIVehiclePerp::CountsTallies() const
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    IGameStatus* status = gameplay.GameStatus();
    IRaceStatus* race = gameplay.RaceStatus();
    if (status == nullptr || race == nullptr)
        return false;
    // Decided before the race parameters are looked at, so event mode 0 counts even when there are
    // none.
    if (status->GetEventMode() == 0)
        return true;
    GRaceParameters* parameters = race->GetRaceParameters();
    return parameters != nullptr && parameters->GetEventKind() == 2;
}

void AIVehiclePerp::AddCount2(int32_t n)
{
    if (CountsTallies())
        fCount2 += n;
}

void AIVehiclePerp::AddCount1(int32_t n)
{
    if (CountsTallies())
        fCount1 += n;
}

// ---- skill ----

float AIVehiclePerp::GetEffectiveSkill() const { return std::clamp(fSkill.skill + fCatchUp.GetResults().bias, 0.0f, 1.0f); }

float AIVehiclePerp::GetRacePercentComplete() const { return fRacerInfo != nullptr ? fRacerInfo->GetPctComplete() : 0.0f; }

void AIVehiclePerp::RefreshSkill() { AIRefreshSkill(GetVehicle(), fSkill); }

void AIVehiclePerp::UpdateCatchUp(float dt) { fCatchUp.Update(GetVehicle(), dt, fSkill); }

// ---- think ----

void AIVehiclePerp::Think(float dt)
{
    static const uint32_t kCarZone = bStringHash("Car");
    static const uint32_t kHeliZone = bStringHash("Heli");

    fCooldown -= dt;
    CheckSimplePhysics();
    // Set again on each think, because the race state, the finish reason and the world's route can
    // all change between two thinks.
    if (WRoadNav* nav = GetDriveToNav())
        nav->SetFollowRaceRoute(FollowsRaceRoute() && WRoadNetwork::IsRaceRouteSet());
    // Must come before the catch-up update, which takes the refreshed skill as its input.
    RefreshSkill();
    UpdateCatchUp(dt);

    // The map point of the zone queries is (z, -x); the test height is the bottom of the body.
    const bVector3 position = BodyPosition();
    bVector3 dimensions{0.0f, 0.0f, 0.0f};
    if (ISimable* simable = GetSimable())
        if (IRigidBody* body = simable->GetRigidBody())
            body->GetDimensions(&dimensions);
    // Without a rigid body the dimensions stay zero and the test height is the position's own.
    const float testHeight = position.y - dimensions.y;
    const float mapX = position.z, mapY = -position.x;

    // Both flags are rebuilt from the zones on each think, so leaving a zone drops them at once.
    // Overlapping "Car" and "Heli" zones together raise both.
    fHiddenFromCars = fHiddenFromHelicopter = false;
    bool meterOk = true;
    IGameplay& gameplay = Seam<IGameplay>::Get();
    IRenderWorld& world = Seam<IRenderWorld>::Get();
    if (IPursuit* pursuit = GetPursuit()) {
        // Only a pursuit can make this false; without one, hiding uses the normal threshold.
        meterOk = pursuit->GetMeterCooldown() >= kHideThreshold;
        if (pursuit->IsMeterBusted()) {
            Controls& c = InputControls();
            c.steering = 0.0f;
            c.brake = 1.0f;
            c.gas = 0.0f;
            c.handBrake = 1.0f;
            c.nitrous = false;
        }
    } else if (--fPursuitCheckCountdown < 0) {
        // The count starts at 0, so the first think without a pursuit tests at once. From 10 it
        // then takes eleven decrements to fall below zero, leaving ten thinks without a test.
        // Thinks with a pursuit do not count down.
        fPursuitCheckCountdown = kPursuitCheckInterval;
        ICopMgr* cops = ICopMgr::Instance();
        IGameStatus* status = gameplay.GameStatus();
        if (cops != nullptr && cops->CanDeployCops() && status != nullptr && status->GetEventMode() == 0 &&
            world.FindZone(mapX, mapY, AIFramework::kZonePursuitTrigger, nullptr) != nullptr) {
            MForcePursuitStart message;
            // Sends the whole heat level: a heat of 3.7 goes out as 3.
            message.fValue1 = uint32_t(int32_t(fHeat));
            message.fValue2 = 0;
            Pellian::PortMessage::Post(&message.header, UCrc32::Constant("AICopManager"));
        }
    }

    // Hiding zones: the first counting zone takes the think's time; the cool-down below gets what
    // is left of it (nothing while the car hides).
    float left = dt;
    bool counted = false;
    const IRenderWorld::WorldZone* zone = nullptr;
    for (int n = 0; n < kMaxZonesPerQuery; ++n) {
        zone = world.FindZone(mapX, mapY, AIFramework::kZoneHiding, zone);
        if (zone == nullptr)
            break;
        // A zone height of 0 means the zone counts at any height. A zone at height 12 counts for a
        // car bottom at 11, but not at 10.
        if (zone->height != 0.0f && !(std::fabs(zone->height - testHeight) < kHideHeightTolerance))
            continue;
        counted = true;
        // Further zones in the same think see a step of 0, so overlapping zones cannot count the
        // time twice.
        const float step = left;
        left = 0.0f;
        // The think that enters a zone only picks the threshold; time counts from the next one.
        // With thinks of 0.02 s the hide time runs 0, 0.02, 0.04, 0.06, and the flags rise on the
        // fourth.
        if (!fInHideZone) {
            fInHideZone = true;
            fHideThreshold = meterOk ? kHideThreshold : kHideNever;
        } else if (fHideThreshold <= 999.0f) {
            fHideTime += step;
        } else if (meterOk) {
            // The car entered under kHideNever and the meter has since recovered. The normal
            // threshold applies from here, and counting begins at the next think.
            fHideThreshold = kHideThreshold;
        } else {
            fHideTime = 0.0f;
        }
        if (fHideTime > fHideThreshold) {
            if (zone->nameKey == kCarZone) {
                fHiddenFromCars = true;
            } else if (zone->nameKey == kHeliZone) {
                fHiddenFromHelicopter = true;
            } else {
                fHiddenFromCars = fHiddenFromHelicopter = true;
            }
        }
    }
    // Leaving every zone forgets the time gathered, so the next entry starts from zero and picks
    // its threshold anew.
    if (!counted) {
        fInHideZone = false;
        fHideTime = 0.0f;
    }

    // Cool-down. Without a positive number of seconds per level the heat does not cool down.
    if (!fHeatLocked) {
        // The heat falls evenly: at 60 seconds per level, 30 s outside hiding zones takes 3.0 down
        // to 2.5. It stops at 1.
        const int32_t seconds = HeatInt(kSecondsPerLevelKey);
        if (seconds > 0)
            fHeat = std::max(fHeat - left / float(seconds), 1.0f);
    }
}

// ---- the cause ----

void AIVehiclePerp::OnCollision(const Sim::Collision::Info& collision, ISimable* cause, ISimable* other)
{
    if (other == nullptr)
        return;
    IGameplay& gameplay = Seam<IGameplay>::Get();
    const float now = Sim::GetTime();
    ISimable* own = GetSimable();
    // Direct means that this vehicle made the contact itself. Otherwise the cause is an object it
    // struck earlier, and the time stamped on that object tells how old the chain is.
    const bool direct = own != nullptr ? cause == own : cause == nullptr;
    const float causeTime = direct ? now : (cause != nullptr ? cause->GetCausalityTime() : 0.0f);
    const int kind = other->GetSimableType();
    const HSIMABLE otherHandle = other->GetHandle();
    const uint32_t flags = collision.kindFlags;

    // The flag bit has to match the body that is the struck object. A static world object leaves
    // here with neither cost nor causality.
    if (kind == kKindWorldObject && ((otherHandle == collision.body1 && (flags & kFirstStatic) != 0) ||
                                     (otherHandle == collision.body2 && (flags & kSecondStatic) != 0)))
        return;

    int32_t cost = 0;
    float passTime = causeTime;
    bool scored = false;
    if (kind == kKindWorldObject) {
        cost = PropCostOf(other);
        if (other->HasDamageFlag() && IsFirstPlayer())
            gameplay.ReportInfraction(kInfractionDamage, float(cost));
        scored = true;
    } else if (kind == kKindVehicle && now - causeTime <= kCausalityWindow) {
        // Returns before the causality is passed on, so a vehicle touched at such a low speed is
        // not stamped either.
        if (bLength(GetVelocity()) < kMinimumHitSpeed)
            return;
        fLastHitTime = now;
        const bVector3 relative = RelativeVelocityOf(collision);
        const float impactSpeed = bLength(relative);
        const bool fast = impactSpeed > kFastHit;
        bool striker = false;
        if (direct) {
            const bool first = own != nullptr && own->GetHandle() == collision.body1;
            const float s = first ? 1.0f : -1.0f;
            const bVector3& vOwn = first ? collision.velocity1 : collision.velocity2;
            const bVector3& vOther = first ? collision.velocity2 : collision.velocity1;
            // Compares how fast each car closes along the contact normal, with s turning the sign
            // to suit which body is ours. Ours at 3 against 9 gives 5.78 > 9, so we were struck; 8
            // against 9 gives 10.78 > 9 and makes us the striker. The margin settles near-equal
            // hits against this vehicle.
            striker = -s * bDot(vOwn, collision.normal) + kStrikerMargin > s * bDot(vOther, collision.normal);
        }
        // Time 0 lets the chain go stale on a vehicle that this car did not strike, which includes
        // every indirect hit. A struck prop keeps its cause time.
        if (!striker)
            passTime = 0.0f;
        IPursuit* pursuit = GetPursuit();
        if (IPursuitAI* cop = FindSibling<IPursuitAI>(other)) {
            // The flag on the police car makes this count once: further hits are passed over for
            // as long as it stays set.
            if (!cop->WasHitByTarget() && direct && fast) {
                cop->SetHitByTarget(true);
                if (pursuit != nullptr)
                    pursuit->CountCopDamaged(other);
                if (striker && IsFirstPlayer())
                    gameplay.ReportInfraction(kInfractionAssault, 0.0f);
            }
            IVehicle* copVehicle = FindSibling<IVehicle>(other);
            if (copVehicle == nullptr || !copVehicle->IsWrecked()) {
                // A direct contact in which this car was not the striker selects no collection and
                // so costs nothing.
                const char* collection = striker ? "perp_hit_cop_direct" : (!direct ? "perp_hit_cop_indirect" : nullptr);
                if (collection != nullptr)
                    cost = AIPerpScaledCost(CostOf(collection), impactSpeed);
            }
            IVehicleAI* copAI = FindSibling<IVehicleAI>(other);
            AITarget* copTarget = copAI != nullptr ? copAI->GetTarget() : nullptr;
            const int driver = DriverClass();
            // Gives an idle police car its target: it must be in no pursuit and have no target
            // vehicle yet, so a hit never takes it off another chase.
            if (direct && striker && !cop->IsInPursuit() && copTarget != nullptr &&
                copTarget->GetTargetVehicle() == nullptr &&
                (driver == 0 || driver == 6 || (ICopMgr::Instance() != nullptr && ICopMgr::Instance()->CanStartPursuit())))
                copTarget->SetTarget(own);
        }
        if (fast && striker && FindSibling<ITrafficAI>(other) != nullptr) {
            gameplay.IncrementStat("insurance_claims");
            if (pursuit != nullptr)
                pursuit->CountTrafficHit();
            if (fRacerInfo != nullptr)
                fRacerInfo->IncrementTrafficHits();
            if (IsFirstPlayer())
                gameplay.ReportInfraction(kInfractionHitAndRun, 0.0f);
        }
        scored = true;
    }
    // Only the first player's vehicle adds collision cost, and only during a pursuit. The
    // infractions above need no pursuit.
    if (scored && cost != 0 && GetPursuit() != nullptr && IsFirstPlayer())
        AddCostToState(cost);
    other->SetCausality(fCauseHandle, passTime);
}

void AIVehiclePerp::OnExplosion(IExplosion* explosion, ISimable* other)
{
    if (explosion == nullptr || other == nullptr)
        return;
    const float time = explosion->GetInheritedValue();
    // The age is taken from the time the explosion inherited, not from when it went off, so a late
    // blast in an old chain costs nothing.
    if (Sim::GetTime() - time <= kCausalityWindow && GetPursuit() != nullptr) {
        const int kind = other->GetSimableType();
        if (kind == kKindWorldObject && other->HasDamageFlag()) {
            if (const int32_t cost = PropCostOf(other))
                AddCostToState(cost);
        } else if (kind == kKindVehicle && FindSibling<IPursuitAI>(other) != nullptr) {
            IVehicle* vehicle = FindSibling<IVehicle>(other);
            // An already wrecked police car is not charged again. The explosion cost is flat, not
            // scaled by impact speed.
            if (vehicle == nullptr || !vehicle->IsWrecked())
                if (const int32_t cost = CostOf("perp_hit_cop_explosion"))
                    AddCostToState(cost);
        }
    }
    // Done even when nothing was charged. Passing on the inherited time keeps the chain ageing
    // from its origin: with a time of 10.0 and a blast at 11.5, contacts caused by the struck
    // object stop counting after 12.0.
    other->SetCausality(fCauseHandle, time);
}
