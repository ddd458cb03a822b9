#pragma once
// Script arrays: a script object with a dense, growable vector of element slots. An array
// answers `length`, its numbered elements and its methods itself; other names go to its own
// property hash. Indices at or beyond kMaxLength are refused (reads give undefined, writes
// change nothing), so no index arithmetic can wrap.
//
// An element slot is empty (0), a counted value reference, or a number held inline as the value
// stack holds one (MoxSlot): push stores the numbers the stack holds inline without making a
// value for each. A number's identity is never observable by a script, so the first read of an
// inline element boxes it in its slot (the array then counts the new value) and every reader
// sees a value as before.
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxSlot.h"

class MoxArray : public MoxObject {
public:
    static constexpr int32_t kMaxLength = 1 << 24;

    MoxArray();
    // count elements from values (each must be given).
    MoxArray(int32_t count, MoxValue* const* values);
    ~MoxArray() override;

    // `new Array` with argc arguments on the interpreter's stack.
    static MoxArray* Construct(int32_t argc);

    MoxValue* GetMember(const QvString& name) override;
    // The method an array answers for this name (exact case; made on its first use) before its
    // elements and its property hash, or null for length and any name that is no array method.
    static MoxValue* FindMethod(const QvString& name);
    bool SetMember(const QvString& name, MoxValue* value) override;
    void DestroyGCPointers() override;
    void MarkReferences() override;
    // Calls f with every value MarkReferences reports (the property hash's, then each element
    // that is set), without a visitor.
    template <typename F>
    void ForEachReference(F&& f) const
    {
        mHash.ForEachReference(f);
        for (int32_t i = 0; i < mnLength; ++i)
            if (const uint64_t s = mpSlots[i]; s && !MoxSlot::IsInline(s))
                f(MoxSlot::Pointer(s));
    }

    int32_t GetLength() const { return mnLength; }
    int32_t GetCapacity() const { return mnCapacity; }
    MoxValue* GetAt(int32_t i) const;
    MoxValue* GetAtSafe(int32_t i) const;
    void SetAt(int32_t i, MoxValue* value);
    void SetAtGrow(int32_t i, MoxValue* value);
    void Append(MoxValue* value) { SetAtGrow(mnLength, value); }
    // Appends a number held inline (a slot of MoxSlot's inline form) without a value for it.
    void AppendInlineNumber(uint64_t slot)
    {
        if (mnLength < mnCapacity && MoxSlot::IsInline(slot)) {
            StoreSlot(mnLength, slot); // past the length: empty or undefined
            ++mnLength;
            return;
        }
        AppendInlineNumberGrowing(slot);
    }
    bool EnsureCapacity(int32_t n);
    // The elements' texts with the separator between them. An array met again inside its own
    // join (directly or through other arrays) gives the empty text there.
    void Join(QvString& out, const char* separator) const;
    // Join into the caller's buffer of `size` bytes (cut to fit, always terminated).
    void JoinToBuffer(char* buffer, uint32_t size, const char* separator) const;

    static void ReleaseNatives();

    // Method bodies (public for the method table).
    static MoxValue* Concat(MoxValue* self, int32_t argc);
    static MoxValue* JoinMethod(MoxValue* self, int32_t argc);
    static MoxValue* Pop(MoxValue* self, int32_t argc);
    static MoxValue* Push(MoxValue* self, int32_t argc);
    static MoxValue* Shift(MoxValue* self, int32_t argc);
    static MoxValue* Unshift(MoxValue* self, int32_t argc);
    // The number forms of push and unshift (the interpreter's calls keep the new length on the
    // stack without a value): null with the length in `out`, or undefined for no array.
    static MoxValue* PushNumber(MoxValue* self, int32_t argc, MoxNumber& out);
    static MoxValue* UnshiftNumber(MoxValue* self, int32_t argc, MoxNumber& out);
    static MoxValue* Reverse(MoxValue* self, int32_t argc);
    static MoxValue* Sort(MoxValue* self, int32_t argc);
    static MoxValue* Splice(MoxValue* self, int32_t argc);
    static MoxValue* Slice(MoxValue* self, int32_t argc);
    static MoxValue* SortOn(MoxValue* self, int32_t argc);

private:
    // Moves n slots from `from` to `to` (overlapping allowed).
    void MoveSlots(int32_t to, int32_t from, int32_t n);
    void ClearSlot(int32_t i) { mpSlots[i] = 0; }
    void AppendInlineNumberGrowing(uint64_t slot);
    // Element i's value (null for an empty slot), an inline number boxed in its slot first.
    MoxValue* ValueAt(int32_t i) const
    {
        uint64_t& slot = mpSlots[i];
        if (!slot)
            return nullptr;
        return MoxSlot::IsInline(slot) ? MoxSlot::BoxInPlace(slot) : MoxSlot::Pointer(slot);
    }
    // Stores a slot's content (whose reference, if any, the array takes) in place of element i's,
    // letting go of the old one.
    void StoreSlot(int32_t i, uint64_t slot)
    {
        const uint64_t old = mpSlots[i];
        mpSlots[i] = slot;
        if (old && !MoxSlot::IsInline(old))
            MoxSlot::Pointer(old)->Release();
    }

    uint64_t* mpSlots = nullptr;
    int32_t mnCapacity = 0;
    int32_t mnLength = 0;
};
