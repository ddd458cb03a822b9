/*
 * Keeps event participants in a fixed pool of raw slots, with a map from racer key to the opponent
 * inside each used slot. The four creation methods go through Construct, which fills slot and map
 * together; removals go through RemoveWhere and Destroy, which empty both again. Two hooks set on
 * GEvent bring control here: PrepareEvent enters the existing opponents and turns the picks into
 * AI opponents, and CleanupEvent takes the AI opponents and the quitters out. Slots do not move,
 * so an opponent pointer stays good until that opponent is destroyed.
 */
#include "game/gameplay/opponents/GOpponentManager.h"

#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/gameplay/instances/GActivity.h"
#include "game/gameplay/public/GEvent.h"
#include "game/gameplay/opponents/GOpponentServices.h"
#include "game/gameplay/race/GRaceDatabase.h"
#include "game/gameplay/race/GRaceParametersImpl.h"

#include <cstring>
#include <new>

namespace {

// The program-wide racer key counter: starts at 0 and is never reset.
int32_t gNextOpponentKey = 0;

// The cast moves from the interface base to the whole object. It relies on GOpponent being the
// class behind the pointer, which holds for what Construct puts in the map.
GOpponent* AsOpponent(GIOpponent* opponent) { return static_cast<GOpponent*>(opponent); }

// GEvent holds plain function pointers, so the instance is looked up at call time, and the call
// does nothing when there is no manager.
void PrepareHook(GEvent& event)
{
    if (GOpponentManager* manager = GOpponentManager::Get())
        manager->PrepareEvent(event);
}

void CleanupHook(GEvent& event)
{
    if (GOpponentManager* manager = GOpponentManager::Get())
        manager->CleanupEvent(event);
}

} // namespace

// ---- the pickers ----

void GOfflineOpponentPicker::Fill(uint32_t eventCollectionKey)
{
    // Cleared before the look-ups, so an unknown event leaves an empty list and not the picks of
    // the event before it.
    mList.clear();
    GRaceDatabase* database = GRaceDatabase::Get();
    IEventParameters* parameters = database != nullptr ? database->FindByCollectionKey(eventCollectionKey) : nullptr;
    auto* race = dynamic_cast<GRaceParametersImpl*>(parameters);
    if (race == nullptr)
        return;
    const int count = race->GetNumOpponents();
    // Reads at most the first 24 entries, the pool size. An entry without a character is skipped,
    // not replaced: 30 opponents with two gaps among the first 24 give 22 picks.
    for (int i = 0; i < count && i < GOpponentManager::kPoolSize; ++i)
        if (GRuntimeInstance* character = race->GetOpponent(i))
            mList.push_back(character->GetKey());
}

// ---- the manager ----

GOpponentManager::GOpponentManager()
{
    // Zero is also kOpponentKindFree, so this one clear marks the slots as unused.
    std::memset(static_cast<void*>(mPool), 0, sizeof mPool);
    mOfflinePicker = new GOfflineOpponentPicker();
    mOnlinePicker = new GOnlineOpponentPicker();
}

GOpponentManager::~GOpponentManager()
{
    // The slots are raw bytes, so destroying the pool runs no opponent destructor. The opponents
    // have to be destroyed by hand here.
    RemoveAll();
    delete mOfflinePicker;
    delete mOnlinePicker;
}

GOpponentManager* GOpponentManager::Create()
{
    if (sInstance == nullptr) {
        sInstance = new GOpponentManager();
        GEvent::sPrepareHook = &PrepareHook;
        GEvent::sCleanupHook = &CleanupHook;
    }
    return sInstance;
}

void GOpponentManager::DestroyForTests()
{
    if (sInstance == nullptr)
        return;
    GOpponentManager* manager = sInstance;
    // sInstance still points at the manager while its destructor runs, so opponent destructors
    // that ask for the manager get it and not null.
    delete manager;
    sInstance = nullptr;
    // A hook is cleared just when it is still the one set by Create; a hook installed by someone
    // else stays.
    if (GEvent::sPrepareHook == &PrepareHook)
        GEvent::sPrepareHook = nullptr;
    if (GEvent::sCleanupHook == &CleanupHook)
        GEvent::sCleanupHook = nullptr;
}

// Hands out the value before the increment: the first call gives 0, the next 1.
int32_t GOpponentManager::NextKey() { return gNextOpponentKey++; }

GIOpponent* GOpponentManager::FindByKey(int32_t racerKey) const
{
    auto it = mByKey.find(racerKey);
    return it != mByKey.end() ? it->second : nullptr;
}

