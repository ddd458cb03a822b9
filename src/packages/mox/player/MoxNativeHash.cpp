/*
 * Keeps named members with counted references and tells the name look-up cache when its answers
 * may be stale. Set sends the two special names to their own fields and every other name to
 * Insert, which overwrites the slot Find returns or else has Place store the key, calling Grow
 * until it fits. Find and Place must probe the same window in the same order (home slot, upwards,
 * then downwards), or stored keys would no longer be found. The slot array is made by the first
 * Set that needs it, and owners call DestroyGCPointers before deleting the hash.
 */
#include "packages/mox/player/MoxNativeHash.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/MoxNameCache.h"
#include "packages/mox/script/MoxValue.h"
#include "packages/mox/script/string/StringPool.h"

#include <cstring>
#include <new>

MoxReferenceVisitor gpfnMoxReferenceVisitor = nullptr;
MoxReferenceSlotVisitor gpfnMoxReferenceSlotVisitor = nullptr;

namespace {

// Clip-event handler names and their flags (none for the focus handlers).
struct HandlerFlag {
    const char* name;
    int32_t flag;
};
// A flag of -1 marks a handler that is recognised but has no bit in the event mask.
constexpr HandlerFlag aSpriteGperfToActionFlag[] = {
    {"onData", 0x100},       {"onDragOut", 0x10000},  {"onDragOver", 0x8000},   {"onEnterFrame", 0x2},
    {"onKeyDown", 0x40},     {"onKeyUp", 0x80},       {"onKillFocus", -1},      {"onLoad", 0x1},
    {"onMouseDown", 0x10},   {"onMouseMove", 0x8},    {"onMouseUp", 0x20},      {"onPress", 0x400},
    {"onRelease", 0x800},    {"onReleaseOutside", 0x1000}, {"onRollOut", 0x4000}, {"onRollOver", 0x2000},
    {"onSetFocus", -1},      {"onUnload", 0x4},       {"onMouseWheel", 0x80000},
};

void Retain(MoxValue* v)
{
    if (v)
        v->AddRef();
}

void Drop(MoxValue* v)
{
    if (v)
        v->Release();
}

// Find and the special-name tests read the stored hash without computing it, so the public entry
// points call this before using them.
void EnsureHash(const QvString& key)
{
    if (!key.HasHash())
        key.ComputeHash();
}

// The hash comparison is a cheap first test that rejects other names; the text still has to match,
// because different names can share a hash.
bool IsPrototypeKey(const QvString& key)
{
    return key.GetHashValue() == MoxNativeHash::HASH_VALUE_PROTOTYPE &&
           key.EqualsIHashed(StringPool::GetConstant(SC_prototype));
}

bool IsProtoKey(const QvString& key)
{
    return key.GetHashValue() == MoxNativeHash::HASH_VALUE_PROTO &&
           key.EqualsIHashed(StringPool::GetConstant(SC___proto__));
}

// A value a look-up answer may be: anything but the scalars (see MoxNameCache.h).
bool MayBeCachedAnswer(const MoxValue* v)
{
    if (!v)
        return false;
    const int32_t kind = v->getVtblIndex();
    return !(kind == MoxVFT_Integer || kind == MoxVFT_Float || kind == MoxVFT_StringValue || kind == MoxVFT_Boolean ||
             kind == MoxVFT_None);
}

// The slot is passed by reference so that a slot visitor can store another value in it.
void Visit(MoxValue* owner, const char* name, MoxValue*& slot)
{
    if (gpfnMoxReferenceVisitor || gpfnMoxReferenceSlotVisitor)
        MoxVisitReferenceSlot(owner, name, slot, 0);
}

} // namespace

// Being noexcept, it may return null, and a new-expression then yields null without running the
// constructor.
void* MoxNativeHash::operator new(size_t size) noexcept { return MoxNonGCAllocSized(uint32_t(size)); }

void MoxNativeHash::operator delete(void* block, size_t) { MoxNonGCFreeSized(block); }

