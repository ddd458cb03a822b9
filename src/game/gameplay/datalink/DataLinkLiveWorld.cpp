/*
 * Wraps live vehicles, pursuits, racers and the race status in the view classes that the data
 * layer reads. GameplayDataLink owns the wrappers in fixed arrays; a request binds the slot for
 * its index to the current game object and returns that slot's address. Vehicle, pursuit and racer
 * wrappers keep a raw pointer from their last Bind, so they must be requested again rather than
 * kept, while the race status wrapper looks its object up on every call. Unbound wrappers answer
 * with neutral values. The last part reports on the event and the career.
 */
#include "game/gameplay/datalink/DataLinkLiveWorld.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/career/GCareer.h"
#include "game/gameplay/career/GPlayerStatistics.h"
#include "game/gameplay/datalink/DataLinkGameplay.h"
#include "game/gameplay/missions/GMissionStatus.h"
#include "game/gameplay/race/GRaceDatabase.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/gameplay/racestatus/GRacerInfo.h"
#include "game/gameplay/status/GGameStatus.h"

namespace {

// Reaches another interface of the same vehicle object. Null goes in and comes out as null, so the
// callers below test only the result.
template <class I>
I* DataLinkSibling(IVehicle* vehicle)
{
    return vehicle != nullptr ? FindSibling<I>(vehicle) : nullptr;
}

IVehicle* DataLinkVehicleOf(ISimable* simable) { return simable != nullptr ? FindSibling<IVehicle>(simable) : nullptr; }

// Walks from vehicle to AI to pursuit; a gap at either step gives null.
IPursuit* DataLinkPursuitOf(IVehicle* vehicle)
{
    IVehicleAI* ai = vehicle != nullptr ? vehicle->GetVehicleAI() : nullptr;
    return ai != nullptr ? ai->GetPursuit() : nullptr;
}

} // namespace

// ---- vehicles ----

bool DataLinkVehicle::Has(uint32_t interfaces) const
{
    // Without a vehicle even an empty request is refused, whereas a bound vehicle satisfies an
    // empty one.
    if (mVehicle == nullptr)
        return false;
    uint32_t present = kIVehicle;
    if (DataLinkSibling<IEngine>(mVehicle))
        present |= kIEngine;
    if (DataLinkSibling<ITransmission>(mVehicle))
        present |= kITransmission;
    if (DataLinkSibling<IEngineDamage>(mVehicle))
        present |= kIEngineDamage;
    if (DataLinkSibling<IDamageable>(mVehicle))
        present |= kIDamageable;
    if (mVehicle->GetVehicleAI() != nullptr)
        present |= kIVehicleAI;
    // True only when every requested bit is present. Asking for kIEngine | kIVehicleAI on a
    // vehicle without an AI leaves the kIVehicleAI bit over, so the answer is false.
    return (interfaces & ~present) == 0;
}

// The handle comes from the simulation object, and -1 stands for no vehicle or no such object.
int32_t DataLinkVehicle::Id() const
{
    ISimable* simable = mVehicle ? mVehicle->GetSimable() : nullptr;
    return simable ? static_cast<int32_t>(simable->GetHandle()) : -1;
}

float DataLinkVehicle::Speed() const { return mVehicle ? mVehicle->GetSpeed() : 0.0f; }
bool DataLinkVehicle::IsHeld() const { return mVehicle && mVehicle->IsHeld(); }
uint32_t DataLinkVehicle::VehicleKey() const { return mVehicle ? mVehicle->GetVehicleKey() : 0u; }
bool DataLinkVehicle::IsWrecked() const { return mVehicle && mVehicle->IsWrecked(); }
bool DataLinkVehicle::IsActive() const { return mVehicle && mVehicle->IsActive(); }

void DataLinkVehicle::Position(float* xyz) const
{
    // An unbound wrapper reports the origin, so the three floats are written in every case.
    const bVector3 p = mVehicle ? mVehicle->GetPosition() : bVector3{0.0f, 0.0f, 0.0f};
    xyz[0] = p.x, xyz[1] = p.y, xyz[2] = p.z;
}

float DataLinkVehicle::EngineSpeed() const
{
    IEngine* engine = DataLinkSibling<IEngine>(mVehicle);
    return engine ? engine->GetRPM() : 0.0f;
}