// Compares the stored handles and does not resolve them to objects.
GIOpponent* GOpponentManager::FindByVehicleHandle(HSIMABLE handle) const
{
    // Handle 0 names no vehicle: it would otherwise match every opponent without one.
    if (handle == 0)
        return nullptr;
    for (const auto& [key, opponent] : mByKey)
        if (opponent->GetSimableHandle() == handle)
            return opponent;
    return nullptr;
}

// Asks each opponent for its object through the virtual GetSimable, so a class that overrides it,
// as GLocalHumanOpponent does, answers in its own way. The null test comes first because opponents
// without a vehicle could otherwise match a null object.
GIOpponent* GOpponentManager::FindByVehicle(IVehicle* vehicle) const
{
    ISimable* object = GOpponentServices::Get().GetSimable(vehicle);
    if (object == nullptr)
        return nullptr;
    for (const auto& [key, opponent] : mByKey)
        if (opponent->GetSimable() == object)
            return opponent;
    return nullptr;
}

// Takes the lowest free slot, so freed slots are used again: with 0 to 2 in use and 1 freed, the
// next opponent goes into 1. Pool order therefore says nothing about age or key order.
int GOpponentManager::FreeSlot() const
{
    for (int i = 0; i < kPoolSize; ++i)
        if (mPool[i].kind == kOpponentKindFree)
            return i;
    return -1;
}

// The racer key comes in twice from the callers: here for the duplicate check, and inside args for
// the constructor. An existing opponent is returned whatever its kind, so a caller that needs a
// certain class should ask for its interface.
template <class T, class... A>
GIOpponent* GOpponentManager::Construct(GOpponentKind kind, int32_t racerKey, A... args)
{
    static_assert(sizeof(T) <= kSlotSize && alignof(T) <= alignof(GLocalHumanOpponent), "every opponent class fits a pool slot");
    if (GIOpponent* existing = FindByKey(racerKey))
        return existing;
    const int slot = FreeSlot();
    if (slot < 0)
        return nullptr; // all 24 slots in use: nothing is created and the map is left alone
    mPool[slot].kind = kind;
    // The slot number goes in as the pool index, which Destroy later uses to find the slot to
    // free.
    T* opponent = new (static_cast<void*>(mPool[slot].storage)) T(slot, args...);
    GIOpponent* entry = static_cast<GIOpponent*>(opponent);
    mByKey[entry->GetKey()] = entry;
    return FindByKey(racerKey);
}

GIOpponent* GOpponentManager::CreateLocalHuman(const char* name, int32_t racerKey)
{
    return Construct<GLocalHumanOpponent>(kOpponentKindLocalHuman, racerKey, racerKey, name);
}

GIOpponent* GOpponentManager::CreateLocalArtifical(uint32_t characterKey, int32_t racerKey, int32_t ordinal)
{
    return Construct<GLocalArtificalOpponent>(kOpponentKindLocalArtifical, racerKey, characterKey, racerKey, ordinal);
}

GIOpponent* GOpponentManager::CreateRemoteHuman(const char* name, int32_t racerKey)
{
    return Construct<GRemoteHumanOpponent>(kOpponentKindRemoteHuman, racerKey, racerKey, name);
}

GIOpponent* GOpponentManager::CreateRemoteArtifical(uint32_t characterKey, int32_t racerKey)
{
    return Construct<GRemoteArtificalOpponent>(kOpponentKindRemoteArtifical, racerKey, characterKey, racerKey);
}

// The key lives both in the opponent and in the map, and Destroy erases by the opponent's own key,
// so both must change together. An unknown old key is ignored.
void GOpponentManager::ChangeKey(int32_t oldKey, int32_t newKey)
{
    if (oldKey == newKey)
        return;
    auto it = mByKey.find(oldKey);
    if (it == mByKey.end())
        return;
    GIOpponent* opponent = it->second;
    mByKey.erase(it);
    opponent->SetKey(newKey);
    mByKey[newKey] = opponent;
}

void GOpponentManager::Destroy(GIOpponent* opponent)
{
    GOpponent* object = AsOpponent(opponent);
    // Slot and key are read while the object is alive; the clear below wipes them.
    const int slot = object->GetPoolIndex();
    mByKey.erase(object->GetKey());
    // The destructor is virtual, so this runs the whole chain of the actual class. It must not be
    // a delete, because the memory belongs to the pool.
    object->~GOpponent();
    if (slot >= 0 && slot < kPoolSize) {
        mPool[slot].kind = kOpponentKindFree;
        std::memset(mPool[slot].storage, 0, sizeof mPool[slot].storage);
    }
}

