#pragma once
// Small services of the renderer that cameras, photo capture, the visual treatment, the render
// states and the world render call directly: list splicing, the capture record's release, the
// forgotten vertex declaration, the view focus values, the timed proximity triggers and the
// render-phase timers.
#include "game/core/math/bVector.h"

#include <cstdint>
#include <vector>

namespace host::d3d9 {
class IDirect3DSurface9;
}

// Does nothing (an empty virtual operation and a do-nothing clean-up callback).
void NoOpThunk();

// A circular list with a count: B's nodes go to the end of A, B is left empty.
struct eListNode {
    eListNode* next = this;
    eListNode* previous = this;
};
struct eCountedList {
    eListNode head;
    uint32_t count = 0;
};
void SpliceList(eCountedList* a, eCountedList* b);

struct eCaptureRecord {
    uint32_t width = 0, height = 0, size = 0, pitch = 0;
    host::d3d9::IDirect3DSurface9* surface = nullptr;
};
void ReleaseCaptureSurface(eCaptureRecord* record);

// The next draw sets its vertex declaration again.
void ForgetVertexDeclaration();

// The texture infos of "HEADLIGHT_XENON", "HEADLIGHTS" and "HEADLIGHTCLIP" (null when absent).
struct eTextureInfo;
struct eHeadlightTextures {
    eTextureInfo* xenon = nullptr;
    eTextureInfo* headlights = nullptr;
    eTextureInfo* clip = nullptr;
};
void ResolveHeadlightTextures();
const eHeadlightTextures& eGetHeadlightTextures();

// Three buffers of capacity x 64 bytes (2,048-byte aligned), counts cleared.
struct eTripleBuffer {
    uint8_t* buffers[3] = {};
    uint32_t counts[3] = {};
    uint32_t capacity = 0;
    ~eTripleBuffer();
};
// False (no buffers) when the memory cannot be had.
bool ResetTripleBuffer(eTripleBuffer* buffer, uint32_t capacity);

// ---- view focus ----
struct eViewFocus {
    bool enabled = false;
    float focusDistance = 0.0f, focusRange = 0.0f, blurFloor = 0.0f, blurScale = 1.0f;
};
// The global overrides (0 / -1: not set).
struct eFocusOverrides {
    float focusDistance = 0.0f, focusRange = 0.0f;
    float blurScale = -1.0f;
};
eFocusOverrides& eGetFocusOverrides();
bool HasViewFocus(const eViewFocus& view);
// False (output untouched) for a disabled view.
bool GetViewFocus(const eViewFocus& view, bVector4* out);

// ---- timed triggers ----
struct eTimedTrigger {
    const bool* ownerActive = nullptr;  // the owner's active flag
    const void* owner = nullptr;
    bVector3 position{};
    float radius = 0.0f;
    float delay = 0.0f;          // seconds
    uint16_t threshold = 0;      // 0 never fires, 0xFFFF always
    int32_t state = 1;           // 1 armed, 2 fired, 3 waiting to re-arm
    float stamp = 0.0f;
    bool entered = false;
    bool fired = false;
};
namespace TimedTriggers {
void Add(eTimedTrigger* trigger);
void Remove(eTimedTrigger* trigger);
void Clear();
// `ticks` of the game clock (0.25 ms each).
void Update(uint32_t ticks);
// The owners of the triggers that fire at the point (at most `capacity`); their number.
uint32_t Query(const bVector3& point, const void** owners, uint32_t capacity);
void SetSeed(uint32_t seed);
} // namespace TimedTriggers

// ---- render-phase timers ----
void eStartPhaseTimer(int phase);  // 0..3
void eStopPhaseTimer(int phase);
float ePhaseMilliseconds(int phase);
