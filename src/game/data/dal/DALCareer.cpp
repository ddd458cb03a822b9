/*
 * Reads and writes career values by number. Stored values go straight to rows of one table, with
 * no copy kept here. Strikes and infractions belong to the current car and are reached from the
 * stored handle through the car record to its career record; a missing link makes those ids fail.
 * The skill getters read a snapshot that holds zeros until RefreshRewards fills it, while
 * ApplyReward writes to the gameplay layer and leaves the snapshot as it was.
 */
#include "game/data/dal/DALCareer.h"

#include "game/core/string/bStringHash.h"
#include "game/data/dal/DALManager.h"
#include "game/data/dal/DALNeighbours.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/data/db/SqlQuery.h"
#include "game/frontend/public/IFrontEnd.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kTable = "UserData";
constexpr const char* kKeyColumn = "UDKey";
constexpr const char* kValueColumn = "UDValue";

constexpr uint32_t kKeyReal6000 = 3837109759u;
constexpr uint32_t kKeyCurrentCar = 813535782u;
constexpr uint32_t kKeyCash = 1076877135u;
constexpr uint32_t kKey6007 = 1989593639u;
constexpr uint32_t kKey6008 = 652497195u;
constexpr uint32_t kKey6012 = 1776857043u;
constexpr uint32_t kKey6013 = 3584330938u;
constexpr uint32_t kKey6025 = 1510578190u;

// An id asked of the data manager, unlike the row keys above.
constexpr int32_t kValueDefaultCar = 7006;

// The order must match the infraction counts of the career record: FineOwed uses one index for
// both, so a swapped name would price the wrong offence.
constexpr const char* kInfractionCollections[FECareerRecord::kInfractionKinds] = {
    "infraction_speeding",   "infraction_racing", "infraction_reckless_driving", "infraction_assault",
    "infraction_hit_and_run", "infraction_damage", "infraction_resisting_arrest", "infraction_off_road",
};

int32_t Stored(uint32_t key) { return SqlQuery::SelectInt(kTable, kKeyColumn, kValueColumn, key); }
// False when the career table has no row for the key (nothing is stored then).
bool Store(uint32_t key, int32_t value) { return SqlQuery::UpdateInt(kTable, kKeyColumn, kValueColumn, key, value); }

// The current career car's handle (get 6003): the stored handle, or the front end's default car
// stored in its place when none is stored yet.
int32_t CurrentCarHandle()
{
    int32_t handle = Stored(kKeyCurrentCar);
    if (handle == -1) {
        int32_t car = -1;
        if (DALManager::Get().GetInt(kValueDefaultCar, &car, -1, -1, -1)) {
            // The result is not checked: this call uses the default car even if no row took it,
            // and the next call tries again. If no default car is given either, the handle stays
            // -1.
            Store(kKeyCurrentCar, car);
            handle = car;
        }
    }
    return handle;
}

struct DALRewardName {
    const char* name;
    int skill;
};
// Values 0 to 10 index the skill tables. 12 is not a skill of its own but a group that ApplyReward
// spreads over several skills.
constexpr DALRewardName kRewardNames[] = {
    {"earnings_boost", 0}, {"style_boost", 1},       {"zone_multiplier", 2},     {"engine_boost", 3},
    {"transmission_boost", 4}, {"nos_boost", 5},     {"air_induction_boost", 6}, {"suspension_boost", 7},
    {"brakes_boost", 8},   {"tires_boost", 9},       {"parts_discount", 10},     {"performance_boost", 12},
};
// Lies outside the skill tables and differs from the group value 12, so ApplyReward can reject
// unknown names by this value alone.
constexpr int kNoSkill = 13;

} // namespace

DALCareer::DALCareer() : DALInterface(kDALCareer) {}

