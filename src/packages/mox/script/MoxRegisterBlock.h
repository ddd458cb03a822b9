#pragma once
// The register block: one array of counted value pointers shared by every run and call. Each
// top-level run (and each call of a function of the second definition form) opens a frame that
// starts after the registers the enclosing frame uses; register numbers are relative to the
// current frame. A register not in use holds the undefined value. Reads and writes outside the
// block are reported and change nothing.
#include "packages/mox/script/MoxValue.h"

#include <cstdint>

namespace MoxRegisterBlock {

constexpr int32_t MAX_REGISTERS_IN_FUNCTION = 256;

void Create(int32_t size);
void Destroy();
bool Exists();
// Opens a frame; the token gives it back to PopFrame.
int32_t PushFrame();
// Clears the current frame's registers (each set back to undefined, then released) and returns
// to the frame of the token; the result is the number of registers the outer frame uses.
int32_t PopFrame(int32_t token);
int32_t GetFrameBase();
int32_t GetFrameCount();

// The block's state, shared by the functions above and the inline accessors below.
struct State {
    MoxValue** base = nullptr;
    int32_t size = 0;
    int32_t frameBase = 0;  // index of the current frame's first register
    int32_t frameCount = 0; // registers of the current frame in use
};
inline State gState;

// The accessors' paths for a register outside the block (reported) and a null value.
MoxValue* GetSlow(int32_t n);
bool SetSlow(int32_t n, MoxValue* value);
void ReportEmptySlot();

inline bool InBlockFast(int32_t n)
{
    return gState.base && n >= 0 && n < MAX_REGISTERS_IN_FUNCTION && n < gState.size - gState.frameBase;
}

// Register n of the current frame (no reference added), or null when n is outside the block.
inline MoxValue* Get(int32_t n)
{
    if (!InBlockFast(n))
        return GetSlow(n);
    MoxValue* v = gState.base[gState.frameBase + n];
    if (!v)
        ReportEmptySlot();
    return v;
}

// Register n of the current frame (no reference added), or null when n is outside the block or
// the slot is empty; nothing is reported.
inline MoxValue* GetQuiet(int32_t n) { return InBlockFast(n) ? gState.base[gState.frameBase + n] : nullptr; }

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
    MoxValue*& slot = gState.base[gState.frameBase + n];
    MoxValue* old = slot;
    value->AddRefQuick();
    slot = value;
    old->ReleaseQuick();
    return true;
}

} // namespace MoxRegisterBlock
