#pragma once
// What the stage lists need of the data-access layer, the game database and the user profile. The
// interface's own methods are the one default while the data layer is not installed: values read
// as 0 and writes are dropped, except the player's car (6003), which reads as -1 (none).
#include "game/engine/services/ServiceSlot.h"

#include <cstdint>

namespace FlowHooks {

// Data-access values the lists read and write.
constexpr int32_t kValueLoadFlag = 3016;
constexpr int32_t kValueCareerSource = 4009;
constexpr int32_t kValueBenchmarkRace = 5044;
constexpr int32_t kValueCareerTarget = 5048;
constexpr int32_t kValuePlayerCar = 6003;
constexpr int32_t kValueNewCareer = 6007;

class IData {
public:
    virtual ~IData() = default;
    virtual int32_t GetValue(int32_t id) { return id == kValuePlayerCar ? -1 : 0; }
    virtual void SetValue(int32_t id, int32_t value) { (void)id, (void)value; }
    virtual void CreateUserProfile() {}
    virtual void ResetProfileTables() {}
    virtual void CreateGameDatabase() {}
};

using Data = Engine::ServiceSlot<IData>;

} // namespace FlowHooks