float DataLinkVehicle::EngineFullScale() const
{
    IEngine* engine = DataLinkSibling<IEngine>(mVehicle);
    return engine ? engine->GetMaxRPM() : 0.0f;
}

float DataLinkVehicle::NitrousAmount() const
{
    IEngine* engine = DataLinkSibling<IEngine>(mVehicle);
    return engine ? engine->GetNitrousLevel() : 0.0f;
}

bool DataLinkVehicle::HasNitrous() const
{
    IEngine* engine = DataLinkSibling<IEngine>(mVehicle);
    return engine && engine->HasNitrous();
}

int32_t DataLinkVehicle::Gear() const
{
    ITransmission* transmission = DataLinkSibling<ITransmission>(mVehicle);
    return transmission ? transmission->GetGear() : 0;
}

bool DataLinkVehicle::EngineBlown() const
{
    IEngineDamage* damage = DataLinkSibling<IEngineDamage>(mVehicle);
    return damage && damage->IsBlown();
}

// Turns health into damage: health 0.75 gives 0.25. A vehicle without IDamageable counts as
// undamaged.
float DataLinkVehicle::Damage() const
{
    IDamageable* damageable = DataLinkSibling<IDamageable>(mVehicle);
    return damageable ? 1.0f - damageable->GetHealth() : 0.0f;
}

bool DataLinkVehicle::AIPursuitState() const
{
    const IPursuit* pursuit = DataLinkPursuitOf(mVehicle);
    return pursuit != nullptr && pursuit->IsActive();
}

DALPursuitView* DataLinkVehicle::Pursuit() const
{
    const IPursuit* pursuit = DataLinkPursuitOf(mVehicle);
    if (pursuit == nullptr)
        return nullptr;
    // The view is a mutable member, which lets this const method rebind it. The returned pointer
    // belongs to this wrapper, and the next call points the same view at whatever pursuit the
    // vehicle has then.
    mPursuit.Bind(pursuit);
    return &mPursuit;
}

// ---- the pursuit ----

float DataLinkPursuit::MeterValue() const { return mPursuit != nullptr ? mPursuit->GetMeterValue() : 0.0f; }
float DataLinkPursuit::CooldownAttribute() const
{
    // The offset is added only for a bound pursuit: a length of 23 reports 30, but no pursuit
    // reports 0 and not 7.
    return mPursuit != nullptr ? mPursuit->GetCooldownLength() + kCooldownAttributeOffset : 0.0f;
}
float DataLinkPursuit::CooldownTimer() const { return mPursuit != nullptr ? mPursuit->GetCooldownTimeLeft() : 0.0f; }
uint32_t DataLinkPursuit::CostToState() const
{
    // Negative costs are held at 0 before the conversion; otherwise -1 would turn into 4294967295.
    const int32_t cost = mPursuit != nullptr ? mPursuit->CostToState() : 0;
    return cost > 0 ? uint32_t(cost) : 0u;
}
bool DataLinkPursuit::ActiveByte() const { return mPursuit != nullptr && mPursuit->IsActive(); }

int32_t DataLinkPursuit::Counter(int n) const
{
    // No pursuit and an unknown counter number both read as 0, so 0 alone does not show that a
    // counter exists.
    if (mPursuit == nullptr)
        return 0;
    const IPursuit::Statistics stats = mPursuit->GetStatistics();
    switch (n) {
    case 1: return stats.copsDeployed;
    case 2: return stats.copsDisabled;
    case 3: return stats.roadBlocksDodged;
    case 4: return stats.spikeStripsDodged;
    case 5: return stats.bounty;
    default: return 0;
    }
}

// ---- racer records ----

void DataLinkRacer::Bind(IRacerInfo* racer)
{
    // The vehicle is resolved once, here, and not on each question. Binding a null racer also
    // unbinds the vehicle, so nothing stays behind from the slot's previous racer.
    mRacer = racer;
    mVehicle.Bind(racer ? DataLinkVehicleOf(racer->GetSimable()) : nullptr);
}

