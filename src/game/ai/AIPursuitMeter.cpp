// The pursuit's meter results, its statistics and its cost to the state.
#include "game/ai/AIPursuit.h"

#include "game/ai/AIPursuitMessages.h"
#include "game/ai/AIPursuitSupport.h"
#include "game/ai/AIRoadBlock.h"
#include "game/ai/public/AITarget.h"
#include "game/camera/public/ICameras.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/engine/events/PellianSystem.h"
#include "game/online/public/IOnline.h"

#include <algorithm>
#include <climits>
#include <cstring>

using namespace AIPursuitSupport;

namespace {

constexpr float kNISDelay = 3.0f;           // a caught player goes to the cinematic after this
constexpr uint32_t kLightsAndSiren = 0xF000u;
constexpr int32_t kCooldownInfraction = 64;
constexpr int32_t kDefaultCopBounty = 3000;
constexpr int32_t kUnspawnParam = -666;
// Upper bound of f.comboCount; OnCopDestroyed stops counting here however long the chain runs.
constexpr int32_t kMaxCombo = 3;
constexpr uint32_t kStopShortGoal = UCrc32::Constant("AIGoalStopShort");

// The cost-to-state value of a collection, false when the collection does not exist.
bool PursuitCostOf(const char* name, int32_t* value)
{
    // When the collection does not exist, *value is left untouched. OnCopDestroyed relies on this:
    // it passes in a variable that already holds the default bounty.
    const Attrib::Collection* c = Attrib::FindCollection(AIPursuitKeys::kCostToStateClass, Attrib::StringToKey(name));
    if (c == nullptr)
        return false;
    const Attrib::Instance record(const_cast<Attrib::Collection*>(c), nullptr);
    *value = InstanceValue<int32_t>(record, AIPursuitKeys::kCostValue);
    return true;
}

bool PursuitIsHeavySuv(const IVehicle* vehicle)
{
    // Models are compared by name hash, and the reference hash is computed once, on the first
    // call. A null vehicle or a null model name counts as not heavy.
    static const uint32_t heavy = UCrc32::HashString("copsuv");
    const char* name = vehicle != nullptr ? vehicle->GetModelName() : nullptr;
    return name != nullptr && UCrc32::HashString(name) == heavy;
}

// Callers add or multiply in 64 bits and narrow here, so a total that outgrows int32_t sticks at
// the limit instead of wrapping to the other sign.
int32_t PursuitClampInt(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

// Copies the pursuit, race and level values into the meter's inputs, lets f.meter.Update judge
// them once, then applies the result flags. The flags are tested one after another, not as
// alternatives, so if several are set the later block decides f.state: a bust overrides an escape.
void AIPursuit::RunMeter(float dt)
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    IRaceStatus* race = gameplay.RaceStatus();
    // fTarget must be set, but its vehicle may be null. The two interface pointers then stay null
    // and the meter gets speed 0 and timed mode 0.
    ISimable* suspect = fTarget->GetTargetVehicle();
    IVehicle* suspectVehicle = nullptr;
    IRBVehicle* suspectBody = nullptr;
    if (suspect != nullptr) {
        UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(suspect), &suspectVehicle);
        UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(suspect), &suspectBody);
    }

    PursuitMeterInputs in;
    in.dt = dt;
    in.unseenTime = f.unseenTime;
    in.hiddenTime = f.hiddenTime;
    in.over = f.over;
    in.inCooldown = f.state == Cooldown;
    in.seen = f.seen;
    in.closestDistance = f.closestDistance;
    in.suspectSpeed = suspectVehicle != nullptr ? suspectVehicle->GetSpeed() : 0.0f;
    in.suspectTimedMode = suspectBody != nullptr && suspectBody->IsTimedModeActive() ? 1 : 0;
    in.cinematicPlaying = Seam<ICameras>::Get().PlayingScene() != nullptr;
    in.raceStatus = race != nullptr;
    // Without a race these three inputs keep the defaults of PursuitMeterInputs; raceStatus tells
    // the meter which case it is in.
    if (race != nullptr) {
        GRaceParameters* params = race->GetRaceParameters();
        in.eventAllowsPolice = params != nullptr && params->AllowsCops();
        in.raceType = race->GetRaceType();
        in.cooldownAllowed = race->AllowsPursuitCooldown();
    }
    in.cooldownDuration = fLevel.CooldownDuration();
    in.bustSpeedLimit = fLevel.BustSpeedLimit();
    in.nearEvade = fLevel.KeyFloat(AIPursuitKeys::kNearEvade);
    in.farEvade = fLevel.KeyFloat(AIPursuitKeys::kFarEvade);
    in.farEvadeCap = fLevel.FarEvadeCap();
    const PursuitMeterResult result = f.meter.Update(in);

    const bool player = IsPlayerSuspect();
    if (result.resetUnseen)
        f.unseenTime = -2.0f;
    if (result.enterCooldown) {
        f.state = Cooldown;
        MEnterCooldown cooldown;
        Pellian::PortMessage::Post(&cooldown.header, AIPursuitPorts::kGameplay);
        // The minimum can only shorten the wait: with a later delay of 4, a timer at 10 drops to 4
        // and one at 2 stays at 2.
        f.spawnTimer = std::min(f.spawnTimer, fLevel.SpawnDelayLater());
        f.backupTimer = 0.0f;
        f.inCooldown = true;
        if (player)
            gameplay.ReportInfraction(kCooldownInfraction, 0.0f);
        // Pursuers farther than this from the last seen position are sent away, the nearer ones
        // stay. A record without the key gives 0, which sends away every pursuer not exactly on
        // that position.
        const float keep = fLevel.KeyFloat(AIPursuitKeys::kCooldownKeepRadius);
        for (IVehicle* cop : f.pursuers) {
            IPursuitAI* ai = PursuitAIOf(cop);
            bVector3 at;
            if (ai != nullptr && PositionOf(cop, &at) && Distance(at, f.lastSeen) > keep)
                ai->StartFlee();
        }
    }
    if (result.resume) {
        f.state = Pursuing;
        f.inCooldown = false;
    }
    if (result.escaped) {
        f.state = Escaped;
        if (player)
            if (ICopMgr* cops = ICopMgr::Instance())
                cops->StartCooldown(true);
    }
    // Online games never arrest.
    if (result.busted && !Seam<IOnline>::Get().IsGameActive()) {
        f.state = Busted;
        IRacerInfo* racer = race != nullptr && suspect != nullptr ? race->GetRacerInfo(suspect) : nullptr;
        MPerpBusted busted;
        busted.fPerpetrator = suspect != nullptr ? suspect->GetHandle() : 0;
        busted.fBustedLevel = fLevel.KeyInt(AIPursuitKeys::kBustedMessageValue);
        // The two cases end differently. For a suspect who is not the player the pursuit is over
        // at once; for the player f.over stays as it is, the pursuers are halted, and the timed
        // block below follows up.
        if (!player) {
            // Set before the manager is told, so GetStatistics already reports the pursuit as
            // inactive during that call.
            f.over = true;
            if (ICopMgr* cops = ICopMgr::Instance())
                cops->OnPursuitEnded(this);
            if (racer != nullptr)
                racer->MarkBusted();
            Pellian::PortMessage::Post(&busted.header, AIPursuitPorts::kRacerBusted);
        } else {
            for (IVehicle* cop : f.pursuers) {
                IPursuitAI* ai = PursuitAIOf(cop);
                if (ai == nullptr || !cop->IsActive() || IsDestroyed(cop))
                    continue;
                cop->ClearLightFlags(kLightsAndSiren);
                ai->SetPursuitGoal(kStopShortGoal);
                ai->ApplyPursuitGoal();
            }
            if (racer != nullptr)
                racer->MarkBusted();
            Pellian::PortMessage::Post(&busted.header, AIPursuitPorts::kGameplay);
        }
    }
    if (f.meter.IsHeld() && player) {
        // The time adds up over calls while the meter is held, and the comparison is strict: in
        // steps of 0.5 the sixth call reaches 3.0 and sends nothing, the seventh sends.
        // bustedToNIS then keeps the message from being repeated.
        f.bustedTime += dt;
        if (f.bustedTime > kNISDelay && !f.bustedToNIS) {
            f.bustedToNIS = true;
            MPerpBusted busted;
            busted.fPerpetrator = suspect != nullptr ? suspect->GetHandle() : 0;
            busted.fBustedLevel = fLevel.KeyInt(AIPursuitKeys::kBustedMessageValue);
            Pellian::PortMessage::Post(&busted.header, AIPursuitPorts::kNIS);
        }
    }
}

