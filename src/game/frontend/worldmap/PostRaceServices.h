#pragma once
// What the post-race flow asks of the running game: the online game, the game mode and the current
// event, the career's presentation flags and queued movies, the result screen's contents, and the
// events and port messages it sends back. The game installs its answers at start-up; until then
// the default answers from the engine alone: the gameplay's game mode, no online game, no career
// (nothing pending, no movies), the data layer's driver-skills command, the live result screen,
// and the real events and messages.
#include <cstddef>
#include <cstdint>

class FEStateManager;

namespace FE {

// The events the post-race flows post.
enum class PostRaceEvent : int32_t {
    kRestartRace = 0,
    kAutoSave = 1,
    kServiceTeleports = 2,
    kMagicBlackCurtainOff = 3,
    kMagicBlackCurtain = 4,
};

// The child flows the post-race chain starts.
enum class PostRaceChild : int32_t {
    kDriverSkills = 0, // argument: the driver-skills kind
    kImpound = 1,      // argument: the impound kind
    kLevelUp = 2,
    kMovieQueue = 3,   // built here; never asked of the services
    kPinkSlip = 4,
    kEndMovie = 5,
    kPresentationQueue = 6, // built here; never asked of the services
    kMyCars = 7,            // choosing another of the player's cars
    kCarLot = 8,            // buying a car
    kSaveGame = 9,          // the save-game flow after a game over
};

class IPostRaceServices {
public:
    virtual ~IPostRaceServices() = default;

    // ---- the game ----
    virtual bool OnlineGameActive() { return false; }
    virtual int32_t CurrentGameMode();
    // Runs the driver-skills command; true when points were awarded.
    virtual bool RunDriverSkillsCommand();
    // The rounds of the current gameplay event; 0 without one.
    virtual int32_t CurrentEventRounds() { return 0; }
    virtual bool HasHub() { return false; }
    // The current hub shows the career's presentations (the career hubs do).
    virtual bool HubUsesPresentationQueue() { return false; }
    // The attribute key of the current mission's id; 0 without a mission.
    virtual uint32_t CurrentMissionKey() { return 0; }
    virtual bool LoadingScreenOn();
    // The run is unattended: a race was asked for on the command line.
    virtual bool UnattendedRun();
    // One blocking service frame of the whole game (before a requested movie plays).
    virtual void ServiceBlockingFrame();

    // ---- the career ----
    // The career's level value: its integer part the level, its fraction the progress.
    virtual float CareerLevelValue();
    // The career data's rewards are read again (after a level-up).
    virtual void RefreshCareerRewards();
    // The difficulty the race's racers were set up with, while the race has one (a career race
    // that adapts); false otherwise.
    virtual bool RaceDifficulty(float* bias);
    virtual bool LevelUpPending() { return false; }
    virtual void ClearLevelUpPending() {}
    virtual bool PinkSlipPending() { return false; }
    virtual int32_t EndMovieFlag() { return 0; }
    virtual void ClearPinkSlipAndEndMovie() {}
    // Takes (removes) the next movie of a career queue slot into `name`; false when the slot has
    // none. An empty name counts as none.
    virtual bool TakeQueuedMovie(int32_t slot, char* name, size_t size)
    {
        (void)slot, (void)name, (void)size;
        return false;
    }
    virtual bool HasMoviePlayed(uint32_t movieKey) { (void)movieKey; return false; }
    virtual void SetMoviePlayed(uint32_t movieKey) { (void)movieKey; }

    // The name of the next queued story movie (data value 6030) into `name`; false for none.
    virtual bool NextStoryMovie(char* name, size_t size);
    // Movies remain queued (data value 6024).
    virtual bool StoryMoviesRemain();
    virtual void ShowMissionLoadingScreen();

    // ---- the impound ----
    // Brings the showroom in (unless it runs) and calls `loaded` once it has loaded.
    virtual void LoadShowroom(void (*loaded)());
    // Reads a bundle as a queued file and calls `loaded` once it is in (at once when the file is
    // missing or cannot be queued); WaitForBundle blocks until a queued read of it has finished.
    virtual void LoadBundle(const char* name, void (*loaded)());
    virtual void WaitForBundle(const char* name);
    // Removes a car from the player's cars.
    virtual void RemovePlayerCar(int32_t handle);
    // The player's "TOTAL_CARS_IMPOUNDED" statistic grows by one.
    virtual void CountImpoundedCar();
    // A save is active (data value 12014); the program runs without front-end saves; the save
    // interface is blocking.
    virtual bool SaveActive();
    virtual bool SkipsFrontEndSaves() { return false; }
    virtual bool SaveBlocking() { return false; }
    // The career starts over (the game status reset, career play entered from the front end).
    virtual void RestartCareer();
    // After the game-over save: the activity switches to game mode 5 and the game status resets.
    virtual void SwitchToGameOverMode();

    // ---- the result screen's contents (by default the live result screen's; nothing without) ----
    virtual void PopulateResults(bool multiRoundSummary);
    virtual void ShowResultPanel(int32_t panel);
    // The player's car was impounded at the end of the event, and why (0 none, 1-6).
    virtual bool ResultImpounded();
    virtual int32_t ResultImpoundReason();

    // ---- what goes back to the game ----
    virtual void PostEvent(PostRaceEvent event);
    // "MFlushVehicles" with the flags to the port "VehicleCache", at once.
    virtual void SendFlushVehicles(uint32_t flags);
    // "MFlowReadyForOutro" to the gameplay port, queued.
    virtual void QueueFlowReadyForOutro();
    // "MPostMissionFlowDone" with the word (0 the list ran out, 1 the player left) to the gameplay
    // port, at once.
    virtual void SendPostMissionFlowDone(uint32_t word);

    // A child flow; by default the registered flow hooks where they give one, else a stand-in
    // flow that exits with 0 as soon as it starts.
    virtual FEStateManager* CreateChildFlow(PostRaceChild which, int32_t argument);
};

void SetPostRaceServices(IPostRaceServices* services); // null: the default
IPostRaceServices& PostRaceServices();

} // namespace FE
