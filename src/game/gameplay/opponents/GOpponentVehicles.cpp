// The opponents' vehicles: how each opponent class obtains its vehicle, binds it, enters it into
// the race status as a racer and lets it go again.
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/gameplay/public/GameplayRecord.h"
#include "game/core/attrib/RefSpec.h"
#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/gameplay/opponents/GOpponent.h"
#include "game/gameplay/opponents/GOpponentManager.h"
#include "game/gameplay/opponents/GOpponentServices.h"
#include "game/gameplay/racestatus/GRaceStatus.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kCarTypeKey = 0xF833C06Fu;    // "CarType"
constexpr uint32_t kPresetRideKey = 0x416A8409u; // "PresetRide"

// Creation flags (the ghost flag adds 0x200 to each).
constexpr uint32_t kHumanVehicleFlags = 0x040Cu;
constexpr uint32_t kRemoteAIVehicleFlags = 0x140Eu;
constexpr uint32_t kLocalAIVehicleFlags = 0x100Eu;

constexpr int kDriverHuman = 0;
constexpr int kDriverRacer = 3;
constexpr int kDriverRemote = 6;

GOpponentServices& OpponentServices() { return GOpponentServices::Get(); }

uint32_t PresetClassKey() { return Attrib::StringToKey("presetride"); }
uint32_t VehicleClassKey() { return Attrib::StringToKey("pvehicle"); }

// The vehicle key a preset ride record names ("CarType", a reference: the collection it refers
// to, not its class), 0 without one.
uint32_t PresetCarType(uint32_t presetKey)
{
    const Attrib::Collection* preset = Attrib::FindCollection(PresetClassKey(), presetKey);
    if (preset == nullptr)
        return 0;
    // The reference's collection key is its second word; a value shorter than that names none.
    const auto* car = static_cast<const uint8_t*>(
        Attrib::Gen::gameplay::ElementOfSize(preset, Attrib::StringToKey("CarType"), 0, 2 * sizeof(uint32_t)));
    uint32_t key = 0;
    if (car != nullptr)
        std::memcpy(&key, car + sizeof(uint32_t), sizeof key);
    return key;
}

} // namespace

uint32_t GOpponentServices::GetPresetCarType(uint32_t presetKey) { return PresetCarType(presetKey); }

namespace {

bool IsPresetKey(uint32_t key) { return key != 0 && Attrib::FindCollection(PresetClassKey(), key) != nullptr; }

// The racer record of a vehicle entered from an opponent: opponent key, name, perpetrator.
void FillRecord(IRacerInfo* info, GOpponent& opponent, ISimable* vehicle)
{
    auto* record = static_cast<GRacerInfo*>(info);
    record->SetOpponentKey(uint32_t(opponent.GetKey()));
    char name[GOpponent::kNameSize] = {};
    std::snprintf(name, sizeof name, "%s", opponent.GetName());
    record->SetName(name);
    OpponentServices().SetPerpetratorRacer(vehicle, record);
}

// RegisterRacer of the local human and the two remote classes.
void RegisterBoundVehicle(GOpponent& opponent)
{
    GRaceStatus* race = GRaceStatus::Get();
    ISimable* vehicle = opponent.GetSimable();
    if (race == nullptr || vehicle == nullptr)
        return;
    if (GRacerInfo* record = race->AddRacerFromOpponent(vehicle)) {
        FillRecord(record, opponent, vehicle);
        opponent.SetRacerIndex(record->GetIndex());
    }
}

// The request for a human's car (the online local human and the remote human): the cop preset,
// the override or the given key; the customisation unless the car is a cop's.
GOpponentVehicleRequest HumanRequest(GOpponent& opponent, uint32_t carKey, int driverClass,
                                     const GOpponentCustomization* customization, const bVector3& position,
                                     const bVector3& direction, bool cop)
{
    GOpponentVehicleRequest request;
    request.owner = OpponentServices().GetVehicleCache();
    request.driverClass = driverClass;
    request.vehicleKey = carKey;
    request.position = position;
    request.direction = direction;
    request.creationFlags = opponent.GhostFlags(kHumanVehicleFlags);
    request.withRide = true;
    request.upperCaseCarType = true;
    request.customization = cop ? nullptr : customization;
    return request;
}

} // namespace

// ---- vehicle keys ----

