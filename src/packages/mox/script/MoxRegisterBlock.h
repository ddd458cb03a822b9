#pragma once
// The register block: one array of slots (MoxSlot: a counted value pointer or a number held
// inline) shared by every run and call. Each
// top-level run (and each call of a function of the second definition form) opens a frame that
// starts after the registers the enclosing frame uses; register numbers are relative to the
// current frame. A register not in use holds the undefined value. Reads and writes outside the
// block are reported and change nothing.
#include "packages/mox/script/MoxSlot.h"
#include "packages/mox/script/MoxValue.h"

#include <cstdint>

namespace MoxRegisterBlock {

constexpr int32_t MAX_REGISTERS_IN_FUNCTION = 256;

void Create(int32_t size);
void Destroy();
bool Exists();
int32_t GetFrameBase();
int32_t GetFrameCount();

// The block's state, shared by the functions above and the inline accessors below.
struct State {
    uint64_t* base = nullptr;
    int32_t size = 0;
    int32_t frameBase = 0;  // index of the current frame's first register
    int32_t frameCount = 0; // registers of the current frame in use
    // Registers the current frame may address: min(MAX_REGISTERS_IN_FUNCTION, size - frameBase),
    // 0 without a block; kept with the frame so an access is checked by one comparison.
    int32_t frameLimit = 0;
    // base + frameBase (null without a block), kept with the frame so an access reads one
    // pointer.
    uint64_t* frame = nullptr;
};
inline State gState;

// A frame opened or closed with no block (reported), and a token that is not an enclosing
// frame's (reported, nothing changes).
void ReportNoBlock();
int32_t PopFrameRefused();

inline void UpdateFrameLimit()
{
    const int32_t left = gState.base ? gState.size - gState.frameBase : 0;
    gState.frameLimit = left < 0 ? 0 : left < MAX_REGISTERS_IN_FUNCTION ? left : MAX_REGISTERS_IN_FUNCTION;
    gState.frame = gState.base ? gState.base + gState.frameBase : nullptr;
}

// Opens a frame; the token gives it back to PopFrame.
inline int32_t PushFrame()
{
    if (!gState.base)
        ReportNoBlock();
    const int32_t token = gState.frameBase;
    gState.frameBase += gState.frameCount;
    gState.frameCount = 0;
    UpdateFrameLimit();
    return token;
}

// Clears the current frame's registers (each set back to undefined, then released) and returns
// to the frame of the token; the result is the number of registers the outer frame uses.
inline int32_t PopFrame(int32_t token)
{
    if (!gState.base || token < 0 || token > gState.frameBase)
        return PopFrameRefused();
    const uint64_t undefined = MoxSlot::OfPointer(MoxValue::GetUndefined());
    uint64_t* slots = gState.base + gState.frameBase;
    for (int32_t i = 0; i < gState.frameCount; ++i) {
        const uint64_t old = slots[i];
        if (old == undefined)
            continue; // a register the frame never used (the undefined value counts nothing)
        slots[i] = undefined;
        MoxSlot::Release(old);
    }
    gState.frameCount = gState.frameBase - token;
    gState.frameBase = token;
    UpdateFrameLimit();
    return gState.frameCount;
}

// The accessors' paths for a register outside the block (reported) and a null value.
MoxValue* GetSlow(int32_t n);
bool SetSlow(int32_t n, MoxValue* value);
void ReportEmptySlot();

inline bool InBlockFast(int32_t n) { return uint32_t(n) < uint32_t(gState.frameLimit); }

// Register n of the current frame (no reference added), or null when n is outside the block. A
// number held inline is boxed in its register first (the register then counts the new value).
inline MoxValue* Get(int32_t n)
{
    if (!InBlockFast(n))
        return GetSlow(n);
    uint64_t& slot = gState.frame[n];
    if (MoxSlot::IsInline(slot))
        return MoxSlot::BoxInPlace(slot);
    MoxValue* v = MoxSlot::Pointer(slot);
    if (!v)
        ReportEmptySlot();
    return v;
}

// Register n's slot as it is (no reference added) in *out; false when n is outside the block or
// the slot is empty (nothing is reported).
__attribute__((always_inline)) inline bool GetSlotQuiet(int32_t n, uint64_t& out)
{
    if (!InBlockFast(n))
        return false;
    out = gState.frame[n];
    return out != 0;
}

// Register n's slot (n inside the block), to change a number it holds inline in place.
inline uint64_t& SlotRef(int32_t n) { return gState.frame[n]; }

// Marks register n of the current frame in use, as storing into it does (n inside the block).
inline void MarkInUse(int32_t n)
{
    if (gState.frameCount < n + 1)
        gState.frameCount = n + 1;
}

// Stores the value (adding a reference) and releases the previous content; false (reported)
// when n is outside the block or the value is null.
inline bool Set(int32_t n, MoxValue* value)
{
    if (!value || !InBlockFast(n))
        return SetSlow(n, value);
    if (gState.frameCount < n + 1)
        gState.frameCount = n + 1;
    uint64_t& slot = gState.frame[n];
    const uint64_t old = slot;
    value->AddRefQuick();
    slot = MoxSlot::OfPointer(value);
    MoxSlot::Release(old);
    return true;
}

// Stores a slot's content: a value (adding a reference) or a number held inline; false
// (reported) when n is outside the block or the slot is empty.
inline bool SetSlot(int32_t n, uint64_t s)
{
    if (!MoxSlot::IsInline(s))
        return Set(n, MoxSlot::Pointer(s));
    if (!InBlockFast(n))
        return SetSlow(n, MoxSlot::NewValue(s)); // refused and reported as for a value
    MarkInUse(n);
    uint64_t& slot = gState.frame[n];
    const uint64_t old = slot;
    slot = s;
    MoxSlot::Release(old);
    return true;
}

// Set of a value whose reference the caller hands over (released when it is not stored).
inline bool SetOwned(int32_t n, MoxValue* value)
{
    if (!value || !InBlockFast(n)) {
        const bool stored = SetSlow(n, value);
        if (value)
            value->ReleaseQuick();
        return stored;
    }
    if (gState.frameCount < n + 1)
        gState.frameCount = n + 1;
    uint64_t& slot = gState.frame[n];
    const uint64_t old = slot;
    slot = MoxSlot::OfPointer(value);
    MoxSlot::Release(old);
    return true;
}

// SetSlot of a slot whose reference the caller hands over (released when it is not stored).
inline bool SetOwnedSlot(int32_t n, uint64_t s)
{
    if (!MoxSlot::IsInline(s))
        return SetOwned(n, MoxSlot::Pointer(s));
    return SetSlot(n, s);
}

// SetOwnedSlot into a register of a frame just opened, which holds the undefined value (that
// counts nothing) unless an earlier store of the same call put something there.
inline bool SetOwnedSlotInNewFrame(int32_t n, uint64_t s)
{
    if (s == 0 || !InBlockFast(n))
        return SetOwnedSlot(n, s); // refused and reported
    MarkInUse(n);
    uint64_t& slot = gState.frame[n];
    const uint64_t old = slot;
    slot = s;
    if (old != MoxSlot::OfPointer(MoxValue::GetUndefined()))
        MoxSlot::Release(old);
    return true;
}

} // namespace MoxRegisterBlock
