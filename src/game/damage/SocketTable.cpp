/*
 * Loads a car's damage slots and sockets from its attributes, gives each socket with a model its
 * own part in the tree, and ties such parts to the deforming surface through a shared pool of
 * contacts. LoadFromAttributes comes first, then BuildSocketParts, which turns keys into part
 * indices. AttachToSocket binds contacts to the holder's lattice, and LatchedPose later reads the
 * pose back from the moved particles. Key 0 and index -1 stand for none throughout.
 */
#include "game/damage/SocketTable.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/TypeDesc.h"
#include "game/damage/AttachPart.h"
#include "game/damage/NameKey.h"
#include "game/render/cars/CarSlotNames.h"
#include "host/DebugOutput.h"

#include <cstdio>
#include <strings.h>

namespace {
// Kept apart from -1, which means asked and not found, so failed lookups are remembered too.
constexpr int32_t kNotAsked = -2;

// The car-slot table's names, keyed as every damage name is.
uint32_t CarSlotNameKey(int slot)
{
    const char* name = GetCarSlotName(slot);
    return name != nullptr ? MakeNameKey(name) : 0;
}

// Shared by the whole program. A table stores the source it was constructed with, so a change here
// does not reach existing tables.
SocketTable::SlotKeySource gDefaultSlotKeys = &CarSlotNameKey;

namespace L = DamageSocketLayout;

// The elements of an array attribute of `elementSize`-byte records; an empty list when the
// attribute is absent or holds records of another size.
struct ArrayView {
    Attrib::Attribute attribute;
    uint32_t count = 0;
    const uint8_t* At(uint32_t i) const { return static_cast<const uint8_t*>(attribute.GetElementPointer(i)); }
};

ArrayView ReadArray(const Attrib::Instance& instance, uint32_t key, uint32_t elementSize, const char* what)
{
    ArrayView view;
    view.attribute = instance.Get(key);
    if (!view.attribute.IsValid())
        return view;
    // Callers read fields at fixed offsets, which would land on the wrong bytes in records of
    // another size; the zero count makes their loops do nothing.
    if (view.attribute.GetTypeDesc().GetSize() != elementSize) {
        char line[160];
        std::snprintf(line, sizeof line, "nightrun: damage sockets: %s elements are %u bytes, not %u; ignored\n", what,
                      unsigned(view.attribute.GetTypeDesc().GetSize()), unsigned(elementSize));
        host::DebugOutput(line);
        return view;
    }
    view.count = view.attribute.GetLength();
    return view;
}

// A text attribute of the settings collection: at most kSocketTextSize - 1 characters, empty
// when absent or of another size.
std::string ReadText(const Attrib::Instance& instance, uint32_t key)
{
    const Attrib::Attribute a = instance.Get(key);
    if (!a.IsValid() || a.GetTypeDesc().GetSize() != L::kSocketTextSize)
        return {};
    const char* p = static_cast<const char*>(a.GetElementPointer(0));
    if (p == nullptr)
        return {};
    std::size_t n = 0;
    // Stops one short of the full size, so a text without a NUL gives 63 characters.
    while (n < L::kSocketTextSize - 1 && p[n] != '\0')
        ++n;
    return std::string(p, n);
}

} // namespace

// Two shapes count as free, both compared exactly: AMax equal to BMax, as in (0, 0, 5, 0, 0, 5),
// or AMin equal to BMin with both strengths 1000, as in (0, -10, 1000, 0, 10, 1000).
bool IsFreeLimit(const SocketLimit& l)
{
    return l[1] == l[4] || (l[0] == l[3] && l[2] == 1000.0f && l[5] == 1000.0f);
}

SocketTable::SocketTable(SlotKeySource slotKeys) : mSlotKeys(slotKeys) { mCache.fill(kNotAsked); }

void SocketTable::SetDefaultSlotKeySource(SlotKeySource slotKeys) { gDefaultSlotKeys = slotKeys; }

SocketTable::SlotKeySource SocketTable::DefaultSlotKeySource() { return gDefaultSlotKeys; }