MoxNativeHash::MoxNativeHash(int32_t sizeHint)
{
    // Rounds the hint up to a power of two, so 10 gives 16 while 0 or a negative hint gives 1. The
    // home slot is the hash masked with size - 1, which reaches every slot only for such sizes.
    int32_t size = 1;
    while (size < sizeHint && size < (1 << 30))
        size <<= 1;
    mnTotalSize = size;
    MOX_ASSERT(LENGTH_PROTOTYPE == LENGTH_PROTO, "LENGTH_PROTOTYPE == LENGTH_PROTO");
    const QvString& proto = StringPool::GetConstant(SC___proto__);
    const QvString& prototype = StringPool::GetConstant(SC_prototype);
    MOX_ASSERT(proto.GetLength() == LENGTH_PROTOTYPE,
               "StringPool::GetString(SC___proto__)->GetLength() == LENGTH_PROTOTYPE");
    MOX_ASSERT(prototype.GetLength() == LENGTH_PROTO,
               "StringPool::GetString(SC_prototype)->GetLength() == LENGTH_PROTO");
    MOX_ASSERT(proto.UpdateHashValue() == HASH_VALUE_PROTO,
               "StringPool::GetString(SC___proto__)->UpdateHashValue() == HASH_VALUE_PROTO");
    MOX_ASSERT(prototype.UpdateHashValue() == HASH_VALUE_PROTOTYPE,
               "StringPool::GetString(SC_prototype)->UpdateHashValue() == HASH_VALUE_PROTOTYPE");
    MOX_ASSERT((mnTotalSize & (mnTotalSize - 1)) == 0,
               "( mnTotalSize & (mnTotalSize - 1) ) == 0 && \"Total Size was not made a power of Two!!!\"");
}

MoxNativeHash::~MoxNativeHash()
{
    // Cached look-ups may refer to slots of this table, so they are invalidated before anything is
    // released.
    MoxNameCacheInvalidate();
    if (mpData) {
        // A table that still exists here means the owner skipped DestroyGCPointers; this is
        // reported and the entries are released all the same.
        MOX_ASSERT(false, "false && \"Mox GC Pointers were not destroyed before deletion. \"");
        DestroyGCPointers();
    }
    // The special slots hold counted references too: never leave them behind.
    SetProto(nullptr);
    SetPrototype(nullptr);
}

void MoxNativeHash::AllocateSlots()
{
    MOX_ASSERT(IsEmpty(), "IsEmpty()");
    if (mpData)
        return;
    mpData = static_cast<HashItem*>(MoxNonGCAllocSized(uint32_t(size_t(mnTotalSize) * sizeof(HashItem))));
    MOX_ASSERT(mpData != nullptr, "mpData != NULL");
    if (!mpData)
        return;
    // Raw memory has to be turned into slots with invalid keys, since an invalid key is what marks
    // a slot as free and stops a probe.
    for (int32_t i = 0; i < mnTotalSize; ++i)
        new (&mpData[i]) HashItem{QvString(QvString::InvalidTag{}), nullptr};
}

// Gives the inclusive range of slots a key with home slot `i` may occupy. Near either end the
// range is shifted rather than cut, so it still spans 17 slots if the table has them. With 64
// slots, home 20 gives 12 to 28, home 3 gives 0 to 16 and home 60 gives 47 to 63.
void MoxNativeHash::Window(int32_t i, int32_t* lo, int32_t* hi) const
{
    const int32_t s = mnTotalSize;
    if (i - 8 < 0) {
        *lo = 0;
        *hi = s - 1 < 16 ? s - 1 : 16;
    } else {
        *hi = i + 8;
        if (*hi > s - 1) {
            *hi = s - 1;
            *lo = *hi - 16 > 0 ? *hi - 16 : 0;
        } else {
            *lo = i - 8;
        }
    }
    MOX_ASSERT(*lo >= 0, "nBoundMin >= 0");
    MOX_ASSERT(*hi < s, "nBoundMax < mnTotalSize");
    if (s > 1) // a one-slot table has no window; it grows on its first collision
        MOX_ASSERT(*lo < *hi, "nBoundMin < nBoundMax");
}

