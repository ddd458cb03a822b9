#pragma once
// IEventParameters: how the rest of the game reads one event (a race of any type, a mission, or a
// race set up at run time). Implemented by the race parameters (GRaceParametersImpl, and through it
// the run-time copy GRaceCustom) and by the mission parameters (GMissionParameters); the race
// database (GRaceDatabase) owns them all. Operations are listed in the order of the interface's
// slots; "record first" means the event's cached record answers when it has one, otherwise the
// attribute is read through the event's attribute instance (loading the event's packs first).
#include "game/core/math/bVector.h"

#include <cstdint>

class GRuntimeInstance;
struct GVaultPack;
namespace Attrib::Gen {
class gameplay;
}

class IEventParameters {
public:
    virtual ~IEventParameters() = default;                  // 0
    virtual bool IsMission() = 0;                           // 1
    virtual uint32_t GetCollectionKey() = 0;                // 2
    // The attribute instance (null after the home pack unloaded).
    virtual Attrib::Gen::gameplay* GetAttributes() = 0;     // 3
    // The activity instance (type 0) of the event's collection, or null.
    virtual GRuntimeInstance* GetActivity() = 0;            // 4
    // The pack named by "gameplayvault" (null when absent or resident), the pack holding the
    // event's collection.
    virtual GVaultPack* GetNamedPack() = 0;                 // 5
    virtual GVaultPack* GetHomePack() = 0;                  // 6
    // The EventID as the record keeps it (at most 9 characters).
    virtual const char* GetEventID() = 0;                   // 7
    // The name hash of the whole EventID.
    virtual uint32_t GetEventKey() = 0;                     // 8
    virtual float GetCashValue() = 0;                       // 9
    virtual float GetCashValueDominate() = 0;               // 10
    virtual float GetXP() = 0;                              // 11
    virtual float GetXPDominate() = 0;                      // 12
    virtual float GetLevel() = 0;                           // 13
    virtual int GetRegion() = 0;                            // 14
    // True when each of the event's packs is absent or loaded.
    virtual bool IsDataResident() = 0;                      // 15
    // Loads the event's packs (streamed slots of other events are given up first).
    virtual void MakeDataResident() = 0;                    // 16
    virtual const char* GetPlayerCarType() = 0;             // 17
    virtual bool UsesPresetRide() = 0;                      // 18
    virtual const char* GetPresetRide() = 0;                // 19
    // The world-map position (z always 0).
    virtual bVector3 GetTrackPosition() = 0;                // 20
    // The start marker's world position and facing.
    virtual bVector3 GetStartPosition() = 0;                // 21
    virtual bVector3 GetStartDirection() = 0;               // 22
    virtual bVector3 GetCachedStartPosition() = 0;          // 23
    virtual bVector3 GetFinishPosition() = 0;               // 24
    virtual bool IsBossRace() = 0;                          // 25
    virtual bool IsMasterEvent() = 0;                       // 26
    virtual bool IsStoryCritical() = 0;                     // 27
    virtual uint32_t GetNameHash() = 0;                     // 28
    virtual bool StartsLocked() = 0;                        // 29
    virtual float GetDominationTime() = 0;                  // 30
    virtual uint32_t GetDescriptionHash() = 0;              // 31
    virtual int GetRewardType() = 0;                        // 32
};