// Looking up the handle may first store the default car, so even this read can change the table.
// The caller gets a pointer through which SetInt 6021 changes the counts in place.
FECareerRecord* DALCareer::CurrentCareerRecord()
{
    FEPlayerCarDB* db = GetPlayerCarDB();
    if (db == nullptr)
        return nullptr;
    FECarRecord* car = db->GetCarRecord(CurrentCarHandle());
    return car != nullptr ? db->GetCarCareerRecord(*car) : nullptr;
}

// Sums count times cost over the infraction kinds: two offences at 100 and one at 250 give 450. A
// kind whose cost can't be found adds nothing and does not fail the call. The output is written
// only on success.
bool DALCareer::FineOwed(int32_t* fine)
{
    const FECareerRecord* record = CurrentCareerRecord();
    if (record == nullptr)
        return false;
    int32_t total = 0;
    for (int kind = 0; kind < FECareerRecord::kInfractionKinds; ++kind) {
        const int32_t count = record->infractions[kind];
        if (count == 0)
            continue;
        int32_t cost = 0;
        if (Seam<IGameplay>::Get().InfractionCost(kInfractionCollections[kind], &cost))
            total += count * cost;
    }
    *fine = total;
    return true;
}

bool DALCareer::GetFloat(int32_t id, float* out, int32_t, int32_t, int32_t)
{
    if (id != 6000 || out == nullptr)
        return false;
    *out = SqlQuery::SelectFloat(kTable, kKeyColumn, kValueColumn, kKeyReal6000);
    return true;
}

bool DALCareer::SetFloat(int32_t id, float value, int32_t, int32_t, int32_t)
{
    if (id != 6000)
        return false;
    SqlQuery::UpdateFloat(kTable, kKeyColumn, kValueColumn, kKeyReal6000, value);
    return true;
}

bool DALCareer::GetInt(int32_t id, int32_t* out, int32_t a, int32_t, int32_t)
{
    if (out == nullptr)
        return false;
    IGameplay& gameplay = Seam<IGameplay>::Get();
    switch (id) {
    // Whether the car with key `a` may be shown. Showroom 0 needs no unlocking; 1 to 6 are looked
    // up by the hash of their name, so 3 asks for "showroom3". A car without a showroom number, or
    // with any other number, answers 0. The call itself still succeeds.
    case 6001: {
        int32_t showroom = 0;
        int32_t shown = 0;
        if (gameplay.CarShowroomNumber(static_cast<uint32_t>(a), &showroom)) {
            if (showroom == 0) {
                shown = 1;
            } else if (showroom >= 1 && showroom <= 6) {
                char name[16];
                std::snprintf(name, sizeof(name), "showroom%d", static_cast<int>(showroom));
                shown = gameplay.IsShowroomUnlocked(bStringHash(name)) ? 1 : 0;
            }
        }
        *out = shown;
        return true;
    }
    case 6002: {
        // Whether the player drives the career's current car (6003) rather than the front end's
        // (7000): the quick race asks the front end, the race started without it never does, and
        // otherwise the state of what runs decides (3: career play). With neither a game status
        // nor a current event (the career's start, before anything runs) it is the career's car.
        const int32_t mode = DALGameMode();
        if (mode == 3)
            *out = Seam<IFrontEnd>::Get().DispatchMessage(1);
        else if (mode == 1)
            *out = 0;
        else if (gameplay.HasGameStatus())
            *out = gameplay.GameplayStatusState() == 3 ? 1 : 0;
        else if (gameplay.HasRaceDatabase() && gameplay.RaceDatabaseHasCurrentEvent())
            *out = gameplay.RaceDatabaseState() == 3 ? 1 : 0;
        else
            *out = 1;
        return true;
    }
    case 6003:
        *out = CurrentCarHandle();
        return true;
    // Succeeds and leaves the output as the caller set it.
    case 6004:
        return true;
    // Whether there is room for one more customizable car: 1 while the count is below the maximum,
    // 0 once it is reached.
    case 6005: {
        const FEPlayerCarDB* db = GetPlayerCarDB();
        if (db == nullptr)
            return false;
        *out = db->CountCustomizableCars() < FEPlayerCarDB::kMaxCustomizableCars ? 1 : 0;
        return true;
    }
    case 6006:
        *out = Stored(kKeyCash);
        return true;
    case 6007:
        *out = Stored(kKey6007);
        return true;
    case 6008:
        *out = Stored(kKey6008);
        return true;
    case 6009:
    case 6014:
    case 6015:
        *out = 0;
        return true;
    case 6012:
        // Known, but answers only through its result: the output is never written.
        return Stored(kKey6012) != 0;
    case 6013:
        *out = Stored(kKey6013);
        return true;
    // Strikes left before the limit: a limit of 3 with 1 used gives 2. SetInt 6021 stops counting
    // at the limit, so it can't push this below 0.
    case 6016: {
        const FECareerRecord* record = CurrentCareerRecord();
        if (record == nullptr)
            return false;
        *out = static_cast<int32_t>(record->strikeLimit) - static_cast<int32_t>(record->strikesUsed);
        return true;
    }
    // The number of open infractions, not their price, which is 6020. Both return to 0 after
    // SetInt 6021 with value 0.
    case 6019: {
        const FECareerRecord* record = CurrentCareerRecord();
        if (record == nullptr)
            return false;
        int32_t sum = 0;
        for (uint16_t count : record->infractions)
            sum += count;
        *out = sum;
        return true;
    }
    case 6020:
        return FineOwed(out);
    case 6024:
        *out = gameplay.CareerList6HasEntry() ? 1 : 0;
        return true;
    case 6025:
        *out = Stored(kKey6025);
        return true;
    case 6031:
        *out = mFlag;
        return false;
    default:
        return false;
    }
}

