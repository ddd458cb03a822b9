/*
 * Represents one racer of an event, human or computer-driven, local or remote, and ties it to a
 * name, a vehicle and a record in the race status. The vehicle is held as a handle and resolved on
 * each use, so the methods test the result for null. Both DetachVehicle and the destructor release
 * the race record by writing 0xFFFFFFFF as its opponent key. The human and computer bases differ
 * in where the name comes from, and the concrete classes add the local or remote interfaces.
 */
#include "game/gameplay/opponents/GOpponent.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bStringHash.h"
#include "game/gameplay/public/GEvent.h"
#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/gameplay/opponents/GOpponentManager.h"
#include "game/gameplay/opponents/GOpponentServices.h"
#include "game/gameplay/racestatus/GRaceStatus.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kRacerNameKey = 0xBEAB64C5u; // "RacerName"
constexpr uint32_t kDefaultPlayerNameKey = 0x76E9C8FAu;
constexpr int kCopsAndRobbersRace = 3;

GOpponentServices& OpponentServices() { return GOpponentServices::Get(); }

} // namespace

uint32_t GetPlayerCopAICarKey() { return Attrib::StringToKey("cop_car_mid_05"); }

// ---- GOpponent ----

GOpponent::GOpponent(int32_t poolIndex, int32_t racerKey, int extraInterfaces)
    : UCOM::Object(size_t(1 + extraInterfaces)), GIOpponent(this), mRacerKey(racerKey), mPoolIndex(poolIndex)
{
}

// Finds the record by racer key instead of mRacerIndex, so it can release one even when no index
// is stored; the search stops at the first match.
GOpponent::~GOpponent()
{
    mState = kOpponentDestroyed;
    if (GRaceStatus* race = GRaceStatus::Get()) {
        for (int i = 0; i < race->GetNumRacers(); ++i) {
            GRacerInfo* record = race->GetRacerInfoByIndex(i);
            if (record != nullptr && record->GetOpponentKey() == uint32_t(mRacerKey)) {
                record->SetOpponentKey(0xFFFFFFFFu);
                break;
            }
        }
    }
}

// The buffer is zeroed and its last byte kept out of the copy, so the name is always terminated: a
// long name is cut and null gives an empty one.
void GOpponent::CopyName(const char* name)
{
    std::memset(mName, 0, sizeof mName);
    if (name != nullptr)
        std::strncpy(mName, name, sizeof mName - 1);
}

bool GOpponent::IsInOnlineGame()
{
    if (mState == kOpponentQuitInEvent)
        return false;
    return OpponentServices().IsInOnlineGame(mRacerKey);
}

ISimable* GOpponent::GetSimable() { return OpponentServices().Resolve(mVehicleHandle); }

void GOpponent::ResetEngineDamage()
{
    if (ISimable* vehicle = GetSimable())
        OpponentServices().ResetEngineDamage(vehicle);
}

bool GOpponent::IsCop()
{
    GRaceStatus* race = GRaceStatus::Get();
    if (race == nullptr || race->GetRaceType() != kCopsAndRobbersRace)
        return false;
    // Team 1 are the cops of the first round, team 2 of the second. A round that is played before
    // the event was moved to any round (no round load came: the event still stands at -1, or there
    // is no event) is the first one, as the round's observer scores it.
    GEvent* event = GEvent::Get();
    // A slot value of 1 makes team 2 the cops, while -1 is raised to 0 and leaves that role to
    // team 1.
    const int round = event != nullptr ? std::max(event->GetSlotValue(), 0) : 0;
    return mTeam == round + 1;
}

void GOpponent::SetSimable(ISimable* object) { mVehicleHandle = OpponentServices().GetHandle(object); }

void GOpponent::ApplyCollision(ISimable* vehicle)
{
    if (vehicle != nullptr)
        OpponentServices().SetCollides(vehicle, !IsGhost());
}

// The index is forgotten even when there is no race to update, so a second call changes nothing.
void GOpponent::ClearRacerRecord()
{
    if (mRacerIndex != -1)
        if (GRaceStatus* race = GRaceStatus::Get())
            if (GRacerInfo* record = race->GetRacerInfoByIndex(mRacerIndex))
                record->SetOpponentKey(0xFFFFFFFFu);
    mRacerIndex = -1;
}

// The entity is fetched and dealt with before the vehicle is killed, because it is reached through
// the vehicle. Killing also zeroes the handle; without kill the handle stays and the vehicle can
// still be resolved. The race record is cleared in every case, even with no vehicle.
void GOpponent::DetachVehicle(bool releaseRacer, bool releaseEntity, bool kill)
{
    GOpponentServices& services = OpponentServices();
    if (ISimable* vehicle = GetSimable()) {
        if (Sim::IEntity* entity = services.GetDrivingEntity(vehicle)) {
            if (releaseRacer)
                services.DropOnlineRacer(entity);
            services.ResetPlayer(entity);
            if (releaseEntity) {
                services.DetachEntity(entity, vehicle);
                services.ReleaseEntity(entity);
            }
        }
        if (kill) {
            services.Kill(vehicle);
            mVehicleHandle = 0;
        }
    }
    ClearRacerRecord();
}

// ---- the human and AI bases ----

