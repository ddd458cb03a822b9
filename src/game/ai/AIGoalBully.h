#pragma once
// AIGoalBully: an encounter goal that rams its target and then boxes it in together with up to
// two other bullies. In ram mode the bully drives at a point 5 m beyond the target along its line
// of approach; after more than 2 s within 3.5 m it pulls over: it takes one of the slots behind
// and beside the target (the bullies around one target share the slots so that their summed
// distance to them is smallest), and goes back to ramming once the target got more than 20 m
// away or after more than 1 s within 8 m. Registered in the goal factory as "AIGoalBully".
#include "game/ai/AIGoal.h"
#include "game/core/math/bVector.h"

#include <cstdint>

struct bMatrix4;

class AIGoalBully final : public AIGoal {
public:
    static constexpr const char* kName = "AIGoalBully";
    enum Mode : int32_t { kRam = 0, kPullOver = 2 };
    // The most bullies that share the slots round one target, and how near they must be.
    static constexpr int kMaxBullies = 3;
    static constexpr float kBullyRange = 20.0f;

    explicit AIGoalBully(AIGoalParams* params);
    ~AIGoalBully() override;

    void Update(float dt) override;
    bool GetFlag() const override { return false; }

    // Changes the mode (nothing when unchanged) and rebuilds the candidate actions.
    void SetMode(int32_t mode);
    // The owner's pull-over slot offset in the target's frame, or zero.
    bVector3 ChoosePullOverSlot() const;

    // The slot of the bully at `ownIndex` among `count` (1-3) bullies at `positions`, round a
    // target at `targetPosition` whose frame is the rotation of `targetMatrix`: the offset in the
    // target's frame of the slot the cheapest assignment gives it (zero for a count outside 1-3 or
    // an index outside the bullies).
    static bVector3 AssignSlot(const bVector3* positions, int count, int ownIndex, const bVector3& targetPosition,
                               const bMatrix4& targetMatrix);

    int32_t GetMode() const { return mMode; }
    float GetCloseTime() const { return mCloseTime; }
    float GetPullOverTime() const { return mPullOverTime; }
    bool HasLostTarget() const { return mLostTarget; }

private:
    float mCloseTime = 0.0f;
    float mPullOverTime = 0.0f;
    int32_t mMode = kRam;
    bool mLostTarget = true;
};