bool SocketTable::LoadFromAttributes(const char* carName)
{
    // The old contents go before the lookup, so a false return leaves an empty table and not the
    // previous car's.
    mSlots.clear();
    mSettings.clear();
    mSockets.clear();
    for (SocketContact& contact : mContacts)
        contact = SocketContact{};
    mContactsInUse = 0;
    ClearCache();
    const uint32_t carKey = carName != nullptr && *carName ? Attrib::StringToKey(carName) : 0;
    Attrib::Collection* collection = Attrib::FindCollectionWithDefault(L::kSocketAttributeClass, carKey);
    if (collection == nullptr)
        return false;
    const Attrib::Instance instance(collection, nullptr);

    const ArrayView slots = ReadArray(instance, L::kSlotEntryArray, L::kSlotEntrySize, "slot entry");
    for (uint32_t i = 0; i < slots.count; ++i) {
        const uint8_t* e = slots.At(i);
        if (e == nullptr)
            break;
        const int slotId = int(int32_t(L::ReadU32(e, L::Slot::kSlotId)));
        const uint32_t slotKey = slotId >= 0 && slotId < kCarSlotCount ? SlotKey(slotId) : 0;
        if (slotKey == 0) {
            char line[120];
            std::snprintf(line, sizeof line, "nightrun: damage sockets: slot %d has no name; its entry is passed over\n",
                          slotId);
            host::DebugOutput(line);
            continue;
        }
        // Finish with this reference before the next AddSlot, as growing the list may move its
        // entries.
        SlotEntry& entry = AddSlot(slotKey, L::ReadU32(e, L::Slot::kPartKey));
        entry.slotId = slotId;
        entry.extraModelKey = L::ReadU32(e, L::Slot::kExtraModelKey);
        entry.extraValue = entry.extraModelKey != 0 ? int32_t(L::ReadU32(e, L::Slot::kExtraValue)) : 0;
        const Attrib::RefSpec ref(L::ReadU32(e, L::Slot::kSettingsClass), L::ReadU32(e, L::Slot::kSettingsCollection));
        if (Attrib::Collection* settings = ref.GetCollection()) {
            const Attrib::Instance holder(settings, nullptr);
            const std::string name = ReadText(holder, L::kSettingsNameAttribute);
            const std::string file = ReadText(holder, L::kSettingsFileAttribute);
            entry.settings = SettingsEntry(name.c_str(), file.c_str());
        }
    }

    const ArrayView sockets = ReadArray(instance, L::kSocketEntryArray, L::kSocketEntrySize, "socket");
    for (uint32_t i = 0; i < sockets.count; ++i) {
        const uint8_t* e = sockets.At(i);
        if (e == nullptr)
            break;
        const int slotId = int(int32_t(L::ReadU32(e, L::Socket::kSlotId)));
        char model[L::kModelNameSize] = {};
        std::memcpy(model, e + L::Socket::kModelName, L::kModelNameSize - 1); // always terminated
        // Unlike a slot entry, a socket with a slot id out of range is kept, under slot key 0.
        // Links are indices into this list, so dropping one would shift those after it.
        AttachSocket& socket = AddSocket(L::ReadU32(e, L::Socket::kPartKey),
                                         slotId >= 0 && slotId < kCarSlotCount ? SlotKey(slotId) : 0, model);
        socket.slotId = slotId >= 0 && slotId < kCarSlotCount ? slotId : -1;
        socket.linkedSocket = int32_t(L::ReadU32(e, L::Socket::kLinked));
        // The locked bit is not taken from the data; UpdateSocketLocked derives it below, once the
        // state and limits it needs are read.
        socket.flags = uint8_t(e[L::Socket::kFlags] & ~kSocketLocked);
        socket.state = e[L::Socket::kState] < L::kSocketStates ? e[L::Socket::kState] : 0;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                socket.rest.At(r, c) = L::ReadF32(e, L::Socket::kRest + uint32_t(r * 4 + c) * 4);
        uint32_t at = L::Socket::kLimits;
        // Stored by state, then record, then value: state 1, record 2, value 3 is float 36 + 12 +
        // 3 = 51, at byte 112 + 204 = 316.
        for (auto& state : socket.limits)
            for (SocketLimit& limit : state)
                for (float& v : limit) {
                    v = L::ReadF32(e, at);
                    at += 4;
                }
        UpdateSocketLocked(socket);
    }
    // A link must name another socket of the table.
    for (std::size_t i = 0; i < mSockets.size(); ++i) {
        // Checked after all sockets are in, since a link may point to a later one.
        const int32_t l = mSockets[i].linkedSocket;
        if (l < 0 || std::size_t(l) >= mSockets.size() || std::size_t(l) == i)
            mSockets[i].linkedSocket = -1;
    }
    return true;
}

