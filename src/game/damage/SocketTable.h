#pragma once
// The car's slot and socket table: which damage part stands for each car slot, the named
// settings entries of slot parts, and the sockets where customisation parts are placed. Slot
// lookups are cached per slot number.
#include "game/core/math/bMatrix.h"
#include "game/damage/DamageSettings.h"
#include "game/damage/LatticeFrame.h"
#include "game/damage/SocketLayout.h"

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
    int32_t slotId = -1; // the car slot, -1 when the entry was made for a socket's slot key
    uint32_t slotKey = 0;
    uint32_t partKey = 0;
    uint32_t extraModelKey = 0;
    int32_t extraValue = 0;
    SocketSettingsEntry* settings = nullptr;
};

// One limit record of a socket state: (a0, a1, a2, b0, b1, b2). Free when a1 = b1, or when
// a0 = b0 and a2 = b2 = 1000.
using SocketLimit = std::array<float, DamageSocketLayout::kLimitValues>;
bool IsFreeLimit(const SocketLimit& limit);

enum AttachSocketFlags : uint8_t {
    kSocketLocked = 0x01,    // derived: the current state's position limits hold the part tightly
    kSocketLimitFlag = 0x04, // keeps its part while every limit of a new state is free
};

struct AttachSocket {
    uint32_t socketPartKey = 0;
    uint32_t slotKey = 0;
    int32_t slotId = -1;
    std::string modelName;
    uint8_t contacts[2] = {0xFF, 0xFF}; // contact record indices, 0xFF = none
    int32_t partIndex = -1;       // the part fitted at the socket
    int32_t socketPartIndex = -1; // the lattice part the socket sits on
    int32_t linkedSocket = -1;    // the socket whose state this one follows
    uint8_t flags = 0;
    uint8_t state = 0;            // 0 .. kSocketStates - 1
    bMatrix4 rest{};              // the fitted part's rest transform
    std::array<std::array<SocketLimit, DamageSocketLayout::kLimitRecords>, DamageSocketLayout::kSocketStates> limits{};
};

// A contact: a frame bound to the lattice of the part a socket sits on, so a latched part can
// follow the bending surface. Entries are addressed by 8-bit index (0xFF = none).
struct SocketContact {
    LatticeFrameBinding binding;
    int32_t part = -1; // the lattice part; -1 while the entry is free
};
constexpr int kSocketContactCount = 32;
// Contact frames are bound with axes of this length, and two-point contacts lie this far either
// side of the socket along its first axis.
constexpr float kSocketContactAxis = 0.01f;
constexpr float kSocketContactSpread = 0.1f;
// The socket whose placements are turned by 90 degrees about the x axis.
constexpr uint32_t kTurnedSocketKey = 0x494ed280u;

// Car slot ids run 0 .. kCarSlotCount - 1; kNoCarSlot marks a part whose name is no slot's.
constexpr int kCarSlotCount = 115;
constexpr uint16_t kNoCarSlot = 115;

constexpr int kDamageSlotCount = 150;

class SocketTable {
public:
    // The name key of a car slot's name (0 for none); supplied by the car-slot table's owner.
    using SlotKeySource = uint32_t (*)(int slot);
    // Without a source of its own the table asks the process-wide one: the car-slot table's
    // names unless another is set (null: no slot has a name).
    explicit SocketTable(SlotKeySource slotKeys = nullptr);
    static void SetDefaultSlotKeySource(SlotKeySource slotKeys);
    static SlotKeySource DefaultSlotKeySource();