// The ids that return Store's result fail when the table has no row for their key; a set never
// creates one.
bool DALCareer::SetInt(int32_t id, int32_t value, int32_t, int32_t, int32_t)
{
    switch (id) {
    case 6003:
        return Store(kKeyCurrentCar, value);
    case 6006:
        return Store(kKeyCash, value);
    case 6007:
        return Store(kKey6007, value);
    case 6008:
        return Store(kKey6008, value);
    case 6009:
    case 6018:
        return true;
    case 6012:
        return Store(kKey6012, value);
    // Ignores the value. The lookup is made for its side effect, which stores the default car when
    // no current car is set.
    case 6017:
        (void)CurrentCarHandle();
        return true;
    // Settles the current car's open infractions, for value 0 only; other values succeed and
    // change nothing. The record and the fine are both checked before the first change, so a
    // failure leaves cash, strikes and counts alone.
    case 6021: {
        if (value != 0)
            return true;
        FECareerRecord* record = CurrentCareerRecord();
        int32_t fine = 0;
        if (record == nullptr || !FineOwed(&fine))
            return false;
        // The fine was worked out from the counts that the loop below clears, so it has to be
        // computed first. With 1000 in cash and a fine of 450, 550 remains.
        if (fine != 0)
            SqlQuery::AddInt(kTable, kKeyColumn, kValueColumn, kKeyCash, -fine);
        if (record->strikesUsed < record->strikeLimit)
            ++record->strikesUsed;
        for (int kind = 0; kind < FECareerRecord::kInfractionKinds; ++kind) {
            // The lifetime total is kept in 16 bits: 65530 plus 10 would wrap to 4.
            record->lifetimeInfractions[kind] =
                static_cast<uint16_t>(record->lifetimeInfractions[kind] + record->infractions[kind]);
            record->infractions[kind] = 0;
        }
        return true;
    }
    // Succeeds even without a row, unlike the other stored ids here.
    case 6025:
        Store(kKey6025, value);
        return true;
    case 6031:
        mFlag = value != 0 ? 1 : 0;
        return true;
    default:
        return false;
    }
}

// Adjusts cash by a difference, negative to take money away, without the caller reading the old
// amount first. Only cash can be adjusted this way.
bool DALCareer::AddInt(int32_t id, int32_t delta, int32_t, int32_t, int32_t)
{
    if (id != 6006)
        return false;
    SqlQuery::AddInt(kTable, kKeyColumn, kValueColumn, kKeyCash, delta);
    return true;
}

