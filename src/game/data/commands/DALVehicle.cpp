/*
 * Answers numbered questions about two kinds of car: those being driven in the world, and those
 * stored in the player car database. A live value first turns its vehicle id into a player
 * vehicle, then checks with Has() that the vehicle offers the needed interface, and only then
 * reads it. A stored-car value goes from a handle to the car record and, for the level, on to its
 * tuning record. False means the value is not available, and callers must not rely on the output
 * then. Settings such as the speed unit and event type come from other interfaces through
 * DALManager, by value id.
 */
#include "game/data/commands/DALVehicle.h"

#include "game/core/math/bRandom.h"
#include "game/data/commands/CarData.h"
#include "game/data/commands/CarGarage.h"
#include "game/data/commands/CarListCommands.h"
#include "game/data/commands/DALRacerWorld.h"
#include "game/data/dal/DALManager.h"
#include "game/data/dal/DALNeighbours.h"
#include "game/data/dal/FEPlayerCarDB.h"

#include <cstring>

namespace {

// Value ids of questions this code asks in turn. The first three and the cash go through
// DALManager; 2033 and 2034 are answered further down by DALVehicle::GetInt itself, so a change to
// those cases also changes the nitrous and speed-breaker values.
constexpr int32_t kValueSpeedUnits = 5048;
constexpr int32_t kValueEventType = 3010;
constexpr int32_t kValueOnlineEvent = 3023;
constexpr int32_t kValueNitrousAllowed = 2033;
constexpr int32_t kValueSpeedBreakerAllowed = 2034;
constexpr int32_t kValueCash = 6006;
constexpr float kKmhPerMetrePerSecond = 3.5999999046325684f;
constexpr float kMphPerMetrePerSecond = 2.23699f;

using V = DALLiveVehicle;

// Metric needs both an answer and the value 1. When the manager has no answer, speeds are given in
// miles per hour.
bool Metric()
{
    int32_t units = 0;
    return DALManager::Get().GetInt(kValueSpeedUnits, &units, -1, -1, -1) && units == 1;
}

// The result of the call is dropped on purpose of a default: the value starts at 0, so a question
// that writes nothing reads as 0.
int32_t ManagerInt(int32_t id, int32_t a = -1)
{
    int32_t value = 0;
    DALManager::Get().GetInt(id, &value, a, -1, -1);
    return value;
}

// Both ends of the window count as inside, and a start or width of 0 or less means no window. With
// start 5000 and width 500, engine speeds from 5000 to 5500 light it, but only while the vehicle
// is held.
bool LaunchWindowLit(const DALLiveVehicle& vehicle, float engineSpeed)
{
    float start = 0.0f;
    float width = 0.0f;
    return vehicle.IsHeld() && vehicle.Has(V::kIRaceEngine) && vehicle.LaunchWindow(&start, &width) &&
           start > 0.0f && width > 0.0f && start <= engineSpeed && engineSpeed <= start + width;
}

} // namespace

DALLiveVehicle* DALFindPlayerVehicle(int32_t id)
{
    IGameplay& world = Seam<IGameplay>::Get();
    const int32_t count = world.PlayerVehicleCount();
    for (int32_t i = 0; i < count; ++i) {
        DALLiveVehicle* vehicle = world.PlayerVehicle(i);
        // Null entries are skipped rather than ending the search, and the lowest index wins when
        // two vehicles share an id.
        if (vehicle != nullptr && vehicle->Id() == id)
            return vehicle;
    }
    return nullptr;
}

// ---- DALVehicle ----