// Needs an allocated table and a key whose hash is computed. Returns the slot index, or -1.
int32_t MoxNativeHash::Find(const QvString& key) const
{
    const int32_t home = key.GetHashValue() & (mnTotalSize - 1);
    const HashItem& h = mpData[home];
    // Place fills a free home slot first and a removed key leaves its slot marked deleted, not
    // free, so a free home slot proves that the key is not stored.
    if (!h.key.IsValid())
        return -1;
    // A deleted slot has an empty key: it can never match, but the probe goes on past it.
    if (h.key.GetLength() && h.key.EqualsIHashed(key))
        return home;
    int32_t lo, hi;
    Window(home, &lo, &hi);
    for (int32_t i = home + 1; i <= hi; ++i) {
        const HashItem& it = mpData[i];
        // A free slot ends the upward run only; the slots below the home slot are still searched.
        if (!it.key.IsValid())
            break;
        if (it.key.GetLength() && it.key.EqualsIHashed(key))
            return i;
    }
    for (int32_t i = home - 1; i >= lo; --i) {
        const HashItem& it = mpData[i];
        if (!it.key.IsValid())
            break;
        if (it.key.GetLength() && it.key.EqualsIHashed(key))
            return i;
    }
    return -1;
}

bool MoxNativeHash::Place(HashItem* slots, int32_t size, QvString& key, MoxValue* value)
{
    // The same window as Window computes, but for the size passed in, because Grow fills an array
    // that is not yet the table.
    const int32_t home = key.GetHashValue() & (size - 1);
    int32_t lo, hi;
    if (home - 8 < 0) {
        lo = 0;
        hi = size - 1 < 16 ? size - 1 : 16;
    } else {
        hi = home + 8 > size - 1 ? size - 1 : home + 8;
        lo = hi == size - 1 ? (hi - 16 > 0 ? hi - 16 : 0) : home - 8;
    }
    int32_t deleted = -1;
    auto consider = [&](int32_t i) -> int {
        HashItem& it = slots[i];
        if (!it.key.IsValid()) {
            // The swap hands the key over without a copy and leaves the caller with the invalid
            // key of the free slot.
            it.key.Swap(key);
            it.mValue = value;
            return 1;
        }
        // The first deleted slot is only remembered; it is used when the whole window has no free
        // slot.
        if (it.key.GetLength() == 0 && deleted < 0)
            deleted = i;
        return 0;
    };
    if (consider(home))
        return true;
    for (int32_t i = home + 1; i <= hi; ++i)
        if (consider(i))
            return true;
    for (int32_t i = home - 1; i >= lo; --i)
        if (consider(i))
            return true;
    // On failure `key` is untouched, which lets Insert try again with the same key after growing.
    if (deleted < 0)
        return false;
    slots[deleted].key = key; // the empty key gives way to the key's text
    slots[deleted].mValue = value;
    key.Clear();
    return true;
}

// Expects a non-empty, hashed key and an allocated table; Set sees to all of these.
void MoxNativeHash::Insert(const QvString& key, MoxValue* value)
{
    const int32_t found = Find(key);
    if (found >= 0) {
        MoxValue* old = mpData[found].mValue;
        // Overwriting a scalar leaves the cache alone, since a scalar is never a cached answer, so
        // counters and the like can change without flushing it.
        if (MayBeCachedAnswer(old))
            MoxNameCacheInvalidate();
        // The new value is counted before the old one is released, so storing the value already
        // there cannot destroy it.
        if (value)
            value->AddRefQuick();
        mpData[found].mValue = value;
        if (old)
            old->ReleaseQuick();
        return;
    }
    MoxNameCacheInvalidate(); // a new name
    QvString moving(key);
    // This reference passes to the slot when Place succeeds.
    Retain(value);
    while (!Place(mpData, mnTotalSize, moving, value)) {
        if (!Grow()) {
            Drop(value); // no memory for a larger table: the entry is not stored
            return;
        }
    }
}

// Rehashes every used entry into a larger array and swaps it in only when all of them fit. Deleted
// slots are left behind, so growing also cleans up after removals.
bool MoxNativeHash::Grow()
{
    int32_t size = mnTotalSize;
    for (;;) {
        // Slot arrays stay within the 32-bit sizes of the runtime's allocator.
        if (size > (1 << 26))
            return false;
        size *= 2;
        HashItem* slots = static_cast<HashItem*>(MoxNonGCAllocSized(uint32_t(size_t(size) * sizeof(HashItem))));
        if (!slots)
            return false;
        for (int32_t i = 0; i < size; ++i)
            new (&slots[i]) HashItem{QvString(QvString::InvalidTag{}), nullptr};
        bool placed = true;
        for (int32_t i = 0; i < mnTotalSize && placed; ++i) {
            HashItem& it = mpData[i];
            if (it.key.IsValid() && it.key.GetLength()) {
                // Place consumes the key it is given, so it gets a copy and the old table stays
                // usable if the attempt fails or memory runs out.
                QvString moving(it.key);
                placed = Place(slots, size, moving, it.mValue);
            }
        }
        if (!placed) {
            // A window of the new table overflowed: try a larger one (the old table is intact).
            for (int32_t i = 0; i < size; ++i)
                slots[i].key.~QvString();
            MoxNonGCFreeSized(slots);
            continue;
        }
        for (int32_t i = 0; i < mnTotalSize; ++i)
            mpData[i].key.~QvString(); // the values moved with their references
        MoxNonGCFreeSized(mpData);
        mpData = slots;
        mnTotalSize = size;
        return true;
    }
}

