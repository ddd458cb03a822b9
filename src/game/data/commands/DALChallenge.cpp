/*
 * Answers questions about a challenge event by id, with the event key as first argument. GetInt
 * works in two stages: ids that need only the event's flags or record value, or nothing at all,
 * are settled first, and the rest share one event lookup that must succeed. An answer of false
 * does not always mean that the output is unchanged, so callers must know the id they ask for.
 */
#include "game/data/commands/DALChallenge.h"

#include "game/core/string/bStringHash.h"
#include "game/data/dal/DALManager.h"
#include "game/data/dal/DALNeighbours.h"
#include "game/gameplay/public/IGameplay.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t kChallengeKind = 2;
constexpr int32_t kValueCarNameKey = 7009;

bool RaceEvent(int32_t key, DALEventInfo* info) { return Seam<IGameplay>::Get().GetEvent(key, true, info); }

} // namespace

bool DALChallenge::GetInt(int32_t id, int32_t* out, int32_t a, int32_t, int32_t)
{
    if (out == nullptr)
        return false;
    IGameplay& gameplay = Seam<IGameplay>::Get();
    IGameplay& data = Seam<IGameplay>::Get();
    switch (id) {
    case 10004:
    case 10018:
        // Answers true without writing, so the caller's value stands.
        return true;
    case 10011:
        *out = 1;
        return true;
    case 10005: {
        uint32_t flags = 0;
        if (!gameplay.GetEventRecordFlags(a, &flags))
            return false;
        *out = (flags & 1u) != 0 ? 1 : 0;
        return true;
    }
    case 10010: {
        uint32_t flags = 0;
        // The unlock test runs only when the flags are found and bit 0x10 is set. If any part
        // fails, 1 is written; if all hold, the output keeps the caller's value. The answer is
        // false either way, so the result lies in the output alone.
        const bool condition = gameplay.GetEventRecordFlags(a, &flags) && (flags & 0x10u) != 0 && data.ChallengeUnlockTestPasses(a);
        if (!condition)
            *out = 1;
        return false;
    }
    case 10013: {
        uint32_t value = 0;
        if (!data.ChallengeRecordValue(a, &value))
            return false;
        *out = static_cast<int32_t>(value);
        return true;
    }
    default:
        break;
    }
    DALEventInfo info;
    // From here on an unknown event key answers false, whatever the id.
    if (!RaceEvent(a, &info))
        return false;
    const bool challenge = info.eventKind == kChallengeKind;
    switch (id) {
    case 10002:
        *out = info.raceType;
        return true;
    case 10006: {
        char text[64];
        // The key is the hash of a name with a three-digit number: a value28 of 7 gives
        // CHALLENGE_SERIES_DESC_007.
        std::snprintf(text, sizeof(text), "CHALLENGE_SERIES_DESC_%03d", static_cast<int>(info.value28));
        *out = static_cast<int32_t>(bStringHash(text));
        return true;
    }
    case 10007:
        *out = challenge ? 0 : 1;
        return true;
    case 10008:
        *out = challenge ? 1 : 0;
        return true;
    case 10009: {
        if (!challenge)
            return false;
        DALChallengeEvent event;
        // A failed lookup or a null name becomes an empty text, which is then answered as 0
        // instead of a hash.
        const char* name = data.ChallengeEvent(a, &event) && event.targetName != nullptr ? event.targetName : "";
        *out = *name != '\0' ? static_cast<int32_t>(bStringHash(name)) : 0;
        return true;
    }
    case 10012:
        // Race types 0 to 2 give 1 even for a challenge event; other types give 0 for a challenge
        // and leave the output as it was for the rest.
        if (info.raceType >= 0 && info.raceType <= 2) {
            *out = 1;
        } else if (challenge) {
            *out = 0;
        }
        return true;
    case 10015: {
        DALChallengeEvent event;
        if (!data.ChallengeEvent(a, &event))
            return false;
        // Chooses the preset's vehicle key when the event has a preset car, then hands the
        // question on as value 7009, whose answer is returned unchanged.
        const uint32_t key = event.hasPresetCar ? event.presetVehicleKey : event.carKey;
        return DALManager::Get().GetInt(kValueCarNameKey, out, static_cast<int32_t>(key));
    }
    default:
        return false;
    }
}

bool DALChallenge::GetFloat(int32_t id, float* out, int32_t a, int32_t, int32_t)
{
    if (out == nullptr)
        return false;
    IGameplay& data = Seam<IGameplay>::Get();
    if (id == 10020 || id == 10021) {
        uint32_t value = 0;
        if (!data.ChallengeRecordValue(a, &value))
            return false;
        // The record value is a raw 32-bit word, so its bits are copied and not converted:
        // 0x3F800000 becomes 1.0. Id 10013 gives the same word as an integer.
        std::memcpy(out, &value, sizeof(float));
        return true;
    }
    if (id == 10022) {
        DALEventInfo info;
        DALChallengeEvent event;
        if (!RaceEvent(a, &info) || !data.ChallengeEvent(a, &event))
            return false;
        *out = event.attribute1318068637;
        return true;
    }
    return false;
}

// Accepts 10018 but drops the value.
bool DALChallenge::SetFloat(int32_t id, float, int32_t, int32_t, int32_t) { return id == 10018; }

bool DALChallenge::GetString(int32_t id, char* out, int32_t capacity, int32_t, int32_t, int32_t)
{
    if (id == 10025)
        return DALCopyString(out, capacity, "");
    // Clears the caller's text and still answers false, unlike 10025.
    if (id == 10024)
        DALCopyString(out, capacity, "");
    return false;
}
