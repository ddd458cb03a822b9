#pragma once
// The null Direct3D 9 implementation: a Direct3D object and devices that need no graphics card.
//
// What it does:
// - keeps every resource in memory (textures, cube and volume textures, surfaces, vertex and index
//   buffers), so what is locked and written can be read back and drawn from;
// - checks every call: lock ranges and flags, draw ranges against the bound buffers (each index
//   read from the index buffer is checked against the draw's vertex range), released resources
//   still bound or used, render-state, sampler and stream numbers, scene brackets, presentation
//   parameters against the adapter's modes, Reset with default-pool resources still alive. A
//   failed check returns D3DERR_INVALIDCALL where the platform does and counts a validation error
//   with its message (per device and for the process); the first errors are also printed;
// - counts draws, primitives, state sets and changes, constant uploads, locks, presents, resets;
// - plays a script: adapters with their identifiers, capabilities, modes and desktop mode, the
//   answers of the format checks and of device creation, lost states and the answers of resets,
//   query support, query latency and occlusion answers.
//
// A resource whose count reaches 0 drops its memory at once but its object stays with the device
// (marked released) until the device ends, so a later use of the stale pointer is caught as a
// validation error instead of touching freed memory.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/d3d9/D3D9.h"

namespace host::d3d9 {

namespace null {
class Drawing;
}

// ---- the script ----
struct NullAdapter {
    D3DADAPTER_IDENTIFIER9 identifier;
    D3DCAPS9 caps;
    std::vector<D3DDISPLAYMODE> modes;  // as EnumAdapterModes lists them (any order)
    D3DDISPLAYMODE desktop;             // GetAdapterDisplayMode and the desktop's registry mode
    // Profiles the device's D3DX profile queries answer; empty: derived from the capabilities.
    std::string vertexProfile;
    std::string pixelProfile;
};

// One format question to the Direct3D object.
enum class NullCheck : uint8_t { DeviceType, DeviceFormat, MultiSample, DepthStencilMatch };
struct NullFormatQuestion {
    NullCheck check = NullCheck::DeviceFormat;
    UINT adapter = 0;
    D3DDEVTYPE type = D3DDEVTYPE_HAL;
    D3DFORMAT adapterFormat = D3DFMT_UNKNOWN;
    D3DFORMAT format = D3DFMT_UNKNOWN;  // the checked, back-buffer, surface or render-target format
    DWORD usage = 0;
    D3DRESOURCETYPE resourceType = D3DRTYPE_SURFACE;
    BOOL windowed = 0;
    D3DMULTISAMPLE_TYPE multiSample = D3DMULTISAMPLE_NONE;
    D3DFORMAT depthFormat = D3DFMT_UNKNOWN;
};

// One resource creation, offered to the creation filter before it is made.
struct NullCreateRequest {
    D3DRESOURCETYPE type = D3DRTYPE_TEXTURE;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    DWORD usage = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    UINT width = 0, height = 0, depth = 0, levels = 0;
    UINT length = 0;  // buffers
    bool renderTargetSurface = false, depthStencilSurface = false;
};

struct NullScript {
    std::vector<NullAdapter> adapters;
    // Answers of the format checks; null: the built-in answers (every format the device keeps,
    // multisampling 2, 4 and 8 for colour and depth formats, FOURCC 'INST' refused).
    std::function<HRESULT(const NullFormatQuestion&)> formatCheck;
    // Answers of the next CreateDevice calls in order; when used up, creation succeeds.
    std::vector<HRESULT> createDeviceResults;
    // Optional filter of creations (after the built-in checks): a failure result refuses it.
    std::function<HRESULT(const NullCreateRequest&)> createFilter;
    // Whether SetRenderState(D3DRS_POINTSIZE, 'INST') succeeds (the instancing switch).
    bool acceptInstancingSwitch = false;
    // Whether the built-in answers accept the FOURCC 'INST' format check (the instancing probe
    // of cards below shader model 3); a formatCheck function answers it itself.
    bool answerInstancingProbe = false;
    // Query types CreateQuery supports.
    std::vector<D3DQUERYTYPE> queryTypes{D3DQUERYTYPE_EVENT, D3DQUERYTYPE_OCCLUSION};
    // GetData answers S_FALSE this many times for each issue before the answer.
    uint32_t queryLatency = 0;
    // Occlusion answer from the primitives drawn between Issue(BEGIN) and Issue(END); null: that count.
    std::function<uint32_t(uint64_t primitives)> occlusionAnswer;
    // Devices lose themselves after this many successful presents (0: never), then answer
    // D3DERR_DEVICELOST to `lostTests` cooperative-level tests before they can be reset.
    uint32_t loseAtPresent = 0;
    uint32_t lostTests = 0;
    // When set, a device call from another thread than the device's creator is a validation error
    // (unless the device was created with D3DCREATE_MULTITHREADED).
    bool checkThreads = false;
    // When set, every device gets a drawing side from it (host/d3d9/NullDrawing.h; the OpenGL
    // device's is host::d3d9::gl::GlDrawingFactory): the device checks and counts as always and
    // draws what passed. A null answer (with the reason) fails the creation with D3DERR_NOTAVAILABLE.
    std::function<null::Drawing*(const D3DPRESENT_PARAMETERS& presentation, std::string* error)> drawing;
};

// A capable card of the era: one adapter "Nightrun Null Adapter" (vendor 0x1002), shader model 3,
// 4096-texel textures, every capability bit the renderer tests, the 15 sizes the game accepts at
// 60 Hz plus 1366x768 and 640x400 in X8R8G8B8, desktop 1280x1024.
NullScript DefaultNullScript();
// The script Direct3DCreate9 uses (the default above until set); tests put theirs and restore.
void SetDefaultNullScript(const NullScript& script);
NullScript CurrentDefaultNullScript();

// A null Direct3D object with the script (count 1).
IDirect3D9* CreateNullDirect3D(const NullScript& script);

// ---- counters ----
struct NullDeviceStats {
    uint64_t draws = 0;          // every accepted draw call
    uint64_t indexedDraws = 0;
    uint64_t userDraws = 0;      // the ...UP draws
    uint64_t instancedDraws = 0;
    uint64_t instances = 0;
    uint64_t primitives = 0;     // times instances
    uint64_t renderStateSets = 0;
    uint64_t renderStateChanges = 0;  // sets that changed the value
    uint64_t renderStateSetsByState[kMaxRenderState + 1] = {};
    uint64_t samplerStateSets = 0;
    uint64_t textureSets = 0;
    uint64_t streamSourceSets = 0;
    uint64_t streamFrequencySets = 0;
    uint64_t indexBufferSets = 0;
    uint64_t vertexShaderSets = 0;
    uint64_t pixelShaderSets = 0;
    uint64_t declarationSets = 0;
    uint64_t vertexConstantSets = 0, vertexConstantRegisters = 0;
    uint64_t pixelConstantSets = 0, pixelConstantRegisters = 0;
    uint64_t renderTargetSets = 0;
    uint64_t depthStencilSets = 0;
    uint64_t viewportSets = 0;
    uint64_t clears = 0;
    uint64_t scenes = 0;         // EndScene calls
    uint64_t presents = 0;       // presents that reached the screen
    uint64_t lostPresents = 0;   // presents answered D3DERR_DEVICELOST
    uint64_t resets = 0;         // successful resets
    uint64_t gammaRampSets = 0;
    uint64_t stretchRects = 0;
    uint64_t locks = 0;
    uint64_t lockedBytes = 0;
    uint64_t resourcesCreated = 0;
    uint64_t queriesIssued = 0;
};

// The script and inspection side of a null device.
class NullDeviceControl {
public:
    // Lost from now on: TestCooperativeLevel answers D3DERR_DEVICELOST `lostTests` times, then
    // D3DERR_DEVICENOTRESET until a Reset succeeds; Present answers D3DERR_DEVICELOST.
    virtual void LoseDevice(uint32_t lostTests) = 0;
    virtual bool IsLost() const = 0;
    // Lost after `presents` more successful presents (0: no such plan), as LoseDevice(lostTests).
    virtual void LoseDeviceAtPresent(uint32_t presents, uint32_t lostTests) = 0;
    // Answers of the next Reset calls (after the built-in checks); a failure leaves the device lost.
    virtual void ScriptResetResults(std::vector<HRESULT> results) = 0;
    virtual void SetCreateFilter(std::function<HRESULT(const NullCreateRequest&)> filter) = 0;
    virtual void SetQueryLatency(uint32_t answersNotReady) = 0;
    virtual void SetOcclusionAnswer(std::function<uint32_t(uint64_t primitives)> answer) = 0;
    // A script for every GetData of an issued occlusion query (null: latency and answer as above):
    // it answers S_OK with the pixels it writes, S_FALSE (not ready) or D3DERR_DEVICELOST (lost),
    // and is told the answer the drawn primitives gave.
    using NullQueryData = std::function<HRESULT(uint32_t answer, uint32_t* pixels)>;
    virtual void SetOcclusionQueryScript(NullQueryData script) = 0;
    virtual void SetAcceptInstancingSwitch(bool accept) = 0;