void SocketTable::BuildSocketParts(PartTree& tree)
{
    for (AttachSocket& socket : mSockets) {
        socket.socketPartIndex = tree.FindPart(socket.socketPartKey, kLookupDeformable);
        socket.partIndex = -1;
        if (socket.modelName.empty())
            continue;
        AttachPart& part = tree.AddPart(socket.slotKey, socket.rest, kPartUncounted | kPartDirty);
        part.own = part.worldCache = socket.rest;
        part.attachedTo = &part;
        socket.partIndex = tree.PartCount() - 1;
        if (socket.socketPartIndex >= 0) {
            AttachPart& holder = tree.Part(socket.socketPartIndex);
            // These are plain pointers, so parts must keep their addresses while later sockets add
            // more.
            part.parent = &holder;
            holder.children.push_back(&part);
            // Chosen so that local times the holder's rest pose gives the rest transform again:
            // with pure shifts, a rest at x = 3 on a holder at x = 1 has local x = 2.
            part.local = DamageMatrix::Mul(socket.rest, DamageMatrix::Inverse(holder.restPose));
        } else {
            part.local = socket.rest;
        }
    }
    // Done after the loop so that the new parts are counted; cached answers go too, as they may
    // date from before these parts existed.
    tree.ReserveFreeList();
    ClearCache();
}

int SocketTable::CarSlotOfKey(uint32_t key) const
{
    // Unnamed slots also give key 0, so without this test a part with no name would match the
    // first of them.
    if (key == 0)
        return -1;
    for (int slot = 0; slot < kCarSlotCount; ++slot)
        if (SlotKey(slot) == key)
            return slot;
    return -1;
}

void SocketTable::AssignCarSlots(PartTree& tree) const
{
    for (int i = 0; i < tree.PartCount(); ++i) {
        const int slot = CarSlotOfKey(tree.Part(i).nameKey);
        tree.Part(i).renderModel = slot >= 0 ? uint16_t(slot) : kNoCarSlot;
    }
    for (const AttachSocket& socket : mSockets)
        if (socket.partIndex >= 0 && socket.partIndex < tree.PartCount()) {
            const int slot = CarSlotOfKey(tree.Part(socket.partIndex).nameKey);
            tree.Part(socket.partIndex).renderModel = slot >= 0 ? uint16_t(slot) : uint16_t(0xFFFF);
        }
}

void SocketTable::UpdateSocketLocked(AttachSocket& socket)
{
    const auto& state = socket.limits[socket.state < L::kSocketStates ? socket.state : 0];
    bool locked = true;
    // Only the first three records count, and each side may be at most 1 wide with a strength of 5
    // or more. (0, -0.5, 10, 0, 0.5, 10) passes; raising BMax to 2 makes side B too wide and
    // unlocks the socket. Call this again whenever the state or limits change.
    for (int axis = 0; axis < 3; ++axis) {
        const SocketLimit& l = state[std::size_t(axis)];
        // (a0, a1, a2, b0, b1, b2) = (AMin, AMax, AStrength, BMin, BMax, BStrength)
        locked = locked && l[3] <= l[0] + 1.0f && l[2] >= 5.0f && l[5] >= 5.0f && l[0] - l[1] <= 1.0f &&
                 l[4] - l[3] <= 1.0f;
    }
    socket.flags = uint8_t(locked ? socket.flags | kSocketLocked : socket.flags & ~kSocketLocked);
}

// Sockets are taken in table order, one link each. If 0 follows 1 and 1 follows 2, a change in 2
// reaches 1 in this call and 0 in the next.
void SocketTable::SyncLinkedSockets(PartTree& tree)
{
    for (AttachSocket& socket : mSockets) {
        const AttachSocket* linked = Socket(socket.linkedSocket);
        if (linked == nullptr || linked->state == socket.state)
            continue;
        socket.state = linked->state;
        UpdateSocketLocked(socket);
        bool keep = (socket.flags & kSocketLimitFlag) != 0;
        // The part stays only if the flag is set and all limits of the new state are free;
        // otherwise the change of state frees it.
        for (const SocketLimit& limit : socket.limits[socket.state])
            keep = keep && IsFreeLimit(limit);
        if (!keep && socket.partIndex >= 0 && socket.partIndex < tree.PartCount())
            tree.SetPartFree(tree.Part(socket.partIndex), true);
    }
}