bool DALCareer::GetString(int32_t id, char* out, int32_t capacity, int32_t, int32_t, int32_t)
{
    switch (id) {
    case 6026:
        return DALCopyString(out, capacity, "MINI_MAP_RK3");
    case 6028:
        // The text is given out only in game mode 6, and the caller's buffer must have the full 64
        // bytes even when the text is short.
        if (DALGameMode() != 6 || capacity < kTextCapacity)
            return false;
        return DALCopyString(out, capacity, mText);
    case 6029:
        return true;
    case 6030: {
        IGameplay& gameplay = Seam<IGameplay>::Get();
        if (!gameplay.CareerList6HasEntry())
            return false;
        const char* name = gameplay.CareerList6Name();
        return name != nullptr && DALCopyString(out, capacity, name);
    }
    default:
        return false;
    }
}

bool DALCareer::SetString(int32_t id, const char* text, int32_t, int32_t, int32_t, int32_t)
{
    if (id != 6028 || text == nullptr)
        return false;
    // The buffer holds 64 bytes with its terminator: 63 characters at most.
    const size_t length = strnlen(text, kTextCapacity);
    // strnlen stops at 64, so reaching it means no terminator was found in range. Such a text is
    // refused whole and the previous one stays.
    if (length >= static_cast<size_t>(kTextCapacity))
        return false;
    std::memcpy(mText, text, length);
    mText[length] = '\0';
    return true;
}

DALCareer* DALCareer::Find()
{
    DALManager& dal = DALManager::Get();
    // Searches by type, so it does not depend on the slot number. A null slot casts to null and is
    // passed over.
    for (int32_t i = 0; i < int32_t(kDALInterfaceCount); ++i)
        if (auto* career = dynamic_cast<DALCareer*>(dal.GetInterface(i)))
            return career;
    return nullptr;
}

void DALCareer::RefreshRewards()
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    for (int i = 0; i < kSkillCount; ++i) {
        mSkillValues[i] = gameplay.DriverSkill(i);
        mRewardLevels[i] = gameplay.SkillRewardLevel(i);
    }
}

float DALCareer::GetSkillValue(int index) const
{
    if (index < 0 || index >= kSkillCount)
        return 0.0f;
    return mSkillValues[index] < 0.0f ? 0.0f : mSkillValues[index];
}

// Returns the level as it was copied; negative values are not raised to 0 as they are in
// GetSkillValue.
int32_t DALCareer::GetRewardLevel(int index) const
{
    if (index < 0 || index >= kSkillCount)
        return 0;
    return mRewardLevels[index];
}

int DALCareer::RewardSkillIndex(const char* name)
{
    if (name == nullptr)
        return kNoSkill;
    // The match is exact, including case. Null and unknown names both end as 13.
    for (const DALRewardName& entry : kRewardNames)
        if (std::strcmp(entry.name, name) == 0)
            return entry.skill;
    return kNoSkill;
}

void DALCareer::ApplyReward(const char* name, float amount, bool apply, float zoneFactor)
{
    const int skill = RewardSkillIndex(name);
    if (!apply || skill == kNoSkill)
        return;
    IGameplay& gameplay = Seam<IGameplay>::Get();
    // The zone multiplier is a plain factor, so it must be handled before the percent division: an
    // amount of 2 with a zone factor of 1.5 sets 3.
    if (skill == 2) {
        gameplay.SetDriverSkill(2, amount * zoneFactor);
        return;
    }
    // Percent to fraction: 15 sets 0.15.
    const float value = amount / 100.0f;
    // One performance reward sets the same fraction on the seven skills 3 to 9. Earnings, style,
    // zone and parts discount are not touched.
    if (skill == 12) {
        for (int target : {6, 8, 3, 5, 7, 9, 4})
            gameplay.SetDriverSkill(target, value);
        return;
    }
    gameplay.SetDriverSkill(skill, value);
}
