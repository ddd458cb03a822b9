#pragma once
// The runtime instance of a constraint of a mission: a condition under the mission or one of its
// legs (a time limit, a trigger reached or left, a distance, a speed, bounty, damage or a hard
// hit). While armed it holds the listener that watches the condition; when the listener fires,
// the constraint hands its stimulus to the event sequences of its owner activity.
#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/gameplay/missions/GMissionListener.h"

#include <cstdint>

class GMissionConstraint : public GRuntimeInstance, public IListenerClient {
public:
    static constexpr int kTypeCode = GRuntimeInstance::kMissionConstraint;
    static constexpr const char* kTemplateName = "mission_constraint";

    explicit GMissionConstraint(const uint32_t& collectionKey);
    // Deletes the listener and forgets the owner before the instance itself goes.
    ~GMissionConstraint() override;
    GMissionConstraint(const GMissionConstraint&) = delete;
    GMissionConstraint& operator=(const GMissionConstraint&) = delete;
    int GetType() const override { return kTypeCode; }

    // Creates the listener of the constraint's kind when there is none and makes it active; a
    // present listener keeps its progress and its active flag. A record of no known kind gets none.
    void Arm();
    // Clears the listener's active flag and deletes it (nothing without one).
    void Disarm();
    // The stimulus goes to the owner, then the listener goes inactive unless the record allows
    // and asks for persistence.
    void OnListenerFired() override;

    GListener* GetListener() const { return mListener; }
    bool IsArmed() const { return mListener != nullptr; }
    // The activity whose event sequences receive the stimulus (not owned).
    GRuntimeInstance* GetOwner() const { return mOwner; }
    void SetOwner(GRuntimeInstance* owner) { mOwner = owner; }
    // The record's Name (empty when absent).
    const char* GetName() const;

    // The kind of a record: the listener type code its parent collection selects, with the mode
    // (enter/exit, over/under); -1 when the parent is none of the kinds.
    static int KindOf(uint32_t parentKey, int* mode);

private:
    GListener* CreateListener();

    GListener* mListener = nullptr;
    GRuntimeInstance* mOwner = nullptr;
};
