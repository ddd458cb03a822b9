#pragma once
// The script language's global functions that live in the interpreter: setInterval,
// clearInterval, isNaN, unescape, escape and Boolean. Each is one shared native function value,
// made on first use and the same value wherever a script reads the name.
#include <cstdint>

class MoxValue;
class QvString;
class MoxNativeFunction;
class MoxIntervalTimers;

enum MoxGlobalFunctionId : int32_t {
    kMoxSetInterval = 0,
    kMoxClearInterval,
    kMoxIsNaN,
    kMoxUnescape,
    kMoxEscape,
    kMoxBoolean,
    kMoxGlobalFunctionCount
};

// The shared value of a global function (null for an id out of range or when memory ran out).
MoxNativeFunction* MoxGetGlobalFunction(int32_t id);
// The shared value for a name written exactly as one of the six, else null.
MoxValue* MoxFindGlobalFunction(const QvString& name);
// Releases the six values (runtime shutdown).
void MoxReleaseGlobalFunctions();

// The interval timers that setInterval fills: those of the current target's animation target,
// which installs them while it is current (null: none, and setInterval says so).
void MoxSetCurrentIntervalTimers(MoxIntervalTimers* timers);
MoxIntervalTimers* MoxGetCurrentIntervalTimers();

namespace MoxGlobalFunctions {
MoxValue* SetInterval(MoxValue* self, int32_t argc);
MoxValue* ClearInterval(MoxValue* self, int32_t argc);
MoxValue* IsNaN(MoxValue* self, int32_t argc);
MoxValue* Escape(MoxValue* self, int32_t argc);
MoxValue* Unescape(MoxValue* self, int32_t argc);
MoxValue* Boolean(MoxValue* self, int32_t argc);
} // namespace MoxGlobalFunctions