// Null when the racer has no vehicle, so callers never receive an empty vehicle wrapper from here.
const DALLiveVehicle* DataLinkRacer::Simable() const { return mVehicle.Vehicle() ? &mVehicle : nullptr; }
float DataLinkRacer::RaceSeconds() const { return mRacer ? mRacer->GetRaceTimerSeconds() : 0.0f; }
// The ranking is passed on whether or not the racer has finished; Finished has to be asked
// separately.
int32_t DataLinkRacer::FinishingPosition() const { return mRacer ? mRacer->GetRanking() : 0; }
float DataLinkRacer::Progress() const { return mRacer ? mRacer->GetPctComplete() : 0.0f; }
int32_t DataLinkRacer::CompletedLaps() const { return mRacer ? mRacer->GetCurrentLap() : 0; }
bool DataLinkRacer::Finished() const { return mRacer && mRacer->HasFlags(kRacerFinished); }
float DataLinkRacer::TopSpeed() const { return mRacer ? mRacer->GetTopSpeed() : 0.0f; }
float DataLinkRacer::DistanceTravelled() const { return mRacer ? mRacer->GetDistanceDriven() : 0.0f; }
bool DataLinkRacer::HasFlags(uint32_t flags) const { return mRacer && mRacer->HasFlags(flags); }
bool DataLinkRacer::HasOpponentRecord() const { return mRacer && mRacer->HasOpponent(); }
bool DataLinkRacer::IsHuman() const { return mRacer && mRacer->IsHumanOpponent(); }

const char* DataLinkRacer::Name() const
{
    // Callers always get a string, because both a missing racer and a null name become "".
    const char* name = mRacer ? mRacer->GetName() : nullptr;
    return name != nullptr ? name : "";
}

uint32_t DataLinkRacer::OpponentKey() const
{
    // The opponent key is read from the concrete GRacerInfo. The cast gives null for an unbound
    // racer or another implementation of IRacerInfo, and the key is then 0.
    const GRacerInfo* racer = dynamic_cast<const GRacerInfo*>(mRacer);
    return racer ? racer->GetOpponentKey() : 0u;
}

int32_t DataLinkRacer::TeamNumber() const
{
    GRacerInfo* racer = dynamic_cast<GRacerInfo*>(mRacer);
    return racer ? racer->GetOpponentTeam() : 0;
}

// ---- the race status ----

int32_t DataLinkRaceStatus::RacerCount() const
{
    GRaceStatus* race = GRaceStatus::Get();
    return race ? race->GetRacerCount() : 0;
}

const DALRacerView* DataLinkRaceStatus::Racer(int32_t index) const
{
    GRaceStatus* race = GRaceStatus::Get();
    // The index must fit both the wrapper array (32 slots) and the current race. With 8 racers
    // index 8 is refused; with 40 racers index 32 would be.
    if (race == nullptr || index < 0 || index >= kMaxRacers || index >= race->GetRacerCount())
        return nullptr;
    IRacerInfo* racer = race->GetRacerInfoByIndex(index);
    if (racer == nullptr)
        return nullptr;
    // The slot belongs to the index, not to the racer: a pointer returned earlier for the same
    // index now describes this racer.
    mRacers[size_t(index)].Bind(racer);
    return &mRacers[size_t(index)];
}

const DALRacerView* DataLinkRaceStatus::RacerOf(const DALLiveVehicle* simable) const
{
    // Only this layer's own vehicle wrapper can be traced back to a world vehicle, so any other
    // DALLiveVehicle yields null.
    const DataLinkVehicle* vehicle = dynamic_cast<const DataLinkVehicle*>(simable);
    GRaceStatus* race = GRaceStatus::Get();
    if (race == nullptr || vehicle == nullptr || vehicle->Vehicle() == nullptr)
        return nullptr;
    const int index = race->FindRacerIndex(vehicle->Vehicle()->GetSimable());
    // Goes through Racer so that the same limits and slot binding apply.
    return index >= 0 ? Racer(index) : nullptr;
}

// Uses -1 for "no race status", where most of the other numbers in this class use 0.
int32_t DataLinkRaceStatus::RaceType() const
{
    GRaceStatus* race = GRaceStatus::Get();
    return race ? race->GetRaceType() : -1;
}

