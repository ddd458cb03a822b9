/*
 * Declares a mission object that pairs a record it only points to with attributes it owns. Getters
 * backed by the record keep working while the attributes are released, and RebindAttributes brings
 * the attributes back for the getters that need them. The boss, story, lock and preset ride
 * answers all go through Flag, which prefers the record too.
 */
#pragma once
// GMissionParameters: the parameters of one mission as the race database builds them, record
// first like the race parameters (GMissionRecord), with the mission's own start and finish
// markers ("RacePoint", "FinishPoint").
#include "game/gameplay/race/GRaceRecord.h"
#include "game/gameplay/public/IEventParameters.h"

#include <cstdint>
#include <memory>

class GVaultPacks;

class GMissionParameters : public IEventParameters {
public:
    // A non-null record is overwritten at once and its pointer kept, so it must outlive this
    // object. With null packs neither pack pointer is set.
    GMissionParameters(uint32_t collectionKey, GMissionRecord* record, GVaultPacks* packs);
    ~GMissionParameters() override;
    GMissionParameters(const GMissionParameters&) = delete;
    GMissionParameters& operator=(const GMissionParameters&) = delete;

    bool IsMission() override { return true; }
    uint32_t GetCollectionKey() override;
    // Loads nothing, and is null between ReleaseAttributes and RebindAttributes.
    Attrib::Gen::gameplay* GetAttributes() override { return mAttributes.get(); }
    GRuntimeInstance* GetActivity() override;
    GVaultPack* GetNamedPack() override { return mNamedPack; }
    GVaultPack* GetHomePack() override { return mHomePack; }
    const char* GetEventID() override;
    uint32_t GetEventKey() override;
    float GetCashValue() override;
    float GetCashValueDominate() override;
    float GetXP() override;
    float GetXPDominate() override;
    float GetLevel() override;
    int GetRegion() override;
    bool IsDataResident() override;
    void MakeDataResident() override;
    const char* GetPlayerCarType() override;
    bool UsesPresetRide() override { return Flag(GMissionFlags::kUsePresetRide); }
    const char* GetPresetRide() override;
    bVector3 GetTrackPosition() override;
    bVector3 GetStartPosition() override;
    bVector3 GetStartDirection() override;
    bVector3 GetCachedStartPosition() override;
    bVector3 GetFinishPosition() override;
    bool IsBossRace() override { return Flag(GMissionFlags::kBossRace); }
    bool IsMasterEvent() override { return false; }
    bool IsStoryCritical() override { return Flag(GMissionFlags::kStoryCritical); }
    uint32_t GetNameHash() override;
    bool StartsLocked() override { return Flag(GMissionFlags::kStartsLocked); }
    float GetDominationTime() override;
    uint32_t GetDescriptionHash() override;
    int GetRewardType() override;

    bool IsInitiallyUnlocked() { return Flag(GMissionFlags::kInitiallyUnlocked); }
    int GetMissionType();

    const GMissionRecord* GetRecord() const { return mRecord; }
    void FillRecord(GMissionRecord* record);
    void ReleaseAttributes();
    void RebindAttributes();

private:
    bool Flag(uint32_t bit);
    Attrib::Gen::gameplay* Resident();

    // Not owned, and null when the mission was built without a record; set only by the
    // constructor, after the fill.
    GMissionRecord* mRecord = nullptr;
    std::unique_ptr<Attrib::Gen::gameplay> mAttributes;
    GVaultPack* mHomePack = nullptr;
    // Null also when the named pack was already resident at construction.
    GVaultPack* mNamedPack = nullptr;
    GVaultPacks* mPacks = nullptr;
};
