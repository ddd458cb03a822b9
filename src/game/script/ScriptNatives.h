/*
 * Declares the free functions that let scripts drive and query the game, with the constants that
 * go with them. Arguments and results are plain numbers, text and pointers to two forward-declared
 * classes, so including this header pulls in no engine definitions. No signature carries a
 * separate error result, so a caller sees a failure only as a neutral answer or as an action that
 * did not happen.
 */
#pragma once
// The native functions behind the game's script functions (ScriptFunctionCatalogue.inl), by area.
// Every one of them checks what it reaches: a missing singleton, player, instance or interface
// makes it do nothing and answer 0, false or null.
#include <cstddef>
#include <cstdint>

// Pointers are all this header needs of the two classes. Code that looks inside an object must
// include its full definition, and without it the compiler treats the two as unrelated and rejects
// one passed for the other.
class GRuntimeInstance;
class ISimable;

namespace GameCore::Lua::Natives {

// The race status's timing tables: laps, checkpoints per lap and racers.
constexpr int kMaxLaps = 10;
constexpr int kMaxCheckpoints = 32;
// A table with one entry for every lap, checkpoint and racer has 10 * 32 * 8 = 2560 entries, so
// raising any of the three limits multiplies its size.
constexpr int kMaxRacers = 8;

// ---- race start ----
void SetRaceActivity(GRuntimeInstance* activity);
void SetMissionActivity(GRuntimeInstance* activity);
void StartRace(GRuntimeInstance* race);
// The parameter's name marks it as unused, but it is part of the signature and callers still have
// to pass something.
void StartMission(GRuntimeInstance* ignored);
void NotifyCountdownDone();
void SaveStartPositions();
void RestoreStartPositions();
void SetAllStaging(bool staging);
void SetPlayerStartPosition(GRuntimeInstance* instance);
void ResetRaceSequenceEngine();
void ProcessRaceStimulus(const char* name);

// ---- post-race and game flow ----
// The kinds of results screen the front end shows.
constexpr uint32_t kRaceResults = 10;
// These are plain integers and not an enum, so the compiler doesn't notice when another number is
// passed in their place.
constexpr uint32_t kPostEventResults = 20;
void EnterPostRaceFlow();
void AbandonRace();
void FinalizeScores();
void ShowRaceOverSummary();
void YouWon();
void ShowPostRaceScreen();
void ShowAcquisitionScreen();
void ShowPauseMenu();
void ReloadWorld(GRuntimeInstance* instance);
void PlayTutorial();
bool IsCareerMode();
bool IsSplitScreen();
// Race database entry bits.
constexpr uint32_t kEntryCompletedInCareer = 2;
// Each constant is a single bit, so they combine with | and are tested with &. An entry value of
// 10 is 8 + 2: unlocked and completed in career, but not newly unlocked.
constexpr uint32_t kEntryNewlyUnlocked = 4;
constexpr uint32_t kEntryUnlocked = 8;
void UnlockRace(GRuntimeInstance* instance);
// Under the rule at the top, false means either that the race is locked or that something needed
// for the answer was missing. The same holds for the other bool queries.
bool IsRaceUnlocked(GRuntimeInstance* instance);
bool IsRaceCompleted(GRuntimeInstance* instance);
bool SkipCareerIntro();
bool IsTargetRaceUnlocked(GRuntimeInstance* instance);
void RaceDone();
// Two texts stand side by side here, so swapping them still compiles. The scene is the second one.
void PlayFinishCamera(const char* ignored, const char* scene);
void ShowPostEventScreen();
bool IsOnlineGame();
bool ShowOnlinePostRaceScreen();
void JumpToCarLot();
void StartRaceFromInGame(const char* name);

// ---- triggers, markers and activities ----
void NotifyActivityFinished(GRuntimeInstance* activity);
bool AllowEngageEvents();
bool AllowMenuGates();
bool AllowEngageSafehouse();
void SetFreeRoamStartMarker(GRuntimeInstance* marker);
void WarpToMarkerWhenRoaming(GRuntimeInstance* marker);
void ResetMilestoneTrackingInfo();
void ActivityRun(GRuntimeInstance* activity);
void ActivitySuspend(GRuntimeInstance* activity);
void EnterEngagableTrigger(GRuntimeInstance* instance);
void ExitMenuZone(GRuntimeInstance* ignored);
void ExitGateZone(GRuntimeInstance* ignored, const char* a, const char* b);
void EnterGateZone(GRuntimeInstance* ignored, const char* a, const char* b);
void DoZoneMenuAction(GRuntimeInstance* instance);
void ResetTrigger(GRuntimeInstance* trigger);
void ShowTriggerIcon(GRuntimeInstance* trigger);
void HideTriggerIcon(GRuntimeInstance* trigger);
void EnableTrigger(GRuntimeInstance* instance, bool on);
bool IsActiveMenuGate(GRuntimeInstance* trigger);
void WarpPlayerToMarker(GRuntimeInstance* instance);
void SpawnIcons();
// The speed is named in mph, while GetSimableSpeedKmh is named in km/h. A speed carried from one
// to the other needs converting: 100 km/h is about 62 mph.
void SpawnCharacter(GRuntimeInstance* character, GRuntimeInstance* place, GRuntimeInstance* destination, float mph);
void UnspawnCharacter(GRuntimeInstance* character);
void SendCharacterStimulus(GRuntimeInstance* character, const char* name);
GRuntimeInstance* NISGetMarker(GRuntimeInstance* scene, GRuntimeInstance* second);

// ---- cops and traffic ----
void SetCopsEnabled(bool on);
void NoNewPursuitsOrCops();
void ForcePursuitStart(int heat);
void ToggleAllowPursuitCooldown(bool on);
// The number comes before the name here, the other way round from AudioSetFlag.
void SetTrafficPattern(float value, const char* name);
// Nothing but position tells the two flags apart, and a swapped pair compiles without a warning.
void SpawnCop(GRuntimeInstance* place, const char* name, bool first, bool second);
void ResetCopsForRestart();
void PreventPlayerBeingBusted();
// Both parameters have the same type, so only their order says who pursues whom: the pursuer comes
// first.
void SetPursuitTarget(ISimable* pursuer, ISimable* target);
// Takes x and z only, so a caller has no way to pass a height.
void SetPursuitOffset(ISimable* object, float x, float z);
void JackKnife(GRuntimeInstance* character);
void SetTrafficSpeed(GRuntimeInstance* character, float speedDefault, float speedHighway);

// ---- racer queries and measurements ----
int GetRacerIndex(ISimable* object);
ISimable* GetRacerElement(int n);
ISimable* GetPlayerElement(int which);
bool PlayerIsLocal(ISimable* object);
// Zero is also the answer when something needed is missing, and a loop over the racers then does
// nothing.
int GetNumRacers();
// May be null under the rule at the top, so check the result before using it.
GRuntimeInstance* GetRacerCharacter(int n);
float GetRacerPctComplete(int n);
float GetLeadingDistance(ISimable* object, ISimable* other);
float TimePlayerFacingWrongWay();
void DetachCameraFromRacer(ISimable* object);
void SetRacerLapsLeft(int n, int laps);
bool RacerIsHuman(int n);
void SetRacerGoal(int n, GRuntimeInstance* trigger);
void RacerForceCoast(int index);
void RacerEndForceStop(int index);
void ForceAIControl(int which);
void ClearAIControl(int which);
void PlayerSteer(float value);
void PlayerGas(float value);
void PlayerBrake(float value);
void PlayerHandBrake(float value);
void PlayerNOS(float value);
float PlayerGetSpeed();
void BlowEngine(ISimable* object);
void ResetRacerDamage();
// Six floats in a row: x, y, z first, then dx, dy, dz. The compiler can't detect a mixed-up order.
void SetVehicleOnGround(ISimable* object, float x, float y, float z, float dx, float dy, float dz);
void SetAIGoal(ISimable* object, const char* goal);
bool IsOnHighway(ISimable* object);
float GetSimableSpeedKmh(ISimable* object);
// A missing object or instance answers 0, which looks the same as standing on the spot. Code that
// reacts to a small distance should make sure both exist first.
float SimableDistance(ISimable* object, GRuntimeInstance* instance);
// Measures between two ISimable objects, where SimableDistance takes an instance as its second
// argument.
float SimableDistance2(ISimable* a, ISimable* b);
float SimableAngle(ISimable* object, GRuntimeInstance* instance);

// ---- race progress and finish ----
void NotifyCheckpointReached(ISimable* object, int checkpoint);
void NotifyLapFinished(ISimable* object, int lap);
void NotifyRacerFinished(ISimable* object);
void NotifyRaceFinished(ISimable* object);
void RaceOverCarBehaviour();
void KnockoutRacer(ISimable* object);
void KnockoutRaceSetup();
void KnockoutRaceUpdate(float dt);
void ChallengeFailed();
bool AllHumanPlayersDone();
void AwardPoints(ISimable* object, float amount);
void NotifySpeedTrapTriggered(GRuntimeInstance* trap, GRuntimeInstance* entry, ISimable* object, float speed);
bool IsActiveSpeedTrap(GRuntimeInstance* trap);
void ChallengeCompleted();
void ChallengeComplete(ISimable* object);
bool AllRacersDone();
bool PlayerWon();

// ---- HUD ----
// Looping messages are cut to 31 characters.
constexpr size_t kLoopingMessageSize = 32;
// The looping message: the text alone for negative seconds, else "%s\n%s" of the text and the
// seconds as a race time (rounded to the nearest 1/4000 s tick).
void FormatLoopingMessage(const char* text, float seconds, char (&out)[kLoopingMessageSize]);
void HudShowMessage(const char* text, int type);
void HudShowLoopingMessage(const char* text, float seconds);
void HudHideLoopingMessage();
void HudShowTimeExtension(float seconds);

// ---- HUD, camera, audio and world ----
void MusicRequestTransition();
void MusicSetWaitState(bool on);
void MusicIssueTermination(int value);
void MusicNotifyTriumph(int value);
void AudioSetFlag(const char* name, bool on);
void NISFreezeCamera(bool on);
void ActivateFarCamera(bool on);
void SetChanceOfRain(float chance);
float GetSimTime();
int RandomInt(int n);
// Four of the six parameters are text, so check the order at each call: name and scene come before
// the number, textA and textB after it.
void NISPlay(GRuntimeInstance* instance, const char* name, const char* scene, int number, const char* textA,
             const char* textB);
void ActivateDefaultCameraOverride(const char* view);
void DeactivateDefaultCameraOverride();
void EnableCrashVisualTreatment(bool on);
bool PlayerHudExist();
void ShowGPS(bool show);
// The first two parameters share a type and can be swapped unnoticed.
void NavigatePlayerTo(GRuntimeInstance* instance, GRuntimeInstance* other, float radius, bool enable);
void NavigatePlayerToRacer(ISimable* object, float radius);
// The far-camera flag scripts set; the driving camera reads it.
bool FarCameraActive();

} // namespace GameCore::Lua::Natives
