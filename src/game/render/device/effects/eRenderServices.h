#pragma once
// Small services of the renderer that cameras, photo capture, the visual treatment, the render
// states and the world render call directly: list splicing, the capture record's release, the
// forgotten vertex declaration, the view focus values, the timed proximity triggers and the
// render-phase timers.
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/RefSpec.h"
#include "game/core/math/bVector.h"
#include "game/render/device/materials/eLightingEnvironment.h"
#include "game/render/device/materials/eScopeFactory.h"

#include <cstdint>
#include <vector>

namespace host::d3d9 {
class IDirect3DSurface9;
class IDirect3DTexture9;
class IUnknown;
} // namespace host::d3d9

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

// ---- attribute references ----
// A reference {class key, collection key, cached collection}.
struct AttribRef {
    Attrib::RefSpec spec;
    static AttribRef FromKeys(uint32_t classKey, uint32_t collectionKey);
    // Collection key = Attrib::StringToKey(name); a null name gives key 0.
    static AttribRef FromName(const char* collectionName, uint32_t classKey);
    // The cached collection released, the keys cleared.
    void Reset();
};
// A holder of references with a flag byte and a pointer (the second Reset form clears them too).
struct AttribRefHolder {
    AttribRef refs[2];
    uint8_t flag = 0;
    const void* pointer = nullptr;
    void Reset();
    void ResetAll();
};

// The parameter description of an attribute class: one parameter per attribute of the class in
// its attribute order, named by the attribute's key ("0x%08x"): vector types give a vector of as
// many registers as the attribute has elements, matrix types one of 4, "Qv::Reflection::Float" a
// float; other types add nothing. `key` is the CRC of the entries (16 bytes each: kind, attribute
// key, registers, 0).
struct eAttribParams {
    eScopeFactory::cParameterDescription description{64};
    bool built = false;
    uint32_t key = 0;
};
// Opens the referenced collection; when it exists builds the description from its class. Returns
// the built flag.
bool BuildParamsFromAttribClass(const Attrib::RefSpec& ref, eAttribParams* out);
// The parameter name of an attribute key.
void AttribParamName(uint32_t key, char out[11]);

// Points the scope's parameters at attribute values: the collection first, then each parent in
// turn; vector and matrix attributes go to the vector parameter named by their key, float
// attributes to the float parameter; a parameter already pointing somewhere (set by a collection
// nearer the start) is left alone; other types are skipped. Returns the parameters bound.
struct cParameterScope;
uint32_t BindScopeFromAttributes(cParameterScope* scope, const Attrib::RefSpec& ref);

// The lighting-environment class (key 0x399ED882) on a collection, 100 bytes of zero defaults
// when the collection has no layout.
Attrib::Gen::Accessor SkyLightAttributes(uint32_t collectionKey);
// The class "render_state_sampler" on a collection.
Attrib::Instance SamplerStateAttributes(uint32_t collectionKey);

// ---- record helpers ----
// A texture reference's two link words cleared, attached to no texture.
struct eTextureRefRecord {
    void* links[2] = {};
    const void* texture = nullptr;
};
void InitTextureRef(eTextureRefRecord* record);
// A 16-byte draw item and a trailing word.
struct eDrawItemHolder {
    uint8_t item[16];
    uint32_t trailing;
};
void InitDrawItemHolder(eDrawItemHolder* holder);
// Index word -1, the four words after it, its two leading 64-byte blocks and its final word 0.
struct eRenderRecord {
    uint8_t blocks[2][64];
    int32_t index;
    uint32_t words[4];
    uint32_t final;
};
void ClearRenderRecord(eRenderRecord* record);
// Eleven device resources (16-byte stride); each present one is released and cleared.
struct eDeviceResourceRecord {
    struct Slot {
        host::d3d9::IUnknown* resource;
        uint64_t spare;
    };
    Slot slots[11] = {};
};
void ReleaseDeviceResources(eDeviceResourceRecord* record);
// Six parameter handles set to not found, counters and flags cleared, three leading pointers null.
struct eParamHandleRecord {
    const void* pointers[3];
    ScopeHandle handles[6];
    uint32_t counters[2];
    uint8_t flags[4];
    uint32_t extra;
};
void ClearParamHandles(eParamHandleRecord* record);
// The second form also clears the extra word.
void ClearParamHandlesAndExtra(eParamHandleRecord* record);

// ---- quad corner lists ----
// One 96-byte entry: four corners of {position, colour, u, v}.
struct eQuadCorner {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
struct eQuadCornerEntry {
    eQuadCorner corners[4];
};
static_assert(sizeof(eQuadCornerEntry) == 96);
struct eQuadCornerList {
    static constexpr int kFrames = 2;
    bool enabled = false;
    int frame = 0;
    uint32_t capacity = 0;
    uint32_t counts[kFrames] = {};
    eQuadCornerEntry* arrays[kFrames] = {};
};
// Appends the quad to the current frame's array when the list is enabled and below its
// capacity; false otherwise (a missing array too).
bool AppendQuadCorners(eQuadCornerList* list, const eQuadCornerEntry& quad);

// ---- capture ----
// When enabled, copies the kept colour surface into level 0 of the capture texture (whole
// surfaces, point filter); in every case stores the milliseconds since the frame's start ticker
// as the frame time.
struct eCaptureCallbackRecord {
    uint32_t enable = 0;
    host::d3d9::IDirect3DSurface9* keptColour = nullptr;
    host::d3d9::IDirect3DTexture9* captureTexture = nullptr;
    uint32_t frameStartTicker = 0;
};
void RunCaptureCallback(const eCaptureCallbackRecord& record);
float eCapturedFrameMilliseconds();
uint32_t eCaptureCopies();
