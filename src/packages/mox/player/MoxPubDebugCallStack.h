#pragma once
// The host's view of the interpreter's debug call stack: one record per script run or call in
// progress. Neither query takes the runtime lock.
#include <cstdint>

uint32_t MoxGetDebugCallStackSize();
// The name of the record at `position` (0 = innermost), or null (reported) beyond the stack. The
// text stays valid while the record is on the stack.
const char* MoxGetDebugCallStackName(uint32_t position);