    // Fills the table from the car's socket attributes: the collection named after the car,
    // else the class's "default" one. Slot entries of slots without a name and elements of the
    // wrong size are passed over with a message. False (table empty) when neither collection
    // exists.
    bool LoadFromAttributes(const char* carName);
    // Tree building's last step: each socket's lattice part (deformable, by its socket part key)
    // and, for a socket naming a model, a new part fitted there (named by the socket's slot key,
    // at the socket's rest transform, hanging on the socket part, uncounted and without a
    // fragment of its own). Run after the tree is built; the parts are linked again.
    void BuildSocketParts(PartTree& tree);
    // The car slot of a name key (0 .. kCarSlotCount - 1), -1 when no slot has that name.
    int CarSlotOfKey(uint32_t key) const;
    // Every part's render-model field takes the car slot of its name (kNoCarSlot when none); a
    // part fitted at a socket takes its slot or 0xFFFF.
    void AssignCarSlots(PartTree& tree) const;
    // Sockets following a linked socket take its state when it differs: the locked state is
    // derived again and the fitted part is freed, unless the socket has the limit flag and every
    // limit of the new state is free.
    void SyncLinkedSockets(PartTree& tree);
    // The locked flag from the current state's three position limits.
    static void UpdateSocketLocked(AttachSocket& socket);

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
    uint32_t SlotKey(int slot) const
    {
        const SlotKeySource source = Source();
        return source != nullptr && slot >= 0 ? source(slot) : 0;
    }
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
    // The slot entry a part that breaks off is made from: for a part fitted at a socket
    // (uncounted) the entry of the socket it is latched to (none while unlatched), for any other
    // the entry of its car slot. Null when there is none or it names no part.
    const SlotEntry* ProxyEntry(const AttachPart& part, const PartTree& tree) const;
    // Every socket loses its contacts (0xFF) and the part at it its latch; the contact list is
    // emptied.
    void ClearSockets(PartTree& tree);

    // Attaches at the socket whose slot key is `socketKey`: one contact (two with `twoPoint`, at
    // -0.1 and +0.1 along the placement's first axis) bound to the skin faces of the socket's
    // lattice part at `placement` (lattice space; turned 90 degrees about x for
    // kTurnedSocketKey). The contact indices go into the socket's state and `handle` (socket
    // index in the low 16 bits, first contact in the top byte, second in the third, 0xFF for
    // none); `contactFrames` (room for two, may be null) receives the bound frames; the part at
    // the socket is latched and marked dirty unless it already is. Two free entries are needed
    // unless the caller takes the frames or `firstBreak` is set (then as many as are bound).
    // False, nothing changed, for an unknown socket, a socket without a lattice part or skin, or
    // too few free entries.
    bool AttachToSocket(uint32_t socketKey, const bMatrix4& placement, bool twoPoint, bool firstBreak, PartTree& tree,
                        uint32_t* handle, bMatrix4* contactFrames);
    // The current frame of a contact on its bent lattice; false for a free or unknown entry.
    bool ContactTransform(int index, PartTree& tree, bMatrix4& out) const;
    // The pose of a part latched at a socket: its first contact's frame, placed at the midpoint
    // of its two contacts when it has two. False when no socket holds the part by a contact.
    bool LatchedPose(int partIndex, PartTree& tree, bMatrix4& out) const;
    int ContactsInUse() const { return mContactsInUse; }
    const SocketContact* Contact(int index) const
    {
        return index >= 0 && index < kSocketContactCount ? &mContacts[std::size_t(index)] : nullptr;
    }
    int SettingsEntryCount() const { return int(mSettings.size()); }

private:
    // The memory image reads and writes the table field by field.
    friend struct DamageImageAccess;
    SlotKeySource Source() const { return mSlotKeys != nullptr ? mSlotKeys : DefaultSlotKeySource(); }
    SlotKeySource mSlotKeys;
    std::vector<SlotEntry> mSlots;
    std::vector<std::unique_ptr<SocketSettingsEntry>> mSettings;
    std::vector<AttachSocket> mSockets;
    std::array<int32_t, kDamageSlotCount> mCache;
    std::array<SocketContact, kSocketContactCount> mContacts{};
    int mContactsInUse = 0;
    int mLookups = 0;
};
