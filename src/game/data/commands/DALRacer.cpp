/*
 * Answers a request for one racer value by its numeric id: picks a racer from the live race
 * status, reads or computes the value, writes it through the caller's pointer and returns whether
 * there was one. SelectRacer turns the first argument into a racer, and RacerIndex turns that
 * racer back into the index the race status wants for its per-racer tables. Settings and event
 * data that belong to other interfaces are fetched through DALManager by their own ids. No racer
 * or status pointer is kept between calls, so each request sees the race as it stands at that
 * moment.
 */
#include "game/data/commands/DALRacer.h"

#include "game/data/commands/DALRacerWorld.h"
#include "game/data/dal/DALManager.h"

namespace {

// Ids that this code asks DALManager for; each must match the id under which the owning interface
// answers.
constexpr int32_t kValueSpeedUnits = 5048;
constexpr int32_t kValueEventLength = 3000;
constexpr int32_t kValueLapCount = 3006;
constexpr int32_t kValueEventType = 3010;
constexpr int32_t kValueOnlineEvent = 3023;
constexpr int32_t kValueOnlineP2P = 3025;
constexpr int32_t kValueCareerCar = 6003;
constexpr int32_t kValueCareerCarName = 6028;
constexpr int32_t kValueFrontEndCar = 7000;
constexpr int32_t kValueFrontEndCarName = 7016;
constexpr int32_t kValueOnlineFinished = 11008;
constexpr int32_t kValueUnanswered = 1021;
// Compared with RaceType(), while kCareerRace below is compared with Slot5(): two separate fields,
// so the two constants are not interchangeable.
constexpr int32_t kCheckpointRace = 2;
constexpr int32_t kCareerRace = 3;

// A failed read counts as not metric, so speeds fall back to mph when the setting can't be had.
bool Metric()
{
    int32_t units = 0;
    return DALManager::Get().GetInt(kValueSpeedUnits, &units, -1, -1, -1) && units == 1;
}

// Callers that ignore the result must initialise the value first, since a failed read may leave it
// as it was.
bool ManagerInt(int32_t id, int32_t* value) { return DALManager::Get().GetInt(id, value, -1, -1, -1); }

// Folds a failed read into 0, so use it only where "unknown" and 0 may be treated alike, as the
// online checks in GetInt do.
int32_t ManagerIntOr0(int32_t id)
{
    int32_t value = 0;
    ManagerInt(id, &value);
    return value;
}

const DALRaceStatusView* Status() { return Seam<IGameplay>::Get().LiveRaceStatus(); }

// The leader, or the second-placed racer when `racer` leads.
const DALRacerView* Reference(const DALRaceStatusView& status, const DALRacerView& racer)
{
    // A racer in position 3 is measured against position 1; the racer in position 1 is measured
    // against position 2.
    const int32_t wanted = racer.FinishingPosition() == 1 ? 2 : 1;
    const int32_t count = status.RacerCount();
    for (int32_t i = 0; i < count; ++i) {
        const DALRacerView* other = status.Racer(i);
        if (other != nullptr && other->FinishingPosition() == wanted)
            return other;
    }
    // Nobody holds the wanted position, for instance when the leader is the sole racer; value 1014
    // then fails.
    return nullptr;
}

} // namespace

// The result points into the race status's own records, so use it within the current request and
// don't store it.
const DALRacerView* DALRacer::SelectRacer(int32_t selector)
{
    IGameplay& world = Seam<IGameplay>::Get();
    const DALRaceStatusView* status = world.LiveRaceStatus();
    if (status == nullptr)
        return nullptr;
    if (selector == 0) {
        const DALLiveVehicle* player = world.PlayerVehicleCount() > 0 ? world.PlayerVehicle(0) : nullptr;
        // Goes from the vehicle to its record, so the player's racer is found wherever it sits in
        // the record list.
        return player != nullptr ? status->RacerOf(player) : nullptr;
    }
    if (selector == 1) {
        // Index 1 exists only from two records up, hence the count test before the read.
        const DALRacerView* record = status->RacerCount() > 1 ? status->Racer(1) : nullptr;
        const DALLiveVehicle* simable = record != nullptr ? record->Simable() : nullptr;
        return simable != nullptr ? status->RacerOf(simable) : nullptr;
    }
    // Selector 2 finds position 1 and selector 9 finds position 8. If two records share a
    // position, the one with the lower index wins.
    if (selector >= 2 && selector <= 9) {
        const int32_t count = status->RacerCount();
        for (int32_t i = 0; i < count; ++i) {
            const DALRacerView* racer = status->Racer(i);
            if (racer != nullptr && racer->FinishingPosition() == selector - 1)
                return racer;
        }
    }
    return nullptr;
}

