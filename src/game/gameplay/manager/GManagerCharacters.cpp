// The gameplay manager's characters and their vehicles: the character list that the manager
// updates every tick, and the free vehicles lent to characters.
#include "game/core/attrib/AttribKey.h"
#include "game/core/math/bRandom.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/gameplay/instances/GCharacter.h"
#include "game/gameplay/public/GRuntimeInstance.h"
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

void GManager::CacheVehicle(const char* carType)
{
    if (carType == nullptr || carType[0] == '\0')
        return;
    const uint32_t key = Attrib::StringToKey(carType);
    if (mFreeVehicles.find(key) != mFreeVehicles.end())
        return;
    const bVector3 nowhere{0.0f, 0.0f, 0.0f};
    ISimable* vehicle = GCharacter::World().CreateVehicle(carType, key, 4, nowhere, nowhere);
    if (vehicle == nullptr)
        return;
    if (IVehicle* v = FindSibling<IVehicle>(vehicle))
        v->Deactivate();
    mFreeVehicles[key] = vehicle;
}

namespace {
constexpr uint32_t kForcePreloadKey = 0x9652AF0Fu;
constexpr uint32_t kCarTypeKey = 0xF833C06Fu;
constexpr uint32_t kChildrenKey = 0x916E0E78u;
// A character's children are few; a walk through loaded data stops here whatever the data says.
constexpr int kPreloadDepth = 8;
constexpr uint32_t kPreloadChildren = 256;
} // namespace

void GManager::PreloadCharacterVehicles(const GRuntimeInstance* instance, bool force)
{
    // Depth-first with an explicit bound: instances that name each other as children end the
    // walk at the bound instead of recursing for ever.
    struct Step {
        const GRuntimeInstance* instance;
        int depth;
    };
    std::vector<Step> pending{{instance, 0}};
    size_t visited = 0;
    while (!pending.empty() && visited < kPreloadChildren) {
        const Step step = pending.back();
        pending.pop_back();
        ++visited;
        if (step.instance == nullptr)
            continue;
        if (step.instance->GetType() == GRuntimeInstance::kCharacter &&
            (force || step.instance->GetRecord().GetBool(kForcePreloadKey)))
            CacheVehicle(step.instance->GetTextAttribute(kCarTypeKey));
        if (step.depth >= kPreloadDepth)
            continue;
        const uint32_t count = std::min(step.instance->GetRecord().GetLength(kChildrenKey), kPreloadChildren);
        // Pushed last to first, so the children are handled in their order.
        for (uint32_t i = count; i-- > 0;)
            if (const uint32_t child = step.instance->GetKeyListElement(kChildrenKey, i); child != 0)
                pending.push_back({mInstanceTable.Find(child), step.depth + 1});
    }
}

bool GManager::AreCachedVehiclesLoaded() const
{
    for (const auto& [key, vehicle] : mFreeVehicles) {
        (void)key;
        const IVehicle* v = vehicle != nullptr ? FindSibling<IVehicle>(vehicle) : nullptr;
        if (v != nullptr && v->IsLoading())
            return false;
    }
    return true;
}
