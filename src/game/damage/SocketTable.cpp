#include "game/damage/SocketTable.h"

#include "game/damage/AttachPart.h"

#include <strings.h>

namespace {
constexpr int32_t kNotAsked = -2;
}

SocketTable::SocketTable(SlotKeySource slotKeys) : mSlotKeys(slotKeys) { mCache.fill(kNotAsked); }

SlotEntry& SocketTable::AddSlot(uint32_t slotKey, uint32_t partKey)
{
    mSlots.push_back(SlotEntry{});
    mSlots.back().slotKey = slotKey;
    mSlots.back().partKey = partKey;
    return mSlots.back();
}

SocketSettingsEntry* SocketTable::SettingsEntry(const char* name, const char* file)
{
    if (!name || !*name)
        return nullptr;
    for (auto& e : mSettings)
        if (strcasecmp(e->name.c_str(), name) == 0)
            return e.get();
    auto entry = std::make_unique<SocketSettingsEntry>();
    entry->name = name;
    entry->settings.SetDefaults();
    if (file && *file)
        ReadDamageSettings(file, entry->settings);
    mSettings.push_back(std::move(entry));
    return mSettings.back().get();
}

AttachSocket& SocketTable::AddSocket(uint32_t socketPartKey, uint32_t slotKey, const char* modelName)
{
    if (!FindSlot(slotKey))
        AddSlot(slotKey, 0);
    mSockets.push_back(AttachSocket{});
    AttachSocket& s = mSockets.back();
    s.socketPartKey = socketPartKey;
    s.slotKey = slotKey;
    s.modelName = modelName ? modelName : "";
    return s;
}

const SlotEntry* SocketTable::FindSlot(uint32_t slotKey) const
{
    for (const SlotEntry& e : mSlots)
        if (e.slotKey == slotKey)
            return &e;
    return nullptr;
}

int SocketTable::SlotPartIndex(int slot, PartTree& tree)
{
    if (slot < 0 || slot >= kDamageSlotCount)
        return -1;
    int32_t& cached = mCache[std::size_t(slot)];
    if (cached == kNotAsked) {
        ++mLookups;
        cached = -1;
        const uint32_t key = mSlotKeys ? mSlotKeys(slot) : 0;
        const SlotEntry* entry = key ? FindSlot(key) : nullptr;
        if (entry && entry->partKey)
            cached = tree.FindPart(entry->partKey, kLookupRigid);
    }
    return cached < 0 ? -1 : cached;
}

int SocketTable::GetPartBySlot(int slot, PartTree& tree)
{
    const int cached = SlotPartIndex(slot, tree);
    if (cached < 0)
        return -1;
    // The slot's rigid piece answers with its deformable twin.
    const AttachPart* twin = tree.Part(cached).attachedTo;
    for (int i = 0; i < tree.PartCount(); ++i)
        if (&tree.Part(i) == twin)
            return i;
    return cached;
}

void SocketTable::ClearCache() { mCache.fill(kNotAsked); }

bool SocketTable::SetSocketState(bool setSecond, uint32_t packed)
{
    AttachSocket* socket = Socket(int(packed & 0xFFFFu));
    if (socket == nullptr)
        return false;
    socket->contacts[0] = uint8_t(packed >> 24);
    if (setSecond)
        socket->contacts[1] = uint8_t(packed >> 16);
    return true;
}

void SocketTable::ClearSockets(PartTree& tree)
{
    for (AttachSocket& socket : mSockets) {
        socket.contacts[0] = socket.contacts[1] = 0xFF;
        if (socket.partIndex >= 0 && socket.partIndex < tree.PartCount())
            tree.Part(socket.partIndex).flags &= ~uint32_t(kPartLatched);
    }
}

uint32_t SocketTable::PartNameForVehicle(const AttachPart& part, const PartTree& tree) const
{
    if (part.flags & kPartLatched)
        for (const AttachSocket& socket : mSockets)
            if (socket.partIndex >= 0 && socket.partIndex < tree.PartCount() &&
                &const_cast<PartTree&>(tree).Part(socket.partIndex) == &part)
                return socket.slotKey;
    return part.nameKey;
}
