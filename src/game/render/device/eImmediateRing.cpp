/*
 * Records immediate-mode geometry into the current one of three vertex buffers that stay locked
 * for writing. BeginImmediateBatch opens a batch, the Add functions append attributes and
 * EndImmediateBatch counts it; AdvanceImmediateRing then moves to the next frame and empties its
 * counters. The functions share one global ring and take no thread locks.
 */
#include "game/render/device/eImmediateRing.h"

#include "host/d3d9/D3D9.h"

using namespace host::d3d9;

eImmediateRing gImmediateRing;

namespace {

void ImmediateClearCounters(eImmediateFrame& f)
{
    f.batchCount = 0;
    f.positions = f.colours = f.texCoords = 0;
    f.batchOpen = 0;
}

eImmediateFrame& ImmediateCurrent()
{
    return gImmediateRing.frames[gImmediateRing.current];
}

} // namespace

bool CreateImmediateRing(IDirect3DDevice9* device)
{
    bool all = device != nullptr;
    for (eImmediateFrame& f : gImmediateRing.frames) {
        ImmediateClearCounters(f);
        if (!device || f.buffer)
            continue;
        if (FAILED(device->CreateVertexBuffer(kImmediateBufferBytes, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0,
                                              D3DPOOL_DEFAULT, &f.buffer))) {
            f.buffer = nullptr;
            all = false;
            continue;
        }
        void* p = nullptr;
        if (FAILED(f.buffer->Lock(0, 0, &p, 0)))
            p = nullptr;
        f.write = static_cast<eImmediateVertex*>(p);
    }
    return all;
}

void ReleaseImmediateRing()
{
    for (eImmediateFrame& f : gImmediateRing.frames) {
        ImmediateClearCounters(f);
        if (f.buffer) {
            // write is non-null only while the buffer is locked, so it tells whether an Unlock is
            // due.
            if (f.write)
                f.buffer->Unlock();
            f.buffer->Release();
        }
        f.buffer = nullptr;
        f.write = nullptr;
    }
}

void AdvanceImmediateRing()
{
    gImmediateRing.current = (gImmediateRing.current + 1) % 3;
    ImmediateClearCounters(ImmediateCurrent());
}

bool BeginImmediateBatch(IDirect3DBaseTexture9* texture, uint32_t vertexCount, const bMatrix4* matrix)
{
    eImmediateFrame& f = ImmediateCurrent();
    // Testing positions first keeps the unsigned subtraction from wrapping. With 14,990 positions
    // used, 10 vertices fit and 11 are refused.
    if (f.batchCount >= kImmediateBatches || f.positions > kImmediateVertices ||
        vertexCount > kImmediateVertices - f.positions)
        return false;
    // The entry counts only once EndImmediateBatch raises batchCount; a second Begin before that
    // rewrites the same entry.
    eImmediateBatch& b = f.batches[f.batchCount];
    if (matrix) {
        b.matrix = *matrix;
    } else {
        b.matrix = bMatrix4{};
        b.matrix.At(0, 0) = b.matrix.At(1, 1) = b.matrix.At(2, 2) = b.matrix.At(3, 3) = 1.0f;
    }
    b.texture = texture;
    b.vertexCount = vertexCount;
    b.firstVertex = f.positions;
    f.batchOpen = 1;
    return true;
}

void AddPosition(float x, float y, float z)
{
    eImmediateFrame& f = ImmediateCurrent();
    if (!f.batchOpen || !f.write || f.positions >= kImmediateVertices)
        return;
    // Positions, colours and texture coordinates advance by separate counters, so each vertex
    // needs one of each, or later attributes land on the wrong vertices.
    eImmediateVertex& v = f.write[f.positions++];
    v.x = x;
    v.y = y;
    v.z = z;
}

void AddColour(uint32_t argb)
{
    eImmediateFrame& f = ImmediateCurrent();
    if (!f.batchOpen || !f.write || f.colours >= kImmediateVertices)
        return;
    // Swaps the red and blue bytes and keeps alpha and green: 0xFF112233 is stored as 0xFF332211.
    f.write[f.colours++].colour = (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
}

void AddTexCoord(float s, float t)
{
    eImmediateFrame& f = ImmediateCurrent();
    if (!f.batchOpen || !f.write || f.texCoords >= kImmediateVertices)
        return;
    eImmediateVertex& v = f.write[f.texCoords++];
    v.s = s;
    v.t = t;
}

void EndImmediateBatch()
{
    eImmediateFrame& f = ImmediateCurrent();
    if (!f.batchOpen)
        return;
    f.batchOpen = 0;
    ++f.batchCount;
}
