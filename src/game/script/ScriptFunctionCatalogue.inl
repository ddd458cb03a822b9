// The script functions, one line per function, in build order: table, name, then the native
// function and signature. NR_SCRIPT_FN binds a native of its own; NR_SCRIPT_NOTHING,
// NR_SCRIPT_FALSE and NR_SCRIPT_TRUE bind the shared natives that accept their arguments and do
// nothing, answer false or answer true.
NR_SCRIPT_FN(Activity, Run, ActivityRun, void, GRuntimeInstance*) // triggers and activities
NR_SCRIPT_FN(Activity, Suspend, ActivitySuspend, void, GRuntimeInstance*) // triggers and activities
NR_SCRIPT_FN(Audio, SetFlag, AudioSetFlag, void, const char*, bool) // HUD, camera, audio and world
NR_SCRIPT_FALSE(Audio, IsCopSpeechPlaying)
NR_SCRIPT_NOTHING(Camera, SetGenericCamera, const char*, int)
NR_SCRIPT_NOTHING(Camera, SetSmoothExit, bool)
NR_SCRIPT_NOTHING(Debug, ScreenPrint, int, const char*)
NR_SCRIPT_NOTHING(Debug, ShowScreenMessage, const char*, float)
NR_SCRIPT_FALSE(Debug, IsDebugScriptActive)
NR_SCRIPT_FN(HUD, ShowMessage, HudShowMessage, void, const char*, int) // HUD, camera, audio and world
NR_SCRIPT_FN(HUD, ShowLoopingMessage, HudShowLoopingMessage, void, const char*, float) // HUD, camera, audio and world
NR_SCRIPT_FN(HUD, HideLoopingMessage, HudHideLoopingMessage, void) // HUD, camera, audio and world
NR_SCRIPT_FN(HUD, ShowTimeExtension, HudShowTimeExtension, void, float) // HUD, camera, audio and world
NR_SCRIPT_FN(Math, RandomInt, RandomInt, int, int) // HUD, camera, audio and world
NR_SCRIPT_FN(Music, RequestTransition, MusicRequestTransition, void) // HUD, camera, audio and world
NR_SCRIPT_FN(Music, SetWaitState, MusicSetWaitState, void, bool) // HUD, camera, audio and world
NR_SCRIPT_NOTHING(Music, ForcePursuitMusic)
NR_SCRIPT_NOTHING(Music, ForceLicensedMusic)
NR_SCRIPT_FN(Music, IssueTermination, MusicIssueTermination, void, int) // HUD, camera, audio and world
NR_SCRIPT_FN(Music, NotifyTriumph, MusicNotifyTriumph, void, int) // HUD, camera, audio and world
NR_SCRIPT_FN(NIS, FreezeCamera, NISFreezeCamera, void, bool) // HUD, camera, audio and world
NR_SCRIPT_FN(NIS, GetMarker, NISGetMarker, GRuntimeInstance*, GRuntimeInstance*, GRuntimeInstance*) // triggers and activities
NR_SCRIPT_FN(NIS, Play, NISPlay, void, GRuntimeInstance*, const char*, const char*, int, const char*, const char*) // HUD, camera, audio and world
NR_SCRIPT_FN(Racer, ForceCoast, RacerForceCoast, void, int) // racers and vehicles
NR_SCRIPT_FN(Racer, EndForceStop, RacerEndForceStop, void, int) // racers and vehicles
NR_SCRIPT_FN(Render, EnableCrashVisualTreatment, EnableCrashVisualTreatment, void, bool) // HUD, camera, audio and world
NR_SCRIPT_NOTHING(Speech, RaceOver)
NR_SCRIPT_NOTHING(Speech, AbandonRace)
NR_SCRIPT_FN(Game, GetSimTime, GetSimTime, float) // HUD, camera, audio and world
NR_SCRIPT_FN(Game, KnockoutRacer, KnockoutRacer, void, ISimable*) // race progress
NR_SCRIPT_FN(Game, TotalRacer, KnockoutRacer, void, ISimable*) // race progress
NR_SCRIPT_TRUE(Game, AllowFinishLine, int)
NR_SCRIPT_FN(Game, DetachCameraFromRacer, DetachCameraFromRacer, void, ISimable*) // racers and vehicles
NR_SCRIPT_FN(Game, WarpPlayerToTrigger, WarpPlayerToMarker, void, GRuntimeInstance*) // triggers and activities
NR_SCRIPT_FN(Game, WarpPlayerToMarker, WarpPlayerToMarker, void, GRuntimeInstance*) // triggers and activities
NR_SCRIPT_FN(Game, SetPlayerStartPosition, SetPlayerStartPosition, void, GRuntimeInstance*) // race start
NR_SCRIPT_FN(Game, ResetTrigger, ResetTrigger, void, GRuntimeInstance*) // triggers and activities
NR_SCRIPT_FN(Game, ShowTriggerIcon, ShowTriggerIcon, void, GRuntimeInstance*) // triggers and activities
NR_SCRIPT_FN(Game, HideTriggerIcon, HideTriggerIcon, void, GRuntimeInstance*) // triggers and activities
NR_SCRIPT_FN(Game, SpawnCop, SpawnCop, void, GRuntimeInstance*, const char*, bool, bool) // cops and traffic
NR_SCRIPT_FN(Game, SpawnCharacter, SpawnCharacter, void, GRuntimeInstance*, GRuntimeInstance*, GRuntimeInstance*, float) // triggers and activities
NR_SCRIPT_FN(Game, UnspawnCharacter, UnspawnCharacter, void, GRuntimeInstance*) // triggers and activities
NR_SCRIPT_FN(Game, SendCharacterStimulus, SendCharacterStimulus, void, GRuntimeInstance*, const char*) // triggers and activities
NR_SCRIPT_FN(Game, SetRacerLapsLeft, SetRacerLapsLeft, void, int, int) // racers and vehicles
NR_SCRIPT_FN(Game, SetRacerGoal, SetRacerGoal, void, int, GRuntimeInstance*) // racers and vehicles
NR_SCRIPT_FN(Game, NotifyCheckpointReached, NotifyCheckpointReached, void, ISimable*, int) // race progress
NR_SCRIPT_FN(Game, NotifyLapFinished, NotifyLapFinished, void, ISimable*, int) // race progress
NR_SCRIPT_FN(Game, RaceOverCarBehaviour, RaceOverCarBehaviour, void) // race progress
NR_SCRIPT_FN(Game, NotifyRaceFinished, NotifyRaceFinished, void, ISimable*) // race progress
NR_SCRIPT_NOTHING(Game, CareerPostRaceFlow)
NR_SCRIPT_FN(Game, GetRacerIndex, GetRacerIndex, int, ISimable*) // racers and vehicles
NR_SCRIPT_FN(Game, RacerIsHuman, RacerIsHuman, bool, int) // racers and vehicles
NR_SCRIPT_FN(Game, PlayerIsLocal, PlayerIsLocal, bool, ISimable*) // racers and vehicles
NR_SCRIPT_FN(Game, GetRacerElement, GetRacerElement, ISimable*, int) // racers and vehicles
NR_SCRIPT_FN(Game, GetRacerCharacter, GetRacerCharacter, GRuntimeInstance*, int) // racers and vehicles
NR_SCRIPT_FN(Game, GetNumRacers, GetNumRacers, int) // racers and vehicles
NR_SCRIPT_FN(Game, GetSimableSpeedKmh, GetSimableSpeedKmh, float, ISimable*) // racers and vehicles
NR_SCRIPT_FN(Game, ResetRacerDamage, ResetRacerDamage, void) // racers and vehicles
NR_SCRIPT_FN(Game, IsActiveSpeedTrap, IsActiveSpeedTrap, bool, GRuntimeInstance*) // race progress
NR_SCRIPT_FN(Game, IsActiveMenuGate, IsActiveMenuGate, bool, GRuntimeInstance*) // triggers and activities
NR_SCRIPT_FN(Game, NotifySpeedTrapTriggered, NotifySpeedTrapTriggered, void, GRuntimeInstance*, GRuntimeInstance*, ISimable*, float) // race progress
NR_SCRIPT_FN(Game, NotifyRacerFinished, NotifyRacerFinished, void, ISimable*) // race progress
NR_SCRIPT_FN(Game, SaveStartPositions, SaveStartPositions, void) // race start
NR_SCRIPT_FN(Game, RestoreStartPositions, RestoreStartPositions, void) // race start
NR_SCRIPT_FN(Game, SetRaceActivity, SetRaceActivity, void, GRuntimeInstance*) // race start
NR_SCRIPT_FN(Game, SetMissionActivity, SetMissionActivity, void, GRuntimeInstance*) // race start
NR_SCRIPT_FN(Game, StartRace, StartRace, void, GRuntimeInstance*) // race start
NR_SCRIPT_FN(Game, StartMission, StartMission, void, GRuntimeInstance*) // race start
NR_SCRIPT_NOTHING(Game, StartRaceTimers)
NR_SCRIPT_FN(Game, AbandonRace, AbandonRace, void) // post-race flow
NR_SCRIPT_FN(Game, PlayFinishCamera, PlayFinishCamera, void, const char*, const char*) // post-race flow
NR_SCRIPT_FN(Game, EnterPostRaceFlow, EnterPostRaceFlow, void) // post-race flow
NR_SCRIPT_FN(Game, ResetMilestoneTrackingInfo, ResetMilestoneTrackingInfo, void) // triggers and activities
NR_SCRIPT_FN(Game, SetCopsEnabled, SetCopsEnabled, void, bool) // cops and traffic
NR_SCRIPT_FN(Game, NoNewPursuitsOrCops, NoNewPursuitsOrCops, void) // cops and traffic
NR_SCRIPT_FN(Game, ForcePursuitStart, ForcePursuitStart, void, int) // cops and traffic
NR_SCRIPT_FN(Game, ForceHeliStart, ForcePursuitStart, void, int) // cops and traffic
NR_SCRIPT_FN(Game, EnterEngagableTrigger, EnterEngagableTrigger, void, GRuntimeInstance*) // triggers and activities
NR_SCRIPT_FN(Game, ExitEngagableTrigger, ExitMenuZone, void, GRuntimeInstance*) // triggers and activities
NR_SCRIPT_FN(Game, EnterGateZone, EnterGateZone, void, GRuntimeInstance*, const char*, const char*) // triggers and activities
NR_SCRIPT_FN(Game, ExitGateZone, ExitGateZone, void, GRuntimeInstance*, const char*, const char*) // triggers and activities
NR_SCRIPT_FN(Game, DoZoneMenuAction, DoZoneMenuAction, void, GRuntimeInstance*) // triggers and activities
NR_SCRIPT_FN(Game, ShowRaceOverSummary, ShowRaceOverSummary, void) // post-race flow
NR_SCRIPT_NOTHING(Game, HideRaceOverSummary)
NR_SCRIPT_FN(Game, ResetRaceSequenceEngine, ResetRaceSequenceEngine, void) // race start
NR_SCRIPT_FN(Game, ProcessRaceStimulus, ProcessRaceStimulus, void, const char*) // race start
NR_SCRIPT_FN(Game, SetAllStaging, SetAllStaging, void, bool) // race start
NR_SCRIPT_FN(Game, JackKnife, JackKnife, void, GRuntimeInstance*) // cops and traffic
NR_SCRIPT_FN(Game, SetTrafficSpeed, SetTrafficSpeed, void, GRuntimeInstance*, float, float) // cops and traffic
NR_SCRIPT_FN(Game, ShowPauseMenu, ShowPauseMenu, void) // post-race flow
NR_SCRIPT_FN(Game, AwardCash, AwardPoints, void, ISimable*, float) // race progress
NR_SCRIPT_FN(Game, AwardPoints, AwardPoints, void, ISimable*, float) // race progress
NR_SCRIPT_FN(Game, ChallengeCompleted, ChallengeCompleted, void) // race progress
NR_SCRIPT_FN(Game, ChallengeFailed, ChallengeFailed, void) // race progress
NR_SCRIPT_FN(Game, UnlockRace, UnlockRace, void, GRuntimeInstance*) // post-race flow
NR_SCRIPT_FN(Game, IsRaceUnlocked, IsRaceUnlocked, bool, GRuntimeInstance*) // post-race flow
NR_SCRIPT_FN(Game, IsRaceCompleted, IsRaceCompleted, bool, GRuntimeInstance*) // post-race flow
NR_SCRIPT_FN(Game, AllRacersDone, AllRacersDone, bool) // race progress
NR_SCRIPT_FN(Game, AllHumanPlayersDone, AllHumanPlayersDone, bool) // race progress
NR_SCRIPT_FN(Game, NotifyCountdownDone, NotifyCountdownDone, void) // race start
NR_SCRIPT_FN(Game, ResetCopsForRestart, ResetCopsForRestart, void) // cops and traffic
NR_SCRIPT_FN(Game, JumpToCarLot, JumpToCarLot, void) // post-race flow
NR_SCRIPT_NOTHING(Game, JumpToSafeHouse)
NR_SCRIPT_FN(Game, GetPlayerElement, GetPlayerElement, ISimable*, int) // racers and vehicles
NR_SCRIPT_FN(Game, BlowEngine, BlowEngine, void, ISimable*) // racers and vehicles
NR_SCRIPT_FN(Game, ChallengeComplete, ChallengeComplete, void, ISimable*) // race progress
NR_SCRIPT_FN(Game, ForceAIControl, ForceAIControl, void, int) // racers and vehicles
NR_SCRIPT_FN(Game, ClearAIControl, ClearAIControl, void, int) // racers and vehicles
NR_SCRIPT_FN(Game, ShowGPS, ShowGPS, void, bool) // HUD, camera, audio and world
NR_SCRIPT_FN(Game, NavigatePlayerTo, NavigatePlayerTo, void, GRuntimeInstance*, GRuntimeInstance*, float, bool) // HUD, camera, audio and world
NR_SCRIPT_FN(Game, NavigatePlayerToRacer, NavigatePlayerToRacer, void, ISimable*, float) // HUD, camera, audio and world
NR_SCRIPT_FN(Game, SimableDistance, SimableDistance, float, ISimable*, GRuntimeInstance*) // racers and vehicles
NR_SCRIPT_FN(Game, SimableDistance2, SimableDistance2, float, ISimable*, ISimable*) // racers and vehicles
NR_SCRIPT_FN(Game, SimableAngle, SimableAngle, float, ISimable*, GRuntimeInstance*) // racers and vehicles
NR_SCRIPT_FN(Game, GetLeadingDistance, GetLeadingDistance, float, ISimable*, ISimable*) // racers and vehicles
NR_SCRIPT_FN(Game, IsOnHighway, IsOnHighway, bool, ISimable*) // racers and vehicles
NR_SCRIPT_FN(Game, NotifyActivityFinsihed, NotifyActivityFinished, void, GRuntimeInstance*) // triggers and activities
NR_SCRIPT_FN(Game, IsOnlineGame, IsOnlineGame, bool) // post-race flow
NR_SCRIPT_FALSE(Game, IsLANGame)
NR_SCRIPT_FN(Game, SetChanceOfRain, SetChanceOfRain, void, float) // HUD, camera, audio and world
NR_SCRIPT_FN(Game, PlayTutorial, PlayTutorial, void) // post-race flow
NR_SCRIPT_FN(Game, IsCareerMode, IsCareerMode, bool) // post-race flow
NR_SCRIPT_FN(Game, IsSplitScreen, IsSplitScreen, bool) // post-race flow
NR_SCRIPT_FN(Game, AllowEngageEvents, AllowEngageEvents, bool) // triggers and activities
NR_SCRIPT_FN(Game, AllowMenuGates, AllowMenuGates, bool) // triggers and activities
NR_SCRIPT_FN(Game, AllowEngageSafehouse, AllowEngageSafehouse, bool) // triggers and activities
NR_SCRIPT_FN(Game, ShowLosingPostRaceScreen, ShowPostRaceScreen, void) // post-race flow
NR_SCRIPT_FN(Game, ShowWinningPostRaceScreen, ShowPostRaceScreen, void) // post-race flow
NR_SCRIPT_FN(Game, ShowOnlinePostRaceScreen, ShowOnlinePostRaceScreen, bool) // post-race flow
NR_SCRIPT_FN(Game, ShowPostEventScreen, ShowPostEventScreen, void) // post-race flow
NR_SCRIPT_FN(Game, ShowAcquisitionScreen, ShowAcquisitionScreen, void) // post-race flow
NR_SCRIPT_FALSE(Game, SetCurrentTimeOfDay, GRuntimeInstance*)
NR_SCRIPT_FN(Game, ReloadWorld, ReloadWorld, void, GRuntimeInstance*) // post-race flow
NR_SCRIPT_FN(Game, PreventPlayerBeingBusted, PreventPlayerBeingBusted, void) // cops and traffic
NR_SCRIPT_FALSE(Game, DoSpecialSetup, GRuntimeInstance*)
NR_SCRIPT_FN(Game, WarpToMarkerWhenRoaming, WarpToMarkerWhenRoaming, void, GRuntimeInstance*) // triggers and activities
NR_SCRIPT_FN(Game, PlayerSteer, PlayerSteer, void, float) // racers and vehicles
NR_SCRIPT_FN(Game, PlayerGas, PlayerGas, void, float) // racers and vehicles
NR_SCRIPT_FN(Game, PlayerBrake, PlayerBrake, void, float) // racers and vehicles
NR_SCRIPT_FN(Game, PlayerHandBrake, PlayerHandBrake, void, float) // racers and vehicles
NR_SCRIPT_FN(Game, PlayerNOS, PlayerNOS, void, float) // racers and vehicles
NR_SCRIPT_FN(Game, PlayerGetSpeed, PlayerGetSpeed, float) // racers and vehicles
NR_SCRIPT_FN(Game, PlayerWon, PlayerWon, bool) // race progress
NR_SCRIPT_FN(Game, SetVehicleOnGround, SetVehicleOnGround, void, ISimable*, float, float, float, float, float, float) // racers and vehicles
NR_SCRIPT_FN(Game, ActivateFarCamera, ActivateFarCamera, void, bool) // HUD, camera, audio and world
NR_SCRIPT_NOTHING(Game, GenerateTrackMap)
NR_SCRIPT_FN(Game, SetAIGoal, SetAIGoal, void, ISimable*, const char*) // racers and vehicles
NR_SCRIPT_FN(Game, SetPursuitTarget, SetPursuitTarget, void, ISimable*, ISimable*) // cops and traffic
NR_SCRIPT_FN(Game, SetPursuitOffset, SetPursuitOffset, void, ISimable*, float, float) // cops and traffic
NR_SCRIPT_FN(Game, ToggleAllowPursuitCooldown, ToggleAllowPursuitCooldown, void, bool) // cops and traffic
NR_SCRIPT_FN(Game, TimePlayerFacingWrongWay, TimePlayerFacingWrongWay, float) // racers and vehicles
NR_SCRIPT_FN(Game, RaceDone, RaceDone, void) // post-race flow
NR_SCRIPT_FN(Game, FinalizeScores, FinalizeScores, void) // post-race flow
NR_SCRIPT_FN(Game, KnockoutRaceSetup, KnockoutRaceSetup, void) // race progress
NR_SCRIPT_FN(Game, KnockoutRaceUpdate, KnockoutRaceUpdate, void, float) // race progress
NR_SCRIPT_FN(Game, StartRaceFromInGame, StartRaceFromInGame, void, const char*) // post-race flow
NR_SCRIPT_FN(Game, SkipCareerIntro, SkipCareerIntro, bool) // post-race flow
NR_SCRIPT_FN(Game, SetFreeRoamStartMarker, SetFreeRoamStartMarker, void, GRuntimeInstance*) // triggers and activities
NR_SCRIPT_FN(Game, EnableTrigger, EnableTrigger, void, GRuntimeInstance*, bool) // triggers and activities
NR_SCRIPT_FN(Game, YouWon, YouWon, void) // post-race flow
NR_SCRIPT_FN(Game, GetRacerPctComplete, GetRacerPctComplete, float, int) // racers and vehicles
NR_SCRIPT_FN(Game, SetRaceExpired, ChallengeFailed, void) // race progress
NR_SCRIPT_FN(Game, ActivateDefaultCameraOverride, ActivateDefaultCameraOverride, void, const char*) // HUD, camera, audio and world
NR_SCRIPT_FN(Game, DeactivateDefaultCameraOverride, DeactivateDefaultCameraOverride, void) // HUD, camera, audio and world
NR_SCRIPT_FN(Game, IsTargetRaceUnlocked, IsTargetRaceUnlocked, bool, GRuntimeInstance*) // post-race flow
NR_SCRIPT_FN(Game, PlayerHudExist, PlayerHudExist, bool) // HUD, camera, audio and world
NR_SCRIPT_FN(Game, SpawnIcons, SpawnIcons, void) // triggers and activities
NR_SCRIPT_NOTHING(Game, HideLoadingScreen, int)
NR_SCRIPT_FALSE(Game, IsEncounterRace)
NR_SCRIPT_NOTHING(Game, UpdateEventScores)
NR_SCRIPT_FN(Game, SetTrafficPattern, SetTrafficPattern, void, float, const char*) // cops and traffic