// A repeated key is not merged; FindSlot answers with the earliest entry.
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
    // The first entry for a name wins, whatever its letter case; a different file given later
    // under that name is not read.
    for (auto& e : mSettings)
        if (strcasecmp(e->name.c_str(), name) == 0)
            return e.get();
    // Held by pointer, so slots can keep the address while the list grows. It lasts until
    // LoadFromAttributes clears settings and slots together.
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
    // The entry added here has part key 0, which SlotPartIndex and ProxyEntry treat as no part.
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
        // Written first, so an unnamed slot, a missing entry or a part key of 0 is remembered as
        // none until ClearCache.
        cached = -1;
        const uint32_t key = SlotKey(slot);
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
    // The twin is known only by pointer, so its index has to be searched for; if it is not in the
    // tree, the rigid part's own index is returned.
    for (int i = 0; i < tree.PartCount(); ++i)
        if (&tree.Part(i) == twin)
            return i;
    return cached;
}

void SocketTable::ClearCache() { mCache.fill(kNotAsked); }

// The packed value has the layout of AttachToSocket's handle: socket index in the low 16 bits,
// first contact in the top byte, second in the byte below. 0x03050002 sets contacts 3 and 5 on
// socket 2. The contact pool and its count are not touched.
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
    for (SocketContact& contact : mContacts)
        contact = SocketContact{};
    mContactsInUse = 0;
}

bool SocketTable::AttachToSocket(uint32_t socketKey, const bMatrix4& placement, bool twoPoint, bool firstBreak,
                                 PartTree& tree, uint32_t* handle, bMatrix4* contactFrames)
{
    int index = -1;
    for (std::size_t i = 0; i < mSockets.size() && index < 0; ++i)
        if (mSockets[i].slotKey == socketKey)
            index = int(i);
    if (index < 0)
        return false;
    AttachSocket& socket = mSockets[std::size_t(index)];
    if (socket.socketPartIndex < 0 || socket.socketPartIndex >= tree.PartCount())
        return false;
    const AttachPart& surface = tree.Part(socket.socketPartIndex);
    if (!surface.lattice || !surface.skin)
        return false;
    const int bound = twoPoint ? 2 : 1;
    // Without contactFrames or firstBreak, two entries must be available even for a single point,
    // which then takes one.
    const int needed = contactFrames != nullptr || firstBreak ? bound : 2;
    // Attaching again lets go of the socket's earlier contacts, so entries are never lost.
    int held = 0;
    for (uint8_t c : socket.contacts)
        held += c < kSocketContactCount && mContacts[c].part >= 0;
    // Contacts this socket already holds count as available because they are released below: one
    // unused and one held meet a need of two.
    if (kSocketContactCount - mContactsInUse + held < needed)
        return false;

    bMatrix4 frame = placement;
    if (socketKey == kTurnedSocketKey) {
        // Rows are axes: a quarter turn about x takes y to z and z to -y.
        bMatrix4 turn = IdentityMatrix();
        turn.At(1, 1) = 0.0f, turn.At(1, 2) = 1.0f;
        turn.At(2, 1) = -1.0f, turn.At(2, 2) = 0.0f;
        // With the turn on the left it acts in the placement's own axes: row 1 becomes the old row
        // 2, row 2 the old row 1 negated, and the position stays.
        frame = DamageMatrix::Mul(turn, placement);
    }
    // Built in locals first, so a failed binding returns with the socket's earlier contacts still
    // in place.
    SocketContact made[2];
    bMatrix4 frames[2];
    for (int k = 0; k < bound; ++k) {
        frames[k] = frame;
        if (twoPoint) {
            // The two points lie equally far to either side of the placement's origin, which is
            // why LatchedPose takes their midpoint.
            const float along = k == 0 ? -kSocketContactSpread : kSocketContactSpread;
            for (int c = 0; c < 3; ++c)
                frames[k].At(3, c) += frame.At(0, c) * along;
        }
        if (!BindFrameToSkin(frames[k], made[k].binding, *surface.lattice, *surface.skin, kSocketContactAxis))
            return false;
        made[k].part = socket.socketPartIndex;
        // Read back through the binding, so the frames handed out agree with what ContactTransform
        // gives for the same particle positions.
        FrameFromLattice(surface.lattice->Particles(), surface.lattice->ParticleCount(), made[k].binding, frames[k]);
    }
    for (uint8_t& c : socket.contacts) {
        if (c < kSocketContactCount && mContacts[c].part >= 0) {
            mContacts[c] = SocketContact{};
            --mContactsInUse;
        }
        c = 0xFF;
    }
    uint8_t slots[2] = {0xFF, 0xFF};
    for (int k = 0, e = 0; k < bound; ++k) {
        // The search stays inside the pool because the count above ensured enough free entries;
        // this relies on mContactsInUse matching the entries whose part is set.
        while (mContacts[std::size_t(e)].part >= 0)
            ++e;
        mContacts[std::size_t(e)] = made[k];
        slots[k] = uint8_t(e);
        ++mContactsInUse;
    }
    socket.contacts[0] = slots[0];
    socket.contacts[1] = slots[1];
    if (handle != nullptr)
        *handle = uint32_t(index) | uint32_t(slots[0]) << 24 | uint32_t(slots[1]) << 16;
    if (contactFrames != nullptr)
        for (int k = 0; k < bound; ++k)
            contactFrames[k] = frames[k];
    if (socket.partIndex >= 0 && socket.partIndex < tree.PartCount()) {
        AttachPart& part = tree.Part(socket.partIndex);
        if (!(part.flags & kPartLatched))
            part.flags |= kPartLatched | kPartDirty;
    }
    return true;
}