bool DALVehicle::GetFloat(int32_t id, float* out, int32_t a, int32_t, int32_t)
{
    if (out == nullptr)
        return false;
    DALLiveVehicle* vehicle = DALFindPlayerVehicle(a);
    if (vehicle == nullptr)
        return false;
    // Has() is asked up front for the two interfaces that several cases share; the rarer ones are
    // tested inside their own case.
    const bool hasVehicle = vehicle->Has(V::kIVehicle);
    const bool hasEngine = vehicle->Has(V::kIEngine);
    switch (id) {
    case 2000:
        // 10 metres per second gives about 36 in metric units and about 22.4 otherwise. Value 2001
        // gives the same speed unconverted.
        if (!hasVehicle)
            return false;
        *out = vehicle->Speed() * (Metric() ? kKmhPerMetrePerSecond : kMphPerMetrePerSecond);
        return true;
    case 2001:
        if (!hasVehicle)
            return false;
        *out = vehicle->Speed();
        return true;
    case 2002:
    case 2003:
    case 2004:
        if (!hasEngine)
            return false;
        *out = id == 2002 ? vehicle->EngineSpeed() : id == 2003 ? vehicle->EngineSlot3() : vehicle->EngineFullScale();
        return true;
    case 2005:
        // Having the interface is not enough: the value is refused while induction is off, so the
        // reader can tell "off" from a reading of 0.
        if (!vehicle->Has(V::kIInductable) || !vehicle->InductionOn())
            return false;
        *out = vehicle->InductionValue();
        return true;
    case 2006:
        if (!hasVehicle || !vehicle->Has(V::kIPerpetrator))
            return false;
        *out = vehicle->Heat();
        return true;
    // This read can change the vehicle: when nitrous is not allowed, it switches nitrous off
    // before refusing. Both refusals past the engine test also write 0.0, unlike most other cases,
    // which leave the output alone.
    case 2007: {
        if (!hasEngine)
            return false;
        int32_t allowed = 0;
        // The result is not tested because `allowed` starts at 0, so a refused question counts as
        // not allowed.
        GetInt(kValueNitrousAllowed, &allowed, a, -1, -1);
        if (allowed != 0) {
            if (vehicle->HasNitrous()) {
                *out = vehicle->NitrousAmount();
                return true;
            }
            *out = 0.0f;
            return false;
        }
        vehicle->SetNitrousOn(false);
        *out = 0.0f;
        return false;
    }
    case 2009: {
        int32_t allowed = 0;
        // The order matters: `allowed` is filled by the GetInt call, so it can only be tested
        // after that call has succeeded.
        if (!hasVehicle || !GetInt(kValueSpeedBreakerAllowed, &allowed, a, -1, -1) || allowed == 0)
            return false;
        *out = vehicle->SpeedBreakerAmount();
        return true;
    }
    case 2011:
    case 2012:
    case 2013:
    case 2014: {
        float x = 0.0f, y = 0.0f;
        int32_t value1 = 0, value2 = 0;
        // One call fetches the whole marker, and the id picks which part to return. Positions are
        // scaled from a 640 by 480 area centred on the origin to the range 0 to 1, and y is
        // flipped. For example x = 160 gives (160 + 320) / 640 = 0.75, and y = 120 gives 1 - 360 /
        // 480 = 0.25. Positions outside the area are not clamped.
        if (!vehicle->MapMarker(&x, &y, &value1, &value2))
            return false;
        if (id == 2011)
            *out = (x + 320.0f) / 640.0f;
        else if (id == 2012)
            *out = 1.0f - (y + 240.0f) / 480.0f;
        else
            *out = static_cast<float>(id == 2013 ? value1 : value2);
        return true;
    }
    case 2015:
        if (!hasVehicle || !vehicle->Has(V::kIInput) || vehicle->Slot59())
            return false;
        *out = vehicle->DriverInputSlot4();
        return true;
    case 2016:
        *out = 100.0f;
        return true;
    case 2017: {
        if (!hasVehicle)
            return false;
        // A fraction of 100 miles per hour, whatever unit the player chose, and capped at 1. 20
        // metres per second is about 44.7 miles per hour, so about 0.447; anything above 100 gives
        // 1.
        float mph = vehicle->Speed() * kMphPerMetrePerSecond;
        if (mph > 100.0f)
            mph = 100.0f;
        *out = mph / 100.0f;
        return true;
    }
    default:
        return false;
    }
}

