// The base machinery of runtime instances: rings, registration, connections and iteration.
#include "game/gameplay/public/GRuntimeInstance.h"

#include "game/core/attrib/Database.h"
#include "game/core/memory/bMalloc.h"
#include "game/gameplay/instances/GInstanceTable.h"

#include <algorithm>
#include <cstring>

namespace {

// The ring heads, one per type code.
GRuntimeInstance* gRingHeads[GRuntimeInstance::kNumTypes] = {};

// Parent chains are walked at most this far (a loop of parents in damaged data ends).
constexpr int kMaxAncestors = 64;

// An array keeps its element type in its own header, so that index replaces the node's. Without a
// database the answer is false and no attribute counts as a connection.
bool IsCollectionKeyType(const Attrib::Node& node, const Attrib::Collection* c)
{
    const Attrib::Database* db = Attrib::Database::Get();
    if (!db)
        return false;
    uint16_t typeIndex = node.mTypeIndex;
    if (node.IsArray()) {
        const auto* a = static_cast<const Attrib::Array*>(c->GetValueAddress(&node));
        if (a)
            typeIndex = a->GetTypeIndex();
    }
    const char* name = db->GetTypeDesc(typeIndex).name;
    return name && std::strcmp(name, GameplayKeys::kCollectionKeyTypeName) == 0;
}

// Element count of an own node of the collection.
uint32_t NodeLength(const Attrib::Node& node, const Attrib::Collection* c)
{
    if (!node.IsArray())
        return 1;
    // An array counts by its elements: three collection keys make three connections.
    const auto* a = static_cast<const Attrib::Array*>(c->GetValueAddress(&node));
    return a ? a->GetCount() : 0;
}

// Whether the copy holds each of the source collection's own attributes itself.
bool HoldsOwnAttributesOf(const Attrib::Gen::gameplay& copy, const Attrib::Gen::gameplay& source)
{
    const Attrib::Collection* from = source.GetCollection();
    const Attrib::Collection* to = copy.GetCollection();
    if (!from || !to)
        return false;
    const Attrib::NodeTable& nodes = from->GetTable();
    // Only the presence of a key is compared, not its value. FindOwnNode is used because an
    // inherited node would not be the copy's own once the clone constructor changes the parent.
    for (int s = nodes.NextUsed(0); s >= 0; s = nodes.NextUsed(s + 1))
        if (!to->FindOwnNode(nodes.mTable[s].mKey))
            return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------- construction

GRuntimeInstance::GRuntimeInstance(const uint32_t& collectionKey, int type) : mRecord(collectionKey, this)
{
    Register(type);
}

GRuntimeInstance::GRuntimeInstance(CloneConstructTag, const Attrib::Gen::gameplay& source, int type)
    : mRecord(source.GetCollection(), this)
{
    Attrib::Database* db = Attrib::Database::Get();
    if (db && source.GetCollection()) {
        // Without a database, a source collection or a unique key, mRecord stays on the source's
        // collection and the instance is registered under that key.
        const uint32_t key = db->MakeUniqueKey(Attrib::Gen::gameplay::kClassKey, "GRuntimeInstance");
        if (key && mRecord.Modify(Attrib::Gen::gameplay::kClassKey, key, 0)) {
            // The copy holds what the class defines; when an attribute of the source could not be
            // copied, the source stays the parent so that nothing of the record is lost.
            const bool copied = mRecord.CopyFrom(source) && HoldsOwnAttributesOf(mRecord, source);
            if (copied)
                mRecord.SetParent(source.GetParentKey());
        }
    }
    // Registering comes last so that the table enters the key the record ends up with.
    Register(type);
}

// The type is a parameter because this runs inside the base constructor, where the virtual
// GetType() does not reach the derived class yet.
void GRuntimeInstance::Register(int type)
{
    mFlags = 0;
    mConnectionCount = 0;
    mConnectionCapacity = 0;
    mConnections = nullptr;
    mTypeCode = static_cast<int16_t>(type);
    sRetire = &GRuntimeInstance::Retire;
    if (type >= 0 && type < kNumTypes) {
        // A new instance goes in just before the head, which is the tail of the ring, so a walk
        // from the head follows the order of registration. With A and B present, C gets next = A
        // and previous = B.
        GRuntimeInstance*& head = gRingHeads[type];
        if (!head) {
            mNext = mPrevious = this;
            head = this;
        } else {
            mNext = head;
            mPrevious = head->mPrevious;
            mPrevious->mNext = this;
            head->mPrevious = this;
        }
    }
    // With no active table the instance is still in its ring, where Find reaches it.
    if (GInstanceTable* table = GInstanceTable::GetActive())
        table->Add(this);
    mFlags |= kRegistered;
}

// Undoes Register while mRecord is still alive, so the collection key can still be read when the
// table entry is taken out.
void GRuntimeInstance::Retire(GRuntimeInstance* instance)
{
    if (GInstanceTable* table = GInstanceTable::GetActive())
        table->Remove(instance);
    // Only a list marked by AllocateConnectionStorage is freed; one handed in through
    // SetConnectionStorage stays with its giver.
    if ((instance->mFlags & kHeapConnections) != 0 && instance->mConnections)
        bFree(instance->mConnections);
    instance->mFlags &= static_cast<uint16_t>(~(kHeapConnections | kLinked));
    instance->mConnections = nullptr;
    instance->mConnectionCount = 0;
    instance->mConnectionCapacity = 0;
    instance->Unlink();
    instance->mFlags &= static_cast<uint16_t>(~kRegistered);
    // The record is released by its own destructor.
}

// An instance alone in its ring points at itself, so its head becomes null; otherwise the head
// moves on to the next member. Both links end up null, so a second call changes nothing.
void GRuntimeInstance::Unlink()
{
    if (mNext) {
        mNext->mPrevious = mPrevious;
        if (mPrevious)
            mPrevious->mNext = mNext;
    }
    for (GRuntimeInstance*& head : gRingHeads) {
        if (head == this)
            head = (mNext && mNext != this) ? mNext : nullptr;
    }
    mNext = mPrevious = nullptr;
}

// ---------------------------------------------------------------- look-up

void GRuntimeInstance::GetKey(uint32_t& out, const GRuntimeInstance* instance)
{
    out = instance ? instance->mRecord.GetCollectionKey() : 0;
}

GRuntimeInstance* GRuntimeInstance::GetRingHead(int type)
{
    return type >= 0 && type < kNumTypes ? gRingHeads[type] : nullptr;
}

GRuntimeInstance* GRuntimeInstance::Find(uint32_t key, int type)
{
    GRuntimeInstance* head = GetRingHead(type);
    if (!head)
        return nullptr;
    GRuntimeInstance* i = head;
    // The head has to be tested before the loop condition, because the ring closes on it. If two
    // members share a key, the one registered first is returned.
    do {
        if (i->mRecord.GetCollectionKey() == key)
            return i;
        i = i->mNext;
    } while (i && i != head);
    return nullptr;
}

// Types other than trigger and marker return false and leave `out` untouched.
bool GRuntimeInstance::QueryPosition(bVector3* out) const
{
    const int type = GetType();
    if (type != kTrigger && type != kMarker)
        return false;
    GetPosition(out);
    return true;
}

bool GRuntimeInstance::QueryDirection(bVector3* out) const
{
    const int type = GetType();
    if (type != kTrigger && type != kMarker)
        return false;
    GetDirection(out);
    return true;
}

// ---------------------------------------------------------------- connections

uint32_t GRuntimeInstance::MakeConnectionKey(uint32_t attributeKey, uint32_t index)
{
    // With a shift of 8, attribute key 0x12345678 and index 3 give 0x12345603. The index keeps
    // only its low 8 bits, so 256 would give the same key as 0.
    return ((attributeKey >> GInstanceShifts::GetConnectionShift()) << 8) | (index & 0xFFu);
}

GRuntimeInstance* GRuntimeInstance::GetConnection(uint32_t attributeKey, uint32_t index) const
{
    if (mConnectionCount == 0 || !mConnections)
        return nullptr;
    const uint32_t key = MakeConnectionKey(attributeKey, index);
    const GConnection* end = mConnections + mConnectionCount;
    // The binary search needs the list sorted by FinishConnections after the last append. Among
    // equal keys it finds the one appended first, since that sort is stable.
    const GConnection* at =
        std::lower_bound(static_cast<const GConnection*>(mConnections), end, key, [](const GConnection& c, uint32_t k) { return c.key < k; });
    return at != end && at->key == key ? at->target : nullptr;
}

uint32_t GRuntimeInstance::CountConnections(uint32_t collectionKey)
{
    return CountConnections(Attrib::FindCollection(Attrib::Gen::gameplay::kClassKey, collectionKey));
}

uint32_t GRuntimeInstance::CountConnections(const Attrib::Collection* collection)
{
    if (!collection)
        return 0;
    uint32_t n = 0;
    {
        Attrib::Gen::gameplay record(const_cast<Attrib::Collection*>(collection));
        n += record.GetLength(GameplayKeys::kChildren);
    }
    const Attrib::Collection* c = collection;
    // Each level adds its own nodes, so an attribute set in both a record and its parent counts
    // twice. Two children, one key in the record and an array of three in its parent give 2 + 1 +
    // 3 = 6.
    for (int depth = 0; c && depth < kMaxAncestors; ++depth, c = c->GetParent()) {
        const Attrib::NodeTable& table = c->GetTable();
        for (int s = table.NextUsed(0); s >= 0; s = table.NextUsed(s + 1)) {
            const Attrib::Node& node = table.mTable[s];
            // The children were already counted through the record above.
            if (node.mKey == GameplayKeys::kChildren || !IsCollectionKeyType(node, c))
                continue;
            n += NodeLength(node, c);
        }
    }
    return n;
}

// A template never counts as derived, and the walk starts at the parent, so a record does not
// derive from itself.
bool GRuntimeInstance::DerivesFrom(const Attrib::Collection* record, uint32_t templateKey)
{
    if (!record)
        return false;
    if (Attrib::Gen::gameplay::IsTemplate(record))
        return false;
    const Attrib::Collection* c = record->GetParent();
    for (int depth = 0; c && depth < kMaxAncestors; ++depth, c = c->GetParent()) {
        if (c->GetKey() == templateKey)
            return true;
    }
    return false;
}

void GRuntimeInstance::SetConnectionStorage(GConnection* entries, uint32_t capacity)
{
    // The old heap list is freed first, so `entries` must not be that same list.
    if ((mFlags & kHeapConnections) != 0 && mConnections)
        bFree(mConnections);
    mFlags &= static_cast<uint16_t>(~(kHeapConnections | kLinked));
    mConnections = entries;
    // The capacity is held in 16 bits: 70000 is cut to 65535 instead of wrapping. Without entries
    // it is 0, which makes AppendConnection refuse everything.
    mConnectionCapacity = static_cast<uint16_t>(entries ? std::min<uint32_t>(capacity, 0xFFFFu) : 0);
    mConnectionCount = 0;
}

bool GRuntimeInstance::AllocateConnectionStorage(uint32_t capacity, const char* tag)
{
    capacity = std::min<uint32_t>(capacity, 0xFFFFu);
    auto* entries = capacity ? static_cast<GConnection*>(bMallocCore(sizeof(GConnection) * capacity, tag, 0, 0)) : nullptr;
    SetConnectionStorage(entries, entries ? capacity : 0);
    // This has to follow SetConnectionStorage, which clears the flag; set earlier it would be lost
    // and Retire would never free the list.
    if (entries)
        mFlags |= kHeapConnections;
    // A capacity of 0 is a success that leaves the instance without a list.
    return capacity == 0 || entries != nullptr;
}

// Storage and capacity are kept, so the list can be refilled in place.
void GRuntimeInstance::ClearConnections()
{
    mConnectionCount = 0;
    mFlags &= static_cast<uint16_t>(~kLinked);
}

bool GRuntimeInstance::AppendConnection(uint32_t key, GRuntimeInstance* target)
{
    // A full list is left as it is and the caller is told. Appending does not sort, so
    // FinishConnections must run before GetConnection is used.
    if (!mConnections || mConnectionCount >= mConnectionCapacity)
        return false;
    mConnections[mConnectionCount++] = GConnection{key, target};
    return true;
}

void GRuntimeInstance::FinishConnections()
{
    if (mConnections && mConnectionCount > 1)
        std::stable_sort(mConnections, mConnections + mConnectionCount,
                         [](const GConnection& a, const GConnection& b) { return a.key < b.key; });
    // The bit is set for an empty list too: it says that linking has run, not that there are
    // targets.
    mFlags |= kLinked;
}

// ---------------------------------------------------------------- iteration

GRuntimeInstance::Iterator::Iterator(int type, uint32_t mask) : mHead(GetRingHead(type)), mCurrent(mHead), mMask(mask)
{
    // The head itself may fail the mask, so the iterator moves to the first match at once. A mask
    // of 0 matches nothing.
    if (mCurrent && (mCurrent->mFlags & mMask) == 0)
        Advance();
}

void GRuntimeInstance::Iterator::Advance()
{
    if (!mCurrent)
        return;
    // Coming round to mHead ends the walk; the constructor has already tested that member.
    for (GRuntimeInstance* i = mCurrent->mNext; i && i != mHead; i = i->mNext) {
        if ((i->mFlags & mMask) != 0) {
            mCurrent = i;
            return;
        }
    }
    mCurrent = nullptr;
}
