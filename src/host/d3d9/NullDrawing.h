#pragma once
// The drawing side of a null device: what makes pixels of the calls the device has checked. A null
// device without one checks and counts; with one (the OpenGL device, host/d3d9/gl/GlDevice.h) every
// call that passes the device's checks is also drawn, so both devices refuse the same calls. The
// device calls its drawing side under its lock, after its own checks and bookkeeping, and reads the
// state to draw with from the device (NullObjects.h: Device's accessors).
#include <cstdint>
#include <string>

#include "host/d3d9/D3D9Types.h"

namespace host::d3d9::null {

class Device;
class Surface;
class Query;
struct Object;

// One draw the device accepted.
struct DrawCall {
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
    UINT primitiveCount = 0;
    bool indexed = false;
    UINT startVertex = 0;       // non-indexed draws
    int32_t baseVertex = 0;     // indexed draws
    UINT minIndex = 0, numVertices = 0, startIndex = 0;
    uint64_t instances = 1;
    // The ...UP draws: vertices (stream 0) and indices from caller memory.
    const void* userVertices = nullptr;
    UINT userStride = 0;
    const void* userIndices = nullptr;
    D3DFORMAT userIndexFormat = D3DFMT_INDEX16;
};

class Drawing {
public:
    virtual ~Drawing() = default;
    // What draws ("OpenGL 4.5 (Core Profile) Mesa ..., llvmpipe ..."), for the program's report.
    virtual std::string Describe() const = 0;
    virtual void Clear(Device& device, DWORD rectCount, const RECT* rects, DWORD flags, D3DCOLOR colour, float z,
                       DWORD stencil) = 0;
    virtual void Draw(Device& device, const DrawCall& call) = 0;
    virtual void Present(Device& device) = 0;
    // After a successful reset: the device's own surfaces are new.
    virtual void Reset(Device& device) = 0;
    virtual void StretchRect(Device& device, Surface* source, const RECT* sourceRect, Surface* dest,
                             const RECT* destRect, D3DTEXTUREFILTERTYPE filter) = 0;
    // Brings what was drawn into the surface into its memory (render-target read-back).
    virtual void ReadBack(Device& device, Surface* surface) = 0;
    // The object's memory is gone: whatever is kept for it goes too.
    virtual void Dropped(Object* object) = 0;
    virtual void QueryIssued(Query* query, DWORD flags) = 0;
    // An occlusion query's pixel count: false while the answer is not ready.
    virtual bool QueryPixels(Query* query, uint32_t* pixels) = 0;
    // The window drawn into cannot be seen (hidden or minimised): the device is lost from its
    // next present or cooperative-level test until the window shows again, then it can be reset.
    virtual bool WindowHidden() = 0;
};

} // namespace host::d3d9::null