// Compares opponent keys, not addresses, so it also works for a view object that is not the one
// Racer(i) returns. Where keys repeat, the first index is returned.
int32_t DALRacer::RacerIndex(const DALRaceStatusView& status, const DALRacerView& racer)
{
    const int32_t count = status.RacerCount();
    for (int32_t i = 0; i < count; ++i) {
        const DALRacerView* other = status.Racer(i);
        if (other != nullptr && other->OpponentKey() == racer.OpponentKey())
            return i;
    }
    return -1;
}

float DALRacer::DisplaySpeed(float metresPerSecond)
{
    // Converts to mph first and derives km/h from that already rounded float: 10 m/s gives about
    // 22.37 mph, then about 36.0 km/h. Going straight from m/s to km/h could change the last
    // digits.
    const float mph = static_cast<float>(static_cast<double>(metresPerSecond) * kMphPerMetrePerSecond);
    return Metric() ? static_cast<float>(static_cast<double>(mph) * kKmhPerMph) : mph;
}

bool DALRacer::MetricSpeed() { return Metric(); }

// The id plays no part: true means that the racer can be found, and the getters may still fail for
// a particular value.
bool DALRacer::IsAvailable(int32_t, int32_t a, int32_t, int32_t)
{
    return Seam<IGameplay>::Get().HasGameStatus() && SelectRacer(a) != nullptr;
}

