#pragma once
// The opponent manager: one instance for the whole run (GOpponentManager::Create at start-up). It
// keeps the opponents in a fixed pool of 24 slots, constructed in place and zeroed when freed, and
// indexes them by racer key in an ordered map (ascending as unsigned 32-bit numbers: "key order").
// It also holds the pick lists that say which AI characters join the next event: the offline
// picker's list (filled for each offline event) and the online picker's (always empty).
//
// A creation for a key that already has an opponent returns that opponent; with all 24 slots in
// use a creation returns null and leaves the map alone.
#include "game/gameplay/opponents/GOpponent.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class GEvent;
class IVehicle;

// The AI characters picked for the next offline event, in pick order.
class GOfflineOpponentPicker {
public:
    // Refills the list for the event record `eventCollectionKey`: the event's own opponents that
    // have a character instance.
    void Fill(uint32_t eventCollectionKey);
    std::vector<uint32_t>& List() { return mList; }
    const std::vector<uint32_t>& List() const { return mList; }

private:
    std::vector<uint32_t> mList;
};

// Online the peers announce their AI cars: the picker has nothing to pick.
class GOnlineOpponentPicker {
public:
    std::vector<uint32_t> List() const { return {}; }
};

enum GOpponentKind : int32_t {
    kOpponentKindFree = 0,
    kOpponentKindLocalHuman = 1,
    kOpponentKindLocalArtifical = 2,
    kOpponentKindRemoteHuman = 3,
    kOpponentKindRemoteArtifical = 4,
};

class GOpponentManager {
public:
    static constexpr int kPoolSize = 24;
    // The language-string key of the first player's default name.
    static constexpr uint32_t kDefaultPlayerNameKey = 0x76E9C8FAu;

    // Creates the manager and its pickers once and publishes it; later calls return the same one.
    static GOpponentManager* Create();
    static GOpponentManager* Get() { return sInstance; }
    // Tests: destroys every opponent and the manager (the program never does).
    static void DestroyForTests();

    // A program-wide counter: every locally created opponent takes its racer key from it.
    static int32_t NextKey();

    GIOpponent* FindByKey(int32_t racerKey) const;
    // The first opponent in key order bound to the handle; null for 0 and unknown handles.
    GIOpponent* FindByVehicleHandle(HSIMABLE handle) const;
    // The first opponent in key order whose simulation object is the vehicle's; null without one.
    GIOpponent* FindByVehicle(IVehicle* vehicle) const;

    GIOpponent* CreateLocalHuman(const char* name, int32_t racerKey);
    GIOpponent* CreateLocalArtifical(uint32_t characterKey, int32_t racerKey, int32_t ordinal);
    GIOpponent* CreateRemoteHuman(const char* name, int32_t racerKey);
    GIOpponent* CreateRemoteArtifical(uint32_t characterKey, int32_t racerKey);

    void ChangeKey(int32_t oldKey, int32_t newKey);
    void RemoveAll();
    void RemoveGone();

    // The online picker's list (empty) in an online mode, else the offline picker's.
    std::vector<uint32_t> GetPickList() const;
    // Entry `index` of that list; 0 past its end.
    uint32_t GetPickAt(size_t index) const;
    GOfflineOpponentPicker& GetOfflinePicker() { return *mOfflinePicker; }

    // The vehicle key of a character ("PresetRide" when it names a preset record: isPreset true
    // and the preset's key; else "CarType" when it names a vehicle record; else 0).
    static uint32_t GetCharacterVehicleKey(uint32_t characterKey, bool* isPreset);

    // The opponents in key order (at most 24).
    int GetOpponents(GIOpponent** out, int capacity) const;
    size_t GetCount() const { return mByKey.size(); }
    // The pool slot's kind and its opponent (null when free); tests and the statistics read them.
    GOpponentKind GetSlotKind(int slot) const;
    GIOpponent* GetSlotOpponent(int slot) const;
    // Whether every byte of the pool slot is zero (a freed slot is cleared); false for a slot
    // outside the pool.
    bool IsSlotCleared(int slot) const;

    // GEvent::Prepare: the event's participants, the offline picks as new local AI opponents.
    void PrepareEvent(GEvent& event);
    // After GEvent::Cleanup: opponents that quit in the event and AI opponents are set gone and
    // removed.
    void CleanupEvent(GEvent& event);

private:
    GOpponentManager();
    ~GOpponentManager();

    struct KeyLess {
        bool operator()(int32_t a, int32_t b) const { return uint32_t(a) < uint32_t(b); }
    };
    static constexpr size_t kSlotSize = sizeof(GLocalHumanOpponent);
    struct Slot {
        GOpponentKind kind;
        alignas(alignof(GLocalHumanOpponent)) unsigned char storage[kSlotSize];
    };

    int FreeSlot() const;
    template <class T, class... A>
    GIOpponent* Construct(GOpponentKind kind, int32_t racerKey, A... args);
    void Destroy(GIOpponent* opponent);
    void RemoveWhere(bool (*test)(GIOpponent*));

    std::map<int32_t, GIOpponent*, KeyLess> mByKey;
    Slot mPool[kPoolSize];
    GOfflineOpponentPicker* mOfflinePicker = nullptr;
    GOnlineOpponentPicker* mOnlinePicker = nullptr;

    static inline GOpponentManager* sInstance = nullptr;
};