    virtual NullDeviceStats Stats() const = 0;
    virtual void ResetStats() = 0;
    // Validation errors of this device and the message of the last one ("" when none).
    virtual uint64_t ValidationErrors() const = 0;
    virtual std::string LastValidationMessage() const = 0;

    // Resources alive (count above 0) of a type, of every type, and in the default pool (the
    // device's own back buffer and depth surface count only while the caller holds them).
    virtual size_t LiveResources(D3DRESOURCETYPE type) const = 0;
    virtual size_t LiveResources() const = 0;
    virtual size_t LiveDefaultPoolResources() const = 0;
    // Bytes the live resources keep in memory.
    virtual uint64_t ResidentBytes() const = 0;

    // Current device state.
    virtual DWORD CurrentRenderState(uint32_t state) const = 0;
    virtual IDirect3DBaseTexture9* BoundTexture(DWORD sampler) const = 0;
    virtual IDirect3DVertexBuffer9* BoundStream(UINT stream, UINT* offset, UINT* stride) const = 0;
    virtual IDirect3DIndexBuffer9* BoundIndices() const = 0;
    virtual IDirect3DSurface9* BoundRenderTarget(DWORD index) const = 0;
    virtual D3DVIEWPORT9 CurrentViewport() const = 0;
    virtual D3DPRESENT_PARAMETERS Presentation() const = 0;
    virtual D3DGAMMARAMP CurrentGammaRamp() const = 0;
    virtual bool InScene() const = 0;
    virtual DWORD BehaviourFlags() const = 0;
    virtual UINT Adapter() const = 0;
    virtual D3DDEVTYPE DeviceType() const = 0;
    // Float constant registers as last uploaded (4 floats each).
    virtual const float* VertexConstants(UINT reg) const = 0;
    virtual const float* PixelConstants(UINT reg) const = 0;
    // The D3DX profile names of the device.
    virtual std::string VertexProfile() const = 0;
    virtual std::string PixelProfile() const = 0;

protected:
    virtual ~NullDeviceControl() = default;
};

// The control side of a device made by a null Direct3D object, null for any other device.
NullDeviceControl* NullControl(IDirect3DDevice9* device);

// The script side of a null Direct3D object (its script can be changed between calls), null for
// any other object; and the last device it created (not counted; null when none or released).
NullScript* NullScriptOf(IDirect3D9* d3d);
IDirect3DDevice9* NullLastDevice(IDirect3D9* d3d);

// Validation errors of every null object of the process, and the message of the last one.
uint64_t NullValidationErrors();
std::string NullLastValidationMessage();
// Counts a validation error (used by the D3DX services and the resources).
void NullValidationError(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace host::d3d9
