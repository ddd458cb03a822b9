#pragma once
// GRaceCustom: a race whose settings may be changed at run time (quick races, online races). Its
// attribute instance is bound to a dynamic collection of its own (labelled "GRaceCustom") whose
// parent is the source event's collection, so every attribute it does not write reads through to
// the source; it keeps its own record, filled at construction.
#include "game/gameplay/race/GRaceParametersImpl.h"

#include <cstdint>
#include <memory>

class GActivity;

class GRaceCustom : public GRaceParametersImpl {
public:
    static constexpr int kMaxOpponents = 8;

    // A copy of `source` (a race or another custom race).
    GRaceCustom(IEventParameters& source, GVaultPacks* packs);
    ~GRaceCustom() override;

    // The custom activity once Commit made it, else the activity of the collection.
    GRuntimeInstance* GetActivity() override;
    // The facing of checkpoint i without the residency step.
    bVector3 GetCheckpointDirection(int index) override;

    // Adds the attribute (one element) to the race's own collection when it is not there yet and
    // writes the value; false when the class does not define the attribute or its type differs in
    // size. Later reads of the attribute see the value; the record is unchanged.
    bool SetAttribute(uint32_t key, int32_t value);
    bool SetAttribute(uint32_t key, float value);
    bool SetAttribute(uint32_t key, bool value);
    // DifficultyLevel 33, 66 or 100 for level 0, 1 or 2; 0 for any other level.
    void SetDifficulty(int level);
    // Turns the settings into data before the race starts: the opponent list resized to the
    // wanted count (existing names repeated cyclically, or the default opponent), the heat
    // override written, the custom activity made.
    void Commit();

    // The wanted opponent count (0-8) and the record the set-up code may change.
    int GetWantedOpponents() const { return mWantedOpponents; }
    void SetWantedOpponents(int n) { mWantedOpponents = n; }
    GRaceRecord& GetOwnRecord() { return mOwnRecord; }
    bool IsKept() const { return mKept != 0; }
    void SetKept(bool kept) { mKept = kept ? 1 : 0; }
    int GetHeatOverride() const { return mHeatOverride; }
    void SetHeatOverride(int heat) { mHeatOverride = heat; }
    GActivity* GetCustomActivity() const { return mActivity.get(); }
    // The byte the race starts with set to 1 (its meaning is left to the set-up code).
    uint8_t GetExtraByte() const { return mExtra; }
    // With its home pack the race gives up its attribute instance and its activity (both hold
    // the collection that derives from the pack's).
    void ReleaseAttributes();

private:
    bool WriteScalar(uint32_t key, const void* value, uint32_t size);

    std::unique_ptr<GActivity> mActivity;
    int mWantedOpponents = 0;
    uint8_t mKept = 0;
    uint8_t mExtra = 1;
    int mHeatOverride = -1;
    GRaceRecord mOwnRecord;
};
