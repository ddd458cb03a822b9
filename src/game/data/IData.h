#pragma once
// What the rest of the game asks of the data-access layer (DALManager), the game database and the
// user profile: the layer's numbered integer values, its pause permission, and their creation.
// Reached through Seam<IData>; the methods below are the do-nothing default used while the data
// layer is absent: no value is answered and writes are dropped.
#include "game/engine/Seam.h"

#include <cstdint>

// Data-access values the game reads and writes.
constexpr int32_t kValueLoadFlag = 3016;         // the post-event screens flag
constexpr int32_t kValueEventInProgress = 3023;
constexpr int32_t kValueCareerSource = 4009;
constexpr int32_t kValueBenchmarkRace = 5044;    // the benchmark race / autosave flag
constexpr int32_t kValueButtonGlyph = 5037;
constexpr int32_t kValueCareerTarget = 5048;
constexpr int32_t kValuePlayerCar = 6003;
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
};

// The data layer's integer `id`, or `otherwise` when it does not answer.
inline int32_t DataInt(int32_t id, int32_t otherwise = 0)
{
    int32_t value = otherwise;
    return Seam<IData>::Get().GetInt(id, &value) ? value : otherwise;
}
