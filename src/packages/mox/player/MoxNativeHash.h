#pragma once
// The property hash of every script object, clip and class table: QvString keys compared
// ignoring ASCII case, counted value references. "__proto__" and "prototype" never enter the
// table; each has its own slot. Open addressing whose probing stays inside a 17-slot window
// around the home slot (never wrapping); an insertion whose window has no free or deleted slot
// doubles the table. The hash also keeps the clip-event flags of the handlers defined in it.
#include "packages/mox/script/string/QvString.h"

#include <cstddef>
#include <cstdint>

class MoxValue;

class MoxNativeHash {
public:
    static constexpr int32_t LENGTH_PROTO = 9;
    static constexpr int32_t LENGTH_PROTOTYPE = 9;
    static constexpr uint16_t HASH_VALUE_PROTO = 27581;
    static constexpr uint16_t HASH_VALUE_PROTOTYPE = 1689;

    // A slot: free while the key handle is not valid, deleted when the key is the empty string,
    // used otherwise (then mValue is set).
    struct HashItem {
        QvString key;
        MoxValue* mValue;
    };

    explicit MoxNativeHash(int32_t sizeHint);
    ~MoxNativeHash();
    MoxNativeHash(const MoxNativeHash&) = delete;
    MoxNativeHash& operator=(const MoxNativeHash&) = delete;
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block, size_t size);

    // A null value removes the key; an empty key does nothing.
    void Set(const QvString& key, MoxValue* value);
    void SetIfAbsent(const QvString& key, MoxValue* value);
    MoxValue* Get(const QvString& key);
    void Remove(const QvString& key);
    // The table slot holding a key's value (never the special slots), or null when the table has
    // no such key. It stays that key's slot while no name is added to or removed from the hash
    // and the hash is not emptied or destroyed, each of which moves the look-up cache's
    // generation (MoxNameCache.h).
    MoxValue** FindValueSlot(const QvString& key);
    // What Get answers for a key the table does not hold: the special slot's value for
    // "__proto__" and "prototype", null for any other key.
    MoxValue* GetSpecial(const QvString& key);

    void SetProto(MoxValue* value);
    void ClearProto() { SetProto(nullptr); }
    MoxValue* GetProto() const { return mpProto; }
    void SetPrototype(MoxValue* value);
    void ClearPrototype() { SetPrototype(nullptr); }
    MoxValue* GetPrototype() const { return mpPrototype; }

    // Used slots in slot order; entries must not be added or removed while iterating.
    HashItem* First();
    HashItem* Next(HashItem* item);

    // Reports the special slots, then every entry, to the collector's reference visitor.
    void MarkReferences(MoxValue* owner);
    void MarkReferencesWithPrefix(MoxValue* owner, const char* prefix);
    // Calls f with every value the hash refers to (the special slots, then the entries in slot
    // order), the values MarkReferences reports, without a visitor. f must not change the hash:
    // the slot array and its size are read once.
    template <typename F>
    void ForEachReference(F&& f) const
    {
        if (mpProto)
            f(mpProto);
        if (mpPrototype)
            f(mpPrototype);
        const HashItem* const data = mpData;
        const int32_t size = data ? mnTotalSize : 0;
        for (int32_t i = 0; i < size; ++i)
            if (MoxValue* v = data[i].mValue)
                f(v);
    }

    // Releases the special slots and every entry and frees the slot array.
    void DestroyGCPointers();
    void ReleaseAll();
    // Releases every entry, keeping the slot array.
    void ClearEntries();

    // Keeps the event mask in step with a member that was stored (removing: set to null or
    // undefined). Nothing for an owner that is a defined character instance.
    // Every handler name starts with "on": any other name leaves the mask as it is without a call.
    void UpdateEventFlags(MoxValue* owner, const QvString& name, bool removing)
    {
        const char* text = name.CStr();
        if (text[0] == 'o' && text[1] == 'n')
            UpdateHandlerEventFlags(owner, name, removing);
    }
    uint32_t GetEventMask() const { return mnEventMask; }

    int32_t GetTotalSize() const { return mnTotalSize; }
    bool IsEmpty() const { return mpData == nullptr; }
    int32_t GetCount() const;

private:
    void AllocateSlots();
    // UpdateEventFlags of a name that starts with "on".
    void UpdateHandlerEventFlags(MoxValue* owner, const QvString& name, bool removing);
    void Window(int32_t home, int32_t* lo, int32_t* hi) const;
    int32_t Find(const QvString& key) const;
    void Insert(const QvString& key, MoxValue* value);
    // Places a key at a free or deleted slot of its window (moving the handle); false when the
    // window has none.
    static bool Place(HashItem* slots, int32_t size, QvString& key, MoxValue* value);
    // Doubles the table (more when a window of the doubled one overflows); false without memory.
    bool Grow();
    void ReleaseEntries(bool freeArray);

    int32_t mnTotalSize;
    HashItem* mpData = nullptr;
    MoxValue* mpProto = nullptr;
    MoxValue* mpPrototype = nullptr;
    uint32_t mnEventMask = 0;
};

// The collector's reference visitor: every reference a value holds is reported through it
// (source value, member name, referenced value, flags). Null while no collector listens.
using MoxReferenceVisitor = void (*)(MoxValue* source, const char* name, MoxValue* reference, uint32_t flags);
extern MoxReferenceVisitor gpfnMoxReferenceVisitor;
// A visitor that is also given the slot holding the reference, so it can store another value
// there (redirecting references to a replaced instance). Null unless such a walk runs; values
// that hold a reference in a plain value slot report it through MoxVisitReferenceSlot, which
// falls back to the value visitor while no slot visitor is installed.
using MoxReferenceSlotVisitor = void (*)(MoxValue* source, const char* name, MoxValue** slot, uint32_t flags);
extern MoxReferenceSlotVisitor gpfnMoxReferenceSlotVisitor;
inline void MoxVisitReferenceSlot(MoxValue* source, const char* name, MoxValue*& slot, uint32_t flags)
{
    if (!slot)
        return;
    if (gpfnMoxReferenceSlotVisitor)
        gpfnMoxReferenceSlotVisitor(source, name, &slot, flags);
    else if (gpfnMoxReferenceVisitor)
        gpfnMoxReferenceVisitor(source, name, slot, flags);
}
// Counts `kept` again and lets go of `refused` (which may be null): the undo of an exchange a
// slot visitor made in a slot that cannot hold the new value.
void MoxUndoSlotExchange(MoxValue* kept, MoxValue* refused);
// The same for a field typed T* (counted): the slot visitor's new value is kept when `accepts`
// says it is a T; otherwise the exchange is undone (the new value let go, the old one counted
// again) and the field keeps the old value.
template <typename T, typename Accepts>
inline void MoxVisitTypedReferenceSlot(MoxValue* source, const char* name, T*& slot, uint32_t flags, Accepts accepts)
{
    if (!slot)
        return;
    if (!gpfnMoxReferenceSlotVisitor) {
        if (gpfnMoxReferenceVisitor)
            gpfnMoxReferenceVisitor(source, name, slot, flags);
        return;
    }
    MoxValue* value = slot;
    gpfnMoxReferenceSlotVisitor(source, name, &value, flags);
    if (value == slot)
        return;
    if (value && accepts(value)) {
        slot = static_cast<T*>(value);
        return;
    }
    MoxUndoSlotExchange(slot, value);
}
