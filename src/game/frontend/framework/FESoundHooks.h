#pragma once
// What the front end tells the sound system: language changes, the audio game-state flags with
// their labels, forwarded controller cues, the pause-menu byte, and the music flows it steers
// (MNotifyMusicFlow to the port of the flow's name: "Quit", "LoadingMusic", "Credits", ...).
#include <cstdint>

namespace FESound {

// QvXSound::OnLanguageChanged.
void OnLanguageChanged(int32_t language);
// QvXSound::SetGameStateFlag (flag bit, raised or cleared, the label naming who changed it).
void SetGameStateFlag(int32_t flag, bool raised, const char* label);
// QvXSound::ForwardToController.
void ForwardToController(int32_t cue);
// The player of the UI sound tables: a table's sound value is the number of the front-end sound
// (the splice of the common effects bank the sound system's front-end object plays), handed on
// as its cue.
void PlayFrontEndSound(uint32_t sound);
// The sound system's pause-menu byte.
void SetPauseMenu(bool on);
bool PauseMenu();

} // namespace FESound

// Sends the message MNotifyMusicFlow with `value` to the port named `flow` (UCrc32 of the name).
void FENotifyMusicFlow(const char* flow, uint32_t value);
