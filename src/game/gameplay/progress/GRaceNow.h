#pragma once
// The race-now manager: in free roam it keeps one career event or shop highlighted on the map (the
// nearest available career event, an unlocked shop within 100 map units, or an event the career
// logic reminds the player of), owns the list of available events shown on the map, and serves
// the race-now request that jumps straight into the highlighted event or the shop's front end.
// IRaceNowManager is the manager's state and operations (one instance, published as the
// singleton); GRaceNowManager is the activity "GRaceNowManager" whose task steps it. What the
// manager asks of the rest of the game goes through GRaceNowServices.
#include "game/core/math/bVector.h"
#include "game/engine/sim/SimActivity.h"

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <vector>

class GRaceNowServices {
public:
    virtual ~GRaceNowServices() = default;
    static GRaceNowServices& Get();
    // Null puts the default back.
    static void Install(GRaceNowServices* services);

    // The career object's tables (empty without one).
    virtual void GetAvailableCareerEvents(std::list<uint32_t>& out);
    virtual void GetUnlockedShops(std::list<uint32_t>& out);
    virtual std::optional<std::string> FindShowroom(uint32_t shopKey);
    virtual bool IsCareerEventUnlocked(uint32_t eventKey);
    virtual bool IsCareerEventCompleted(uint32_t eventKey);
    virtual bool IsShopUnlocked(uint32_t shopKey);
    // The showrooms of "rk3_career/showrooms" (collection names) with their TrackPosition (false
    // without one), their ShopName key and IsCarShop setting.
    virtual std::vector<std::string> Showrooms();
    virtual bool GetShowroomPosition(const char* name, bVector3* out);
    virtual uint32_t GetShowroomShopKey(const char* name);
    virtual bool IsCarShop(const char* name);
    // The race database: whether it holds the event, and its map position (false when unknown or
    // zero).
    virtual bool HasEvent(uint32_t eventKey);
    virtual bool GetEventMapPosition(uint32_t eventKey, bVector3* out);
    // The current hub: whether one exists and may present, and the index of an event in its list
    // (-1 when absent or without a hub).
    virtual bool HasHub();
    virtual bool HubCanPresent();
    virtual int HubIndexOfEvent(uint32_t eventKey);
    // The map icons of the gameplay manager.
    virtual void AddEventIcons(const std::list<uint32_t>& eventKeys);
    virtual void AddShopIcons(const std::vector<uint32_t>& showroomKeys);
    virtual void HighlightIcon(uint32_t newKey, uint32_t oldKey);
    // What holds the manager back: the memory card, the presentation queue (any of its seven
    // flags; `withoutCareerComplete` leaves the career-complete one out), the career object's
    // announcements and a pending logic-graph pass.
    virtual bool MemcardBusy();
    virtual bool PresentationWaits(bool withoutCareerComplete);
    virtual bool CareerCompleteWaits();
    virtual bool CareerAnnouncing();
    virtual bool LogicPassPending();
    // The first local player: in a pursuit (the vehicle exists, is free and its AI chases), and
    // its world position (false without a vehicle).
    virtual bool IsPlayerInPursuit();
    virtual bool GetPlayerPosition(bVector3* out);
    // The requests: MHubEventStart to "Frontend" with the race-now flag of the next event-start
    // packet set; EQuitToFE with a reason.
    virtual void PostHubEventStart(int index);
    virtual void QuitToFrontEnd(uint32_t reason);
};

// Map coordinates of a world point (x from z, y from x, third coordinate 0) and back (y = 0).
bVector3 GRaceNowWorldToMap(const bVector3& world);
bVector3 GRaceNowMapToWorld(const bVector3& map);

class IRaceNowManager {
public:
    static constexpr float kReminderHold = 30.0f;  // seconds a reminder keeps its highlight
    static constexpr float kShopRadius = 100.0f;   // map units within which a shop competes
    static constexpr float kTaskRate = 0.05f;
    static constexpr int32_t kTaskPhase = 23;
    static constexpr uint32_t kQuitToCarShop = 12;
    static constexpr uint32_t kQuitToShop = 13;

    IRaceNowManager();
    virtual ~IRaceNowManager();
    IRaceNowManager(const IRaceNowManager&) = delete;
    IRaceNowManager& operator=(const IRaceNowManager&) = delete;
    // The singleton (null while no manager exists).
    static IRaceNowManager* Get() { return sInstance; }

    // ---- the operations, in slot order ----
    virtual void RefreshIcons();
    virtual uint32_t GetHighlightedKey();
    virtual void RaceNow(uint32_t key);
    virtual void RemindRace(float delay, uint32_t eventKey);
    virtual void Reset();
    virtual float GetSearchTimer() { return mSearchTimer; }
    virtual bool CanRemind();

    // The task step and the nearest search.
    void Step(float dt);
    void SearchNearest();

    const std::list<uint32_t>& AvailableEvents() const { return mAvailable; }
    uint32_t HighlightedKey() const { return mHighlighted; }
    bool IsReminderPending() const { return mReminderPending; }
    uint32_t GetReminderKey() const { return mReminderKey; }

private:
    std::list<uint32_t> mAvailable;
    uint32_t mHighlighted = 0;
    float mSearchTimer = 0.0f;
    bool mReminderPending = false;
    uint32_t mReminderKey = 0;
    float mReminderHold = 0.0f;

    static inline IRaceNowManager* sInstance = nullptr;
};

class GRaceNowManager : public Sim::Activity, public IRaceNowManager {
public:
    static constexpr const char* kClassName = "GRaceNowManager";
    // The manager, or null when one lives already or no activity is free.
    static GRaceNowManager* Create();
    ~GRaceNowManager() override;
    bool OnTask(int32_t task, float dt) override;
    int32_t GetTask() const { return mTask; }

private:
    GRaceNowManager();
    int32_t mTask = 0;
};