uint32_t GOpponentManager::GetCharacterVehicleKey(uint32_t characterKey, bool* isPreset)
{
    if (isPreset != nullptr)
        *isPreset = false;
    GRuntimeInstance* character = OpponentServices().FindCharacter(characterKey);
    if (character == nullptr)
        return 0;
    const char* carType = character->GetTextAttribute(kCarTypeKey);
    const char* presetRide = character->GetTextAttribute(kPresetRideKey);
    if (presetRide != nullptr && presetRide[0] != '\0') {
        const uint32_t key = Attrib::StringToKey(presetRide);
        if (IsPresetKey(key)) {
            if (isPreset != nullptr)
                *isPreset = true;
            return key;
        }
    }
    if (carType != nullptr && carType[0] != '\0') {
        const uint32_t key = Attrib::StringToKey(carType);
        if (Attrib::FindCollection(VehicleClassKey(), key) != nullptr)
            return key;
    }
    return 0;
}

uint32_t GArtificalOpponent::GetVehicleKey()
{
    bool preset = false;
    const uint32_t key = OpponentServices().GetCharacterVehicleKey(mCharacterKey, &preset);
    return preset ? OpponentServices().GetPresetCarType(key) : key;
}

uint32_t GOpponent::GetCopCarPreset()
{
    // The default: the stock player cop car. A preset of the "playercops" family whose car index
    // matches the room's choice replaces it (the last match wins).
    const uint32_t fallback = Attrib::StringToKey("player_cop_mst");
    const int choice = OpponentServices().GetCopCarChoice();
    uint32_t result = fallback;
    const uint32_t familyKey = 0xC749874Cu; // "playercops"
    Attrib::Database* database = Attrib::Database::Get();
    const Attrib::Class* presets = database != nullptr ? database->GetClass(0x27E73952u) : nullptr;
    if (presets == nullptr)
        return result;
    uint32_t visited = 0;
    for (uint32_t key = presets->GetFirstCollection(); key != 0 && visited < presets->GetNumCollections();
         key = presets->GetNextCollection(key), ++visited) {
        const Attrib::Collection* preset = presets->GetCollection(key);
        if (preset == nullptr || Attrib::Collection::GetKey(preset->GetParent()) != familyKey)
            continue;
        const uint32_t car = PresetCarType(key);
        const Attrib::Collection* vehicle = car != 0 ? Attrib::FindCollection(VehicleClassKey(), car) : nullptr;
        if (vehicle == nullptr)
            continue;
        // The car index is the word at byte 8 of the vehicle record's layout block.
        const Attrib::Class* cls = vehicle->GetClass();
        const auto* layout = static_cast<const uint8_t*>(vehicle->GetLayout());
        if (layout == nullptr || cls == nullptr || cls->GetLayoutSize() < 12)
            continue;
        int32_t index = 0;
        std::memcpy(&index, layout + 8, sizeof index);
        if (index == choice)
            result = key;
    }
    return result;
}

// ---- the AI classes ----

IVehicle* GArtificalOpponent::CreateVehicle(uint32_t vehicleKey, int driverClass)
{
    GOpponentServices& services = OpponentServices();
    GOpponentVehicleRequest request;
    request.owner = services.GetVehicleCache();
    request.driverClass = driverClass;
    request.vehicleKey = vehicleKey;
    request.creationFlags = GhostFlags(kRemoteAIVehicleFlags);
    request.withRide = true;
    GOpponentCustomization* customization = mPendingCustomization;
    request.customization = customization;
    ISimable* vehicle = services.CreateVehicle(request);
    return vehicle != nullptr ? services.GetVehicle(vehicle) : nullptr;
}

IVehicle* GArtificalOpponent::CreateCharacterVehicle(int driverClass)
{
    bool preset = false;
    uint32_t key = OpponentServices().GetCharacterVehicleKey(mCharacterKey, &preset);
    // The preset's customisation lives while the vehicle is made, then goes with the ride.
    GOpponentCustomization customization{};
    bool customized = false;
    if (preset) {
        customized = OpponentServices().ReadPresetCustomization(key, &customization);
        key = OpponentServices().GetPresetCarType(key);
    }
    mPendingCustomization = customized ? &customization : nullptr;
    IVehicle* vehicle = CreateVehicle(key, driverClass);
    mPendingCustomization = nullptr;
    return vehicle;
}