bool DALRacer::GetFloat(int32_t id, float* out, int32_t a, int32_t b, int32_t)
{
    if (out == nullptr)
        return false;
    IGameplay& world = Seam<IGameplay>::Get();
    // Values whose first argument is not a selector.
    if (id == 1008) {
        // Here the first argument chooses a vehicle list: 0 reads list 1, and anything else, the
        // default -1 included, reads list 2.
        const int32_t list = a == 0 ? 1 : 2;
        const int32_t count = world.VehicleListCount(list);
        for (int32_t i = 0; i < count; ++i) {
            const DALLiveVehicle* vehicle = world.VehicleListEntry(list, i);
            // The interface test comes before Damage() is read, and null entries are passed over
            // in the same condition.
            const bool target = vehicle != nullptr && vehicle->ListKind() == 3 && vehicle->Has(DALLiveVehicle::kIDamageable);
            if (target) {
                *out = vehicle->Damage();
                return true;
            }
            if (a == 0)
                return false; // only the list's first vehicle counts
        }
        return false;
    }
    // The meaning of this value follows the event type, so it is settled before the common racer
    // lookup, which not every type needs.
    if (id == 1020) {
        int32_t type = 0;
        // If the event type can't be read it stays 0, which lands in the default branch and fails.
        ManagerInt(kValueEventType, &type);
        switch (type) {
        case 1:
        case 3:
            // Here the first argument is a racer selector after all; value 1007 picks between
            // countdown and elapsed time.
            return GetFloat(1007, out, a, b, -1);
        case 4: {
            if (!world.HasGameStatus())
                return false;
            // For this type the first argument is passed as an index into the game status's
            // racers, not as a selector, and no race status is needed.
            const DALRacerView* record = world.GameStatusRacer(a);
            if (record == nullptr)
                return false;
            *out = record->RaceSeconds();
            return true;
        }
        case 5: {
            // The converted speed comes from value 1021, which no interface answers: the read
            // fails and the caller's value stays as it was.
            float speed = 0.0f;
            if (DALManager::Get().GetFloat(kValueUnanswered, &speed, 0, -1, -1))
                *out = speed * (Metric() ? 0.2777799963951111f : 0.4470300078392029f);
            return false;
        }
        default:
            return false;
        }
    }

    // From here on every value needs both a race status and a selected racer, even those that read
    // the status alone, such as 1011.
    const DALRaceStatusView* status = Status();
    const DALRacerView* racer = SelectRacer(a);
    if (status == nullptr || racer == nullptr)
        return false;
    // Scans the records when called, so only the values that need an index pay for it.
    auto index = [&]() { return RacerIndex(*status, *racer); };
    // Takes exactly 0 as "no value yet": it returns false and leaves the caller's number alone.
    // Negative numbers pass through.
    auto positive = [out](float value) {
        if (value == 0.0f)
            return false;
        *out = value;
        return true;
    };
    switch (id) {
    case 1000:
        *out = DisplaySpeed(racer->TopSpeed());
        return true;
    // Average speed: 500 m in 25 s is 20 m/s, shown as about 44.74 mph. Before the clock starts
    // the time is 0, and the test avoids dividing by it.
    case 1001: {
        float speed = 0.0f;
        if (status->OnlineTimed()) {
            speed = racer->OnlineSpeed();
        } else {
            const float time = racer->RaceSeconds();
            speed = time != 0.0f ? racer->DistanceTravelled() / time : 0.0f;
        }
        *out = DisplaySpeed(speed);
        return true;
    }
    case 1002:
        *out = racer->Progress();
        return true;
    // Turns a difference in progress into a distance: progress 0.5 against 0.25 over a length of
    // 4000 gives 1000. The second argument is a selector too, and its default -1 names nobody, so
    // the call fails without it.
    case 1003: {
        const DALRacerView* other = SelectRacer(b);
        if (other == nullptr)
            return false;
        // Stays 0 when the event length can't be read, and the value then succeeds with a gap of
        // 0.
        float length = 0.0f;
        DALManager::Get().GetFloat(kValueEventLength, &length, -1, -1, -1);
        *out = (racer->Progress() - other->Progress()) * length;
        return true;
    }
    case 1004: {
        const DALRacerView* other = SelectRacer(b);
        if (other == nullptr)
            return false;
        // Uses the lower lap count, so that both racers have a split to compare: with 2 and 1
        // completed laps, split 1 is read for both.
        const int32_t lap = racer->CompletedLaps() < other->CompletedLaps() ? racer->CompletedLaps() : other->CompletedLaps();
        if (lap < 0 || lap > 3)
            return false;
        *out = racer->SplitTime(lap) - other->SplitTime(lap);
        return true;
    }
    case 1005: {
        const DALRacerView* other = SelectRacer(b);
        if (other == nullptr)
            return false;
        *out = racer->DistanceValue() - other->DistanceValue();
        return true;
    }
    case 1006:
        *out = racer->DistanceValue();
        return true;
    // Counts down when a time limit applies, otherwise gives the racer's elapsed time; 1012 fails
    // in that second case.
    case 1007:
        *out = (!status->OnlineTimed() && status->HasTimeLimit()) ? status->RemainingTime() : racer->RaceSeconds();
        return true;
    case 1009:
        *out = racer->RaceSeconds();
        return true;
    // The total over all records; the selected racer has no effect on the sum beyond having to
    // exist.
    case 1010: {
        float sum = 0.0f;
        const int32_t count = status->RacerCount();
        for (int32_t i = 0; i < count; ++i)
            if (const DALRacerView* each = status->Racer(i))
                sum += each->RaceSeconds();
        *out = sum;
        return true;
    }
    case 1011:
        *out = status->MasterTime();
        return true;
    case 1012:
        if (!status->HasTimeLimit())
            return false;
        *out = status->RemainingTime();
        return true;
    case 1013:
        return positive(status->LapTime(b, index()));
    // Gap at one split to the leader, or to second place for the leader: 62.5 s against 60.0 s
    // gives 2.5, and a negative result means this racer was quicker there.
    case 1014: {
        if (b < 0 || b > 3)
            return false;
        const DALRacerView* reference = Reference(*status, *racer);
        if (reference == nullptr)
            return false;
        const float mine = racer->SplitTime(b);
        const float theirs = reference->SplitTime(b);
        // Both racers must have set this split. Written as negated comparisons, the test also
        // turns away NaN.
        if (!(mine > 0.0f) || !(theirs > 0.0f))
            return false;
        *out = mine - theirs;
        return true;
    }
    case 1015:
        if (status->OnlineTimed() && racer->HasFlags(0x0A))
            return false;
        // Index 4 stands for the whole race so far, after the four splits 0 to 3.
        if (b == 4) {
            *out = racer->RaceSeconds();
            return true;
        }
        if (b < 0 || b > 3)
            return false;
        return positive(racer->SplitTime(b));
    case 1016:
        if (status->OnlineTimed() && (racer->HasFlags(0x20A) || racer->HasFlags(0x0A)))
            return false;
        *out = status->TimeBehindFastest(index());
        return true;
    case 1017:
        *out = status->BestLap(index());
        return true;
    // The same speed as 1000, but left in the unit TopSpeed() returns, without the conversion for
    // display.
    case 1018:
        *out = racer->TopSpeed();
        return true;
    case 1027:
        if (status->RaceType() != kCheckpointRace)
            return false;
        return positive(status->SplitValue(index(), b));
    case 1028:
        *out = racer->FloatValue3();
        return true;
    case 1029:
        return positive(racer->DistanceTravelled());
    case 1030:
        return positive(racer->NinthSplitFloat());
    case 1031:
        *out = racer->FloatValue4();
        return true;
    default:
        return false;
    }
}

