#pragma once
// What the rest of the game asks of the data-access layer (DALManager), the game database and the
// user profile: the layer's numbered integer values, its pause permission, and their creation.
// Reached through Seam<IData>; the methods below are the do-nothing default used while the data
// layer is absent: no value is answered and writes are dropped.
#include "game/engine/Seam.h"

#include <cstdint>

// The front end's record of a car's parts and paint (the garage screens own its layout).
struct CarCustomisation;

// Data-access values the game reads and writes.
constexpr int32_t kValueLoadFlag = 3016;         // the post-event screens flag
constexpr int32_t kValueEventInProgress = 3023;
constexpr int32_t kValueCareerSource = 4009;
constexpr int32_t kValueBenchmarkRace = 5044;    // the benchmark race / autosave flag
constexpr int32_t kValueButtonGlyph = 5037;
constexpr int32_t kValueCareerTarget = 5048;
constexpr int32_t kValuePlayerCar = 6003;
constexpr int32_t kValueUsePlayerCar = 6002;   // non-zero: the player's car is value 6003
constexpr int32_t kValueCurrentCar = 7000;     // the car database id of the current car
constexpr int32_t kValueCarHeat = 7014;        // a car's heat level, by car id
constexpr int32_t kValueNewCareer = 6007;

class IData {
public:
    static constexpr const char* kSubsystem = "data-access layer";
    virtual ~IData() = default;

    // Start-up: the data-access layer itself.
    virtual void InitDataAccessLayer() {}
    // True, with the value, when the data layer answers the integer `id`.
    virtual bool GetInt(int32_t id, int32_t* value) { (void)id, (void)value; return false; }
    virtual void SetInt(int32_t id, int32_t value) { (void)id, (void)value; }
    // The pause permission: game phase 6, no scripted scene, a race state that permits it.
    virtual bool IsPauseAllowed() { return false; }
    virtual void CreateUserProfile() {}
    virtual void ResetProfileTables() {}
    virtual void CreateGameDatabase() {}
    // Whether the first local player's car offers camera view `view` (0 to 3); the flag that keeps
    // a camera override from being undone (set when the player steps to another view).
    virtual bool CameraViewAvailable(int32_t view) { (void)view; return false; }
    // Steps the player's camera view (option 5040) by `direction` (+1 / -1) to the next view the
    // player's car allows and stores it; the view stored (-1 while nothing answers).
    virtual int32_t CycleCameraView(int32_t direction) { (void)direction; return -1; }
    virtual bool CameraRestoreBlocked() { return false; }
    virtual void SetCameraRestoreBlocked(bool blocked) { (void)blocked; }
    // The integer value `id` asked for `index` (DALManager::GetInt with a first index); false when
    // the layer does not answer.
    virtual bool GetIntAt(int32_t id, int32_t index, int32_t* value) { (void)id, (void)index, (void)value; return false; }
    // DALManager::GetFloat: the float value `id` at `index`; false when the layer does not answer.
    virtual bool GetFloat(int32_t id, int32_t index, float* value) { (void)id, (void)index, (void)value; return false; }
    // DALManager::SetFloat: the float value `id` at `index` (dropped while the layer is absent).
    virtual void SetFloat(int32_t id, int32_t index, float value) { (void)id, (void)index, (void)value; }
    // The front end's car database: the entry of `carId` gives the car's model key (its collection
    // in the vehicle class) and its customisation record (null for none); false without an entry.
    virtual bool FindCarRecord(int32_t carId, uint32_t* modelKey, const CarCustomisation** customisation)
    {
        (void)carId, (void)modelKey, (void)customisation;
        return false;
    }
};

// The data layer's integer `id`, or `otherwise` when it does not answer.
inline int32_t DataInt(int32_t id, int32_t otherwise = 0)
{
    int32_t value = otherwise;
    return Seam<IData>::Get().GetInt(id, &value) ? value : otherwise;
}