bool DALVehicle::GetInt(int32_t id, int32_t* out, int32_t a, int32_t, int32_t)
{
    if (out == nullptr)
        return false;
    // The vehicle is needed even for 2033 and 2034, whose answers depend on the event alone: with
    // an unknown vehicle id they are refused, not answered with 0.
    DALLiveVehicle* vehicle = DALFindPlayerVehicle(a);
    if (vehicle == nullptr)
        return false;
    const bool hasVehicle = vehicle->Has(V::kIVehicle);
    const bool hasTransmission = vehicle->Has(V::kITransmission);
    switch (id) {
    case 2008: {
        int32_t allowed = 0;
        // Unlike 2007, a read while nitrous is not allowed only refuses and leaves the vehicle as
        // it is.
        if (!vehicle->Has(V::kIEngine) || !GetInt(kValueNitrousAllowed, &allowed, a, -1, -1) || allowed == 0)
            return false;
        *out = vehicle->NitrousEngageable();
        return true;
    }
    case 2018:
        if (!hasTransmission)
            return false;
        *out = vehicle->Gear();
        return true;
    case 2019:
    case 2020:
        // A held vehicle shows 0 for both values, whatever its transmission reports.
        if (!hasVehicle || !hasTransmission)
            return false;
        *out = vehicle->IsHeld() ? 0 : (id == 2019 ? vehicle->ShownGear() : vehicle->TransmissionSlot13());
        return true;
    case 2021:
        if (!hasTransmission)
            return false;
        *out = vehicle->IsShifting();
        return true;
    case 2022:
        if (!hasVehicle)
            return false;
        *out = vehicle->IsHeld() ? 1 : 0;
        return true;
    case 2023:
        if (!hasVehicle || !vehicle->Has(V::kIEngine))
            return false;
        *out = LaunchWindowLit(*vehicle, vehicle->EngineSpeed()) ? 1 : 0;
        return true;
    case 2024:
        if (!vehicle->Has(V::kIHumanAI))
            return false;
        *out = vehicle->WrongWay() ? 1 : 0;
        return true;
    case 2025: {
        if (!hasVehicle || !vehicle->Has(V::kIInputPlayer))
            return false;
        // The answer is 1 only when InputPlayerSlot2 is false and the state is none of 1, 2 and
        // 16; any one of these makes it 0.
        const int32_t state = vehicle->Slot40();
        *out = (!vehicle->InputPlayerSlot2() && state != 1 && state != 2 && state != 16) ? 1 : 0;
        return true;
    }
    case 2026:
        *out = vehicle->FirstSlotState() == 1 ? 1 : 0;
        return true;
    case 2027:
        *out = vehicle->RenderConnectionFlag();
        return true;
    case 2028:
        if (!vehicle->Has(V::kIEngineDamage))
            return false;
        *out = vehicle->EngineBlown() ? 1 : 0;
        return true;
    case 2029:
        if (!hasVehicle)
            return false;
        *out = vehicle->IsWrecked() ? 1 : 0;
        return true;
    case 2030:
        *out = vehicle->TextureInfoHandle();
        return true;
    case 2031:
    case 2032:
        if (!hasVehicle)
            return false;
        *out = id == 2031 ? static_cast<int32_t>(vehicle->VehicleKey()) : vehicle->Slot29();
        return true;
    case 2033: {
        // Event types 2, 6 and 7 rule nitrous out before the room is asked. For other types the
        // room decides, and it is told whether the event is online.
        const int32_t type = ManagerInt(kValueEventType);
        const bool online = ManagerInt(kValueOnlineEvent) != 0;
        *out = (type == 2 || type == 6 || type == 7 || !Seam<IGameplay>::Get().RoomAllowsNitrous(online)) ? 0 : 1;
        return true;
    }
    // Depends on the online setting alone: 0 in an online event, 1 otherwise, including when the
    // manager gives no answer.
    case 2034:
        *out = ManagerInt(kValueOnlineEvent) != 0 ? 0 : 1;
        return true;
    default:
        return false;
    }
}

// ---- DALFeVehicle ----

