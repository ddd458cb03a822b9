#pragma once
// The register block: one array of counted value pointers shared by every run and call. Each
// top-level run (and each call of a function of the second definition form) opens a frame that
// starts after the registers the enclosing frame uses; register numbers are relative to the
// current frame. A register not in use holds the undefined value. Reads and writes outside the
// block are reported and change nothing.
#include <cstdint>

class MoxValue;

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
// Register n of the current frame (no reference added), or null when n is outside the block.
MoxValue* Get(int32_t n);
// Stores the value (adding a reference) and releases the previous content; false (reported)
// when n is outside the block or the value is null.
bool Set(int32_t n, MoxValue* value);
int32_t GetFrameBase();
int32_t GetFrameCount();

} // namespace MoxRegisterBlock