bool DALRacer::GetInt(int32_t id, int32_t* out, int32_t a, int32_t b, int32_t)
{
    if (out == nullptr)
        return false;
    const DALRaceStatusView* status = Status();
    const DALRacerView* racer = SelectRacer(a);
    if (status == nullptr || racer == nullptr)
        return false;
    auto index = [&]() { return RacerIndex(*status, *racer); };
    // Progress in whole steps: in a checkpoint race the checkpoint counter, plus one once
    // finished, so 4 becomes 5 at the end; in other races the completed laps.
    auto laps = [&]() {
        if (status->RaceType() == kCheckpointRace)
            return racer->CheckpointCounter() + (racer->Finished() ? 1 : 0);
        return racer->CompletedLaps();
    };
    switch (id) {
    case 1032:
        *out = racer->FinishingPosition();
        return true;
    case 1033:
        *out = laps();
        return true;
    case 1034: {
        // Turns laps done into the lap being driven: 1 done of 3 shows 2, while 3 done of 3 stays
        // 3. Event types 4 and 5 skip the step up but keep the cap. Without a lap count the plain
        // number is returned.
        int32_t value = laps();
        int32_t lapCount = 0;
        if (ManagerInt(kValueLapCount, &lapCount)) {
            const int32_t type = ManagerIntOr0(kValueEventType);
            if (type != 4 && type != 5 && value < lapCount)
                ++value;
            if (value > lapCount)
                value = lapCount;
        }
        *out = value;
        return true;
    }
    case 1035:
        // Which interface answers depends on Slot5(); value 1057 makes the same choice for the
        // name, so change both together to keep car and name matched.
        return DALManager::Get().GetInt(status->Slot5() == kCareerRace ? kValueCareerCar : kValueFrontEndCar, out,
                                        -1, -1, -1);
    case 1036:
        *out = racer->HasFlags(0x8A) ? 1 : 0;
        return true;
    case 1037:
        *out = racer->HasFlags(0x1A) ? 1 : 0;
        return true;
    case 1038:
        if (ManagerIntOr0(kValueOnlineEvent) != 0) {
            // The online interface does not answer this value: the caller's stays.
            DALManager::Get().GetInt(kValueOnlineFinished, out, index(), -1, -1);
            return true;
        }
        *out = racer->Finished() ? 1 : 0;
        return true;
    case 1041:
        *out = 0;
        return true;
    case 1042:
        *out = racer->HasFlags(0x0A) ? 1 : 0;
        return true;
    case 1043:
        if (!racer->HasOpponentRecord())
            return false;
        *out = racer->IsHuman() && racer->HasFlags(0x20A) ? 1 : 0;
        return true;
    case 1044:
        *out = racer->HasFlags(0x102) ? 1 : 0;
        return true;
    case 1045:
        *out = racer->Counter5();
        return true;
    case 1046: {
        // The race status reports 0 for no position, which becomes a failed read.
        const int32_t position = status->PositionOnLap(b, index());
        if (position == 0)
            return false;
        *out = position;
        return true;
    }
    case 1047: {
        if (status->OnlineTimed() && racer->HasFlags(0x0A))
            return false;
        // Stays 0 for any index outside 0 to 4, so a bad index and an unset position fail in the
        // same way.
        int32_t position = 0;
        if (b == 4)
            position = racer->FinishingPosition();
        else if (b >= 0 && b <= 3)
            position = racer->SplitPosition(b);
        if (position == 0)
            return false;
        *out = position;
        return true;
    }
    case 1049:
        return ManagerInt(kValueLapCount, out);
    case 1050:
        *out = racer->TeamNumber();
        return true;
    case 1052:
        *out = racer->Counter6();
        return true;
    case 1053: {
        // A racer may have no simulation object; the null test must stay ahead of SpecialState()
        // in the condition below.
        const DALLiveVehicle* vehicle = racer->Simable();
        *out = (ManagerIntOr0(kValueOnlineP2P) != 0 && status->RaceType() == 0 && vehicle != nullptr &&
                vehicle->SpecialState() && racer->FlagWord() != 0)
                   ? 1
                   : 0;
        return true;
    }
    case 1054:
        *out = status->IsAnimating(index()) ? 1 : 0;
        return true;
    // Inverted on purpose of the value: a pending byte of 0 answers 1, anything else answers 0.
    case 1055:
        *out = racer->PendingByte() == 0 ? 1 : 0;
        return true;
    default:
        return false;
    }
}

bool DALRacer::GetString(int32_t id, char* out, int32_t capacity, int32_t a, int32_t, int32_t)
{
    // Checked for every string, so even 1057, which selects no racer, fails outside a race.
    const DALRaceStatusView* status = Status();
    if (status == nullptr)
        return false;
    switch (id) {
    case 1056: {
        const DALRacerView* racer = SelectRacer(a);
        // A racer without a name yields an empty string, so DALCopyString gets a valid source.
        return racer != nullptr && DALCopyString(out, capacity, racer->Name() != nullptr ? racer->Name() : "");
    }
    case 1057:
        return DALManager::Get().GetString(status->Slot5() == kCareerRace ? kValueCareerCarName : kValueFrontEndCarName,
                                           out, capacity, -1, -1, -1);
    default:
        return false;
    }
}