bool DALFeVehicle::GetFloat(int32_t id, float* out, int32_t a, int32_t b, int32_t c)
{
    if (out == nullptr)
        return false;
    FEPlayerCarDB* db = GetPlayerCarDB();
    switch (id) {
    case 7013: {
        // -1 is the default of each argument, so a request that leaves one out is refused.
        if (a == -1 || b == -1 || c == -1)
            return false;
        // The rating table this value reads is cleared and never filled: every valid request
        // answers the base value.
        const DALRatingTable table{};
        float entry = 0.0f;
        if (a == 0)
            entry = table.b[37];
        else if (a == 1)
            entry = table.b[39];
        else if (a == 2)
            entry = table.b[38];
        *out = entry * kRatingScale + kRatingBase;
        return true;
    }
    case 7014: {
        // Each step needs the one before it, and a null anywhere falls through to the refusal: no
        // database, no such car, or a car without a tuning record.
        const FECarRecord* car = db != nullptr ? db->GetCarRecord(a) : nullptr;
        const FECareerRecord* tuning = car != nullptr ? db->GetCarCareerRecord(*car) : nullptr;
        if (tuning == nullptr)
            return false;
        *out = tuning->GetLevel();
        return true;
    }
    default:
        return false;
    }
}

bool DALFeVehicle::GetInt(int32_t id, int32_t* out, int32_t a, int32_t b, int32_t)
{
    if (out == nullptr)
        return false;
    FEPlayerCarDB* db = GetPlayerCarDB();
    if (db == nullptr)
        return false;
    IDALCarData& data = Seam<IDALCarData>::Get();
    // The ids in this first switch do not take a car handle in `a`: it is an index, a tier or a
    // preset key, or is not used. They must be handled here, because the lookup after the switch
    // refuses when `a` names no car.
    switch (id) {
    case 7000:
        *out = CarGarage::CurrentCar(*db);
        return true;
    case 7002: {
        const FECarRecord* car = db->GetCarByIndex(a);
        // `a` is a position in the database, not a handle, and may hit an unused record. A caller
        // walking the positions should treat false as "skip this one", not as the end of the list.
        if (car == nullptr || !car->InUse() || !FEPlayerCarDB::IsClass(car->flags, static_cast<uint32_t>(b)))
            return false;
        *out = car->handle;
        return true;
    }
    case 7006:
        *out = CarGarage::DefaultCar(*db);
        return true;
    case 7007: {
        // The groups are tried in this order, and a later one is used only when the earlier ones
        // hold no car of exactly tier `a`. Skipping empty lists also keeps bRandom from being
        // called with 0.
        for (uint32_t mask : {CarGarage::kCareerMask, CarGarage::kSecondGroupMask, CarGarage::kPresetBonusMask}) {
            DALVehicleCommands::GetCustomizableCars list(DALVehicleCommands::GetCustomizableCars::kAllTypes);
            list.flagMask = mask;
            list.minTier = a;
            list.exactTier = 1;
            list.Execute();
            if (list.results.empty())
                continue;
            const int pick = bRandom(static_cast<int>(list.results.size()));
            *out = list.results[static_cast<size_t>(pick)].handle;
            return true;
        }
        return false;
    }
    case 7009: {
        // A throwaway record carries the preset key to the naming code. The handle of -1 and the
        // two kNoIndex values mark it as having no place in the database and no customization or
        // career record.
        FECarRecord car{};
        car.handle = -1;
        car.presetKey = static_cast<uint32_t>(a);
        car.customizationIndex = FEPlayerCarDB::kNoIndex;
        car.careerIndex = FEPlayerCarDB::kNoIndex;
        *out = static_cast<int32_t>(CarDisplayNameKey(car));
        return true;
    }
    default:
        break;
    }
    const FECarRecord* car = db->GetCarRecord(a);
    if (car == nullptr)
        return false;
    switch (id) {
    case 7003: {
        // The preset key is given only when it is nonzero and still resolves to a preset;
        // otherwise the vehicle key stands in.
        DALPresetRide preset;
        *out = static_cast<int32_t>(car->presetKey != 0 && data.PresetRide(car->presetKey, &preset) ? car->presetKey
                                                                                                 : car->vehicleKey);
        return true;
    }
    case 7008:
        *out = static_cast<int32_t>(CarDisplayNameKey(*car));
        return true;
    case 7010:
        *out = data.FrontEndPrice(*car);
        return true;
    case 7011:
        *out = data.Tier(*car);
        return true;
    case 7012: {
        // A yes or no answer in the form 1000 or 0: a missing tuning record and a level of exactly
        // 0 both give 0.
        const FECareerRecord* tuning = db->GetCarCareerRecord(*car);
        *out = tuning != nullptr && tuning->level != 0.0f ? 1000 : 0;
        return true;
    }
    default:
        return false;
    }
}

