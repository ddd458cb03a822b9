#pragma once
// DALCareer: interface 6 (ids 6000 to 6031), the career values: cash, the current career car, car
// limits, the current car's pursuit record (strikes and fines) and a few career texts. Stored
// values are UserData rows; car values come from the player car database; the rest from the
// career model of the gameplay layer.
#include "game/data/dal/DALInterface.h"

#include <cstdint>

struct FECareerRecord;

class DALCareer final : public DALInterface {
public:
    static constexpr int kTextCapacity = 64;   // 6028: at most 63 characters and a NUL
    static constexpr int kSkillCount = 11;

    DALCareer();
    const char* GetName() const override { return "DALCareer"; }

    bool GetFloat(int32_t id, float* out, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool SetFloat(int32_t id, float value, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool GetInt(int32_t id, int32_t* out, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool SetInt(int32_t id, int32_t value, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool AddInt(int32_t id, int32_t delta, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool GetString(int32_t id, char* out, int32_t capacity, int32_t a = -1, int32_t b = -1,
                   int32_t c = -1) override;
    bool SetString(int32_t id, const char* text, int32_t a = -1, int32_t b = -1, int32_t c = -1,
                   int32_t d = -1) override;

    // Copies the career model's driver-skill values and reward levels into the tables.
    void RefreshRewards();
    // The data manager's career interface (null before the manager made it).
    static DALCareer* Find();
    // A negative stored skill reads as 0.
    float GetSkillValue(int index) const;
    int32_t GetRewardLevel(int index) const;

    // Driver-skill rewards: the skill index a reward name stands for (13: no skill); applying a
    // reward of `amount` (percent) with the apply flag ("zone_multiplier" takes `zoneFactor`, the
    // factor of its class's "default" collection, and does not divide by 100).
    static int RewardSkillIndex(const char* name);
    static void ApplyReward(const char* name, float amount, bool apply, float zoneFactor = 1.0f);

    // The current car's career record (null without car database, car or record).
    static FECareerRecord* CurrentCareerRecord();
    // Fine owed by the current car; false without its record.
    static bool FineOwed(int32_t* fine);

private:
    char mText[kTextCapacity] = {};
    uint8_t mFlag = 0;
    float mSkillValues[kSkillCount] = {};
    int32_t mRewardLevels[kSkillCount] = {};
};
