#pragma once
// The attribute keys of event, track-layout and marker records, and the small readers the event
// parameters share (collection references given as a key or as a record name, float pairs,
// markers placed in the world).
#include "game/core/UCrc32.h"
#include "game/core/math/bVector.h"
#include "game/gameplay/public/GameplayRecord.h"

#include <cstdint>

class GVaultPacks;
struct GVaultPack;

namespace GRaceKeys {
#define NR_GRACE_KEY(name) constexpr uint32_t k##name = UCrc32::Constant(#name);
NR_GRACE_KEY(EventID)
NR_GRACE_KEY(RaceType)
NR_GRACE_KEY(NumLaps)
NR_GRACE_KEY(NumRounds)
NR_GRACE_KEY(RoundOption)
NR_GRACE_KEY(CashValue)
NR_GRACE_KEY(CashValueDominate)
NR_GRACE_KEY(XP)
NR_GRACE_KEY(XPDominate)
NR_GRACE_KEY(Level)
NR_GRACE_KEY(Region)
NR_GRACE_KEY(RewardType)
NR_GRACE_KEY(DescriptionTag)
NR_GRACE_KEY(NameHash)
NR_GRACE_KEY(TrackPosition)
NR_GRACE_KEY(DominationTime)
NR_GRACE_KEY(TimeLimit)
NR_GRACE_KEY(ChallengeGoal)
NR_GRACE_KEY(TrackRecord)
NR_GRACE_KEY(RivalBestTime)
NR_GRACE_KEY(MilestoneName)
NR_GRACE_KEY(PlayerCarType)
NR_GRACE_KEY(UsePresetRide)
NR_GRACE_KEY(PresetRide)
NR_GRACE_KEY(CopDensity)
NR_GRACE_KEY(DifficultyLevel)
NR_GRACE_KEY(TrafficLevel)
NR_GRACE_KEY(TrafficPattern)
NR_GRACE_KEY(TrafficHighwayPattern)
NR_GRACE_KEY(TrafficHighwayDifficulty)
NR_GRACE_KEY(TrafficStartDensity)
NR_GRACE_KEY(Opponents)
NR_GRACE_KEY(KnockoutsPerLap)
NR_GRACE_KEY(CheckpointsVisible)
NR_GRACE_KEY(CatchUp)
NR_GRACE_KEY(RollingStart)
NR_GRACE_KEY(StartTime)
NR_GRACE_KEY(InitialPlayerSpeed)
NR_GRACE_KEY(PlayerCarPerformance)
NR_GRACE_KEY(ForceHeatLevel)
NR_GRACE_KEY(StartText)
NR_GRACE_KEY(AIHandlingMin)
NR_GRACE_KEY(AIHandlingMax)
NR_GRACE_KEY(AIAccelMin)
NR_GRACE_KEY(AIAccelMax)
NR_GRACE_KEY(AISpeedMin)
NR_GRACE_KEY(AISpeedMax)
NR_GRACE_KEY(AISkillMin)
NR_GRACE_KEY(AISkillMax)
NR_GRACE_KEY(AIHandlingBias)
NR_GRACE_KEY(AIAccelBias)
NR_GRACE_KEY(AISpeedBias)
NR_GRACE_KEY(AIProfileName)
NR_GRACE_KEY(MaxSplitDistance)
NR_GRACE_KEY(PursuitSpeedLimit)
NR_GRACE_KEY(MissionType)
NR_GRACE_KEY(FinishPoint)
NR_GRACE_KEY(RacePoint)
NR_GRACE_KEY(TrackLayout)
NR_GRACE_KEY(TrackLength)
NR_GRACE_KEY(Checkpoint)
NR_GRACE_KEY(Shortcuts)
NR_GRACE_KEY(LayoutMarkers)
NR_GRACE_KEY(Position)
NR_GRACE_KEY(Rotation)
NR_GRACE_KEY(InitiallyUnlocked)
NR_GRACE_KEY(AvailableOnline)
NR_GRACE_KEY(BossRace)
NR_GRACE_KEY(MasterEvent)
NR_GRACE_KEY(StoryCritical)
NR_GRACE_KEY(StartsLocked)
NR_GRACE_KEY(PursuitRace)
NR_GRACE_KEY(IsMarkerRace)
NR_GRACE_KEY(IsLoopingRace)
NR_GRACE_KEY(ListedAtStart)
NR_GRACE_KEY(KeepPlayerState)
NR_GRACE_KEY(OnlineRestricted)
NR_GRACE_KEY(RankByScore)
NR_GRACE_KEY(EventFlag10)
NR_GRACE_KEY(CopsInRace)
NR_GRACE_KEY(EventFlag12)
NR_GRACE_KEY(EventFlag15)
NR_GRACE_KEY(EventFlag19)
NR_GRACE_KEY(EventFlag22)
NR_GRACE_KEY(FixedOpponents)
NR_GRACE_KEY(Children)
#undef NR_GRACE_KEY
constexpr uint32_t kGameplayVault = UCrc32::Constant("gameplayvault");
constexpr uint32_t kRaceFinish = UCrc32::Constant("racefinish");
// The template collections that give events their kind.
constexpr uint32_t kRaceTemplate = UCrc32::Constant("race");
constexpr uint32_t kMissionTemplate = UCrc32::Constant("mission");
constexpr uint32_t kTrackLayoutTemplate = UCrc32::Constant("track_layout");
constexpr uint32_t kRaceBinTemplate = UCrc32::Constant("race_bin");
} // namespace GRaceKeys

namespace GRaceRead {

// A collection reference: a "GCollectionKey" value, or a text naming the record (its name hash).
// 0 when absent or empty.
uint32_t CollectionRef(const Attrib::Gen::gameplay& record, uint32_t key, uint32_t index = 0);
// A text attribute, "" when absent or of another type (a reference may be given as a key).
const char* Text(const Attrib::Gen::gameplay& record, uint32_t key);
// The first n (at most 3) floats of an attribute given as a float array or as one vector.
void Floats(const Attrib::Gen::gameplay& record, uint32_t key, float* out, int n);
// A marker's world position and facing; false (both zero) when the collection does not exist.
bool Marker(uint32_t markerKey, bVector3* position, bVector3* direction);
// The name hash of a text, 0 for an empty one.
uint32_t NameHashOrZero(const char* text);
// The pack the text of "gameplayvault" names (null when absent or not in the table).
GVaultPack* NamedPack(GVaultPacks* packs, const Attrib::Gen::gameplay& record);
// "Event_Name_<EventID>" (formatted into 32 bytes) through the string hash.
uint32_t EventNameHash(const char* eventId);
// Copies at most 9 characters, zero-filled.
void CopyEventId(char out[10], const char* eventId);
// Loads, one by one, every pack of the list that is not loaded.
void LoadMissing(GVaultPacks* packs, GVaultPack* const* list, int n);
// The residency step: nothing when every pack is absent or loaded; else the streamed slots of
// other events are given up (these pinned) and the packs load as one batch.
void MakeResident(GVaultPacks* packs, GVaultPack* const* list, int n);
bool AllResident(GVaultPack* const* list, int n);

} // namespace GRaceRead