// Before the call-off the meter answers; afterwards the value comes from f.finalMeter. Its range
// from 0 down to -0.5 is stretched to 0 down to -1, so -0.3 reads as -0.6, and anything at or
// below -0.5 reads as -1. The pieces meet at -0.5 without a jump.
float AIPursuit::GetMeterValue() const
{
    if (!f.callOffStarted)
        return f.meter.GetValue(CooldownDisallowed());
    const float v = f.finalMeter;
    if (v > 0.0f)
        return v;
    if (v > -0.5f)
        return 2.0f * v;
    return -1.0f;
}

float AIPursuit::GetCooldownTimeLeft() const
{
    if (!f.callOffStarted)
        return f.meter.timeLeft;
    // Linear in finalMeter: -1 gives no time left, -0.5 gives one full decay value. With a decay
    // of 10, -0.75 gives (2 x -0.25 + 1) x 10 = 5.
    return (2.0f * (f.finalMeter + 0.5f) + 1.0f) * fLevel.KeyFloat(AIPursuitKeys::kCallOffDecay);
}

float AIPursuit::GetCooldownLength() const { return fLevel.CooldownDuration() - PursuitMeter::kUnseenForCooldown; }

int32_t AIPursuit::CostToState() const
{
    struct Priced {
        const char* name;
        int32_t count;
    };
    const Priced priced[] = {
        {"pursuit_heli_spawn", f.helisJoined},           {"pursuit_roadblock_deployed", f.roadBlocksDeployed},
        {"pursuit_cop_damaged", f.copsDamaged},          {"pursuit_traffic_car_hit", f.trafficCarsHit},
        {"pursuit_spike_strip_deployed", f.propsDeployed}, {"pursuit_cop_car_deployed", f.carsJoined},
        {"pursuit_support_vehicle_deployed", f.supportJoined},
    };
    // The sum stays in 64 bits and is clamped once at the end. An event whose price collection is
    // missing adds nothing. A bounty of 3000, two damaged cops at 500 and 250 in costTotal make
    // 4250.
    int64_t total = f.bounty;
    for (const Priced& p : priced) {
        int32_t value = 0;
        if (PursuitCostOf(p.name, &value))
            total += int64_t(p.count) * value;
    }
    total += f.costTotal;
    return PursuitClampInt(total);
}