// Works in two passes because Destroy erases from the map, which would break a loop still walking
// it. A null test selects every opponent.
void GOpponentManager::RemoveWhere(bool (*test)(GIOpponent*))
{
    GIOpponent* doomed[kPoolSize];
    int count = 0;
    for (const auto& [key, opponent] : mByKey)
        if (count < kPoolSize && (test == nullptr || test(opponent)))
            doomed[count++] = opponent;
    for (int i = 0; i < count; ++i)
        Destroy(doomed[i]);
}

void GOpponentManager::RemoveAll() { RemoveWhere(nullptr); }

void GOpponentManager::RemoveGone()
{
    RemoveWhere([](GIOpponent* opponent) { return opponent->GetState() == kOpponentGone; });
}

std::vector<uint32_t> GOpponentManager::GetPickList() const
{
    if (GOpponentServices::Get().IsOnlineMode())
        return mOnlinePicker->List();
    return mOfflinePicker->List();
}

uint32_t GOpponentManager::GetPickAt(size_t index) const
{
    const std::vector<uint32_t> list = GetPickList();
    return index < list.size() ? list[index] : 0;
}

// With too small a capacity the caller gets the first ones in key order, and the result is the
// number written, not the number that exist.
int GOpponentManager::GetOpponents(GIOpponent** out, int capacity) const
{
    int n = 0;
    for (const auto& [key, opponent] : mByKey)
        if (n < capacity)
            out[n++] = opponent;
    return n;
}

GOpponentKind GOpponentManager::GetSlotKind(int slot) const
{
    return slot >= 0 && slot < kPoolSize ? mPool[slot].kind : kOpponentKindFree;
}

// Looks at the storage bytes alone; the slot's kind is not consulted.
bool GOpponentManager::IsSlotCleared(int slot) const
{
    if (slot < 0 || slot >= kPoolSize)
        return false;
    for (unsigned char byte : mPool[slot].storage)
        if (byte != 0)
            return false;
    return true;
}

// Goes through the map because the raw storage does not give the interface pointer directly.
GIOpponent* GOpponentManager::GetSlotOpponent(int slot) const
{
    if (GetSlotKind(slot) == kOpponentKindFree)
        return nullptr;
    for (const auto& [key, opponent] : mByKey)
        if (opponent->GetPoolIndex() == slot)
            return opponent;
    return nullptr;
}

void GOpponentManager::PrepareEvent(GEvent& event)
{
    GOpponentServices& services = GOpponentServices::Get();
    std::vector<uint32_t>& participants = event.Participants();
    participants.clear();
    event.Reset();
    services.TellHubEventPrepare();

    if (!services.IsOnlineMode()) {
        // Without a root activity the picker is filled for key 0.
        GActivity* root = event.GetRootActivity();
        services.FillOfflinePicker(*mOfflinePicker, root != nullptr ? root->GetKey() : 0);
    }

    for (const auto& [key, opponent] : mByKey) {
        // A quitter keeps its state so that CleanupEvent can still recognise and remove it, yet
        // its key is listed as a participant all the same.
        if (opponent->GetState() != kOpponentQuitInEvent)
            opponent->SetStateInEvent();
        participants.push_back(uint32_t(opponent->GetKey()));
    }

    // Counted before the AI opponents join, since each creation grows the map. Ordinals follow the
    // pick index, so a skipped pick leaves a gap: with two opponents and picks A, 0, B, the
    // ordinals are 2 and 4.
    const int32_t n = int32_t(mByKey.size());
    for (size_t i = 0; i < GetPickList().size(); ++i) {
        const uint32_t character = GetPickAt(i);
        if (character == 0)
            continue;
        GIOpponent* ai = CreateLocalArtifical(character, NextKey(), n + int32_t(i));
        if (ai == nullptr)
            break; // the pool is full: no later pick can join either
        ai->SetStateInEvent();
        participants.push_back(uint32_t(ai->GetKey()));
        services.ServiceBlockingFrame();
    }
}

void GOpponentManager::CleanupEvent(GEvent& event)
{
    (void)event;
    // Only marks here, as removing would disturb the loop. Human opponents that did not quit keep
    // their place in the pool and their key for the next event.
    for (const auto& [key, opponent] : mByKey)
        if (opponent->GetState() == kOpponentQuitInEvent || OpponentInterface<GIArtificalOpponent>(opponent) != nullptr)
            opponent->SetStateGone();
    RemoveGone();
}
