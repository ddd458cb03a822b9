#include "game/render/cars/DebugVehicleSelection.h"

#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr DebugWorldHooks MakeDefaultDebugWorldHooks()
{
    DebugWorldHooks hooks;
    hooks.playerState = &DebugWorld::PlayerVehicleState;
    hooks.placePlayer = &DebugWorld::PlacePlayerVehicle;
    return hooks;
}
// Constant-initialised, so an owner filling its half before main keeps what it set.
constinit DebugWorldHooks gHooks = MakeDefaultDebugWorldHooks();
bool gNextCar = false;
int gSave = 0, gLoad = 0;
DebugVehicleSelection* gInstance = nullptr;
} // namespace

DebugVehicleSelection::DebugVehicleSelection(std::vector<std::string> names, CreateFn create)
    : mNames(std::move(names)), mCreate(create)
{
    if (gInstance == nullptr)
        gInstance = this;
}

DebugVehicleSelection::~DebugVehicleSelection()
{
    if (gInstance == this)
        gInstance = nullptr;
}

DebugVehicleSelection* DebugVehicleSelection::Instance() { return gInstance; }

bool& DebugVehicleSelection::NextCarRequest() { return gNextCar; }

void DebugVehicleSelection::NextCar()
{
    if (!gNextCar)
        return;
    gNextCar = false;
    if (mNames.empty())
        return;
    mCurrent = (mCurrent + 1) % int(mNames.size());
    if (mCreate != nullptr)
        mCreate(mNames[size_t(mCurrent)].c_str());
}

void DebugWorld::SetHooks(const DebugWorldHooks& hooks) { gHooks = hooks; }

void DebugWorld::SetFileHooks(int (*read)(HotPosition*, int), bool (*write)(const HotPosition*, int))
{
    gHooks.read = read;
    gHooks.write = write;
}

void DebugWorld::SetPlayerHooks(bool (*playerState)(float[3], uint16_t*, float*),
                                void (*placePlayer)(const float[3], uint16_t, float))
{
    gHooks.playerState = playerState;
    gHooks.placePlayer = placePlayer;
}

namespace {
constexpr float kAngleUnitsPerRadian = 65536.0f / 6.2831855f;
} // namespace

bool DebugWorld::PlayerVehicleState(float position[3], uint16_t* angle, float* speed)
{
    const IVehicle* player = PlayerVehicle();
    if (player == nullptr)
        return false;
    const bVector3 p = player->GetPosition();
    position[0] = p.x, position[1] = p.y, position[2] = p.z;
    bVector3 heading{};
    player->GetHeading(&heading);
    const float turns = std::atan2(heading.x, heading.z) * kAngleUnitsPerRadian;
    *angle = uint16_t(int32_t(std::lround(turns)) & 0xFFFF);
    *speed = player->GetSpeed();
    return true;
}

void DebugWorld::PlacePlayerVehicle(const float position[3], uint16_t angle, float speed)
{
    IVehicle* player = PlayerVehicle();
    if (player == nullptr)
        return;
    const float a = float(angle) / kAngleUnitsPerRadian;
    player->SetVehicleOnGround(bVector3{position[0], position[1], position[2]}, bVector3{std::sin(a), 0.0f, std::cos(a)},
                               true);
    player->SetSpeed(speed);
}
int& DebugWorld::SaveRequest() { return gSave; }
int& DebugWorld::LoadRequest() { return gLoad; }

void DebugWorld::SaveHotPosition()
{
    if (gSave <= 0)
        return;
    float position[3];
    uint16_t angle = 0;
    float speed = 0.0f;
    if (gHooks.playerState == nullptr || !gHooks.playerState(position, &angle, &speed))
        return;
    HotPosition records[kMaxHotPositions];
    int count = gHooks.read != nullptr ? std::clamp(gHooks.read(records, kMaxHotPositions), 0, kMaxHotPositions) : 0;
    const int slot = std::min(gSave, kMaxHotPositions);
    count = std::max(count, slot);
    HotPosition& r = records[slot - 1];
    std::copy(position, position + 3, r.position);
    r.angle = angle;
    r.speed = speed;
    if (gHooks.write != nullptr)
        gHooks.write(records, count);
    gSave = 0;
}

void DebugWorld::LoadHotPosition()
{
    if (gLoad <= 0)
        return;
    float position[3];
    uint16_t angle = 0;
    float speed = 0.0f;
    if (gHooks.playerState == nullptr || !gHooks.playerState(position, &angle, &speed))
        return;
    HotPosition records[kMaxHotPositions];
    const int count = gHooks.read != nullptr ? gHooks.read(records, kMaxHotPositions) : 0;
    if (gLoad <= std::min(count, kMaxHotPositions) && gHooks.placePlayer != nullptr) {
        const HotPosition& r = records[gLoad - 1];
        gHooks.placePlayer(r.position, r.angle, r.speed);
    }
    gLoad = 0;
}