void GArtificalOpponent::ClearAIState(ISimable* vehicle)
{
    if (vehicle == nullptr)
        return;
    OpponentServices().ClearAIState(vehicle);
    OpponentServices().SetModeWord(vehicle, 0);
}

void GArtificalOpponent::ReleaseVehicle()
{
    ClearAIState(GetSimable());
    DetachVehicle(true, true, true);
}

IVehicle* GLocalArtificalOpponent::CreateCharacterVehicle(int driverClass)
{
    GOpponentServices& services = OpponentServices();
    bool preset = false;
    const uint32_t recordKey = services.GetCharacterVehicleKey(mCharacterKey, &preset);
    if (recordKey == 0)
        return nullptr;
    GOpponentCustomization customization{};
    const bool customized = preset && services.ReadPresetCustomization(recordKey, &customization);
    GOpponentVehicleRequest request;
    request.owner = services.GetVehicleCache();
    request.driverClass = driverClass;
    request.vehicleKey = recordKey;
    request.creationFlags = GhostFlags(kLocalAIVehicleFlags);
    request.customization = customized ? &customization : nullptr;
    ISimable* vehicle = services.CreateVehicle(request);
    if (vehicle == nullptr)
        return nullptr;
    services.SetModeWord(vehicle, 0);
    return services.GetVehicle(vehicle);
}

void GLocalArtificalOpponent::BindVehicle(IVehicle* vehicle, bool toCarStateLayer)
{
    GOpponentServices& services = OpponentServices();
    ISimable* object = services.GetSimable(vehicle);
    SetSimable(object);
    ApplyCollision(object);
    if (object != nullptr && services.IsOnlineMode()) {
        if (Sim::IEntity* entity = services.CreateEntity("OnlineLocalAI")) {
            services.AttachEntity(entity, object);
            services.GiveOnlineRacer(entity, object, toCarStateLayer);
        }
    }
}

void GLocalArtificalOpponent::SpawnVehicle(bVector3 position, bVector3 direction)
{
    (void)position, (void)direction;
    if (GetCharacter() == nullptr)
        return;
    if (IVehicle* vehicle = CreateCharacterVehicle(kDriverRacer))
        BindVehicle(vehicle, false);
}

void GLocalArtificalOpponent::FillRacerRecord(IRacerInfo* info, IVehicle* vehicle)
{
    ISimable* object = OpponentServices().GetSimable(vehicle);
    FillRecord(info, *this, object);
    static_cast<GRacerInfo*>(info)->SetHandle(mVehicleHandle);
}

void GLocalArtificalOpponent::RegisterRacer()
{
    GRaceStatus* race = GRaceStatus::Get();
    GRuntimeInstance* character = GetCharacter();
    if (race == nullptr || character == nullptr)
        return;
    const int index = race->AddRacer(character->GetKey());
    if (index < 0)
        return;
    mRacerIndex = index;
    ISimable* object = GetSimable();
    IVehicle* vehicle = OpponentServices().GetVehicle(object);
    if (object != nullptr && vehicle != nullptr)
        if (GRacerInfo* record = race->GetRacerInfoByIndex(index))
            FillRacerRecord(record, vehicle);
}

void GLocalArtificalOpponent::ReleaseVehicle()
{
    ClearAIState(GetSimable());
    mVehicleHandle = 0;
    ClearRacerRecord();
}

void GRemoteArtificalOpponent::SpawnVehicle(bVector3 position, bVector3 direction)
{
    (void)position, (void)direction;
    GOpponentServices& services = OpponentServices();
    Sim::IEntity* entity = services.CreateEntity("OnlineRemoteAI");
    IVehicle* vehicle = CreateCharacterVehicle(kDriverRemote);
    ISimable* object = services.GetSimable(vehicle);
    if (object == nullptr) {
        // Nothing to drive: bind nothing and let the entity go again.
        if (entity != nullptr)
            services.ReleaseEntity(entity);
        return;
    }
    SetSimable(object);
    ApplyCollision(object);
    if (entity != nullptr) {
        services.AttachEntity(entity, object);
        services.GiveOnlineRacer(entity, object, false);
    }
    mVehicleSpawned = true;
}

void GRemoteArtificalOpponent::RegisterRacer() { RegisterBoundVehicle(*this); }

void GRemoteArtificalOpponent::ReleaseVehicle()
{
    mVehicleSpawned = false;
    GArtificalOpponent::ReleaseVehicle();
}

