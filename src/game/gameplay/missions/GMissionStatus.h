#pragma once
// The referee of a running mission. It owns the mission's legs and the constraints that hang under
// the mission activity, switches the current leg, arms and disarms the constraints' listeners,
// turns the gameplay port's messages (scene and movie ends, pursuit and arrest news, the
// post-mission choice) into stimuli for the mission's event sequences, answers the HUD's progress
// questions, keeps the minimap target and the route guidance, and holds the per-vehicle mission
// difficulty records the AI reads. The game status creates it when a mission activity is set and
// deletes it when the event ends; while it lives it is the IMissionStatus the game reaches through
// IGameplay::MissionStatus.
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/status/IEventStatus.h"

#include <cstdint>
#include <map>
#include <vector>

class GListener;
class GMissionConstraint;
class GMissionLeg;
class GMissionStatusServices;
namespace Pellian {
struct Message;
}

class GMissionStatus : public IMissionStatus, public IEventStatus {
public:
    static constexpr const char* kAllocationTag = "GMissionStatus";
    // The two missions whose start and end hold rendering and run the UI timer.
    static constexpr uint32_t kHeldMissionKeyA = 0x9F1AF0C8;
    static constexpr uint32_t kHeldMissionKeyB = 0x4F19CE7C;
    // The route guidance's arrival radius for mission targets.
    static constexpr float kGpsArrivalRadius = 35.0f;
    static constexpr int kHandlerCount = 11;

    // Zeroes everything, becomes the mission-status singleton and registers the eleven handlers
    // on the gameplay port.
    GMissionStatus();
    ~GMissionStatus() override;
    GMissionStatus(const GMissionStatus&) = delete;
    GMissionStatus& operator=(const GMissionStatus&) = delete;

    // The running mission, or null.
    static GMissionStatus* Get() { return sInstance; }
    // Installs the services (null: back to the default set that reaches the game).
    static void SetServices(GMissionStatusServices* services);
    static GMissionStatusServices& Services();
    // Makes the game status create mission statuses (called once at gameplay start-up).
    static void InstallFactory();

    // ---- IMissionStatus ----
    IEventParameters* GetEventParameters() override { return mEventParameters; }
    void SetMissionLeg(const char* name) override;
    void SetConstraintActive(const char* name, bool on) override;
    uint32_t FindChildKey(const char* name, int type) override;
    GRuntimeInstance* FindInstance(const char* name, bool alsoTriggers) override;
    void SetMinimapTarget(const char* name) override;
    void ClearMinimapTarget() override { mMinimapTarget = nullptr; }
    GRuntimeInstance* GetMinimapTarget() override { return mMinimapTarget; }
    void EngageGpsToObject(ISimable* object) override;
    void EngageGpsToInstance(const char* name) override;
    void DisengageGps() override;
    bool GetTimerProgress(uint32_t constraint, float* elapsed, float* limit) override;
    bool GetDamageProgress(uint32_t constraint, int* vehicle, float* current, float* limit) override;
    bool GetDistanceProgress(uint32_t constraint, float* current, float* limit) override;
    bool GetBountyProgress(uint32_t constraint, float* current, float* target) override;
    int GetMissionType() override;
    void SetDifficulty(const char* vehicle, const GMissionDifficulty* record) override;
    GMissionDifficulty* GetDifficulty(const char* vehicle) override;
    const char* GetCharacterDisplayName(uint32_t characterKey) override;
    const GMissionDifficulty* GetEncounterRecord(const char* name) const override;
    // The AI's four constraint queries: index 0 timer, 1 damage, 2 distance, 3 bounty, each
    // answered for the first armed constraint (mission list, then the current leg) with a listener
    // of that kind.
    bool GetConstraint(int index, float* current, float* goal) const override;
    // The debug overlay hook: formats every armed listener's description (mission list, then the
    // current leg); draws nothing itself. Answers the number of descriptions formatted.
    virtual int DrawDebug();

    // ---- IEventStatus ----
    void Update(float seconds) override;
    void BeginEvent(GRuntimeInstance* activity) override;
    bool IsLoading() override { return IsAudioLoading() || IsRenderLoading(); }
    bool IsAudioLoading() override { return false; }
    bool IsRenderLoading() override;
    bool IsLoadCompletePending() const override { return false; }
    void BeginLoadWait() override {}
    bool IsRacer(ISimable* object) override { (void)object; return false; }
    void BeginRace() override;
    void EndEvent() override;
    void CollectRacerHandles(std::vector<HSIMABLE>& handles) override { (void)handles; }

    // Hashes `name` and hands the stimulus of `kind` to the mission activity's sequence engine,
    // then to the current leg's.
    void SendStimulus(const char* name, int kind);

    GRuntimeInstance* GetMissionActivity() const { return mMissionActivity; }
    const std::vector<GMissionLeg*>& GetLegs() const { return mLegs; }
    const std::vector<GMissionConstraint*>& GetMissionConstraints() const { return mMissionConstraints; }
    GMissionLeg* GetCurrentLeg() const { return mCurrentLeg; }
    const GMissionDifficulty& GetDefaultDifficulty() const { return mDefaultDifficulty; }

    // The constraint with that collection key: the mission list first, then each leg in order.
    GMissionConstraint* FindConstraintByKey(uint32_t key) const;
    // The listener of that constraint when it is of the listener type code; else null.
    GListener* FindListener(uint32_t constraint, int listenerType) const;

private:
    void OnMessage(const Pellian::Message& message);
    void RegisterHandlers();
    void UnregisterHandlers();
    bool IsHeldMission() const;
    uint32_t FindChildKeyIn(GRuntimeInstance* activity, const char* name, int type) const;

    static inline GMissionStatus* sInstance = nullptr;

    IEventParameters* mEventParameters = nullptr;
    GRuntimeInstance* mMissionActivity = nullptr;
    std::vector<GMissionLeg*> mLegs;
    std::vector<GMissionConstraint*> mMissionConstraints;
    GMissionLeg* mCurrentLeg = nullptr;
    GRuntimeInstance* mMinimapTarget = nullptr;
    uint32_t mHandlers[kHandlerCount] = {};
    GMissionDifficulty mDefaultDifficulty{};
    std::map<uint32_t, GMissionDifficulty> mDifficulties;
};
