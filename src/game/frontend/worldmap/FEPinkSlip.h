#pragma once
// The pink-slip reward: after a pink-slip event the player takes one car of the event's list.
// FE::FEPinkSlipStateManager brings the showroom in, shows "PinkSlip" (screen 66) with one line
// per candidate, shows the highlighted car once the highlight has rested a second, and on accept
// gives the player a copy of that car marked as won through a pink slip. The flow ends only by
// taking a car (or, with no car to take, at once on accept).
#include "game/frontend/public/FEStateManager.h"
#include "game/frontend/framework/MoxMenuScreen.h"

#include <cstdint>
#include <string>
#include <vector>

namespace FE {

// What the flow asks of the game. The defaults: the player car database, the data layer's
// vehicle commands, value 6003, the UserData rows, the online layer's achievement and telemetry,
// the showroom; the career's pink-slip text and the player's heat are not reachable yet (an empty
// list, no heat change).
class IPinkSlipServices {
public:
    virtual ~IPinkSlipServices() = default;
    // The career's list of pink-slip cars: names separated by commas, at most 128 characters.
    virtual std::string PinkSlipText() { return std::string(); }
    // The car record handle of a candidate name; -1 when no car matches.
    virtual int32_t FindCandidate(const char* name);
    virtual std::string CarDisplayName(int32_t handle);
    virtual int32_t CarTier(int32_t handle);
    virtual void SliderStats(int32_t handle, float bars[3]);
    // A customisable copy won through a pink slip; its handle, 0 when none could be made.
    virtual int32_t CreatePinkSlipCar(int32_t handle);
    virtual int32_t NumCareerCars();
    virtual void AwardFifthCar();
    virtual void SetCurrentCar(int32_t handle);
    virtual uint32_t VehicleKey(int32_t handle);
    virtual void SendTelemetry(const char* text);
    virtual void CountPinkSlipCar();
    virtual int32_t UserDataInt(uint32_t key);
    virtual void SetUserDataInt(uint32_t key, int32_t value);
    virtual void SetPlayerHeat(float heat) { (void)heat; }
    // The showroom: present, ready, showing a car; brought in with `loaded` called once loaded.
    virtual bool ShowroomExists();
    virtual bool ShowroomReady();
    virtual void ShowroomSelectDefaultCamera();
    virtual void ShowroomShowCar(int32_t handle);
    virtual void LoadShowroom(void (*loaded)());
    virtual void PostAutoSave();
};
void SetPinkSlipServices(IPinkSlipServices* services); // null: the defaults
IPinkSlipServices& PinkSlipServices();

// The names of a pink-slip text: split at every comma, every piece kept (an empty last piece
// after a final comma included).
std::vector<std::string> SplitPinkSlipNames(const std::string& text);

class FEPinkSlip : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 66;
    static constexpr const char* kMovie = "PinkSlip";
    static constexpr const char* kCommandName = "cmdFEPinkSlip";
    FEPinkSlip(int32_t screenId, const char* movieName);
    ~FEPinkSlip() override;
    static FEPinkSlip* Get();
    static void RegisterScreen();
    // "OptionSelected" (index): the highlight moves, the showroom waits for it to rest.
    void RegisterScreenCommands() override;
};

class FEPinkSlipStateManager : public FEStateManager {
public:
    enum PinkSlipState : int32_t { kConstructed = 0, kScreenUp = 2, kCarTaken = 5 };
    static constexpr float kLoadDelay = 1.0f; // seconds the highlight rests before the car shows
    static constexpr int32_t kCarSlots = 6;

    FEPinkSlipStateManager();
    ~FEPinkSlipStateManager() override;
    static FEPinkSlipStateManager* Current();

    void Start() override;
    void OnEnterComplete() override;
    void Update() override;
    void OnPadAccept() override;
    // The exit has completed: the game is saved.
    void OnExited() override;
    bool HandleMessage(int32_t message) override;

    void BuildCandidates();
    void PushOverlayScreen();
    void ShowCandidates();
    void ShowCandidateStats();
    void TakeCar();
    // The highlight moved to `index` (the screen's "OptionSelected").
    void HighlightCandidate(int32_t index);
    // The frame's elapsed seconds (Update steps one front-end frame, 1/60 s).
    void AdvanceLoadTimer(float seconds);

    const std::vector<int32_t>& Candidates() const { return mCandidates; }
    const std::vector<std::string>& Names() const { return mNames; }
    int32_t Highlighted() const { return mHighlighted; }
    bool CandidatesShown() const { return mCandidatesShown; }
    bool LoadPending() const { return mLoadPending; }

private:
    std::vector<int32_t> mCandidates; // car record handles
    int32_t mHighlighted = 0;
    bool mCandidatesShown = false;
    std::vector<std::string> mNames;
    float mLoadTimer = 0.0f;
    bool mLoadPending = false;
};

} // namespace FE