IPursuit::Statistics AIPursuit::GetStatistics() const
{
    Statistics s;
    s.active = !f.over;
    s.bounty = f.bounty;
    s.duration = f.pursuitLength;
    s.roadBlocksDodged = f.roadBlocksDodged;
    s.spikeStripsDodged = f.spikeStripsDodged;
    s.copsDeployed = f.carsJoined;
    s.copsDisabled = f.copsDestroyed;
    // Worked out anew on each call, with a database lookup for every priced event.
    s.costToState = CostToState();
    return s;
}

void AIPursuit::AddCostToState(int32_t cost)
{
    f.costTotal = PursuitClampInt(int64_t(f.costTotal) + cost);
    ++f.costCount;
}

void AIPursuit::CountCopDamaged(ISimable* cop)
{
    IVehicle* vehicle = nullptr;
    if (cop != nullptr && UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(cop), &vehicle))
        OnCopDamaged(vehicle);
}

void AIPursuit::OnCopDamaged(IVehicle* cop)
{
    if (cop == nullptr || !f.countsStats)
        return;
    ++f.copsDamaged;
    if (PursuitIsHeavySuv(cop))
        ++f.heavySuvsDamaged;
    if (f.roadBlock != nullptr && f.roadBlock->Holds(cop))
        f.roadBlock->CountDamaged();
    Seam<IGameplay>::Get().IncrementStat(AIPursuitStats::kCopsDamaged);
}