float DataLinkRaceStatus::MasterTime() const
{
    GRaceStatus* race = GRaceStatus::Get();
    return race ? race->GetRaceTime() : 0.0f;
}

bool DataLinkRaceStatus::HasTimeLimit() const
{
    GRaceStatus* race = GRaceStatus::Get();
    return race && race->HasTimeLimit();
}

float DataLinkRaceStatus::RemainingTime() const
{
    GRaceStatus* race = GRaceStatus::Get();
    return race ? race->GetTimeRemaining() : 0.0f;
}

float DataLinkRaceStatus::LapTime(int32_t lap, int32_t racer) const
{
    GRaceStatus* race = GRaceStatus::Get();
    return race ? race->GetLapTime(lap, racer, false) : 0.0f;
}

int32_t DataLinkRaceStatus::PositionOnLap(int32_t lap, int32_t racer) const
{
    GRaceStatus* race = GRaceStatus::Get();
    return race ? race->GetLapPlace(lap, racer, false) : 0;
}

float DataLinkRaceStatus::TimeBehindFastest(int32_t racer) const
{
    GRaceStatus* race = GRaceStatus::Get();
    return race ? race->GetRaceTimeGap(racer) : 0.0f;
}

float DataLinkRaceStatus::BestLap(int32_t racer) const
{
    GRaceStatus* race = GRaceStatus::Get();
    return race ? race->GetBestLapTime(racer) : 0.0f;
}

bool DataLinkRaceStatus::IsAnimating(int32_t racer) const
{
    GRaceStatus* race = GRaceStatus::Get();
    // The range is checked before the record is fetched. No wrapper is bound here, so the
    // kMaxRacers limit does not apply and existing racer views stay as they are.
    IRacerInfo* info = race && racer >= 0 && racer < race->GetRacerCount() ? race->GetRacerInfoByIndex(racer) : nullptr;
    return info && info->GetIsAnimating();
}

bool DataLinkRaceStatus::HasEventParameters() const
{
    GRaceStatus* race = GRaceStatus::Get();
    return race && race->GetEventParameters() != nullptr;
}

// ---- the race being driven ----

int32_t GameplayDataLink::PlayerVehicleCount() { return VehicleListCount(VEHICLE_PLAYERS); }

DALLiveVehicle* GameplayDataLink::PlayerVehicle(int32_t index)
{
    // Both limits are needed: kMaxVehicles protects the wrapper array and the list count protects
    // the look-up.
    if (index < 0 || index >= kMaxVehicles || index >= VehicleList::Count(VEHICLE_PLAYERS))
        return nullptr;
    IVehicle* vehicle = VehicleList::At(VEHICLE_PLAYERS, index);
    if (vehicle == nullptr)
        return nullptr;
    // Player vehicles have an array of their own, so walking the other lists through
    // VehicleListEntry does not rebind these views.
    mPlayerVehicles[size_t(index)].Bind(vehicle);
    return &mPlayerVehicles[size_t(index)];
}

bool GameplayDataLink::PlayerVehicleAllowsWorldMap()
{
    // With no player vehicle the answer is false, so the map stays closed.
    const DALLiveVehicle* vehicle = PlayerVehicleCount() > 0 ? PlayerVehicle(0) : nullptr;
    return vehicle != nullptr && !vehicle->IsWrecked();
}

int32_t GameplayDataLink::VehicleListCount(int32_t list)
{
    // Rejects numbers outside the enumeration before the cast, which relies on VEHICLE_LIST_ALL
    // being the lowest list and VEHICLE_LIST_GHOSTS the highest.
    if (list < VEHICLE_LIST_ALL || list > VEHICLE_LIST_GHOSTS)
        return 0;
    const int count = VehicleList::Count(static_cast<eVehicleList>(list));
    // Capped to the wrapper array: a list of 70 vehicles reports 64, and VehicleListEntry refuses
    // index 64 and up because it checks against this count.
    return count < kMaxVehicles ? count : kMaxVehicles;
}

const DALLiveVehicle* GameplayDataLink::VehicleListEntry(int32_t list, int32_t index)
{
    if (index < 0 || index >= VehicleListCount(list))
        return nullptr;
    IVehicle* vehicle = VehicleList::At(static_cast<eVehicleList>(list), index);
    if (vehicle == nullptr)
        return nullptr;
    // All lists share these slots. Asking for index 0 of a second list rebinds the view returned
    // for index 0 of the first, so finish with one entry before requesting the same index
    // elsewhere.
    mListVehicles[size_t(index)].Bind(vehicle);
    return &mListVehicles[size_t(index)];
}

