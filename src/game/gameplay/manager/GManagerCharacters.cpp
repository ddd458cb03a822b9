// The gameplay manager's characters and their vehicles: the character list that the manager
// updates every tick, and the free vehicles lent to characters.
#include "game/core/attrib/AttribKey.h"
#include "game/core/math/bRandom.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/gameplay/instances/GCharacter.h"
#include "game/gameplay/manager/GManager.h"

#include <algorithm>

void GManager::AddCharacter(GCharacter* character)
{
    if (character != nullptr && !HasCharacter(character))
        mCharacters.push_back(character);
}

void GManager::RemoveCharacter(const GCharacter* character)
{
    auto it = std::find(mCharacters.begin(), mCharacters.end(), character);
    if (it != mCharacters.end())
        mCharacters.erase(it);
}

bool GManager::HasCharacter(const GCharacter* character) const
{
    return std::find(mCharacters.begin(), mCharacters.end(), character) != mCharacters.end();
}

void GManager::UpdateCharacters()
{
    // One character a tick gives its vehicle up.
    for (GCharacter* character : mCharacters) {
        if (character->CanDespawn()) {
            character->Reset();
            break;
        }
    }
    // Then the spawns in progress step, until one reaches the road. A listed character still idle
    // found no vehicle at its spawn and asks again.
    const std::vector<GCharacter*> pending = mCharacters;
    for (GCharacter* character : pending) {
        if (!HasCharacter(character))
            continue;
        const uint8_t state = character->GetSpawnState();
        if (state != GCharacter::kIdle && state != GCharacter::kVehicleObtained && state != GCharacter::kPlaced)
            continue;
        if (character->Update())
            break;
    }
}

ISimable* GManager::TakeFreeVehicle(const char* carType)
{
    if (carType == nullptr || carType[0] == '\0')
        return nullptr;
    auto it = mFreeVehicles.find(Attrib::StringToKey(carType));
    if (it == mFreeVehicles.end())
        return nullptr;
    ISimable* vehicle = it->second;
    mFreeVehicles.erase(it);
    return vehicle;
}

ISimable* GManager::TakeRandomFreeVehicle()
{
    std::vector<std::map<uint32_t, ISimable*>::iterator> candidates;
    for (auto it = mFreeVehicles.begin(); it != mFreeVehicles.end(); ++it)
        if (it->second != nullptr && FindSibling<IArticulatedVehicle>(it->second) == nullptr)
            candidates.push_back(it);
    if (candidates.empty())
        return nullptr;
    auto chosen = candidates[size_t(bRandom(int(candidates.size())))];
    ISimable* vehicle = chosen->second;
    mFreeVehicles.erase(chosen);
    return vehicle;
}

void GManager::PutFreeVehicle(uint32_t carTypeKey, ISimable* vehicle)
{
    if (vehicle == nullptr)
        return;
    auto it = mFreeVehicles.find(carTypeKey);
    if (it != mFreeVehicles.end() && it->second != vehicle) {
        // One spare per car type: the older one goes.
        ISimable* old = it->second;
        it->second = vehicle;
        if (old != nullptr)
            old->Kill();
        return;
    }
    mFreeVehicles[carTypeKey] = vehicle;
}

void GManager::ReleaseCharacterVehicles()
{
    // Every listed character gives its vehicle up and returns to state 1; then the spares go.
    while (!mCharacters.empty()) {
        GCharacter* character = mCharacters.front();
        character->Reset();
        RemoveCharacter(character);
    }
    std::map<uint32_t, ISimable*> spares;
    spares.swap(mFreeVehicles);
    for (auto& [key, vehicle] : spares) {
        (void)key;
        if (vehicle != nullptr)
            vehicle->Kill();
    }
}