void AIPursuit::OnCopDestroyed(IVehicle* cop)
{
    if (cop == nullptr)
        return;
    // Sent ahead of the countsStats test, so the sound side hears of the loss even in a pursuit
    // that keeps no statistics.
    MUnspawnCop unspawn;
    unspawn.fCop = cop->GetSimable() != nullptr ? cop->GetSimable()->GetHandle() : 0;
    unspawn.fParam = kUnspawnParam;
    Pellian::PortMessage::SendNow(&unspawn.header, AIPursuitPorts::kSoundAI);
    if (!f.countsStats)
        return;

    int32_t copBounty = kDefaultCopBounty;
    PursuitCostOf("pursuit_cop_destroyed", &copBounty);
    if (cop->GetVehicleAI() != nullptr) {
        // The multipliers in tenths, so 3000 x 1.4 is 4200 and not one short of it.
        static const int64_t kMultiplierTenths[kCopKinds] = {10, 11, 12, 13, 14};
        f.lastCopKind = cop->GetVehicleKey();
        // The cop's place in f.copKinds selects the multiplier, and the first match wins: a base
        // of 3000 at index 2 becomes 3000 x 12 / 10 = 3600. A key not in the table keeps the base
        // price.
        for (int32_t i = 0; i < kCopKinds; ++i)
            if (f.copKinds[i] == f.lastCopKind) {
                copBounty = PursuitClampInt(int64_t(copBounty) * kMultiplierTenths[i] / 10);
                break;
            }
        // The old timer must be read before it is restarted on the next line, or the chain would
        // not be seen to lapse. Kills within the window count 1, 2, 3, 3; a kill after it starts
        // again at 1.
        f.comboCount = f.comboTimer > 0.0f ? std::min(f.comboCount + 1, kMaxCombo) : 1;
        f.comboTimer = fLevel.ComboWindow();
    }
    f.lastBounty = copBounty;
    if (f.roadBlock != nullptr && f.roadBlock->Holds(cop))
        f.roadBlock->CountDestroyed();
    f.bounty = PursuitClampInt(int64_t(f.bounty) + copBounty);
    ++f.copsDestroyed;

    MBountyPointUp points;
    // The amount is this cop's bounty alone, not the running total in f.bounty.
    points.fAmount = float(copBounty);
    Pellian::PortMessage::Post(&points.header, AIPursuitPorts::kFrontEnd);
    Pellian::PortMessage::Post(&points.header, AIPursuitPorts::kGameplay);

    IGameplay& gameplay = Seam<IGameplay>::Get();
    if (PursuitIsHeavySuv(cop)) {
        ++f.heavySuvsDestroyed;
        gameplay.ReportStat(AIPursuitStats::kRhinosDestroyed, float(f.heavySuvsDestroyed));
    }
    gameplay.ReportStat(AIPursuitStats::kCopsDestroyed, float(f.copsDestroyed));
}

void AIPursuit::ReportLiveCounts()
{
    if (!f.countsStats)
        return;
    // Counted afresh from f.pursuers on each call, so an empty list reports 0 for both.
    int32_t cops = 0, helis = 0;
    for (IVehicle* v : f.pursuers) {
        if (IsHelicopter(v))
            ++helis;
        else
            ++cops;
    }
    IGameplay& gameplay = Seam<IGameplay>::Get();
    gameplay.ReportStat(AIPursuitStats::kCopsInPursuit, float(cops));
    gameplay.ReportStat(AIPursuitStats::kHelisInPursuit, float(helis));
}
