#pragma once
// The built-in methods a clip handle answers (attachMovie, gotoAndPlay, play, stop ...). Each is
// one shared native function value, made on the first read of that method on any handle and
// returned unchanged for every later read; shutdown releases them, so that a later start-up
// makes them again. A method's callback receives the handle as `this` and the argument count.
#include <cstdint>

class MoxValue;

// Method indices of the clip's special-name table.
enum : int32_t {
    kMoxClipMethodFirst = 100,
    kMoxClipMethodLast = 127,
};

// The shared value of method `index` (100..127), or null when the handle does not answer that
// name (getURL, or a method whose callback is not installed): the read then goes to the property
// hash.
MoxValue* MoxGetClipMethod(int32_t index);
// Installs the callback of a method (before its first read; a made value keeps its callback).
void MoxSetClipMethodCallback(int32_t index, MoxValue* (*callback)(MoxValue* self, int32_t argc));
// Releases every made value (runtime shutdown).
void MoxReleaseClipMethods();

// The timeline methods.
namespace MoxClipMethods {
MoxValue* GotoAndPlay(MoxValue* self, int32_t argc);
MoxValue* GotoAndStop(MoxValue* self, int32_t argc);
MoxValue* Play(MoxValue* self, int32_t argc);
MoxValue* Stop(MoxValue* self, int32_t argc);
MoxValue* NextFrame(MoxValue* self, int32_t argc);
MoxValue* PrevFrame(MoxValue* self, int32_t argc);
MoxValue* GetDepth(MoxValue* self, int32_t argc);
} // namespace MoxClipMethods