bool SocketTable::LatchedPose(int partIndex, PartTree& tree, bMatrix4& out) const
{
    for (const AttachSocket& socket : mSockets) {
        // Sockets without a model have partIndex -1, so a negative request must be turned away or
        // it would match them.
        if (socket.partIndex != partIndex || partIndex < 0)
            continue;
        bMatrix4 first, second;
        // The first contact is required and supplies the axes; the second only moves the position
        // to the midpoint.
        if (!ContactTransform(socket.contacts[0], tree, first))
            return false;
        if (ContactTransform(socket.contacts[1], tree, second))
            for (int c = 0; c < 3; ++c)
                first.At(3, c) = 0.5f * (first.At(3, c) + second.At(3, c));
        out = first;
        return true;
    }
    return false;
}

bool SocketTable::ContactTransform(int index, PartTree& tree, bMatrix4& out) const
{
    const SocketContact* contact = Contact(index);
    if (contact == nullptr || contact->part < 0 || contact->part >= tree.PartCount())
        return false;
    const AttachPart& part = tree.Part(contact->part);
    return part.lattice && FrameFromLattice(part.lattice->Particles(), part.lattice->ParticleCount(),
                                            contact->binding, out);
}

// Uncounted parts have an entry only while latched, found through their socket; other parts go by
// the car slot that AssignCarSlots stored.
const SlotEntry* SocketTable::ProxyEntry(const AttachPart& part, const PartTree& tree) const
{
    const SlotEntry* entry = nullptr;
    if (part.flags & kPartUncounted) {
        if (!(part.flags & kPartLatched))
            return nullptr;
        for (const AttachSocket& socket : mSockets)
            if (socket.partIndex >= 0 && socket.partIndex < tree.PartCount() &&
                &const_cast<PartTree&>(tree).Part(socket.partIndex) == &part) {
                entry = FindSlot(socket.slotKey);
                break;
            }
    } else if (part.renderModel < kCarSlotCount) {
        const uint32_t key = SlotKey(part.renderModel);
        entry = key != 0 ? FindSlot(key) : nullptr;
    }
    return entry != nullptr && entry->partKey != 0 ? entry : nullptr;
}

// A latched part that no socket owns falls through to its own name key.
uint32_t SocketTable::PartNameForVehicle(const AttachPart& part, const PartTree& tree) const
{
    if (part.flags & kPartLatched)
        for (const AttachSocket& socket : mSockets)
            if (socket.partIndex >= 0 && socket.partIndex < tree.PartCount() &&
                &const_cast<PartTree&>(tree).Part(socket.partIndex) == &part)
                return socket.slotKey;
    return part.nameKey;
}