// The view is offered only while a race status exists. It stores no pointer to it, so a view held
// past the race's end falls back to neutral answers.
const DALRaceStatusView* GameplayDataLink::LiveRaceStatus() { return GRaceStatus::Get() ? &mRaceStatus : nullptr; }

bool GameplayDataLink::HasGameStatus() { return GGameStatus::Get() != nullptr; }

const DALRacerView* GameplayDataLink::GameStatusRacer(int32_t index)
{
    // Needs the game status to exist even though the record comes from the race status. The
    // wrapper is the one LiveRaceStatus hands out, so both routes bind the same racer slots.
    return GGameStatus::Get() != nullptr ? mRaceStatus.Racer(index) : nullptr;
}

void GameplayDataLink::ReportSpeed(float metresPerSecond)
{
    if (GStatsListener* listener = GStatsListener::Get())
        listener->AddTravel(metresPerSecond);
}

// ---- the ended event ----

bool GameplayDataLink::EventParameters(DALResultEvent* out)
{
    GRaceStatus* race = GRaceStatus::Get();
    IEventParameters* event = race ? race->GetEventParameters() : nullptr;
    // `out` is written only once an event is known to exist.
    if (event == nullptr || out == nullptr)
        return false;
    *out = DALResultEvent{};
    out->name = event->GetEventID();
    out->key = event->GetEventKey();
    out->dominationTime = event->GetDominationTime();
    // Time limit and goal exist only on race parameters; for other events both fields keep their
    // defaults.
    if (GRaceParametersImpl* parameters = GRaceDatabase::AsRace(event)) {
        out->timeValue = static_cast<int32_t>(parameters->GetTimeLimit());
        out->target = parameters->GetChallengeGoal();
    }
    return true;
}

int32_t GameplayDataLink::RaceType()
{
    GRaceStatus* race = GRaceStatus::Get();
    return race ? race->GetRaceType() : -1;
}

bool GameplayDataLink::IsOutRunOrBattle()
{
    // The -1 that RaceType gives without a race status is expected to match neither constant, so
    // no separate null test is made.
    const int32_t type = RaceType();
    return type == kRaceTypeOutRun || type == kRaceTypeHighWayBattle;
}

bool GameplayDataLink::EventWon()
{
    GRaceStatus* race = GRaceStatus::Get();
    return race != nullptr && race->LocalPlayerWon();
}

// Asks only about the time; the win itself is a separate question, answered by EventWon.
bool GameplayDataLink::EventDominated()
{
    GRaceStatus* race = GRaceStatus::Get();
    return race != nullptr && race->IsWithinDominationTime();
}

bool GameplayDataLink::HasCareerGame() { return GRK3Game::Get() != nullptr; }

float GameplayDataLink::CareerFloat(int n)
{
    GRK3Game* career = GRK3Game::Get();
    if (career == nullptr)
        return 0.0f;
    // Any other number reads as 0, the same as having no career.
    switch (n) {
    case 1: return career->GetLastCashAward();
    case 2: return career->GetLastCashBonus();
    default: return 0.0f;
    }
}

// The career level value: the whole part the level, the fraction the progress to the next.
float GameplayDataLink::AttribFloat4()
{
    const GRK3Game* career = GRK3Game::Get();
    return career != nullptr ? career->GetLevelProgress() : 0.0f;
}

float GameplayDataLink::CareerCompletion()
{
    const GRK3Game* career = GRK3Game::Get();
    return career != nullptr ? career->GetCompletion() : 0.0f;
}

const char* GameplayDataLink::MissionEventName()
{
    GMissionStatus* mission = GMissionStatus::Get();
    IEventParameters* event = mission ? mission->GetEventParameters() : nullptr;
    // Three steps can come up empty: the mission status, its event and the event's ID. Each of
    // them ends in "" and not in null.
    const char* name = event ? event->GetEventID() : nullptr;
    return name != nullptr ? name : "";
}
