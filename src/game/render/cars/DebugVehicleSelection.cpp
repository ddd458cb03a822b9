#include "game/render/cars/DebugVehicleSelection.h"

#include <algorithm>

namespace {
DebugWorldHooks gHooks;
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
