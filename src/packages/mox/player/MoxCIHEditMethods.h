#pragma once
// The clip methods that edit display lists and talk to the pointer and the host: attachMovie,
// duplicateMovieClip, removeMovieClip, createEmptyMovieClip, createTextField, removeTextField,
// swapDepths, loadMovie, unloadMovie, loadVariables, getBytesTotal, getBytesLoaded, setMask, startDrag, getBounds, hitTest
// and localToGlobal. Script-made
// instances live at depth 16384 + the script's depth.
//
// createEmptyMovieClip and createTextField place two character templates made on first use (a
// sprite without frames, a small dynamic text field) and kept until the runtime ends.
#include <cstdint>

class MoxValue;

namespace MoxClipEditMethods {
MoxValue* AttachMovie(MoxValue* self, int32_t argc);
MoxValue* DuplicateMovieClip(MoxValue* self, int32_t argc);
MoxValue* RemoveMovieClip(MoxValue* self, int32_t argc);
MoxValue* CreateEmptyMovieClip(MoxValue* self, int32_t argc);
MoxValue* CreateTextField(MoxValue* self, int32_t argc);
MoxValue* SwapDepths(MoxValue* self, int32_t argc);
MoxValue* LoadMovie(MoxValue* self, int32_t argc);
MoxValue* UnloadMovie(MoxValue* self, int32_t argc);
MoxValue* LoadVariables(MoxValue* self, int32_t argc);
MoxValue* GetBytesTotal(MoxValue* self, int32_t argc);
MoxValue* GetBytesLoaded(MoxValue* self, int32_t argc);
MoxValue* SetMask(MoxValue* self, int32_t argc);
MoxValue* StartDrag(MoxValue* self, int32_t argc);
// Geometry: bounds relative to a target's origin, rectangle and point hit tests, and a point
// mapped from the clip's space to the stage.
MoxValue* GetBounds(MoxValue* self, int32_t argc);
MoxValue* HitTest(MoxValue* self, int32_t argc);
MoxValue* LocalToGlobal(MoxValue* self, int32_t argc);
} // namespace MoxClipEditMethods

// Returns the two templates to the runtime allocator (runtime shutdown; a start-up finds none).
void MoxReleaseClipTemplates();
