#pragma once
// The native functions behind the game's script functions (ScriptFunctionCatalogue.inl), by area.
// Every one of them checks what it reaches: a missing singleton, player, instance or interface
// makes it do nothing and answer 0, false or null.
class GRuntimeInstance;
class ISimable;

namespace GameCore::Lua::Natives {

// ---- race start ----
void SetRaceActivity(GRuntimeInstance* activity);
void SetMissionActivity(GRuntimeInstance* activity);
void SetPlayerStartPosition(GRuntimeInstance* instance);
void ResetRaceSequenceEngine();
void ProcessRaceStimulus(const char* name);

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
// The far-camera flag scripts set; the driving camera reads it.
bool FarCameraActive();

} // namespace GameCore::Lua::Natives
