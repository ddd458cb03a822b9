#pragma once
// The cached summaries of events (filled once from the attributes when the race database is
// built, so that event lists, the world map and the race status read events without touching the
// vaults), and the per-event progress state.
#include "game/gameplay/race/GCompactFloat.h"

#include <cstdint>

// Bits of a race record's flag word (bits 3, 13, 17, 18, 20 and 26-31 stay 0).
namespace GRaceFlags {
constexpr uint32_t kListedAtStart = 1u << 0;
constexpr uint32_t kAvailableOnline = 1u << 1;
constexpr uint32_t kInitiallyUnlocked = 1u << 2;
constexpr uint32_t kKeepPlayerState = 1u << 4;
constexpr uint32_t kBossRace = 1u << 5;
constexpr uint32_t kIsMarkerRace = 1u << 6;
constexpr uint32_t kPursuitRace = 1u << 7;
constexpr uint32_t kIsLoopingRace = 1u << 8;
constexpr uint32_t kRankByScore = 1u << 9;
constexpr uint32_t kEventFlag10 = 1u << 10;
constexpr uint32_t kCopsInRace = 1u << 11;
constexpr uint32_t kEventFlag12 = 1u << 12;
constexpr uint32_t kStartsLocked = 1u << 14;
constexpr uint32_t kEventFlag15 = 1u << 15;
constexpr uint32_t kOnlineRestricted = 1u << 16;
constexpr uint32_t kEventFlag19 = 1u << 19;
constexpr uint32_t kUsePresetRide = 1u << 21;
constexpr uint32_t kEventFlag22 = 1u << 22;
constexpr uint32_t kMasterEvent = 1u << 23;
constexpr uint32_t kStoryCritical = 1u << 24;
constexpr uint32_t kFixedOpponents = 1u << 25;
} // namespace GRaceFlags

// Bits of a mission record's flag word.
namespace GMissionFlags {
constexpr uint32_t kInitiallyUnlocked = 1u << 0;
constexpr uint32_t kUsePresetRide = 1u << 1;
constexpr uint32_t kBossRace = 1u << 2;
constexpr uint32_t kStartsLocked = 1u << 3;
constexpr uint32_t kStoryCritical = 1u << 4;
} // namespace GMissionFlags

// The EventID as records keep it: at most 9 characters, zero-filled.
constexpr int kEventIdChars = 10;

struct GRaceRecord {
    uint32_t collectionKey = 0;
    char eventId[kEventIdChars] = {};
    GCompactFloat challengeGoal;
    uint32_t milestoneKey = 0; // name hash of MilestoneName, 0 when empty
    uint32_t eventKey = 0;     // name hash of the whole EventID
    uint32_t flags = 0;        // GRaceFlags
    float trackLength = 0.0f;  // TrackLength of the track layout
    uint32_t nameHash = 0;     // string hash of "Event_Name_<EventID>"
    GCompactFloat cashValue;
    GCompactFloat cashValueDominate;
    uint16_t rivalBestTime = 0; // hundredths of a second
    uint8_t laps = 0;
    uint8_t copLevel = 0; // 0-3
    int8_t raceType = 0;  // GRace::Type
    uint8_t eventKind = 0;
    uint8_t rounds = 0;
    uint8_t roundOption = 0;
    uint8_t region = 0;
    uint8_t rewardType = 0;
    uint32_t playerCarKey = 0;
    uint32_t descriptionHash = 0;
    float trackRecord = 0.0f;
    float xp = 0.0f;
    float xpDominate = 0.0f;
    float mapX = 0.0f;
    float mapY = 0.0f;
    float level = 0.0f;
    const char* trackLayoutName = nullptr; // into the attribute data; may dangle once it unloads
    float startX = 0.0f;
    float startY = 0.0f;
    float startZ = 0.0f;
    float dominationTime = 0.0f;
    float timeLimit = 0.0f;

    bool Has(uint32_t flag) const { return (flags & flag) != 0; }
};

struct GMissionRecord {
    uint32_t collectionKey = 0;
    char eventId[kEventIdChars] = {};
    uint8_t region = 0;
    uint8_t rewardType = 0;
    uint32_t descriptionHash = 0;
    uint32_t nameHash = 0;
    GCompactFloat cashValue;
    GCompactFloat cashValueDominate;
    uint32_t eventKey = 0;
    uint32_t flags = 0; // GMissionFlags
    float xp = 0.0f;
    float xpDominate = 0.0f;
    int32_t missionType = 0;
    float mapX = 0.0f;
    float mapY = 0.0f;
    float level = 0.0f;
    float startX = 0.0f;
    float startY = 0.0f;
    float startZ = 0.0f;
    float finishX = 0.0f;
    float finishY = 0.0f;
    float finishZ = 0.0f;

    bool Has(uint32_t flag) const { return (flags & flag) != 0; }
};

// One event's progress (one entry per race of the database; key 0 marks a free entry).
struct GEventState {
    static constexpr uint32_t kCompletedOther = 0x01;  // finished in a play mode other than career
    static constexpr uint32_t kCompletedCareer = 0x02;
    static constexpr uint32_t kListed = 0x04;
    static constexpr uint32_t kUnlocked = 0x08;
    static constexpr uint32_t kTargetUnlocked = 0x10;
    static constexpr uint32_t kChanged = 0x20; // set with 0x01 or 0x02 when that bit was new

    uint32_t eventKey = 0;
    uint32_t bits = 0;
    float best = 0.0f;          // best race time, or best lap time in circuits
    uint16_t bestTopSpeed = 0;  // hundredths
    uint16_t bestAverageSpeed = 0; // hundredths
};