void MoxNativeHash::Set(const QvString& key, MoxValue* value)
{
    if (!value) {
        Remove(key);
        return;
    }
    // The empty key is the mark of a deleted slot and so cannot be stored as a name.
    if (key.GetLength() == 0)
        return;
    EnsureHash(key);
    if (IsPrototypeKey(key)) {
        SetPrototype(value);
        return;
    }
    if (IsProtoKey(key)) {
        SetProto(value);
        return;
    }
    if (!mpData)
        AllocateSlots();
    // When no array could be allocated, the value is not stored and no reference is taken.
    if (mpData)
        Insert(key, value);
}

// Get also answers for the two special names, so an existing value in their slots is kept too.
void MoxNativeHash::SetIfAbsent(const QvString& key, MoxValue* value)
{
    if (!Get(key))
        Set(key, value);
}

MoxValue* MoxNativeHash::Get(const QvString& key)
{
    if (key.GetLength() == 0)
        return nullptr;
    EnsureHash(key);
    if (mpData) {
        const int32_t i = Find(key);
        if (i >= 0)
            return mpData[i].mValue;
    }
    // Set never puts the special names in the table, so they are looked up here after the table
    // has missed.
    if (IsPrototypeKey(key))
        return mpPrototype;
    if (IsProtoKey(key))
        return mpProto;
    return nullptr;
}

MoxValue** MoxNativeHash::FindValueSlot(const QvString& key)
{
    if (key.GetLength() == 0 || !mpData)
        return nullptr;
    EnsureHash(key);
    const int32_t i = Find(key);
    return i >= 0 ? &mpData[i].mValue : nullptr;
}

MoxValue* MoxNativeHash::GetSpecial(const QvString& key)
{
    // Both special names are nine letters long.
    if (key.GetLength() != LENGTH_PROTO)
        return nullptr;
    EnsureHash(key);
    if (IsPrototypeKey(key))
        return mpPrototype;
    if (IsProtoKey(key))
        return mpProto;
    return nullptr;
}

void MoxNativeHash::Remove(const QvString& key)
{
    if (key.GetLength() == 0)
        return;
    EnsureHash(key);
    if (mpData) {
        const int32_t i = Find(key);
        if (i >= 0) {
            MoxNameCacheInvalidate();
            HashItem& it = mpData[i];
            // The key becomes empty rather than invalid: a free slot here would end probes early
            // and hide keys stored beyond it.
            it.key.Clear(); // deleted: the empty string
            MoxValue* old = it.mValue;
            it.mValue = nullptr;
            MOX_ASSERT(old != nullptr, "pHashItem->mValue != NULL");
            // Released last, when the slot no longer refers to the value, because the release may
            // destroy it.
            Drop(old);
            return;
        }
    }
    if (IsPrototypeKey(key))
        ClearPrototype();
    else if (IsProtoKey(key))
        ClearProto();
}

void MoxNativeHash::SetProto(MoxValue* value)
{
    MoxNameCacheInvalidate();
    // Counting the new value before dropping the old one keeps the object alive when both are the
    // same.
    Retain(value);
    MoxValue* old = mpProto;
    mpProto = value;
    Drop(old);
}

void MoxNativeHash::SetPrototype(MoxValue* value)
{
    MoxNameCacheInvalidate();
    Retain(value);
    MoxValue* old = mpPrototype;
    mpPrototype = value;
    Drop(old);
}

MoxNativeHash::HashItem* MoxNativeHash::First()
{
    if (!mpData)
        return nullptr;
    for (int32_t i = 0; i < mnTotalSize; ++i)
        if (mpData[i].key.IsValid() && mpData[i].key.GetLength())
            return &mpData[i];
    return nullptr;
}

