#pragma once
// The car's slot and socket table: which damage part stands for each car slot, the named
// settings entries of slot parts, and the sockets where customisation parts are placed. Slot
// lookups are cached per slot number.
#include "game/damage/DamageSettings.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PartTree;
struct AttachPart;

struct SocketSettingsEntry {
    std::string name;
    DamageSettings settings;
};

struct SlotEntry {
    uint32_t slotKey = 0;
    uint32_t partKey = 0;
    uint32_t extraModelKey = 0;
    int32_t extraValue = 0;
    SocketSettingsEntry* settings = nullptr;
};

struct AttachSocket {
    uint32_t socketPartKey = 0;
    uint32_t slotKey = 0;
    std::string modelName;
    uint8_t contacts[2] = {0xFF, 0xFF}; // contact record indices, 0xFF = none
    int32_t partIndex = -1;
    int32_t socketPartIndex = -1;
};

constexpr int kDamageSlotCount = 150;

class SocketTable {
public:
    // The name key of a car slot's name (0 for none); supplied by the car-slot table's owner.
    using SlotKeySource = uint32_t (*)(int slot);
    explicit SocketTable(SlotKeySource slotKeys = nullptr);

    SlotEntry& AddSlot(uint32_t slotKey, uint32_t partKey);
    // The settings entry of that name (case-insensitive), made with the defaults and filled from
    // the settings file `file` when new. Null when the name is empty.
    SocketSettingsEntry* SettingsEntry(const char* name, const char* file);
    AttachSocket& AddSocket(uint32_t socketPartKey, uint32_t slotKey, const char* modelName);

    const SlotEntry* FindSlot(uint32_t slotKey) const;
    // The part standing for the car slot (the deformable twin of the rigid part named by the
    // slot entry), -1 when none; answered from the cache after the first call for the slot.
    int GetPartBySlot(int slot, PartTree& tree);
    // The rigid part the slot entry names (the cached lookup itself), -1 when none.
    int SlotPartIndex(int slot, PartTree& tree);
    // The name key of a car slot's name, 0 when unknown.
    uint32_t SlotKey(int slot) const { return mSlotKeys != nullptr && slot >= 0 ? mSlotKeys(slot) : 0; }
    void SetSlotKeySource(SlotKeySource slotKeys)
    {
        mSlotKeys = slotKeys;
        ClearCache();
    }
    int SlotLookups() const { return mLookups; }
    void ClearCache();

    const std::vector<AttachSocket>& Sockets() const { return mSockets; }
    AttachSocket* Socket(int index)
    {
        return index >= 0 && std::size_t(index) < mSockets.size() ? &mSockets[std::size_t(index)] : nullptr;
    }
    // A socket's state from a packed word: the socket index in the low 16 bits, its first contact
    // index in the top byte and its second in the third byte; the first is always stored, the
    // second only with `setSecond`. False for a socket that does not exist.
    bool SetSocketState(bool setSecond, uint32_t packed);
    // The name key the vehicle knows a part by: a part latched to a socket goes by its socket's
    // slot, any other by its own name.
    uint32_t PartNameForVehicle(const AttachPart& part, const PartTree& tree) const;
    // Every socket loses its contacts (0xFF) and the part at it its latch.
    void ClearSockets(PartTree& tree);
    int SettingsEntryCount() const { return int(mSettings.size()); }

private:
    SlotKeySource mSlotKeys;
    std::vector<SlotEntry> mSlots;
    std::vector<std::unique_ptr<SocketSettingsEntry>> mSettings;
    std::vector<AttachSocket> mSockets;
    std::array<int32_t, kDamageSlotCount> mCache;
    int mLookups = 0;
};