bool DALFeVehicle::SetFloat(int32_t id, float value, int32_t a, int32_t, int32_t)
{
    if (id != 7014)
        return false;
    FEPlayerCarDB* db = GetPlayerCarDB();
    FECarRecord* car = db != nullptr ? db->GetCarRecord(a) : nullptr;
    FECareerRecord* tuning = car != nullptr ? db->GetCarCareerRecord(*car) : nullptr;
    if (tuning == nullptr)
        return false;
    // Writes through to the tuning record in the database, so the next read of 7014 for this car
    // sees the change.
    tuning->SetLevel(value);
    return true;
}

bool DALFeVehicle::SetInt(int32_t id, int32_t value, int32_t a, int32_t, int32_t)
{
    FEPlayerCarDB* db = GetPlayerCarDB();
    if (db == nullptr)
        return false;
    switch (id) {
    case 7000:
        CarGarage::SetCurrentCar(*db, value);
        return true;
    case 7001: {
        // The copy gets its own handle, and that handle becomes current, not the one passed in.
        // When no copy can be made, the current car stays as it was.
        const FECarRecord* car = CarGarage::CopyToCustomizable(*db, value);
        if (car == nullptr)
            return false;
        CarGarage::SetCurrentCar(*db, car->handle);
        return true;
    }
    case 7004:
        // No car to remove counts as success, while a handle that names no record is a failure.
        if (value == -1)
            return true;
        if (db->GetCarRecord(value) == nullptr)
            return false;
        // The current car is moved to the default before the removal, so that it does not go on
        // naming a car that is gone.
        if (CarGarage::CurrentCar(*db) == value)
            CarGarage::SetCurrentCar(*db, CarGarage::DefaultCar(*db));
        CarGarage::RemoveCar(*db, value, FECarRecord::kFlagCustomizable);
        return true;
    case 7005: {
        // Without a car, or with `a` at 0 or left out, nothing is paid and the call still
        // succeeds.
        if (value == -1 || a == 0 || a == -1)
            return true;
        const FECarRecord* car = db->GetCarRecord(value);
        if (car == nullptr)
            return false;
        // Half the price is added to the cash, with any fraction dropped: 35001 gives 17500. The
        // car itself stays in the database; taking it out is the work of 7004.
        const uint32_t price = static_cast<uint32_t>(Seam<IDALCarData>::Get().FrontEndPrice(*car));
        DALManager::Get().AddInt(kValueCash, static_cast<int32_t>(static_cast<double>(price) * 0.5), -1, -1, -1);
        return true;
    }
    default:
        return false;
    }
}

bool DALFeVehicle::GetString(int32_t id, char* out, int32_t capacity, int32_t a, int32_t, int32_t)
{
    switch (id) {
    case 7015: {
        const char* name = Seam<IDALCarData>::Get().VehicleName(static_cast<uint32_t>(a));
        return name != nullptr && DALCopyString(out, capacity, name);
    }
    case 7016:
        // The stored text is given only in game mode 6 and only to a buffer of at least 64 bytes,
        // so it always fits whole.
        if (DALGameMode() != 6 || capacity < kTextCapacity)
            return false;
        return DALCopyString(out, capacity, mText);
    default:
        return false;
    }
}

bool DALFeVehicle::SetString(int32_t id, const char* text, int32_t, int32_t, int32_t, int32_t)
{
    if (id != 7016 || text == nullptr)
        return false;
    // The buffer holds 64 bytes with its terminator: 63 characters at most.
    const size_t length = strnlen(text, kTextCapacity);
    // A text that is too long is refused, not cut, and the text stored earlier stays in place.
    if (length >= static_cast<size_t>(kTextCapacity))
        return false;
    std::memcpy(mText, text, length);
    mText[length] = '\0';
    return true;
}
