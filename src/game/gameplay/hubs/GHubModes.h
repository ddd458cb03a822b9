#pragma once
// The hub classes, one per game mode; each differs from GHub only in the decisions below. The
// split-screen hub keeps every behaviour of GHub.
#include "game/core/math/bVector.h"
#include "game/gameplay/public/GHub.h"

#include <cstdint>
#include <map>
#include <vector>

class GCareerHub : public GHub {
public:
    // The event that, while unlocked and not completed, is the career's only event.
    static constexpr const char* kGatewayEvent = "E315";
    using GHub::GHub;
    bool AnnouncesFreeRoam() override { return true; }
    bool AllowEventMovies() override { return true; }
    void BuildEventList() override;
    void FillRaceSetup(IEventParameters* parameters, GRaceSettings* settings) override;
    void OnCareerLoaded() override;
    bool InFreeRoam() override { return mReady; }
    bool CanPresent() override;
};

class GSkipFEHub : public GHub {
public:
    using GHub::GHub;
    bool AnnouncesFreeRoam() override { return true; }
    void UpdateCars() override {}
    bool AllowEventMovies() override { return true; }
    void BuildEventList() override;
    bool InFreeRoam() override { return mReady; }
    void EnterFreeRoam() override;
    bool Started() const { return mStarted; }

private:
    bool mStarted = false;
};

class GCareerStartHub : public GHub {
public:
    static constexpr const char* kFirstEvent = "E002";
    using GHub::GHub;
    void BuildEventList() override;
    void EnterFreeRoam() override;
};

class GSplitScreenHub : public GHub {
public:
    using GHub::GHub;
};

class GQuickRaceHub : public GHub {
public:
    using GHub::GHub;
    void EnterGameplay() override;
    void Deactivate() override;
    void UpdateCars() override;
    bool StartEvent(int index) override;
    void OnEventPrepare() override { UpdateCars(); }
    bool AcceptsPresentations() override { return false; }
    void BuildEventList() override;
    void FillRaceSetup(IEventParameters* parameters, GRaceSettings* settings) override;
    void EnterFreeRoam() override;
    void ApplyRaceSettings(GRaceCustom* race) override;
    int GetPendingEvent() const { return mPendingEvent; }

protected:
    int mPendingEvent = -1;
};

// The demo: its events come from the demo settings collection; winning every DemoEvents event
// brings the SpecialEvents events into the list.
class GDemoHub : public GQuickRaceHub {
public:
    static constexpr uint32_t kDemoEventsKey = 0x0B77EBA8u;
    static constexpr uint32_t kSpecialEventsKey = 0xCB4E4407u;
    using GQuickRaceHub::GQuickRaceHub;
    void EnterGameplay() override;
    void Deactivate() override;
    bool AllowEventMovies() override { return true; }
    void BuildEventList() override;
    void FillRaceSetup(IEventParameters* parameters, GRaceSettings* settings) override;
    void UpdateCars() override {}
    // Winning a demo event sets bit 3; when every bit-4 event has it, the bit-5 events get bit 0.
    void MarkEventWon(uint32_t careerKey);
    bool IsEventWon(uint32_t careerKey) const;
    const std::map<uint32_t, uint32_t>& DemoEvents() const { return mDemoEvents; }
    // The program-wide demo settings collection, chosen by the demo start.
    static void SetDemoSettings(uint32_t collection) { sDemoSettings = collection; }
    static uint32_t GetDemoSettings() { return sDemoSettings; }
    // The four demo entry points: one of the "demos/nakora_demo_settings" collections, then mode 6.
    static void StartDemo(int which);

private:
    std::map<uint32_t, uint32_t> mDemoEvents;
    static inline uint32_t sDemoSettings = 0;
};

class GOnlineHub : public GHub {
public:
    using GHub::GHub;
    void Activate() override;
    void EnterGameplay() override;
    void RequestSetupData() override;
    void DoSetup(int roomMode, uint32_t secondMode, int opponentKey) override;
    void DoEventOver() override;
    void Deactivate() override;
    void UpdateCars() override {}
    bool AcceptsPresentations() override { return false; }
    void SetupPlayerCar(int car, int player) override;
    void ApplyRaceSettings(GRaceCustom* race) override;
    void BuildEventList() override;
    void SetRoomType(int raceType) override;
    int GetRoomType() override { return mRoomType; }
    int PickEventIndex() override;
    int GetSessionKind() override { return mRoomMode == 1 ? 4 : 2; }
    void EnterFreeRoam() override;
    const std::vector<int>& Candidates() const { return mCandidates; }

private:
    bVector3 mPosition{0.0f, 0.0f, 0.0f};
    bVector3 mForward{0.0f, 0.0f, 1.0f};
    int mRoomMode = 0;
    uint32_t mSecondMode = 0;
    std::vector<int> mCandidates;
    int mRoomType = -1;
};
