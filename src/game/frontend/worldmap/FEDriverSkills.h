#pragma once
// The driver-skills screen ("DriverSkill", screen 76) and its flow: the player's ten driver
// skills as bars with a level and a percentage, and a message the first time a skill is earned.
// Kind 0 (the pause menu) shows the current values; kind 1 (after a race that awarded points)
// animates the change since the last tally and leaves only on accept.
#include "game/frontend/public/FEStateManager.h"
#include "game/frontend/framework/MoxMenuScreen.h"

#include <cstdint>
#include <string>
#include <vector>

namespace FE {

inline constexpr int32_t kDriverSkillCount = 10;

// What the flow reads of the career and the game. The defaults: the gameplay seam's career
// skills (progress and level, stored level and progress), the data layer's career rewards, the
// UserData award bits, the front end's sounds and texts.
class IDriverSkillsServices {
public:
    virtual ~IDriverSkillsServices() = default;
    virtual bool HasCareer();
    // Entry `word` of the career's progress table.
    virtual float Progress(int32_t word);
    // The previous tally's stored progress of a stat (negative reads as 0).
    virtual float StoredProgress(int32_t stat);
    virtual int32_t SkillLevel(int32_t stat);
    virtual int32_t StoredLevel(int32_t stat);
    virtual void RefreshRewards();
    virtual uint32_t AwardBits();
    virtual void SetAwardBits(uint32_t bits);
    // A game (or a mission) runs under the front end.
    virtual bool GameRunning();
    virtual void PlaySound(const char* name);
    virtual std::string Text(uint32_t key);
};
void SetDriverSkillsServices(IDriverSkillsServices* services); // null: the defaults
IDriverSkillsServices& DriverSkillsServices();

// A skill's row: its progress word (= its stat), maximum level, percentage format, first-award
// message and award bit.
struct DriverSkillRow {
    int32_t stat;
    int32_t maximum;
    uint32_t formatKey;
    uint32_t messageKey;
    uint32_t awardBit;
};
const DriverSkillRow& DriverSkill(int32_t bar);
inline constexpr uint32_t kDriverSkillsIntroKey = 0x6742399F;
inline constexpr uint32_t kDriverSkillsIntroBit = 0x400;

class FEDriverSkills : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 76;
    static constexpr const char* kMovie = "DriverSkill";
    FEDriverSkills(int32_t screenId, const char* movieName);
    ~FEDriverSkills() override;
    static FEDriverSkills* Get();
    static void RegisterScreen();
    bool tallySoundPlayed = false;
};

class FEDriverSkillsStateManager : public FEStateManager {
public:
    enum DriverSkillsState : int32_t { kEntering = 0, kShown = 1, kIntro = 2, kMessages = 3, kMessenger = 4 };
    explicit FEDriverSkillsStateManager(int32_t kind);

    void Start() override;
    void EnterState() override;
    void OnDialogButton(int32_t button) override;
    void OnEnterComplete() override;
    void OnPadButton3() override;
    void OnPadButton4() override;
    void OnChildExited(int32_t exitCode) override;
    void OnPadBack() override;
    void OnPadAccept() override;

    int32_t Kind() const { return mKind; }
    const std::vector<uint32_t>& PendingMessages() const { return mMessages; }

private:
    void QueueAwardMessages();
    void SetBar(int32_t bar, bool delta, bool usePrevious);

    int32_t mKind;
    float mCurrent[kDriverSkillCount] = {};
    float mPrevious[kDriverSkillCount] = {};
    std::vector<uint32_t> mMessages;
};

// The driver-skills flow of kind 0 (the pause menu's) or 1 (the post-race tally); null for any
// other kind (kind 2 asks for the performance flow, which is not this one).
FEStateManager* MakeDriverSkillsFlow(int32_t kind);

} // namespace FE