// `item` must come from First or Next on the current array; any pointer outside that array is
// reported and ends the walk.
MoxNativeHash::HashItem* MoxNativeHash::Next(HashItem* item)
{
    if (!mpData || item < &mpData[0] || item >= &mpData[mnTotalSize]) {
        MOX_ASSERT(false, "(pItem >= &mpData[0]) && (pItem < &mpData[mnTotalSize])");
        return nullptr;
    }
    for (HashItem* it = item + 1; it < &mpData[mnTotalSize]; ++it)
        if (it->key.IsValid() && it->key.GetLength())
            return it;
    return nullptr;
}

// No running count is kept, so each call scans the whole table.
int32_t MoxNativeHash::GetCount() const
{
    int32_t n = 0;
    for (int32_t i = 0; mpData && i < mnTotalSize; ++i)
        if (mpData[i].key.IsValid() && mpData[i].key.GetLength())
            ++n;
    return n;
}

void MoxNativeHash::MarkReferences(MoxValue* owner) { MarkReferencesWithPrefix(owner, nullptr); }

void MoxNativeHash::MarkReferencesWithPrefix(MoxValue* owner, const char* prefix)
{
    Visit(owner, "__proto__", mpProto);
    Visit(owner, "prototype", mpPrototype);
    for (int32_t i = 0; mpData && i < mnTotalSize; ++i) {
        HashItem& it = mpData[i];
        // Free and deleted slots hold no value and are skipped.
        if (!it.mValue)
            continue;
        if (prefix && *prefix) {
            // With prefix "a." the key "b" is reported as "a.b". The joined text lives only until
            // the visitor returns.
            QvString name = QvString(prefix) + it.key;
            Visit(owner, name.CStr(), it.mValue);
        } else {
            Visit(owner, it.key.CStr(), it.mValue);
        }
    }
}

// Leaves the special slots alone; DestroyGCPointers clears those separately.
void MoxNativeHash::ReleaseEntries(bool freeArray)
{
    if (!mpData)
        return;
    MoxNameCacheInvalidate();
    mnEventMask = 0;
    for (int32_t i = 0; i < mnTotalSize; ++i) {
        HashItem& it = mpData[i];
        MoxValue* v = it.mValue;
        it.mValue = nullptr;
        // Keys are invalidated, not emptied, so a kept array starts again with free slots only and
        // no deleted marks to probe past.
        if (it.key.IsValid())
            it.key.Invalidate();
        Drop(v);
    }
    if (freeArray) {
        HashItem* data = mpData;
        // The array is detached before it is torn down, so the hash already reads as empty.
        mpData = nullptr;
        for (int32_t i = 0; i < mnTotalSize; ++i)
            data[i].key.~QvString();
        MoxNonGCFreeSized(data);
    }
}

void MoxNativeHash::DestroyGCPointers()
{
    ClearPrototype();
    ClearProto();
    ReleaseEntries(true);
}

void MoxNativeHash::ReleaseAll() { DestroyGCPointers(); }

void MoxNativeHash::ClearEntries()
{
    ReleaseEntries(false);
    mnEventMask = 0;
}

// The comparison is case-sensitive, unlike the table's keys, so "onpress" changes nothing. Storing
// "onPress" sets 0x400; removing it turns a mask of 0x402 back into 0x2.
void MoxNativeHash::UpdateHandlerEventFlags(MoxValue* owner, const QvString& name, bool removing)
{
    if (owner && owner->getVtblIndex() == MoxVFT_CharacterInstHandle && owner->IsValid())
        return;
    const int32_t length = name.GetLength();
    // Names longer than any handler are turned away before the table is scanned.
    if (length < 2 || length > 20 || name.CStr()[0] != 'o' || name.CStr()[1] != 'n')
        return;
    for (const HandlerFlag& h : aSpriteGperfToActionFlag) {
        if (std::strcmp(h.name, name.CStr()) != 0)
            continue;
        if (h.flag < 0)
            return;
        if (removing)
            mnEventMask &= ~uint32_t(h.flag);
        else
            mnEventMask |= uint32_t(h.flag);
        return;
    }
}

void MoxUndoSlotExchange(MoxValue* kept, MoxValue* refused)
{
    // `kept` is counted first, since releasing `refused` may release further values in turn.
    kept->AddRef();
    if (refused)
        refused->Release();
}