GHumanOpponent::GHumanOpponent(int32_t poolIndex, int32_t racerKey, const char* name, int extraInterfaces)
    : GOpponent(poolIndex, racerKey, 1 + extraInterfaces), GIHumanOpponent(this)
{
    // Must come before the lookup, which searches by mName and therefore by the copy, shortened if
    // the name was too long.
    CopyName(name);
    int32_t userId = 0;
    if (OpponentServices().FindOnlineUserId(mName, &userId))
        mOnlineUserId = int64_t(userId);
}

// Each level adds its own interface to the count. A concrete class passes 2, this one passes 3 on,
// and GOpponent gives UCOM::Object 4: the general, the artificial and the two local or remote
// interfaces.
GArtificalOpponent::GArtificalOpponent(int32_t poolIndex, uint32_t characterKey, int32_t racerKey,
                                       int extraInterfaces)
    : GOpponent(poolIndex, racerKey, 1 + extraInterfaces), GIArtificalOpponent(this), mCharacterKey(characterKey)
{
    uint32_t nameKey = 0;
    if (GRuntimeInstance* character = GetCharacter()) {
        const char* racerName = character->GetTextAttribute(kRacerNameKey);
        if (racerName != nullptr && racerName[0] != '\0')
            nameKey = bStringHash(racerName);
    }
    CopyName(OpponentServices().GetString(nameKey));
}

GRuntimeInstance* GArtificalOpponent::GetCharacter()
{
    return OpponentServices().FindCharacter(mCharacterKey);
}

// ---- the four concrete classes ----

GLocalHumanOpponent::GLocalHumanOpponent(int32_t poolIndex, int32_t racerKey, const char* name)
    : GHumanOpponent(poolIndex, racerKey, name, 2), GILocalOpponent(this), GILocalHumanOpponent(this)
{
    std::memset(mCustomization.bytes, 0, sizeof mCustomization.bytes);
    // Only the handle is taken here; SetCarHandle is the method that loads the matching
    // customization as well.
    mCarHandle = OpponentServices().GetFrontEndCarHandle();
}

GLocalHumanOpponent::~GLocalHumanOpponent() = default;

// Goes through the player entity, not the stored vehicle handle. Methods of this class that want
// the handle's vehicle call GOpponent::GetSimable by its full name.
ISimable* GLocalHumanOpponent::GetSimable() { return OpponentServices().GetEntitySimable(mPlayerEntity); }

int GLocalHumanOpponent::GetPlayerIndex() const { return OpponentServices().GetPlayerIndex(mPlayerEntity); }

void GLocalHumanOpponent::SetCarHandle(int32_t handle)
{
    mCarHandle = handle;
    OpponentServices().GetFrontEndCar(handle, nullptr, &mCustomization);
}

// A vehicle that exists in the world takes precedence over the front-end choice; the key starts at
// 0 in case the front-end lookup writes none.
uint32_t GLocalHumanOpponent::GetVehicleKey()
{
    GOpponentServices& services = OpponentServices();
    if (ISimable* vehicle = GOpponent::GetSimable())
        if (services.GetVehicle(vehicle) != nullptr)
            return services.GetVehicleKey(vehicle);
    uint32_t key = 0;
    services.GetFrontEndCar(mCarHandle, &key, nullptr);
    return key;
}

void GLocalHumanOpponent::ResetToOffline()
{
    if (GOpponentManager* manager = GOpponentManager::Get())
        manager->ChangeKey(mRacerKey, 0);
    CopyName(OpponentServices().GetString(kDefaultPlayerNameKey));
    mVehicleOverride = 0;
    if (ISimable* vehicle = GOpponent::GetSimable())
        if (OpponentServices().GetModeWord(vehicle) == 0)
            OpponentServices().SetModeWord(vehicle, 1);
    // Drops the online racer, resets the player and clears the race record, but keeps the entity
    // attached and the vehicle alive.
    DetachVehicle(true, false, false);
}

GRemoteHumanOpponent::GRemoteHumanOpponent(int32_t poolIndex, int32_t racerKey, const char* name)
    : GHumanOpponent(poolIndex, racerKey, name, 2), GIRemoteOpponent(this), GIRemoteHumanOpponent(this)
{
    std::memset(mCustomization.bytes, 0, sizeof mCustomization.bytes);
}

GRemoteHumanOpponent::~GRemoteHumanOpponent() = default;

GLocalArtificalOpponent::GLocalArtificalOpponent(int32_t poolIndex, uint32_t characterKey, int32_t racerKey,
                                                 int32_t ordinal)
    : GArtificalOpponent(poolIndex, characterKey, racerKey, 2), GILocalOpponent(this),
      GILocalArtificalOpponent(this), mOrdinal(ordinal)
{
}

GLocalArtificalOpponent::~GLocalArtificalOpponent() = default;

GRemoteArtificalOpponent::GRemoteArtificalOpponent(int32_t poolIndex, uint32_t characterKey, int32_t racerKey)
    : GArtificalOpponent(poolIndex, characterKey, racerKey, 2), GIRemoteOpponent(this),
      GIRemoteArtificalOpponent(this)
{
}

GRemoteArtificalOpponent::~GRemoteArtificalOpponent() = default;
