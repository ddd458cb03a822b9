#pragma once
// The save system's start at boot, without a front end: the save manager (the platform's, through
// the installed factory), its save folder, the save system switched on (data value 12014), then
// the boot flow's two save operations: auto-load of the last profile (operation 1) and the
// start-up check (operation 0), each run to its end over the stand-in front end.
#include <string>

namespace Qv::Memcard {

class MemcardManager;

using MemcardManagerFactory = MemcardManager* (*)();
// The platform's save manager; without one the boot start does nothing.
void SetMemcardManagerFactory(MemcardManagerFactory factory);

struct SaveBootReport {
    bool started = false;
    int autoLoadResult = -1;
    int bootCheckResult = -1;
    bool loaded = false;       // a profile's save was applied
    bool created = false;      // no profile existed: a new one was made
    bool saved = false;        // ...and saved (the autosave option is on)
    std::string profile;       // the loaded profile's name
    std::string saveFolder;    // the package's root
};

// Creates the manager when none exists (kept until StopSaveSystem), enables the save system and
// runs the two boot operations; prints what it did. Without a save the stand-in player types the
// profile name kDefaultProfileName, which the boot flow creates and saves.
inline constexpr const char* kDefaultProfileName = "Player";
// The language whose message texts the save package loads at the start (English).
inline constexpr int kBootLanguage = 0;
SaveBootReport StartSaveSystem();
// Deletes the manager StartSaveSystem made.
void StopSaveSystem();
// Runs one save operation to its end (at most `maxFrames` manager updates) with the stand-in
// answering its questions (a front end installed for the player is set aside meanwhile); its
// result code, or -1 when it did not end.
int RunMemcardOperation(int operation, int maxFrames = 4000);
// The career's autosave without a front end (the stand-in answers its questions): the loaded
// profile is saved over its save; prints what it did. Its result code; -1 when the save system
// was not started or the save did not end.
int SaveCareerNow();

} // namespace Qv::Memcard