// ---- the human classes ----

void GLocalHumanOpponent::SpawnVehicle(bVector3 position, bVector3 direction)
{
    GOpponentServices& services = OpponentServices();
    if (!services.IsOnlineMode()) {
        ISimable* held = GetSimable();
        GOpponent::SetSimable(held);
        ApplyCollision(held);
        return;
    }
    const bool cop = IsCop();
    // The model of the car the player holds, read before that car goes below: its attribute key
    // may be its own modified copy, which goes with it when the garbage is flushed.
    ISimable* held = GetSimable();
    const uint32_t heldModel = held != nullptr ? services.GetVehicleModelKey(held) : 0;
    uint32_t own = mVehicleOverride != 0 ? mVehicleOverride : heldModel != 0 ? heldModel : GetVehicleKey();
    if (cop && !mDroveCopCar && held != nullptr)
        mOwnCarKey = heldModel;
    if (!cop && mDroveCopCar && mVehicleOverride == 0) {
        // A robber after a round as the cop drives its own car again, not the cop car it drove:
        // the car it left for the cop car, which the peers were told of and build for it too
        // (its car record's car only when it drove none before).
        uint32_t key = mOwnCarKey;
        if (key == 0)
            OpponentServices().GetFrontEndCar(mCarHandle, &key, nullptr);
        if (key != 0)
            own = key;
    }
    const uint32_t car = cop ? GetCopCarPreset() : own;
    if (ISimable* old = GetSimable()) {
        services.SetModeWord(old, 0);
        services.DetachEntity(mPlayerEntity, old);
        services.Kill(old);
        services.FlushGarbage();
    }
    GOpponentVehicleRequest request =
        HumanRequest(*this, car, kDriverHuman, &mCustomization, position, direction, cop);
    ISimable* vehicle = services.CreateVehicle(request);
    if (vehicle == nullptr) {
        mVehicleHandle = 0;
        return;
    }
    services.AttachEntity(mPlayerEntity, vehicle);
    services.SetModeWord(vehicle, 0);
    services.RecordHubVehicle(GetPlayerIndex(), services.GetHandle(vehicle));
    mDroveCopCar = cop;
    GOpponent::SetSimable(vehicle);
    ApplyCollision(vehicle);
}

void GLocalHumanOpponent::RegisterRacer() { RegisterBoundVehicle(*this); }

void GLocalHumanOpponent::ReleaseVehicle()
{
    // The player keeps its vehicle and its online racer.
    if (mPlayerEntity != nullptr)
        OpponentServices().ResetPlayer(mPlayerEntity);
    ClearRacerRecord();
}

void GLocalHumanOpponent::AttachOnlineRacer()
{
    GOpponentServices& services = OpponentServices();
    ISimable* vehicle = GetSimable();
    Sim::IEntity* entity = vehicle != nullptr ? services.GetDrivingEntity(vehicle) : nullptr;
    if (entity == nullptr)
        return;
    services.DropOnlineRacer(entity);
    services.GiveOnlineRacer(entity, vehicle, false);
}

void GRemoteHumanOpponent::SpawnVehicle(bVector3 position, bVector3 direction)
{
    GOpponentServices& services = OpponentServices();
    Sim::IEntity* entity = services.CreateEntity("OnlineRemotePlayer");
    const bool cop = IsCop();
    const uint32_t car = cop ? GetCopCarPreset() : mVehicleKey;
    GOpponentVehicleRequest request = HumanRequest(*this, car, kDriverRemote, &mCustomization, position, direction, cop);
    ISimable* vehicle = services.CreateVehicle(request);
    if (vehicle == nullptr) {
        if (entity != nullptr)
            services.ReleaseEntity(entity);
        return;
    }
    SetSimable(vehicle);
    ApplyCollision(vehicle);
    if (entity != nullptr)
        services.AttachEntity(entity, vehicle);
    services.SetModeWord(vehicle, 0);
    if (entity != nullptr)
        services.GiveOnlineRacer(entity, vehicle, false);
    mVehicleSpawned = true;
}

void GRemoteHumanOpponent::RegisterRacer() { RegisterBoundVehicle(*this); }

void GRemoteHumanOpponent::ReleaseVehicle()
{
    mVehicleSpawned = false;
    DetachVehicle(true, true, true);
}
